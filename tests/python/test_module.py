"""brindlecut as a Python module: the program's bytes from every kind of
source, errors as exceptions, warnings through the warnings module, limits,
threads and memory."""

import io
import json
import os
import pathlib
import resource
import signal
import threading
import time
import warnings
from concurrent.futures import ThreadPoolExecutor

import pytest

import brindlecut
from conftest import SOURCE_DIR, run_program, support


def program_json(program, *args):
    status, out, err = run_program(program, *args)
    assert status == 0, err
    return out.removesuffix(b"\n")


SOURCES = {
    "str": lambda p: str(p),
    "pathlike": lambda p: pathlib.Path(p),
    "bytes": lambda p: p.read_bytes(),
    "bytearray": lambda p: bytearray(p.read_bytes()),
    "memoryview": lambda p: memoryview(p.read_bytes()),
    "file": lambda p: open(p, "rb"),
    "BytesIO": lambda p: io.BytesIO(p.read_bytes()),
}


@pytest.mark.parametrize("kind", SOURCES)
def test_every_source_gives_the_programs_bytes(kind, program, sample):
    expected = program_json(program, "--no-images", sample)
    source = SOURCES[kind](sample)
    got = brindlecut.extract_json(source, images=False, source_name="sample.docx")
    if hasattr(source, "close"):
        source.close()
    assert got == expected


@pytest.mark.parametrize("args, kwargs", [
    (["--pretty", "--max-image-bytes", "100000"], {"pretty": True, "max_image_bytes": 100000}),
    ([], {}),
    (["--threads", "1"], {"threads": 1}),
    (["--threads", "2"], {"threads": 2}),
])
def test_options_match_the_command_line(args, kwargs, program, sample):
    assert brindlecut.extract_json(sample, **kwargs) == program_json(program, *args, sample)


@pytest.mark.parametrize("args, kwargs", [([], {}), (["--no-images"], {"images": False})])
def test_markdown_is_the_programs_text(args, kwargs, program, sample):
    expected = run_program(program, "--format", "markdown", *args, sample)[1].decode()
    assert brindlecut.extract_markdown(sample, **kwargs) == expected
    assert brindlecut.extract_markdown(sample.read_bytes(), **kwargs) == expected
    assert ("![](" in expected) == (args == [])
    size = len(expected.encode())
    assert brindlecut.extract_markdown(sample, limits=brindlecut.Limits(json_bytes=size), **kwargs) == expected
    with pytest.raises(brindlecut.LimitError):
        brindlecut.extract_markdown(sample, limits=brindlecut.Limits(json_bytes=size - 1), **kwargs)


def test_extract_is_the_parsed_json(sample):
    assert brindlecut.extract(sample) == json.loads(brindlecut.extract_json(sample))
    assert brindlecut.extract(sample.read_bytes(), source_name="x/y.docx")["source"] == "y.docx"


def test_errors_carry_kind_and_the_programs_message(tmp_path, program):
    no_main = tmp_path / "no-main.docx"
    support.write_docx(no_main, "")
    import zipfile
    with zipfile.ZipFile(no_main, "w") as z:
        z.writestr("word/other.xml", "<a/>")
    bad_xml = tmp_path / "bad.docx"
    with zipfile.ZipFile(bad_xml, "w") as z:
        z.writestr("word/document.xml", "<w:document><w:body/></w:document>")
        z.writestr("word/_rels/document.xml.rels", "<Relationships><Relationship></Relationships>")
    text = tmp_path / "text.docx"
    text.write_bytes(b"not an archive\n")
    cases = [
        (tmp_path / "missing.docx", brindlecut.IoError, "io"),
        (text, brindlecut.ZipError, "zip"),
        (no_main, brindlecut.NotADocxError, "not_a_docx"),
        (bad_xml, brindlecut.XmlError, "xml"),
    ]
    for path, error_type, kind in cases:
        with pytest.raises(error_type) as caught:
            brindlecut.extract(path)
        assert isinstance(caught.value, brindlecut.Error)
        assert caught.value.kind == kind
        _, _, err = run_program(program, path)
        assert err == f"Error: {caught.value.message}\n"
        assert str(caught.value) == caught.value.message


def test_io_errors_are_os_errors_and_other_files_say_what_they_are(tmp_path, program):
    import errno
    folder = tmp_path / "folder.docx"
    folder.mkdir()
    pdf = tmp_path / "paper.docx"
    pdf.write_bytes(b"%PDF-1.7\n%\xe2\xe3\n")
    empty = tmp_path / "empty.docx"
    empty.write_bytes(b"")
    cases = [
        (tmp_path / "missing.docx", FileNotFoundError, errno.ENOENT),
        (folder, IsADirectoryError, errno.EISDIR),
    ]
    for path, os_type, number in cases:
        with pytest.raises(os_type) as caught:
            brindlecut.extract(path)
        error = caught.value
        assert isinstance(error, brindlecut.IoError) and isinstance(error, OSError)
        assert (error.kind, error.errno, error.filename) == ("io", number, str(path))
        assert error.strerror == os.strerror(number)
        assert f"Error: {error}\n" == run_program(program, path)[2]
    for path, detected in [(pdf, "pdf"), (empty, "empty")]:
        for source in (path, path.read_bytes()):
            with pytest.raises(brindlecut.NotADocxError) as caught:
                brindlecut.extract(source)
            assert caught.value.detected_type == detected
            assert f"Error: {caught.value.message}\n" == run_program(program, path)[2]
    # A damaged part is an IoError without an errno; text is no other kind.
    import zipfile
    damaged = tmp_path / "damaged.docx"
    with zipfile.ZipFile(damaged, "w", zipfile.ZIP_STORED) as z:
        z.writestr("word/document.xml", "<w:document><w:body/></w:document>")
    data = damaged.read_bytes().replace(b"<w:body/>", b"<w:bodY/>")
    with pytest.raises(brindlecut.IoError) as caught:
        brindlecut.extract(data)
    assert type(caught.value) is brindlecut.IoError and isinstance(caught.value, OSError)
    assert (caught.value.errno, caught.value.filename, caught.value.message) == (
        None, None, "IO error: Invalid checksum")
    with pytest.raises(brindlecut.ZipError) as caught:
        brindlecut.extract(b"not an archive")
    assert caught.value.detected_type is None


def test_a_buffer_of_any_layout_is_read_as_its_bytes(sample):
    data = sample.read_bytes()
    expected = brindlecut.extract_json(data, source_name="s.docx")
    interleaved = bytes(b for pair in zip(data, b"x" * len(data)) for b in pair)
    views = {
        "reversed": memoryview(data[::-1])[::-1],
        "strided": memoryview(interleaved)[::2],
        "strided bytearray": memoryview(bytearray(b"-" + interleaved))[1::2],
    }
    for name, view in views.items():
        assert not view.c_contiguous and bytes(view) == data, name
        assert brindlecut.extract_json(view, source_name="s.docx") == expected, name


def test_a_reversed_view_before_an_unreadable_page_is_not_read_past(tmp_path):
    # A reversed view of one page starts at the page's last byte: read as if
    # contiguous from there, it runs into the next page, which is unreadable.
    script = """
import ctypes, mmap, brindlecut
page = mmap.PAGESIZE
m = mmap.mmap(-1, 2 * page)
m[:page] = bytes(range(256)) * (page // 256)
libc = ctypes.CDLL(None, use_errno=True)
libc.mprotect.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int]
address = ctypes.addressof(ctypes.c_char.from_buffer(m))
assert libc.mprotect(address + page, page, 0) == 0
try:
    brindlecut.extract_json(memoryview(m)[:page][::-1])
except brindlecut.ZipError as e:
    print(e.message)
"""
    import subprocess
    import sys
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout == b"ZIP error: invalid Zip archive: Could not find EOCD\n"


def test_errors_say_where_the_fault_lies(tmp_path):
    import zipfile
    bad_part = tmp_path / "bad-part.docx"
    with zipfile.ZipFile(bad_part, "w") as z:
        z.writestr("word/document.xml", "<w:document><w:body/></w:document>")
        z.writestr("word/footnotes.xml", "<w:footnotes><a></b></w:footnotes>")
    text = tmp_path / "text.docx"
    text.write_bytes(b"not an archive\n")
    cases = [
        (bad_part, "word/footnotes.xml", 16),
        (text, None, None),
        (tmp_path / "missing.docx", None, None),
    ]
    for path, part, offset in cases:
        for source in (path, path.read_bytes() if path.exists() else None):
            if source is None:
                continue
            for extract in (brindlecut.extract_json, brindlecut.extract):
                with pytest.raises(brindlecut.Error) as caught:
                    extract(source)
                assert (caught.value.part, caught.value.offset) == (part, offset), path


def test_wrong_source_types_are_type_errors():
    for source in [12, None, io.StringIO("text")]:
        with pytest.raises(TypeError):
            brindlecut.extract(source)
    with pytest.raises(ValueError):
        brindlecut.extract(b"", max_image_bytes=-1)
    with pytest.raises(ValueError):
        brindlecut.extract(b"", limits=brindlecut.Limits(part_bytes=0))
    for threads in [0, 65, True, 1.0]:
        with pytest.raises(ValueError):
            brindlecut.extract_json(b"", threads=threads)


@pytest.mark.parametrize("call, error, message", [
    (lambda: brindlecut.extract(b"", max_image_bytes=2**64), ValueError,
     "max_image_bytes must be below 2**64"),
    (lambda: brindlecut.extract(b"", limits="x"), TypeError,
     "limits must be a brindlecut.Limits or None, not str"),
    (lambda: brindlecut.Limits(timeout=float("inf")), ValueError, "Limits.timeout must be"),
    (lambda: brindlecut.Limits(timeout=float("nan")), ValueError, "Limits.timeout must be"),
    (lambda: brindlecut.Limits(timeout=2.0**64), ValueError, "Limits.timeout must be"),
    (lambda: brindlecut.Limits(timeout="5"), TypeError,
     "Limits.timeout must be a number of seconds or None, not str"),
    (lambda: brindlecut.Limits(json_bytes=2**64), ValueError, "Limits.json_bytes must be below 2**64"),
    (lambda: brindlecut.extract(b"", source_name=12), TypeError,
     "source_name must be a str, bytes or None, not int"),
    (lambda: brindlecut.extract(b"", source_name="a\0b"), ValueError,
     "source_name must not contain a NUL character"),
    (lambda: brindlecut.extract_json(b"", source_name="a\0b"), ValueError,
     "source_name must not contain a NUL character"),
    (lambda: brindlecut.extract_markdown(b"", source_name=b"a\0b"), ValueError,
     "source_name must not contain a NUL character"),
])
def test_bad_arguments_fail_with_one_line_naming_them(call, error, message):
    with pytest.raises(error) as caught:
        call()
    assert type(caught.value) is error
    assert str(caught.value).startswith(message) and "\n" not in str(caught.value)


def test_largest_counts_are_taken(sample):
    top = 2**64 - 1
    limits = brindlecut.Limits(part_bytes=top, total_bytes=top, json_bytes=top)
    assert brindlecut.extract(sample, max_image_bytes=top, limits=limits)["sections"]


def test_skipped_pictures_are_image_warnings(big_picture_docx, program):
    _, _, err = run_program(program, "--max-image-bytes", "100", big_picture_docx)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        doc = brindlecut.extract(big_picture_docx, max_image_bytes=100)
    assert doc["images"] == []
    assert [w.category for w in caught] == [brindlecut.ImageWarning]
    assert [f"warning: {w.message}\n" for w in caught] == [err]
    with warnings.catch_warnings():
        warnings.simplefilter("error", brindlecut.ImageWarning)
        with pytest.raises(brindlecut.ImageWarning):
            brindlecut.extract(big_picture_docx, max_image_bytes=100)


def test_main_prints_the_programs_output(sample, program, tmp_path):
    import subprocess
    import sys
    for args in (["--pretty"], ["--no-images"], [], ["--format", "markdown"], ["--view", "word"],
                 ["--format", "markdown", "--view", "markup"], ["--styles"]):
        done = subprocess.run([sys.executable, "-m", "brindlecut", *args, str(sample)],
                              capture_output=True)
        assert done.returncode == 0, done.stderr
        assert done.stdout == run_program(program, *args, sample)[1]
    done = subprocess.run([sys.executable, "-m", "brindlecut", str(tmp_path / "none.docx")],
                          capture_output=True)
    assert done.returncode == 1
    assert done.stderr.decode() == run_program(program, tmp_path / "none.docx")[2]
    # "-" is standard input, and --version prints what the program prints.
    for args in (["-"], ["--version"], ["-V"]):
        with open(sample, "rb") as stdin:
            done = subprocess.run([sys.executable, "-m", "brindlecut", *args], stdin=stdin,
                                  capture_output=True)
        with open(sample, "rb") as stdin:
            expected = subprocess.run([program, *args], stdin=stdin, capture_output=True)
        assert done.returncode == expected.returncode == 0, done.stderr
        assert done.stdout == expected.stdout


def test_bytes_without_a_name_are_named_as_standard_input(sample):
    data = sample.read_bytes()
    for source in (data, io.BytesIO(data)):
        assert brindlecut.extract(source)["source"] == "stdin"
    assert brindlecut.extract(data, source_name="")["source"] == "stdin"


def test_names_that_are_no_utf8_give_utf8_sources(tmp_path):
    # Surrogate escapes of a file name's stray bytes, and a lone surrogate
    # in a name given: each byte that is no UTF-8 becomes one U+FFFD.
    name = os.fsdecode(os.fsencode(tmp_path) + b"/bad\xff.docx")
    support.write_docx(name, support.para(support.run_xml("odd")))
    data = pathlib.Path(name).read_bytes()
    cases = [
        (name, None, "bad\ufffd.docx"),
        (pathlib.Path(name), None, "bad\ufffd.docx"),
        (io.BufferedReader(io.FileIO(name)), None, "bad\ufffd.docx"),
        (data, "x\ud800.docx", "x\ufffd\ufffd\ufffd.docx"),
        (data, b"x\xff.docx", "x\ufffd.docx"),
    ]
    for source, source_name, expected in cases:
        assert brindlecut.extract(source, source_name=source_name)["source"] == expected
        if hasattr(source, "seek"):
            source.seek(0)
        text = brindlecut.extract_json(source, source_name=source_name).decode("utf-8")
        assert json.loads(text)["source"] == expected


def corpus_files():
    folder = pathlib.Path(os.environ.get("BRINDLECUT_CORPUS_DIR", SOURCE_DIR.parent / "shared" / "corpus"))
    return sorted(folder.rglob("*.docx")) if folder.is_dir() else []


def test_eight_threads_over_the_corpus_give_the_programs_bytes(program, sample):
    files = corpus_files() or [sample]
    expected = {}
    for path in files:
        status, out, err = run_program(program, path)
        expected[path] = (status, out.removesuffix(b"\n") if status == 0 else err)

    def one(path):
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                return 0, brindlecut.extract_json(path, limits=brindlecut.NO_LIMITS)
        except brindlecut.Error as error:
            return 1, f"Error: {error.message}\n"

    with ThreadPoolExecutor(8) as pool:
        got = dict(zip(files * 2, pool.map(one, files * 2)))
    for path in files:
        assert got[path] == expected[path], path


def test_memory_stays_flat_over_many_extractions(sample):
    data = sample.read_bytes()

    def rss_kib():
        with open("/proc/self/statm") as f:
            return int(f.read().split()[1]) * resource.getpagesize() // 1024

    for _ in range(500):
        brindlecut.extract_json(data)
    before = rss_kib()
    for _ in range(10000):
        brindlecut.extract_json(data)
    try:
        brindlecut.extract(b"broken")
    except brindlecut.ZipError:
        pass
    assert rss_kib() - before < 4 * 1024


def test_limits_end_hostile_documents_with_limit_error(tmp_path, sample):
    nested = "<w:ins><w:r><w:t>word </w:t></w:r>" * 20000 + "</w:ins>" * 20000
    bomb = tmp_path / "nested.docx"
    support.write_docx(bomb, support.para(nested))
    cases = [
        (bomb, brindlecut.Limits(json_bytes=16 << 20), "JSON limit of 16777216 bytes"),
        (sample, brindlecut.Limits(part_bytes=100), "part limit of 100 bytes"),
        (sample, brindlecut.Limits(total_bytes=1000), "total limit of 1000 bytes"),
        (sample, brindlecut.Limits(json_bytes=50), "JSON limit of 50 bytes"),
    ]
    for path, limits, named in cases:
        with pytest.raises(brindlecut.LimitError) as caught:
            brindlecut.extract(path, limits=limits)
        assert caught.value.kind == "limit"
        assert caught.value.message.startswith("Limit exceeded: ") and named in caught.value.message
    paragraphs = support.para(support.run_xml("some text")) * 200000
    slow = tmp_path / "slow.docx"
    support.write_docx(slow, paragraphs)
    with pytest.raises(brindlecut.LimitError, match="deadline of 1 ms"):
        brindlecut.extract(slow, limits=brindlecut.Limits(timeout=0.001))
    assert brindlecut.extract(slow, limits=brindlecut.NO_LIMITS)["sections"]


def interrupted_after(call, delay):
    """Seconds from a SIGINT sent delay seconds into call to the
    KeyboardInterrupt it raises; None when call returned first."""
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(delay, interrupt)
    timer.start()
    try:
        call()
        # A late interrupt lands here, not in pytest.
        timer.join()
        time.sleep(1)
    except KeyboardInterrupt:
        return time.monotonic() - sent[0]
    return None


def test_ctrl_c_stops_a_long_extraction_at_once(tmp_path):
    slow = tmp_path / "slow.docx"
    support.write_docx(slow, support.para(support.run_xml("some text")) * 1500000)
    data = slow.read_bytes()
    start = time.monotonic()
    brindlecut.extract_json(data, limits=brindlecut.NO_LIMITS)
    assert time.monotonic() - start > 0.8, "the document is too quick to show a wait"
    calls = [
        lambda: brindlecut.extract(slow),
        lambda: brindlecut.extract_json(data, limits=brindlecut.NO_LIMITS, threads=1),
        lambda: brindlecut.extract_markdown(slow, threads=2),
    ]
    for call in calls:
        waited = interrupted_after(call, 0.2)
        assert waited is not None and waited < 0.4, waited
    # The module works on afterwards, and off the main thread as before.
    assert brindlecut.extract(slow)["sections"]
    with ThreadPoolExecutor(1) as pool:
        assert pool.submit(brindlecut.extract, slow).result()["sections"]


@pytest.fixture
def roman_list_docx(tmp_path):
    """One item of an upper-roman list, and before it a paragraph whose
    heading style numbers it from 3."""
    import zipfile
    w = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    path = tmp_path / "list.docx"
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("word/document.xml",
                   f'<w:document {w}><w:body><w:p><w:pPr><w:pStyle w:val="H"/></w:pPr><w:r>'
                   '<w:t>Top</w:t></w:r></w:p><w:p><w:pPr><w:numPr><w:ilvl w:val="0"/>'
                   '<w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>a</w:t></w:r></w:p>'
                   '</w:body></w:document>')
        z.writestr("word/_rels/document.xml.rels",
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   f'<Relationship Id="rId1" Target="numbering.xml" Type="{rel}/numbering"/>'
                   f'<Relationship Id="rId2" Target="styles.xml" Type="{rel}/styles"/></Relationships>')
        z.writestr("word/styles.xml",
                   f'<w:styles {w}><w:style w:type="paragraph" w:styleId="H"><w:name w:val="heading 1"/>'
                   '<w:pPr><w:numPr><w:numId w:val="2"/></w:numPr></w:pPr></w:style></w:styles>')
        z.writestr("word/numbering.xml",
                   f'<w:numbering {w}><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0">'
                   '<w:start w:val="1"/><w:numFmt w:val="upperRoman"/><w:lvlText w:val="%1."/>'
                   '</w:lvl></w:abstractNum><w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0">'
                   '<w:start w:val="3"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1"/>'
                   '</w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/>'
                   '</w:num><w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num></w:numbering>')
    return path


def test_styles_keyword_gives_the_programs_styled_bytes(roman_list_docx, program):
    path = roman_list_docx
    word = [{"type": "heading", "level": 1, "label": "3", "text": "Top"},
            {"type": "list_item", "level": 0, "label": "I.", "ordered": True, "text": "a"}]
    assert brindlecut.extract(path, styles=True)["sections"] == word
    assert brindlecut.extract(path, view="word")["sections"] == word
    assert brindlecut.extract(path, view="word", styles=True)["sections"] == word
    # The dict's keys in the JSON's order.
    assert json.dumps(brindlecut.extract(path, view="word")) == \
        json.dumps(json.loads(brindlecut.extract_json(path, view="word")))
    assert "label" not in brindlecut.extract(path)["sections"][1]
    assert brindlecut.extract(path, view="markup") == brindlecut.extract(path)
    assert brindlecut.extract_json(path, styles=True, limits=brindlecut.NO_LIMITS) == \
        program_json(program, "--styles", path)


# view= means what --view means, and each format reads its own view when it
# is not given: markup for JSON, word for Markdown.
@pytest.mark.parametrize("args, kwargs", [
    ([], {}),
    (["--view", "word"], {"view": "word"}),
    (["--view", "markup"], {"view": "markup"}),
    (["--styles"], {"styles": True}),
])
def test_view_keyword_is_the_programs_view(args, kwargs, roman_list_docx, program):
    path = roman_list_docx
    assert brindlecut.extract_json(path, limits=brindlecut.NO_LIMITS, **kwargs) == \
        program_json(program, *args, path)
    markdown = run_program(program, "--format", "markdown", *args, path)[1].decode()
    assert brindlecut.extract_markdown(path, **kwargs) == markdown
    assert markdown.startswith("Top\n" if kwargs == {"view": "markup"} else "# 3 Top\n")


def test_view_defaults_come_from_the_library():
    assert brindlecut.DEFAULT_VIEWS == {"json": "markup", "markdown": "word"}


@pytest.mark.parametrize("kwargs, message", [
    ({"view": "Word"}, "view must be 'word', 'markup' or None, not 'Word'"),
    ({"view": 1}, "view must be 'word', 'markup' or None, not 1"),
    ({"view": "markup", "styles": True}, "styles=True is view='word' and cannot go with view='markup'"),
])
def test_bad_views_are_refused(kwargs, message, sample):
    for call in (brindlecut.extract, brindlecut.extract_json, brindlecut.extract_markdown):
        with pytest.raises(ValueError) as caught:
            call(sample, **kwargs)
        assert str(caught.value) == message
