#!/usr/bin/python3
"""docs/brindlecut.1: renders without warnings, documents exactly the options
of the help screen with the same texts and the exit statuses that the binary
gives, and names the same version.

usage: test_manpage.py BRINDLECUT SOURCE_DIR"""

import os
import sys

import support

binary, source, _ = support.parse_args()
support.require_tools("groff", "man")
checks = support.Checks("manpage")
page = support.ManPage(checks, os.path.join(source, "docs", "brindlecut.1"),
                      "brindlecut - extract text and images from DOCX files as JSON")

help_result = support.run([binary, "--help"])
checks.equal(help_result.returncode, 0, "brindlecut --help exit status")
page.check_help(checks, help_result.stdout, r"^\s+<(\w+)>\s{2,}(\S.*)$", 6)

# The exit statuses the page lists are the ones the binary gives.
with support.temp_dir("manpage") as tmp:
    sample = os.path.join(tmp, "sample.docx")
    support.run([sys.executable, os.path.join(source, "scripts", "make-sample"), sample])
    broken = os.path.join(tmp, "broken.docx")
    support.write_broken(broken)
    page.check_exit_statuses(checks, [
        (0, "a document", [binary, sample]),
        (1, "a broken document", [binary, broken]),
        (2, "no arguments", [binary])])

version = support.run([binary, "--version"]).stdout.strip()
checks.expect(version != "" and version in page.text, f"the page names the version {version!r}")

checks.finish()
