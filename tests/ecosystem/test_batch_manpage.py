#!/usr/bin/python3
"""docs/brindlecut-batch.1: renders without warnings, documents exactly the
options of brindlecut-batch's help screen with the same texts, its argument,
the exit statuses that the program gives, and the same version; the
README's batch commands are the page's and they run.

usage: test_batch_manpage.py BRINDLECUT SOURCE_DIR BRINDLECUT_BATCH"""

import os
import re
import sys

import support

binary, source, extra = support.parse_args()
batch = os.path.abspath(extra[0])
support.require_tools("groff", "man", "sh")
checks = support.Checks("batch_manpage")
page = support.ManPage(checks, os.path.join(source, "docs", "brindlecut-batch.1"),
                      "brindlecut-batch - extract many DOCX files to JSON Lines, on every core")

help_result = support.run([batch, "--help"])
checks.equal(help_result.returncode, 0, "--help exit status")
page.check_help(checks, help_result.stdout, r"^\s+\[(\w+)\]\.\.\.\s{2,}(\S.*)$", 19)

with support.temp_dir("batch-manpage") as tmp:
    good = os.path.join(tmp, "good")
    os.mkdir(good)
    sample = os.path.join(good, "sample.docx")
    support.run([sys.executable, os.path.join(source, "scripts", "make-sample"), sample])
    broken = os.path.join(tmp, "broken.docx")
    support.write_broken(broken)
    page.check_exit_statuses(checks, [
        (0, "a folder of good documents", [batch, good]),
        (1, "a broken document", [batch, good, broken]),
        (2, "no arguments", [batch])])

    # The README's batch commands: each on the page, each working here.
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    match = re.search(r"^### Many documents\n(.*?)(?=^#|\Z)", readme, re.M | re.S)
    block = re.search(r"^```\n(.*?)^```", match.group(1), re.M | re.S).group(1) if match else ""
    commands = [line.split("  #")[0].strip() for line in block.splitlines() if line.strip()]
    checks.expect(len(commands) == 4, f"the README shows four batch commands (found {len(commands)})")
    work = os.path.join(tmp, "work")
    os.makedirs(os.path.join(work, "contracts", "2024"))
    os.makedirs(os.path.join(work, "archive"))
    support.run([sys.executable, os.path.join(source, "scripts", "make-sample"),
                 os.path.join(work, "contracts", "2024", "a.docx")])
    support.write_broken(os.path.join(work, "contracts", "b.docx"))
    support.run([sys.executable, os.path.join(source, "scripts", "make-sample"),
                 os.path.join(work, "archive", "c.docx")])
    bindir = os.path.join(tmp, "bin")
    os.mkdir(bindir)
    os.symlink(batch, os.path.join(bindir, "brindlecut-batch"))
    run_env = dict(os.environ, PATH=bindir + os.pathsep + os.environ["PATH"], LC_ALL="C.UTF-8")
    outputs = []
    for command in commands:
        checks.expect(support.squeeze(command) in support.squeeze(page.text), f"the page shows {command!r}")
        run = support.run(["sh", "-c", command], cwd=work, env=run_env)
        outputs.append(run)
    if len(outputs) == 4:
        checks.equal(outputs[0].returncode, 1, "the first command reports the broken document")
        checks.equal(outputs[1].stdout, "contracts/b.docx\tZIP error: invalid Zip archive: Could not find EOCD\n",
                     "the jq command lists the failure")
        checks.equal(outputs[2].returncode, 1, "the resumed run tries the broken document again")
        checks.equal(outputs[3].returncode, 0, f"the find command works ({outputs[3].stderr!r})")
        checks.expect(os.path.isfile(os.path.join(work, "json", "archive", "c.docx.json")),
                      "the find command writes json/archive/c.docx.json")

version = support.run([batch, "--version"]).stdout.strip()
checks.expect(version.startswith("brindlecut-batch "), f"the version line {version!r}")
checks.expect(version.split()[-1] in page.text, f"the page names the version {version!r}")

checks.finish()
