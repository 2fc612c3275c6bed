#!/usr/bin/python3
"""The shell examples of README.md's "Using the output" section: each one is
also in the manual page, and each one, run with sh on the sample and on a
document with multi-byte text, gives what it promises (headings; comments
with the text cut by byte offsets, by jq and by Python alike; pictures
written to files).

usage: test_examples.py BRINDLECUT SOURCE_DIR"""

import base64
import json
import os
import re
import shutil
import zipfile

import support

binary, source, _ = support.parse_args()
support.require_tools("jq", "groff", "base64", "sh")
checks = support.Checks("examples")


def squeeze(text):
    return " ".join(text.split())


with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
    readme = f.read()
match = re.search(r"^## Using the output\n(.*?)(?=^## |\Z)", readme, re.M | re.S)
if not match:
    support.die("README.md has no 'Using the output' section")
blocks = re.findall(r"^```sh\n(.*?)^```", match.group(1), re.M | re.S)

rendered = support.run(["groff", "-man", "-Tascii", "-rLL=400n", os.path.join(source, "docs", "brindlecut.1")],
                       env=dict(os.environ, LC_ALL="C.UTF-8")).stdout
rendered = re.sub(r".\x08", "", rendered)
rendered_lines = rendered.splitlines()
rendered = squeeze(rendered)
for block in blocks:
    checks.expect(squeeze(block) in rendered, f"the manual page has the README example {block.splitlines()[0]!r}")


def kind(block):
    if 'select(.type == "heading")' in block:
        return "headings"
    if ".comments" in block or 'get("comments"' in block:
        return "comments"
    if "base64 -d" in block:
        return "images"
    return "other"


kinds = [kind(b) for b in blocks]
for wanted, count in (("headings", 1), ("comments", 2), ("images", 1)):
    checks.equal(kinds.count(wanted), count, f"README examples of {wanted}")


def byte_cut(doc, anchor):
    sections = doc["sections"]
    i = anchor["section_index"]
    text = sections[i].get("text", "") if i < len(sections) else ""
    return text.encode()[anchor["char_start"]:anchor["char_end"]].decode(errors="replace")


with support.temp_dir("examples") as tmp:
    bindir = os.path.join(tmp, "bin")
    os.mkdir(bindir)
    os.symlink(binary, os.path.join(bindir, "brindlecut"))
    env = dict(os.environ, PATH=bindir + os.pathsep + os.environ["PATH"], LC_ALL="C.UTF-8")
    fixtures = support.write_fixtures(tmp, os.path.join(source, "scripts", "make-sample"))
    expected_comments = {
        "sample.docx": ["0\tBen\tWater levels rose at every site."],
        "edges.docx": [f"7\tAna\t{support.UTF8_TEXT_BEFORE}{support.UTF8_COMMENTED}{support.UTF8_TEXT_AFTER}",
                       f"4294967295\tBen\t{support.UTF8_COMMENTED}"],
    }
    expected_comments["report.docx"] = ["0\tBen\tWater levels rose at every site."]
    expected_headings = {"sample.docx": ["1\tSummary", "2\tFindings"], "report.docx": ["1\tSummary"]}

    # The manual page shows the --pretty output of report.docx in full.
    lines = rendered_lines
    try:
        intro = next(i for i, line in enumerate(lines) if line.lstrip().startswith("The output of"))
        first = next(i for i in range(intro, len(lines)) if lines[i].strip() == "{")
        indent = lines[first].index("{")
        last = lines.index(" " * indent + "}", first)
        shown = "\n".join(line[indent:] for line in lines[first:last + 1])
    except (ValueError, StopIteration):
        shown = ""
    report = os.path.join(tmp, "report.docx")
    actual = support.run([binary, "--pretty", report], cwd=tmp).stdout
    checks.equal(shown, actual.rstrip("\n"), "the manual page's example is the output of report.docx")

    for fixture in fixtures:
        name = os.path.basename(fixture)
        work = os.path.join(tmp, "run-" + name)
        os.mkdir(work)
        shutil.copy(fixture, os.path.join(work, "report.docx"))
        result = support.run([binary, fixture])
        if not checks.equal(result.returncode, 0, f"{name}: brindlecut exit status ({result.stderr!r})"):
            continue
        doc = json.loads(result.stdout)

        for block, what in zip(blocks, kinds):
            run = support.run(["sh", "-c", block], cwd=work, env=env)
            label = f"{name}: {what} example"
            if not checks.equal(run.returncode, 0, f"{label} exit status ({run.stderr!r})"):
                continue
            lines = run.stdout.splitlines()
            if what == "headings":
                want = [f"{s['level']}\t{s['text']}" for s in doc["sections"] if s["type"] == "heading"]
                checks.equal(lines, expected_headings.get(name, want), label)
            elif what == "comments":
                want = [f"{c['id']}\t{c.get('author', '')}\t{byte_cut(doc, c['anchor'])}"
                        for c in doc.get("comments", []) if "anchor" in c]
                checks.equal(lines, expected_comments.get(name, want), label)
            elif what == "images":
                with zipfile.ZipFile(fixture) as z:
                    stored = {os.path.basename(n): z.read(n) for n in z.namelist() if n.startswith("word/media/")}
                for image in doc["images"]:
                    path = os.path.join(work, "images", image["id"])
                    checks.expect(os.path.isfile(path), f"{label} wrote {image['id']}")
                    if os.path.isfile(path):
                        with open(path, "rb") as f:
                            data = f.read()
                        checks.expect(data == base64.b64decode(image["base64"]) == stored.get(image["id"]),
                                      f"{label}: {image['id']} holds the picture's bytes")
                written = sorted(os.listdir(os.path.join(work, "images")))
                checks.equal(written, sorted({i["id"] for i in doc["images"]}), f"{label}: files written")

checks.finish()
