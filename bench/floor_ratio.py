#!/usr/bin/env python3
"""brindlecut's wall time on the large document as a multiple of the
floor's (bench/floor.cpp built with -O2), measured in one run: the median of
the ratios of alternating pairs, each program writing to /dev/null. Also
the median times and each program's peak RSS.

  bench/floor_ratio.py [--binary PATH] [--floor PATH] [--pairs N] LARGE.docx [-- ARGS...]

ARGS go to brindlecut (say --threads 1). Without --floor the floor is built
into a temporary folder with g++ -O2 -ldeflate. Both programs run on
whatever CPUs are free: on a busy machine a program with two threads loses
more than one with a single thread, so measure on an idle one."""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run(argv):
    """Wall seconds and peak RSS (KiB) of one run."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdout=null)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{argv[0]} failed with status {status}")
    return seconds, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "brindlecut"))
    parser.add_argument("--floor")
    parser.add_argument("--pairs", type=int, default=11)
    parser.add_argument("document")
    parser.add_argument("args", nargs="*")
    opts = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        floor = opts.floor
        if not floor:
            floor = os.path.join(tmp, "floor")
            subprocess.run(["g++", "-O2", "-std=c++20", os.path.join(ROOT, "bench", "floor.cpp"),
                            "-ldeflate", "-o", floor], check=True)
        ours = [opts.binary, *opts.args, opts.document]
        theirs = [floor, opts.document]
        run(ours), run(theirs)  # warm the page cache
        ratios, times, floor_times, rss, floor_rss = [], [], [], [], []
        for _ in range(opts.pairs):
            a, a_rss = run(ours)
            b, b_rss = run(theirs)
            ratios.append(a / b)
            times.append(a)
            floor_times.append(b)
            rss.append(a_rss)
            floor_rss.append(b_rss)
    print(f"brindlecut {statistics.median(times) * 1000:.1f} ms, peak RSS {max(rss) // 1024} MiB; "
          f"floor {statistics.median(floor_times) * 1000:.1f} ms, peak RSS {max(floor_rss) // 1024} MiB; "
          f"median ratio of {opts.pairs} pairs {statistics.median(ratios):.3f}")


if __name__ == "__main__":
    main()
