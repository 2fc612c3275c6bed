#!/usr/bin/python3
"""docs/brindlecut-batch.1: renders without warnings, documents exactly the
options of brindlecut-batch's help screen with the same texts, its argument,
the exit statuses that the program gives, and the same version; the
README's batch commands are the page's and they run.

usage: test_batch_manpage.py BRINDLECUT SOURCE_DIR BRINDLECUT_BATCH"""

import os
import re
import subprocess
import sys

import support

binary, source, extra = support.parse_args()
batch = os.path.abspath(extra[0])
support.require_tools("groff", "man", "sh")
checks = support.Checks("batch_manpage")
page = os.path.join(source, "docs", "brindlecut-batch.1")
env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
env.pop("MANROFFOPT", None)

result = support.run(["groff", "-man", "-ww", "-z", page], env=env)
checks.equal((result.returncode, result.stderr), (0, ""), "groff -man -ww reports nothing")
result = support.run(["man", "--warnings", "-l", page], env=env)
checks.equal((result.returncode, result.stderr), (0, ""), "man --warnings -l reports nothing")
checks.expect("brindlecut-batch - extract many DOCX files to JSON Lines, on every core" in result.stdout,
              "man -l renders the NAME line")

rendered = support.run(["groff", "-man", "-Tascii", "-rLL=400n", page], env=env).stdout
rendered = re.sub(r".\x08", "", rendered)


def squeeze(text):
    return " ".join(text.split())


def section(name):
    match = re.search(rf"^{name}\n(.*?)(?=^[A-Z][A-Z ]+$)", rendered, re.M | re.S)
    return match.group(1) if match else ""


man_options = section("OPTIONS")
checks.expect(man_options != "", "the page has an OPTIONS section")

help_result = support.run([batch, "--help"])
checks.equal(help_result.returncode, 0, "--help exit status")
entries = []  # (forms as a man entry shows them, help text)
heading = None
for line in help_result.stdout.splitlines():
    if re.match(r"^\S.*:$", line):
        heading = line[:-1]
        continue
    match = re.match(r"^\s+((?:-\w, )?--[\w-]+)(?: <(\w+)>)?\s{2,}(\S.*)$", line)
    if heading == "Options" and match:
        forms, value, text = match.groups()
        entries.append((forms + (f" {value}" if value else ""), text))
    match = re.match(r"^\s+\[(\w+)\]\.\.\.\s{2,}(\S.*)$", line)
    if heading == "Arguments" and match:
        checks.expect(f"{match.group(1)} {match.group(2)}" in squeeze(section("ARGUMENTS")),
                      f"the page documents the argument {match.group(1)} as the help does")
checks.expect(len(entries) >= 19, f"the help screen lists its options (found {len(entries)})")

for forms, text in entries:
    checks.expect(re.search(rf"^\s+{re.escape(forms)}$", man_options, re.M) is not None,
                  f"the page has an entry {forms!r}")
    checks.expect(squeeze(text) in squeeze(man_options), f"the page gives {forms!r} the help text {text!r}")
help_long = {forms.split(", ")[-1].split()[0] for forms, _ in entries}
for match in re.finditer(r"^ {7}(-[^\n]*)$", man_options, re.M):
    long_form = match.group(1).split(", ")[-1].split()[0]
    checks.expect(long_form in help_long, f"the page's option {long_form} is on the help screen")

man_statuses = re.findall(r"^ {7}(\d+)\s", section("EXIT STATUS"), re.M)
checks.equal(man_statuses, ["0", "1", "2", "3"], "the page's exit statuses")
with support.temp_dir("batch-manpage") as tmp:
    good = os.path.join(tmp, "good")
    os.mkdir(good)
    sample = os.path.join(good, "sample.docx")
    support.run([sys.executable, os.path.join(source, "scripts", "make-sample"), sample])
    broken = os.path.join(tmp, "broken.docx")
    support.write_broken(broken)
    read_end, write_end = os.pipe()
    os.close(read_end)
    closed = subprocess.run([batch, good], stdin=subprocess.DEVNULL, stdout=write_end,
                            stderr=subprocess.DEVNULL, timeout=60)
    os.close(write_end)
    for status, label, actual in [
            (0, "a folder of good documents", support.run([batch, good]).returncode),
            (1, "a broken document", support.run([batch, good, broken]).returncode),
            (2, "no arguments", support.run([batch]).returncode),
            (3, "a closed standard output", closed.returncode)]:
        checks.equal(actual, status, f"exit status for {label}")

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
        checks.expect(squeeze(command) in squeeze(rendered), f"the page shows {command!r}")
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
checks.expect(version.split()[-1] in rendered, f"the page names the version {version!r}")

checks.finish()
