#!/usr/bin/python3
"""Validates brindlecut's output for every .docx of an external corpus
against docs/brindlecut.schema.json, without and with --styles (the word
view); with it, the same texts come out in the same order, but for what the
word view reads otherwise: links are read as their text (fields make links,
and addresses gain their fragments), and a text box saved twice is read once,
so the word view's texts are the markup's with some left out. Skipped
(status 77) when the corpus
folder is absent. A document may be rejected with status 1 and an "Error: "
line; any other failure (a crash, a usage error, output that is not valid)
fails the test.

usage: test_corpus.py BRINDLECUT SOURCE_DIR CORPUS_DIR"""

import json
import re
import os
import sys

from jsonschema import Draft202012Validator

import support

binary, source, extra = support.parse_args()
corpus = os.path.abspath(extra[0]) if extra else ""
if not corpus or not os.path.isdir(corpus):
    print(f"corpus folder not found ({corpus or 'none given'}); skipped")
    sys.exit(support.SKIP)

with open(os.path.join(source, "docs", "brindlecut.schema.json"), encoding="utf-8") as f:
    validator = Draft202012Validator(json.load(f))

documents = sorted(
    os.path.join(root, name) for root, _, names in os.walk(corpus) for name in names
    if name.lower().endswith(".docx"))
if not documents:
    print(f"no .docx files under {corpus}; skipped")
    sys.exit(support.SKIP)

# Documents the manifest marks as keeping their main document under another
# name, found through the package's relationships: these must be extracted.
must_open = set()
manifest = os.path.join(corpus, "manifest.tsv")
if os.path.isfile(manifest):
    with open(manifest, encoding="utf-8") as f:
        for row in f.read().splitlines()[1:]:
            fields = row.split("\t")
            if len(fields) >= 6 and fields[5].startswith("main-part:"):
                owner, repo = fields[0].split("/", 1)
                must_open.add(os.path.join(corpus, f"{owner}-{repo}", fields[2]))

STYLES_KEYS = {"label", "ordered", "col_span", "row_span", "image_alts", "footnote_offsets",
               "endnote_offsets", "tables"}
LINK = re.compile(r"\[((?:[^\[\]]|\[[^\[\]]*\])*)\]\([^()\s]*(?:\([^()]*\)[^()\s]*)*\)")


def unlinked(text):
    """text with each `[label](url)` read as its label."""
    return LINK.sub(lambda m: m.group(1), text)


def in_order_within(part, whole):
    """Whether part is whole with some items left out, the rest in order."""
    items = iter(whole)
    return all(any(p == w for w in items) for p in part)


def texts(doc):
    """The texts of every story's headings, paragraphs and list items, in
    order, and the number of tables: what --styles must not change."""
    out = []
    stories = [doc["sections"]] + [r["sections"] for key in
                                   ("headers", "footers", "footnotes", "endnotes", "comments")
                                   for r in doc.get(key, [])]
    for sections in stories:
        out += ["<table>" if s["type"] == "table" else s["text"] for s in sections]
    return out


def keys_of(value):
    if isinstance(value, dict):
        return set(value).union(*(keys_of(v) for v in value.values()))
    if isinstance(value, list):
        return set().union(*(keys_of(v) for v in value))
    return set()


checks = support.Checks("corpus")
rejected = 0
for path in documents:
    label = os.path.relpath(path, corpus)
    result = support.run([binary, path])
    if path in must_open:
        checks.equal(result.returncode, 0, f"{label}: its main document is found ({result.stderr!r})")
    if result.returncode == 1:
        rejected += 1
        checks.expect(result.stdout == "" and result.stderr.splitlines()[-1:] != []
                      and result.stderr.splitlines()[-1].startswith("Error: "),
                      f"{label}: a rejected document gives one Error: line and no output "
                      f"(stderr {result.stderr!r})")
        continue
    if not checks.equal(result.returncode, 0, f"{label}: exit status (stderr: {result.stderr[-2000:]!r})"):
        continue
    try:
        doc = json.loads(result.stdout)
    except ValueError as e:
        checks.expect(False, f"{label}: output is not JSON: {e}")
        continue
    problems = [f"{'/'.join(map(str, e.absolute_path))}: {e.message[:200]}" for e in validator.iter_errors(doc)]
    checks.equal(problems[:5], [], f"{label}: schema errors")

    styled_run = support.run([binary, "--styles", path])
    if not checks.equal(styled_run.returncode, 0, f"{label} --styles: exit status ({styled_run.stderr[-2000:]!r})"):
        continue
    styled = json.loads(styled_run.stdout)
    problems = [f"{'/'.join(map(str, e.absolute_path))}: {e.message[:200]}" for e in validator.iter_errors(styled)]
    checks.equal(problems[:5], [], f"{label} --styles: schema errors")
    word_texts = [unlinked(t) for t in texts(styled)]
    markup_texts = [unlinked(t) for t in texts(doc)]
    if not in_order_within(word_texts, markup_texts):
        checks.equal(word_texts, markup_texts, f"{label} --styles: the same texts in the same order")
    checks.equal(keys_of(doc) & STYLES_KEYS, set(), f"{label}: no styles keys without --styles")

print(f"{len(documents)} documents, {rejected} rejected with status 1")
checks.finish()
