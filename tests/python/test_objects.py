"""extract() builds its dicts from the extracted records, with no JSON text
in between: they must be json.loads of the program's bytes, key order and
value types included, and fail where extract_json() fails."""

import inspect
import json
import re
import warnings

import pytest

import brindlecut
from conftest import run_program, support
from test_module import corpus_files


def assert_same(got, expected):
    assert got == expected
    # Equal dicts may still differ in key order, and True equals 1.
    assert json.dumps(got) == json.dumps(expected)


def extract_with_warnings(source, **kwargs):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        doc = brindlecut.extract(source, limits=brindlecut.NO_LIMITS, **kwargs)
    return doc, [f"warning: {w.message}\n" for w in caught]


@pytest.mark.parametrize("args, kwargs", [
    ([], {}),
    (["--no-images"], {"images": False}),
    (["--max-image-bytes", "20"], {"max_image_bytes": 20}),
])
def test_every_record_kind_is_the_programs_json(tmp_path, program, args, kwargs):
    # Metadata, every section type, headers, footers, notes, comments with
    # anchors, revisions, pictures in Base64 and the warnings of left-out ones.
    path = tmp_path / "edge.docx"
    support.write_edge_docx(path)
    status, out, err = run_program(program, *args, path)
    assert status == 0, err
    for source, name in [(path, None), (path.read_bytes(), "edge.docx")]:
        doc, lines = extract_with_warnings(source, source_name=name, **kwargs)
        assert_same(doc, json.loads(out))
        assert "".join(lines) == err


def test_escaped_and_multibyte_text_is_the_programs(tmp_path, program):
    path = tmp_path / "text.docx"
    text = 'quote " backslash \\ tab\t \u2028 slash / é 😀'
    support.write_docx(path, support.para(support.run_xml(text)))
    doc, _ = extract_with_warnings(path)
    assert_same(doc, json.loads(run_program(program, path)[1]))
    assert doc["sections"][0]["text"] == text


def bound_documents(folder, sample):
    escapes = folder / "escapes.docx"
    support.write_docx(escapes, support.para(support.run_xml('say "' + "\\" * 200 + '" end')))
    picture = folder / "picture.docx"
    support.write_docx(picture, support.para(support.run_xml('a "b"') + support.picture("rId1")),
                       rels=[("rId1", "image", "media/p.png")],
                       parts={"word/media/p.png": b"\x89PNG\r\n\x1a\n" + b"x" * 3000})
    return [sample, escapes, picture]


def test_the_json_bound_counts_the_text_exactly(tmp_path, sample):
    # At, just over and just under the text's size, and at the size it would
    # have without its escapes, extract() and extract_json() agree.
    for path in bound_documents(tmp_path, sample):
        text = brindlecut.extract_json(path, limits=brindlecut.NO_LIMITS)
        unescaped = len(re.sub(rb"\\(u[0-9a-f]{4}|.)", b"_", text))
        assert unescaped < len(text) or path == sample
        for limit in (len(text) - 1, len(text), len(text) + 1, unescaped):
            limits = brindlecut.Limits(json_bytes=limit)
            if limit >= len(text):
                assert brindlecut.extract_json(path, limits=limits) == text
                assert_same(brindlecut.extract(path, limits=limits), json.loads(text))
                continue
            for extract in (brindlecut.extract, brindlecut.extract_json):
                with pytest.raises(brindlecut.LimitError, match=f"JSON limit of {limit} bytes"):
                    extract(path, limits=limits)


def variants():
    """The keyword sets every corpus document is compared under; the
    styles-aware reading, where the module has it, adds list labels and
    merged cells."""
    cases = [({}, [])]
    if "styles" in inspect.signature(brindlecut.extract).parameters:
        cases.append(({"styles": True}, ["--styles"]))
    return cases


@pytest.mark.parametrize("kwargs, args", variants())
def test_corpus_documents_are_the_programs_json(program, kwargs, args):
    files = corpus_files()
    if not files:
        pytest.skip("the shared corpus is absent")
    for path in files:
        status, out, err = run_program(program, *args, path)
        try:
            doc, lines = extract_with_warnings(path, **kwargs)
        except brindlecut.Error as error:
            assert (status, err) == (1, f"Error: {error.message}\n"), path
            continue
        assert status == 0, path
        assert_same(doc, json.loads(out))
        assert "".join(lines) == err, path
