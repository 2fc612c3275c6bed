#!/usr/bin/env python3
"""The cost of --styles as a ratio measured in one run: the time of
brindlecut with --styles over the time without, for one large document and
for a pass over a folder of documents (the shared corpus by default). Runs
alternate between the two, and each figure is the median of --reps rounds.

  bench/styles_ratio.py [--binary PATH] [--reps N] [--instructions] LARGE.docx [FOLDER]

LARGE.docx is the large document of bench/make_documents.py. With
--instructions the figures are instructions counted by callgrind (one
round), which a busy machine does not disturb."""

import argparse
import os
import re
import tempfile
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def timed(binary, extra, files):
    start = time.perf_counter()
    for path in files:
        subprocess.run([binary, *extra, path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def instructions(binary, extra, files):
    total = 0
    with tempfile.TemporaryDirectory() as tmp:
        for path in files:
            r = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={tmp}/cg.out",
                                binary, *extra, path],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            total += int(re.search(r"Collected : (\d+)", r.stderr).group(1))
    return total


def ratio(binary, files, reps):
    plain, styled = [], []
    for rep in range(reps):
        # Alternate which goes first, so neither always runs on a warmer cache.
        order = [([], plain), (["--styles"], styled)]
        if rep % 2:
            order.reverse()
        for extra, times in order:
            times.append(timed(binary, extra, files))
    return statistics.median(plain), statistics.median(styled)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("large")
    ap.add_argument("folder", nargs="?", default=os.path.join(ROOT, "..", "shared", "corpus"))
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "brindlecut"))
    ap.add_argument("--reps", type=int, default=7)
    ap.add_argument("--instructions", action="store_true")
    args = ap.parse_args()
    corpus = sorted(os.path.join(d, f) for d, _, names in os.walk(args.folder)
                    for f in names if f.endswith(".docx"))
    for name, files in (("large", [args.large]), (f"corpus ({len(corpus)} files)", corpus)):
        if not files:
            continue
        if args.instructions:
            plain = instructions(args.binary, [], files)
            styled = instructions(args.binary, ["--styles"], files)
            print(f"{name:24} without {plain:14,} Ir  with {styled:14,} Ir  ratio {styled / plain:.3f}")
            continue
        plain, styled = ratio(args.binary, files, args.reps)
        print(f"{name:24} without {plain:8.3f} s  with {styled:8.3f} s  ratio {styled / plain:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
