#!/usr/bin/python3
"""examples/dask_batch.py over generated documents, one of them broken, on a
local cluster of two workers that it starts itself, then against a running
scheduler of workers with two threads each, given with --scheduler, and the
input as a file:// URL (both on the loopback interface only): one JSON file per good document (the same bytes as
brindlecut -o writes), the program's warnings listed per document, the
broken one in the failure summary with its error line, status 1; options
after -- reach the extraction, and ones it does not know are refused.

The brindlecut module must be importable (PYTHONPATH=<build>/python).

usage: test_dask.py BRINDLECUT SOURCE_DIR"""

import json
import os
import sys

import support

binary, source, _ = support.parse_args()
try:
    import dask
    import fsspec  # noqa: F401
    from dask.distributed import LocalCluster
except ImportError:
    support.die("dask.distributed or fsspec is missing (Debian packages python3-dask, python3-distributed "
                "and python3-fsspec; scripts/install-deps installs them)")
try:
    import brindlecut  # noqa: F401
except ImportError:
    support.die("the brindlecut module is not importable: set PYTHONPATH to <build>/python")
checks = support.Checks("dask")
script = os.path.join(source, "examples", "dask_batch.py")


def direct(options, document):
    """What brindlecut -o writes for document, and its warning lines."""
    with support.temp_dir("direct") as tmp:
        out = os.path.join(tmp, "out.json")
        done = support.run([binary, *options, "-o", out, document])
        if done.returncode != 0:
            return None, []
        with open(out, "rb") as f:
            return f.read(), done.stderr.splitlines()


def check_run(label, where, input_arg, input_dir, output_dir, good, broken, options):
    summary_path = output_dir + ".summary.json"
    cmd = [sys.executable, script, *where, "--summary", summary_path, input_arg, output_dir]
    if options:
        cmd += ["--", *options]
    result = support.run(cmd, timeout=180)
    checks.equal(result.returncode, 1 if broken else 0, f"{label}: status (stderr: {result.stderr[-3000:]!r})")
    warned = 0
    for rel in good:
        out = os.path.join(output_dir, os.path.splitext(rel)[0] + ".json")
        expected, warnings = direct(options, os.path.join(input_dir, rel))
        if checks.expect(os.path.isfile(out), f"{label}: {rel} gives a JSON file"):
            with open(out, "rb") as f:
                checks.expect(f.read() == expected, f"{label}: {rel} holds what brindlecut -o writes")
        if warnings:
            warned += 1
            listed = "".join(f"    {line}\n" for line in warnings)
            checks.expect(f"  {rel}\n{listed}" in result.stdout, f"{label}: {rel} is listed with its warnings "
                          f"{warnings!r} (stdout: {result.stdout[-3000:]!r})")
    # Without pictures there is nothing to warn about.
    if "--no-images" not in options:
        checks.expect(warned > 0, f"{label}: some document has warnings")
    failed = [{"document": rel, "status": 1, "errors": [error]} for rel, error in broken]
    if checks.expect(os.path.isfile(summary_path), f"{label}: the summary file is written"):
        with open(summary_path, encoding="utf-8") as f:
            checks.equal(json.load(f), {"documents": len(good) + len(broken), "failed": failed},
                         f"{label}: the summary")
    for rel, error in broken:
        checks.expect(not os.path.exists(os.path.join(output_dir, os.path.splitext(rel)[0] + ".json")),
                      f"{label}: no JSON for {rel}")
        checks.expect(f"  {rel} (status 1)\n    {error}\n" in result.stderr, f"{label}: {rel} is listed with its error")


with support.temp_dir("dask") as tmp:
    # Workers keep their scratch folders here rather than in /tmp.
    os.environ["DASK_TEMPORARY_DIRECTORY"] = tmp
    dask.config.set({"temporary-directory": tmp})
    input_dir = os.path.join(tmp, "in")
    os.makedirs(os.path.join(input_dir, "sub"))
    fixtures = support.write_fixtures(input_dir, os.path.join(source, "scripts", "make-sample"))
    os.rename(fixtures[-1], os.path.join(input_dir, "sub", "edges.docx"))
    support.write_broken(os.path.join(input_dir, "broken.docx"))
    good = sorted(os.path.relpath(p, input_dir) for p in fixtures[:-1]) + ["sub/edges.docx"]
    error = support.run([binary, os.path.join(input_dir, "broken.docx")]).stderr.strip()
    checks.expect(error.startswith("Error: "), f"brindlecut rejects the broken document: {error!r}")

    refused = support.run([sys.executable, script, input_dir, os.path.join(tmp, "out-refused"), "--", "--bogus"])
    checks.equal(refused.returncode, 2, f"an unknown option after -- is refused: {refused.stderr!r}")

    check_run("local cluster", ["--workers", "2"], input_dir, input_dir, os.path.join(tmp, "out-local"), good,
              [("broken.docx", error)], ["--no-images"])

    os.remove(os.path.join(input_dir, "broken.docx"))
    # Two threads a worker: tasks side by side in one process must each get
    # their own warnings.
    with LocalCluster(n_workers=2, threads_per_worker=2, processes=False, protocol="tcp://",
                      host="127.0.0.1", dashboard_address=None) as cluster:
        checks.expect(cluster.scheduler_address.startswith("tcp://127.0.0.1:"),
                      f"the test's scheduler listens on loopback: {cluster.scheduler_address}")
        check_run("--scheduler", ["--scheduler", cluster.scheduler_address], "file://" + input_dir, input_dir,
                  os.path.join(tmp, "out-remote"), good, [], ["--pretty", "--max-image-bytes", "20"])

checks.finish()
