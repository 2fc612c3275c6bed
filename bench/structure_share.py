#!/usr/bin/env python3
"""Counts the structure brindlecut reports over a folder of .docx files,
without and with --styles: headings among the text sections, list items and
the share of them with a label, and merged cells.

  bench/structure_share.py [--binary PATH] [FOLDER]

FOLDER defaults to ../shared/corpus beside the repository."""

import argparse
import json
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def stories(doc):
    """Every list of sections in a document: the body, then the others."""
    yield doc["sections"]
    for key in ("headers", "footers", "footnotes", "endnotes", "comments"):
        for record in doc.get(key, []):
            yield record["sections"]


def count(doc, totals):
    for sections in stories(doc):
        for s in sections:
            kind = s["type"]
            if kind == "table":
                totals["tables"] += 1
                cells = [c for row in s["rows"] for c in row]
                merged = sum(1 for c in cells if "col_span" in c or "row_span" in c)
                totals["merged_cells"] += merged
                totals["tables_with_merges"] += 1 if merged else 0
                continue
            totals["text_sections"] += 1
            if kind == "heading":
                totals["headings"] += 1
            elif kind == "list_item":
                totals["list_items"] += 1
                totals["labelled"] += 1 if "label" in s else 0


def run(binary, files, extra):
    totals = dict.fromkeys(["documents", "failed", "text_sections", "headings", "list_items",
                            "labelled", "tables", "tables_with_merges", "merged_cells"], 0)
    for path in files:
        r = subprocess.run([binary, *extra, path], capture_output=True)
        if r.returncode != 0:
            totals["failed"] += 1
            continue
        totals["documents"] += 1
        count(json.loads(r.stdout), totals)
    return totals


def share(part, whole):
    return f"{100.0 * part / whole:.1f}%" if whole else "-"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("folder", nargs="?", default=os.path.join(ROOT, "..", "shared", "corpus"))
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "brindlecut"))
    args = ap.parse_args()
    if not os.path.isdir(args.folder):
        print(f"structure_share: {args.folder} not found")
        return 1
    files = sorted(os.path.join(d, f) for d, _, names in os.walk(args.folder)
                   for f in names if f.endswith(".docx"))
    print(f"{'':10} {'docs':>5} {'text':>6} {'headings':>15} {'list items':>10} "
          f"{'labelled':>15} {'tables':>6} {'merged':>13}")
    for name, extra in (("default", []), ("--styles", ["--styles"])):
        t = run(args.binary, files, extra)
        print(f"{name:10} {t['documents']:5} {t['text_sections']:6} "
              f"{t['headings']:6} ({share(t['headings'], t['text_sections']):>6}) "
              f"{t['list_items']:10} {t['labelled']:6} ({share(t['labelled'], t['list_items']):>6}) "
              f"{t['tables']:6} {t['tables_with_merges']:4} ({share(t['tables_with_merges'], t['tables']):>6})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
