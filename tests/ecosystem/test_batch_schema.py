#!/usr/bin/python3
"""docs/brindlecut-batch.schema.json against brindlecut-batch's real records.

The schema is checked against the 2020-12 meta-schema; hand-made records
show that it rejects what a record never holds; then brindlecut-batch runs
over a folder of fixtures (good, broken, non-Word and lock files) with each
set of options, every record is validated as a user would validate it,
with the schema alone (its document against the copy of
docs/brindlecut.schema.json inside it), and every document must be the bytes that
brindlecut -o writes for the same file. With a corpus folder, the same over
the corpus.

usage: test_batch_schema.py BRINDLECUT SOURCE_DIR BRINDLECUT_BATCH [CORPUS_DIR]"""

import copy
import hashlib
import json
import os
import shutil
import subprocess

from jsonschema.validators import validator_for

import support

binary, source, extra = support.parse_args()
batch = os.path.abspath(extra[0])
corpus = extra[1] if len(extra) > 1 else None
checks = support.Checks("batch_schema")


def load(name):
    with open(os.path.join(source, "docs", name), encoding="utf-8") as f:
        return json.load(f)


schema = load("brindlecut-batch.schema.json")
document_schema = load("brindlecut.schema.json")
# The record schema holds the output's schema (scripts/embed-output-schema),
# so that a validator needs nothing but it: every reference is inside.
embedder = support.load_script(os.path.join(source, "scripts", "embed-output-schema"))
checks.expect(schema == embedder.embed(schema, document_schema),
              "the record schema holds the output's schema as it is (run scripts/embed-output-schema)")
checks.expect(all(ref.startswith("#") for ref in support.refs(schema)),
              "every reference of the record schema is inside it")
# Exactly as a user would validate: the validator the schema names, no store.
Validator = validator_for(schema)
Validator.check_schema(schema)
validator = Validator(schema)


def errors(record):
    return [f"{'/'.join(map(str, e.absolute_path))}: {e.message}" for e in validator.iter_errors(record)]


SHA = "0" * 64
DOC = {"source": "a.docx", "sections": [], "images": []}
OK = {"path": "in/a.docx", "size": 10, "sha256": SHA, "status": "ok",
      "warnings": ["warning: image not found in archive: word/media/x.png"], "document": DOC}
FAILED = {"path": "in/b.docx", "size": 3, "sha256": SHA, "status": "error",
          "error": {"kind": "zip", "message": "ZIP error: invalid Zip archive: Could not find EOCD"}}
SKIPPED = {"path": "in/~$a.docx", "status": "skipped", "error": {"kind": "lock_file", "message": "lock"}}
UNREAD = {"path": "gone.docx", "status": "error", "error": {"kind": "io", "message": "IO error: x"}}
PDF = {"path": "in/c.docx", "size": 3, "sha256": SHA, "status": "error",
       "error": {"kind": "not_a_docx", "message": "a PDF file, not a Word document", "detected_type": "pdf"}}
WRITTEN = {"path": "in/a.docx", "size": 10, "sha256": SHA, "status": "ok", "output": "a.docx.json"}
MARKDOWN = {"path": "in/a.docx", "size": 10, "sha256": SHA, "status": "ok", "markdown": "# Title\n"}
for name, record in [("ok", OK), ("failed", FAILED), ("skipped", SKIPPED), ("unread", UNREAD), ("not a docx", PDF),
                     ("written to a file", WRITTEN), ("Markdown", MARKDOWN),
                     ("Markdown written to a file", dict(WRITTEN, output="a.docx.md"))]:
    checks.equal(errors(record), [], f"a {name} record is valid")

REMOVE = object()


def changed(record, **changes):
    out = copy.deepcopy(record)
    for key, value in changes.items():
        if value is REMOVE:
            del out[key]
        else:
            out[key] = value
    return out


REJECTED = [
    ("an ok record without its document", changed(OK, document=REMOVE)),
    ("an ok record with document and output", changed(OK, output="a.json")),
    ("an ok record with document and markdown", changed(OK, markdown="x")),
    ("Markdown that is no string", changed(MARKDOWN, markdown={"text": "x"})),
    ("an error record with Markdown", changed(FAILED, markdown="x")),
    ("an ok record with an error", changed(OK, error=FAILED["error"])),
    ("an ok record without sha256", changed(OK, sha256=REMOVE)),
    ("sha256 in upper case", changed(OK, sha256="A" * 64)),
    ("a size without sha256", changed(UNREAD, size=3)),
    ("a document that brindlecut never writes", changed(OK, document={"sections": []})),
    ("an error record with a document", changed(FAILED, document=DOC)),
    ("an error without a message", changed(FAILED, error={"kind": "zip"})),
    ("an unknown error kind", changed(FAILED, error={"kind": "pdf", "message": "m"})),
    ("an unknown detected type", changed(PDF, error={**PDF["error"], "detected_type": "xlsx"})),
    ("a failed lock file", changed(FAILED, error={"kind": "lock_file", "message": "m"})),
    ("a skipped record that is no lock file", changed(SKIPPED, error={"kind": "zip", "message": "m"})),
    ("an unknown status", changed(OK, status="done")),
    ("null", changed(FAILED, warnings=None)),
    ("an empty warnings list", changed(OK, warnings=[])),
    ("a warning that is no warning line", changed(OK, warnings=["Error: x"])),
    ("an unknown key", changed(OK, extra=1)),
    ("a record without path", changed(OK, path=REMOVE)),
]
for name, record in REJECTED:
    checks.expect(errors(record) != [], f"the schema rejects {name}")


def direct(path, options=()):
    """What brindlecut -o writes for path, or None when it fails."""
    with support.temp_dir("direct") as tmp:
        out = os.path.join(tmp, "out.json")
        if support.run([binary, *options, "-o", out, path]).returncode != 0:
            return None
        with open(out, "rb") as f:
            return f.read()


def check_run(label, folder, options, expect_failures):
    """Runs the batch over folder; validates every record and compares each
    document with brindlecut's own bytes (expect_failures None: any exit
    status of 0 and 1). Returns the records."""
    result = subprocess.run([batch, "-j2", *options, folder], stdin=subprocess.DEVNULL,
                            capture_output=True, timeout=600)
    allowed = (0, 1) if expect_failures is None else (1 if expect_failures else 0,)
    checks.expect(result.returncode in allowed, f"{label}: exit status {result.returncode} "
                  f"({result.stderr[-500:]!r})")
    checks.expect(result.stdout.endswith(b"\n"), f"{label}: the records end with a newline")
    brindlecut_options = [o for o in options if o == "--no-images" or o.startswith("--max-image-bytes")
                          or o.startswith("--format")]
    records = []
    for line in result.stdout.split(b"\n")[:-1]:
        record = json.loads(line)
        records.append(record)
        checks.equal(errors(record), [], f"{label}: {record['path']} schema errors")
        with open(record["path"], "rb") as f:
            data = f.read()
        if "sha256" in record:
            checks.equal((record["size"], record["sha256"]), (len(data), hashlib.sha256(data).hexdigest()),
                         f"{label}: {record['path']} size and SHA-256")
        if record["status"] == "skipped":
            continue
        expected = direct(record["path"], brindlecut_options)
        if record["status"] == "ok" and "markdown" in record:
            checks.expect(record["markdown"].encode() == expected, f"{label}: {record['path']} holds brindlecut's Markdown")
        elif record["status"] == "ok":
            start = line.index(b',"document":') + len(b',"document":')
            checks.expect(line[start:-1] == expected, f"{label}: {record['path']} holds brindlecut's bytes")
        else:
            checks.expect(expected is None, f"{label}: {record['path']} fails in brindlecut too")
    return records


with support.temp_dir("batch-schema") as tmp:
    folder = os.path.join(tmp, "in")
    os.makedirs(os.path.join(folder, "Nested"))
    fixtures = support.write_fixtures(folder, os.path.join(source, "scripts", "make-sample"))
    shutil.copy(fixtures[0], os.path.join(folder, "Nested", "SAMPLE.DOCX"))
    support.write_broken(os.path.join(folder, "Nested", "broken.docx"))
    with open(os.path.join(folder, "~$sample.docx"), "wb") as f:
        f.write(b"\x05Owner")
    with open(os.path.join(folder, "page.docx"), "wb") as f:
        f.write(b"<!DOCTYPE html><title>x</title>")
    open(os.path.join(folder, "empty.docx"), "wb").close()
    for options in ([], ["--no-images"], ["--max-image-bytes=0"], ["--unordered"], ["--format=markdown"]):
        label = " ".join(options) or "defaults"
        records = check_run(label, folder, options, True)
        statuses = sorted(r["status"] for r in records)
        checks.equal(statuses, ["error"] * 3 + ["ok"] * (len(fixtures) + 1) + ["skipped"], f"{label}: statuses")
        kinds = {os.path.basename(r["path"]): r["error"]["kind"] for r in records if "error" in r}
        checks.equal(kinds, {"broken.docx": "zip", "page.docx": "not_a_docx", "empty.docx": "not_a_docx",
                             "~$sample.docx": "lock_file"}, f"{label}: error kinds")

    # --out-dir with records in a file.
    out_dir = os.path.join(tmp, "out")
    log = os.path.join(tmp, "records.jsonl")
    result = support.run([batch, "-q", "--out-dir", out_dir, "-o", log, folder])
    checks.equal(result.returncode, 1, "--out-dir: exit status")
    with open(log, encoding="utf-8") as f:
        for line in f:
            record = json.loads(line)
            checks.equal(errors(record), [], f"--out-dir: {record['path']} schema errors")
            if record["status"] == "ok":
                with open(os.path.join(out_dir, record["output"]), "rb") as g:
                    checks.expect(g.read() == direct(record["path"]), f"--out-dir: {record['output']} holds brindlecut's bytes")

if corpus and os.path.isdir(corpus):
    check_run("corpus", corpus, [], None)
else:
    print(f"batch_schema: no corpus at {corpus}; the corpus run is skipped")

checks.finish()
