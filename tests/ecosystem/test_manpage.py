#!/usr/bin/python3
"""docs/brindlecut.1: renders without warnings, documents exactly the options
of the help screen with the same texts and the exit statuses that the binary
gives, and names the same version.

usage: test_manpage.py BRINDLECUT SOURCE_DIR"""

import os
import re
import subprocess
import sys

import support

binary, source, _ = support.parse_args()
support.require_tools("groff", "man")
checks = support.Checks("manpage")
page = os.path.join(source, "docs", "brindlecut.1")
env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
env.pop("MANROFFOPT", None)

result = support.run(["groff", "-man", "-ww", "-z", page], env=env)
checks.equal((result.returncode, result.stderr), (0, ""), "groff -man -ww reports nothing")
result = support.run(["man", "--warnings", "-l", page], env=env)
checks.equal((result.returncode, result.stderr), (0, ""), "man --warnings -l reports nothing")
checks.expect("brindlecut - extract text and images from DOCX files as JSON" in result.stdout,
              "man -l renders the NAME line")

# Plain text with long lines, so that no help text is wrapped.
rendered = support.run(["groff", "-man", "-Tascii", "-rLL=400n", page], env=env).stdout
rendered = re.sub(r".\x08", "", rendered)


def squeeze(text):
    return " ".join(text.split())


def section(name):
    match = re.search(rf"^{name}\n(.*?)(?=^[A-Z][A-Z ]+$)", rendered, re.M | re.S)
    return match.group(1) if match else ""


man_options = section("OPTIONS")
checks.expect(man_options != "", "the page has an OPTIONS section")
man_arguments = section("ARGUMENTS")

help_result = support.run([binary, "--help"])
checks.equal(help_result.returncode, 0, "brindlecut --help exit status")
entries = []  # (forms as a man entry would show them, help text)
heading = None
for line in help_result.stdout.splitlines():
    if re.match(r"^\S.*:$", line):
        heading = line[:-1]
        continue
    match = re.match(r"^\s+((?:-\w, )?--[\w-]+)(?: <(\w+)>)?\s{2,}(\S.*)$", line)
    if heading == "Options" and match:
        forms, value, text = match.groups()
        entries.append((forms + (f" {value}" if value else ""), text))
    match = re.match(r"^\s+<(\w+)>\s{2,}(\S.*)$", line)
    if heading == "Arguments" and match:
        checks.expect(f"{match.group(1)} {match.group(2)}" in squeeze(man_arguments),
                      f"the page documents the argument {match.group(1)} as the help does")
checks.expect(len(entries) >= 6, f"the help screen lists its options (found {len(entries)})")

for forms, text in entries:
    checks.expect(re.search(rf"^\s+{re.escape(forms)}$", man_options, re.M) is not None,
                  f"the page has an entry {forms!r}")
    checks.expect(squeeze(text) in squeeze(man_options), f"the page gives {forms!r} the help text {text!r}")

# Every option entry of the page is one the help lists.
help_long = {forms.split(", ")[-1].split()[0] for forms, _ in entries}
for match in re.finditer(r"^ {7}(-[^\n]*)$", man_options, re.M):
    long_form = match.group(1).split(", ")[-1].split()[0]
    checks.expect(long_form in help_long, f"the page's option {long_form} is on the help screen")

# The exit statuses the page lists are the ones the binary gives.
man_statuses = re.findall(r"^ {7}(\d+)\s", section("EXIT STATUS"), re.M)
checks.equal(man_statuses, ["0", "1", "2", "3"], "the page's exit statuses")
with support.temp_dir("manpage") as tmp:
    sample = os.path.join(tmp, "sample.docx")
    support.run([sys.executable, os.path.join(source, "scripts", "make-sample"), sample])
    broken = os.path.join(tmp, "broken.docx")
    support.write_broken(broken)
    read_end, write_end = os.pipe()
    os.close(read_end)
    closed = subprocess.run([binary, sample], stdin=subprocess.DEVNULL, stdout=write_end,
                            stderr=subprocess.DEVNULL, timeout=60)
    os.close(write_end)
    for status, label, actual in [
            (0, "a document", support.run([binary, sample]).returncode),
            (1, "a broken document", support.run([binary, broken]).returncode),
            (2, "no arguments", support.run([binary]).returncode),
            (3, "a closed standard output", closed.returncode)]:
        checks.equal(actual, status, f"exit status for {label}")

version = support.run([binary, "--version"]).stdout.strip()
checks.expect(version != "" and version in rendered, f"the page names the version {version!r}")

checks.finish()
