#!/usr/bin/python3
"""examples/dask_batch.py over generated documents, one of them broken, on a
local cluster of two workers that it starts itself, then against a running
scheduler given with --scheduler (both on the loopback interface only): one
JSON file per good document (the same bytes as brindlecut -o writes), the
broken one in the failure summary with its error line, status 1; options
after -- reach brindlecut.

usage: test_dask.py BRINDLECUT SOURCE_DIR"""

import json
import os
import sys

import support

binary, source, _ = support.parse_args()
try:
    import dask
    from dask.distributed import LocalCluster
except ImportError:
    support.die("dask.distributed is missing (Debian packages python3-dask and python3-distributed; "
                "scripts/install-deps installs them)")
checks = support.Checks("dask")
script = os.path.join(source, "examples", "dask_batch.py")


def direct(options, document):
    with support.temp_dir("direct") as tmp:
        out = os.path.join(tmp, "out.json")
        if support.run([binary, *options, "-o", out, document]).returncode != 0:
            return None
        with open(out, "rb") as f:
            return f.read()


def check_run(label, where, input_dir, output_dir, good, broken, options):
    summary_path = output_dir + ".summary.json"
    cmd = [sys.executable, script, *where, "--brindlecut", binary, "--summary", summary_path,
           input_dir, output_dir]
    if options:
        cmd += ["--", *options]
    result = support.run(cmd, timeout=180)
    checks.equal(result.returncode, 1 if broken else 0, f"{label}: status (stderr: {result.stderr[-3000:]!r})")
    for rel in good:
        out = os.path.join(output_dir, os.path.splitext(rel)[0] + ".json")
        if checks.expect(os.path.isfile(out), f"{label}: {rel} gives a JSON file"):
            with open(out, "rb") as f:
                checks.expect(f.read() == direct(options, os.path.join(input_dir, rel)),
                              f"{label}: {rel} holds what brindlecut -o writes")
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

    check_run("local cluster", ["--workers", "2"], input_dir, os.path.join(tmp, "out-local"), good,
              [("broken.docx", error)], [])

    os.remove(os.path.join(input_dir, "broken.docx"))
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=False, protocol="tcp://",
                      host="127.0.0.1", dashboard_address=None) as cluster:
        checks.expect(cluster.scheduler_address.startswith("tcp://127.0.0.1:"),
                      f"the test's scheduler listens on loopback: {cluster.scheduler_address}")
        check_run("--scheduler", ["--scheduler", cluster.scheduler_address], input_dir,
                  os.path.join(tmp, "out-remote"), good, [], ["--no-images"])

checks.finish()
