#!/usr/bin/python3
"""docs/brindlecut.schema.json against the real output.

The schema is checked against the 2020-12 meta-schema; hand-made documents
show that it rejects what the output never holds (so a loosened schema is
caught); then every fixture document is extracted with each set of options
and its output validated, so the schema and the encoder cannot drift apart.

usage: test_schema.py BRINDLECUT SOURCE_DIR"""

import copy
import json
import os

from jsonschema import Draft202012Validator

import support

binary, source, _ = support.parse_args()
checks = support.Checks("schema")

with open(os.path.join(source, "docs", "brindlecut.schema.json"), encoding="utf-8") as f:
    schema = json.load(f)
Draft202012Validator.check_schema(schema)
validator = Draft202012Validator(schema)


def errors(doc):
    return [f"{'/'.join(map(str, e.absolute_path))}: {e.message}" for e in validator.iter_errors(doc)]


# A document that uses every record and key.
FULL = {
    "source": "full.docx",
    "metadata": {"title": "T", "author": "A", "last_modified_by": "", "created": "c", "modified": "m"},
    "sections": [
        {"type": "heading", "level": 1, "text": "H", "images": ["a.png"], "footnote_refs": [1, 1],
         "endnote_refs": [0]},
        {"type": "paragraph", "text": ""},
        {"type": "list_item", "level": 0, "text": "L"},
        {"type": "table", "rows": [[{"text": "c", "images": ["a.png"]}, {"text": ""}]]},
    ],
    "headers": [{"type": "default", "sections": []}],
    "footers": [{"type": "even", "sections": [{"type": "table", "rows": [[{"text": "x"}]]}]}],
    "footnotes": [{"id": 4294967295, "sections": [{"type": "paragraph", "text": "n"}]}],
    "endnotes": [{"id": 0, "sections": []}],
    "comments": [{"id": 0, "author": "B", "date": "d",
                  "anchor": {"section_index": 18446744073709551615, "char_start": 0, "char_end": 0},
                  "sections": []}],
    "revisions": [{"kind": "delete", "author": "C", "date": "d",
                   "anchor": {"section_index": 0, "char_start": 3, "char_end": 3}, "text": "gone"},
                  {"kind": "insert", "text": ""}],
    "images": [{"id": "a.png", "mime_type": "image/png", "base64": "iVBORw=="},
               {"id": "a.png", "mime_type": "image/webp", "base64": ""}],
}

checks.equal(errors(FULL), [], "a document with every record is valid")
checks.equal(errors({"source": "", "sections": [], "images": []}), [], "the smallest document is valid")


def mutate(path, value):
    """A copy of FULL with the value at path replaced (or removed when value
    is REMOVE)."""
    doc = copy.deepcopy(FULL)
    target = doc
    for key in path[:-1]:
        target = target[key]
    if value is REMOVE:
        del target[path[-1]]
    else:
        target[path[-1]] = value
    return doc


REMOVE = object()
REJECTED = [
    ("null is never written", ["metadata"], None),
    ("metadata without keys is left out instead", ["metadata"], {}),
    ("unknown top-level key", ["extra"], []),
    ("images is always written", ["images"], REMOVE),
    ("sections is always written", ["sections"], REMOVE),
    ("empty optional lists are left out", ["headers"], []),
    ("a paragraph has no level", ["sections", 1], {"type": "paragraph", "level": 0, "text": ""}),
    ("a heading has a level", ["sections", 0], {"type": "heading", "text": "H"}),
    ("heading level 0", ["sections", 0], {"type": "heading", "level": 0, "text": "H"}),
    ("heading level 10", ["sections", 0], {"type": "heading", "level": 10, "text": "H"}),
    ("list level 256", ["sections", 2], {"type": "list_item", "level": 256, "text": "L"}),
    ("negative list level", ["sections", 2], {"type": "list_item", "level": -1, "text": "L"}),
    ("a list item has a level", ["sections", 2], {"type": "list_item", "text": "L"}),
    ("a table has only type and rows", ["sections", 3], {"type": "table", "text": "", "rows": [[{"text": ""}]]}),
    ("a table has at least one row", ["sections", 3], {"type": "table", "rows": []}),
    ("a row has at least one cell", ["sections", 3], {"type": "table", "rows": [[]]}),
    ("a cell's note references are note ids", ["sections", 3],
     {"type": "table", "rows": [[{"text": "", "footnote_refs": [-1]}]]}),
    ("a span of 1 is left out", ["sections", 3], {"type": "table", "rows": [[{"text": "", "col_span": 1}]]}),
    ("a list label is a string", ["sections", 2], {"type": "list_item", "level": 0, "label": 1, "text": "L"}),
    ("unknown section type", ["sections", 1], {"type": "title", "text": ""}),
    ("text is always written", ["sections", 1], {"type": "paragraph"}),
    ("section image names are unique", ["sections", 1], {"type": "paragraph", "text": "", "images": ["a", "a"]}),
    ("note id above 32 bits", ["footnotes", 0, "id"], 4294967296),
    ("negative note reference", ["sections", 0, "footnote_refs"], [-1]),
    ("note id as a string", ["endnotes", 0, "id"], "0"),
    ("comment without sections", ["comments", 0, "sections"], REMOVE),
    ("anchor above 64 bits", ["comments", 0, "anchor", "char_end"], 18446744073709551616),
    ("anchor with a missing key", ["revisions", 0, "anchor"], {"section_index": 0, "char_start": 0}),
    ("unknown revision kind", ["revisions", 0, "kind"], "change"),
    ("revision text is always written", ["revisions", 1, "text"], REMOVE),
    ("unsupported MIME type", ["images", 0, "mime_type"], "image/svg+xml"),
    ("Base64 with a line break", ["images", 0, "base64"], "iVBO\nRw=="),
    ("Base64 without padding", ["images", 0, "base64"], "iVBORw"),
    ("image name with a slash", ["images", 0, "id"], "media/a.png"),
    ("header type is a string", ["headers", 0, "type"], None),
]
for name, path, value in REJECTED:
    checks.expect(errors(mutate(path, value)) != [], f"the schema rejects: {name}")

# The real output of every fixture, with each set of options.
OPTION_SETS = [[], ["--pretty"], ["--no-images"], ["--pretty", "--no-images"], ["--max-image-bytes", "0"],
               ["--styles"]]
with support.temp_dir("schema") as tmp:
    fixtures = support.write_fixtures(tmp, os.path.join(source, "scripts", "make-sample"))
    for path in fixtures:
        name = os.path.basename(path)
        compact = None
        for options in OPTION_SETS:
            label = f"{name} {' '.join(options)}".strip()
            result = support.run([binary, *options, path])
            if not checks.equal(result.returncode, 0, f"{label}: exit status (stderr: {result.stderr!r})"):
                continue
            checks.expect(result.stdout.endswith("}\n"), f"{label}: one newline after the JSON")
            try:
                doc = json.loads(result.stdout)
            except ValueError as e:
                checks.expect(False, f"{label}: output is not JSON: {e}")
                continue
            checks.equal(errors(doc), [], f"{label}: schema errors")
            if "--no-images" in options:
                checks.equal(doc["images"], [], f"{label}: images")
            if options == []:
                compact = doc
            elif options == ["--pretty"] and compact is not None:
                checks.expect(doc == compact, f"{label}: same document as the compact output")

checks.finish()
