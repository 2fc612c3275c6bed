#!/usr/bin/python3
"""scripts/batch-parallel over generated documents, one of them broken: one
JSON file per good document (the same bytes as brindlecut -o writes, at the
same relative path), none for the broken one, which is listed at the end
with its error line, and status 1; over good documents only, with options
passed on to brindlecut, status 0.

usage: test_batch_parallel.py BRINDLECUT SOURCE_DIR"""

import os
import shutil

import support

binary, source, _ = support.parse_args()
support.require_tools("parallel", "bash")
checks = support.Checks("batch_parallel")
script = os.path.join(source, "scripts", "batch-parallel")


def direct(options, document):
    """What brindlecut itself writes with -o for this document, or None."""
    with support.temp_dir("direct") as tmp:
        out = os.path.join(tmp, "out.json")
        result = support.run([binary, *options, "-o", out, document])
        if result.returncode != 0:
            return None
        with open(out, "rb") as f:
            return f.read()


def batch(input_dir, output_dir, options):
    env = dict(os.environ, BRINDLECUT=binary, PARALLEL="-j2")
    return support.run([script, input_dir, output_dir, *options], env=env, timeout=240)


def check_outputs(label, input_dir, output_dir, good, options):
    for rel in good:
        out = os.path.join(output_dir, os.path.splitext(rel)[0] + ".json")
        if checks.expect(os.path.isfile(out), f"{label}: {rel} gives {os.path.relpath(out, output_dir)}"):
            with open(out, "rb") as f:
                checks.expect(f.read() == direct(options, os.path.join(input_dir, rel)),
                              f"{label}: {rel} holds what brindlecut {' '.join(options)} -o writes")


with support.temp_dir("batch") as tmp:
    input_dir = os.path.join(tmp, "in")
    os.makedirs(os.path.join(input_dir, "nested dir"))
    fixtures = support.write_fixtures(input_dir, os.path.join(source, "scripts", "make-sample"))
    shutil.copy(fixtures[0], os.path.join(input_dir, "nested dir", "copy of sample.docx"))
    support.write_broken(os.path.join(input_dir, "broken.docx"))
    good = sorted(os.path.relpath(p, input_dir) for p in fixtures) + ["nested dir/copy of sample.docx"]
    broken_error = support.run([binary, os.path.join(input_dir, "broken.docx")]).stderr.strip()
    checks.expect(broken_error.startswith("Error: "), f"brindlecut rejects the broken document: {broken_error!r}")
    edges_warnings = support.run([binary, os.path.join(input_dir, "edges.docx")]).stderr.splitlines()

    # With a broken document: status 1 and the failure listed with its error line.
    output_dir = os.path.join(tmp, "out")
    result = batch(input_dir, output_dir, [])
    checks.equal(result.returncode, 1, f"status with a broken document (stderr: {result.stderr[-2000:]!r})")
    check_outputs("with a broken document", input_dir, output_dir, good, [])
    checks.expect(not os.path.exists(os.path.join(output_dir, "broken.json")), "no JSON for the broken document")
    failures = result.stderr[result.stderr.find("documents failed:"):].splitlines()
    checks.equal(failures, ["documents failed:", "  broken.docx", "    " + broken_error], "the failure list")
    checks.expect(f"1 of {len(good) + 1} documents failed:" in result.stderr, "the failure count")
    for warning in edges_warnings:
        checks.expect(f"    {warning}\n" in result.stdout, f"the warning {warning!r} is reported")

    # Good documents only, options passed on.
    os.remove(os.path.join(input_dir, "broken.docx"))
    output_dir = os.path.join(tmp, "out-pretty")
    options = ["--pretty", "--no-images"]
    result = batch(input_dir, output_dir, options)
    checks.equal(result.returncode, 0, f"status with good documents (stderr: {result.stderr[-2000:]!r})")
    checks.expect(f"{len(good)} documents converted" in result.stdout, f"the summary: {result.stdout!r}")
    check_outputs("good documents", input_dir, output_dir, good, options)

    # An empty folder is not an error.
    empty = os.path.join(tmp, "empty")
    os.mkdir(empty)
    result = batch(empty, os.path.join(tmp, "out-empty"), [])
    checks.equal(result.returncode, 0, f"status for an empty folder ({result.stderr!r})")

checks.finish()
