#!/usr/bin/env python3
"""brindlecut's wall time on the large document as a multiple of the
floor's (bench/floor.cpp built with -O2), measured in one run: the median of
the ratios of alternating pairs, each program writing to /dev/null. Also
the median times and each program's peak RSS.

  bench/floor_ratio.py [--binary PATH] [--against PATH]... [--floor PATH] [--pairs N]
                       LARGE.docx [-- ARGS...]

ARGS go to brindlecut (say --threads 1). Without --floor the floor is built
into a temporary folder with g++ -O2 -ldeflate. Both programs run on
whatever CPUs are free: on a busy machine a program with two threads loses
more than one with a single thread, so measure on an idle one.

--against adds other builds (an older one, say) to the same rounds: each
round runs the floor and then every build, in an order that turns from
round to round, and each build's ratio is to that round's floor. The
machine's slow and fast spells then fall on all builds alike, which makes
the builds' ratios comparable where two separate runs are not."""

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
    parser.add_argument("--against", action="append", default=[])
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
        builds = [[b, *opts.args, opts.document] for b in [opts.binary, *opts.against]]
        theirs = [floor, opts.document]
        for argv in builds + [theirs]:
            run(argv)  # warm the page cache
        ratios = [[] for _ in builds]
        times = [[] for _ in builds]
        rss = [[] for _ in builds]
        floor_times, floor_rss = [], []
        for i in range(opts.pairs):
            b, b_rss = run(theirs)
            floor_times.append(b)
            floor_rss.append(b_rss)
            for k in range(len(builds)):
                j = (i + k) % len(builds)
                a, a_rss = run(builds[j])
                ratios[j].append(a / b)
                times[j].append(a)
                rss[j].append(a_rss)
    for j, argv in enumerate(builds):
        name = "brindlecut" if j == 0 else argv[0]
        print(f"{name} {statistics.median(times[j]) * 1000:.1f} ms, "
              f"peak RSS {max(rss[j]) // 1024} MiB; "
              f"floor {statistics.median(floor_times) * 1000:.1f} ms, "
              f"peak RSS {max(floor_rss) // 1024} MiB; "
              f"median ratio of {opts.pairs} pairs {statistics.median(ratios[j]):.3f}")


if __name__ == "__main__":
    main()
