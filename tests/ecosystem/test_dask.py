#!/usr/bin/python3
"""examples/dask_batch.py does what brindlecut-batch --out-dir does, over one
folder of generated documents: no ZIP archive, a PDF named .docx (the
detected type), malformed XML (an error with its part and offset), lock files, a file that is no document, names that
differ only in case, an upper-case extension and a folder whose name sorts
around a document's. The JSON files (names and
bytes) and the records (--records against -o) are the batch program's.

Run twice: on a local cluster of two workers that it starts itself, its
standard error a pipe (progress as plain lines); and against a running
scheduler whose workers have two threads each, given with --scheduler, the
input as a file:// URL and standard error a terminal (progress as one line
rewritten in place). Both on the loopback interface only. Options after --
reach the extraction, and ones it does not know are refused.

The brindlecut module must be importable (PYTHONPATH=<build>/python).

usage: test_dask.py BRINDLECUT SOURCE_DIR BRINDLECUT_BATCH"""

import json
import os
import pty
import re
import subprocess
import sys

import support

binary, source, extra = support.parse_args()
if not extra:
    support.die("usage: test_dask.py BRINDLECUT SOURCE_DIR BRINDLECUT_BATCH")
batch = extra[0]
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
PROGRESS = re.compile(r"\d+/\d+  (\d+\.\d docs/s  \d+\.\d MB/s  )?\d+ errors?(  \d+:\d\d(:\d\d)? left)?")


def tree(folder):
    """{relative path: bytes} of every file below folder."""
    files = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


def records(path, prefix):
    """The records of a JSON Lines file, each path without prefix."""
    with open(path, encoding="utf-8") as f:
        lines = [json.loads(line) for line in f]
    for line in lines:
        checks.expect(line["path"].startswith(prefix), f"{path}: {line['path']!r} starts with {prefix!r}")
        line["path"] = line["path"][len(prefix):]
    return lines


def run_with_terminal(cmd):
    """(status, stdout, what the terminal on stderr showed) of cmd."""
    controller, terminal = pty.openpty()
    with subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=terminal, stdin=subprocess.DEVNULL) as p:
        os.close(terminal)
        shown = b""
        while True:
            try:
                chunk = os.read(controller, 65536)
            except OSError:  # the terminal is gone with the program
                break
            if not chunk:
                break
            shown += chunk
        out = p.stdout.read()
        p.wait(timeout=180)
    os.close(controller)
    return p.returncode, out.decode(), shown.decode().replace("\r\n", "\n")


def check_run(label, tmp, input_dir, input_arg, where, options, terminal):
    expected_dir, dask_dir = os.path.join(tmp, label, "batch"), os.path.join(tmp, label, "dask")
    expected = support.run([batch, *options, "--out-dir", expected_dir, "-o", expected_dir + ".jsonl", input_dir])
    checks.equal(expected.returncode, 1, f"{label}: brindlecut-batch fails on the broken document")
    cmd = [sys.executable, script, *where, "--records", dask_dir + ".jsonl", input_arg, dask_dir, "--", *options]
    if terminal:
        status, out, err = run_with_terminal(cmd)
    else:
        done = support.run(cmd, timeout=180)
        status, out, err = done.returncode, done.stdout, done.stderr
    checks.equal(status, expected.returncode, f"{label}: status (stderr: {err[-3000:]!r})")
    checks.equal(out, "", f"{label}: nothing on standard output")

    want, got = tree(expected_dir), tree(dask_dir)
    checks.equal(sorted(got), sorted(want), f"{label}: the JSON files' names")
    for name in sorted(set(want) & set(got)):
        checks.expect(got[name] == want[name], f"{label}: {name} holds what brindlecut-batch writes")
    checks.equal(records(dask_dir + ".jsonl", input_arg + "/"), records(expected_dir + ".jsonl", input_dir + "/"),
                 f"{label}: the records")

    summary = "9 documents: 4 ok, 3 failed, 2 skipped (lock files) in "
    checks.expect(summary in err, f"{label}: the summary {summary!r} in {err[-1000:]!r}")
    checks.expect(re.search(r"^  \S+/broken\.docx: zip: .+$", err, re.M),
                  f"{label}: the failure listed after the summary: {err[-1000:]!r}")
    progress = err[:err.find(summary)]
    if terminal:
        # One line, rewritten in place and taken away before the summary.
        checks.expect("\n" not in progress and PROGRESS.search(progress) and progress.endswith("\r\x1b[K"),
                      f"{label}: progress on one line: {progress!r}")
    else:
        checks.expect(progress and all(PROGRESS.fullmatch(line) for line in progress.splitlines()),
                      f"{label}: progress as plain lines: {progress!r}")
        checks.expect(progress.splitlines()[-1].startswith("9/9  "), f"{label}: the last line counts all: {progress!r}")


with support.temp_dir("dask") as tmp:
    # Workers keep their scratch folders here rather than in /tmp.
    os.environ["DASK_TEMPORARY_DIRECTORY"] = tmp
    dask.config.set({"temporary-directory": tmp})
    input_dir = os.path.join(tmp, "in")
    os.makedirs(os.path.join(input_dir, "sub"))
    support.write_docx(os.path.join(input_dir, "sub", "edges.docx"), support.para(support.picture("rId1")),
                       rels=[("rId1", "image", "media/p.png")], parts={"word/media/p.png": support.DOT_PNG})
    support.write_docx(os.path.join(input_dir, "Report.docx"), support.para(support.run_xml("Upper")))
    support.write_docx(os.path.join(input_dir, "report.DOCX"), support.para(support.run_xml("lower")))
    # Sorted by name, the folder "sub" comes before "sub.docx", while as
    # whole paths "sub.docx" comes before "sub/edges.docx".
    support.write_docx(os.path.join(input_dir, "sub.docx"), "")
    support.write_docx(os.path.join(input_dir, "~$Report.docx"), "")
    support.write_docx(os.path.join(input_dir, "sub", "~$edges.docx"), "")
    support.write_broken(os.path.join(input_dir, "broken.docx"))
    # An error with the part and the offset where it lies.
    support.write_docx(os.path.join(input_dir, "unclosed.docx"), "",
                       parts={"word/_rels/document.xml.rels": "<Relationships><Relationship></Relationships>"})
    # Plainly no Word document: the record says what it is.
    with open(os.path.join(input_dir, "scan.docx"), "wb") as f:
        f.write(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n")
    with open(os.path.join(input_dir, "notes.txt"), "w") as f:
        f.write("not a document\n")

    refused = support.run([sys.executable, script, input_dir, os.path.join(tmp, "out-refused"), "--", "--bogus"])
    checks.equal(refused.returncode, 2, f"an unknown option after -- is refused: {refused.stderr!r}")

    check_run("local", tmp, input_dir, input_dir, ["--workers", "2"], ["--no-images"], terminal=False)
    # Two threads a worker: tasks side by side in one process must each get
    # their own warnings (the picture is over the limit).
    with LocalCluster(n_workers=2, threads_per_worker=2, processes=False, protocol="tcp://",
                      host="127.0.0.1", dashboard_address=None) as cluster:
        checks.expect(cluster.scheduler_address.startswith("tcp://127.0.0.1:"),
                      f"the test's scheduler listens on loopback: {cluster.scheduler_address}")
        check_run("scheduler", tmp, input_dir, "file://" + input_dir, ["--scheduler", cluster.scheduler_address],
                  ["--pretty", "--max-image-bytes", "20"], terminal=True)

checks.finish()
