#!/usr/bin/python3
"""Small documents per second, all measured in one run: the brindlecut Python
module inside one process (one thread, then a thread pool of two), the
brindlecut program started once per file (a plain shell loop, and GNU
parallel -j2), and python-docx opening the same files in one process; and, as
the bound on what two threads can give, a C call as long as one document's
extraction that releases the GIL (hashlib.sha256), through the same thread
pool. Prints a Markdown table of rates and the ratios the project aims at.

    bench/python.py [--build DIR] [--data DIR] [--files DIR] [--reps N]
                    [--docx-sample N] [--skip LIST] [--paired N]

    --build DIR        build folder where the program and the module are
                       built first (configured as Release when new; default
                       build-bench, the folder of bench/run.sh)
    --data DIR         the documents' folder: DIR/small is written by
                       make_documents.py when missing (default bench/data)
    --files DIR        measure every .docx under DIR (for example the shared
                       corpus) instead of the small documents; those that
                       fail to extract are timed all the same
    --reps N           rounds; each figure is the median rate (default 5)
    --docx-sample N    python-docx reads only the first N files (default:
                       all of them)
    --skip LIST        of parallel,python-docx
    --paired N         also time extract and extract_json on each document
                       one right after the other, N times (the order
                       alternating), and give (a)/(j1) and (a0)/(j0) from
                       the sums of the per-document medians: steadier than
                       the rounds when the two are close

Runs with Debian's interpreter, where python3-docx lives and for which the
module is built. Extraction warnings (pictures left out) are ignored.
"""

import argparse
import concurrent.futures
import hashlib
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time
import warnings

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def note(text):
    print(f"bench: {text}", file=sys.stderr, flush=True)


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build-bench")
    parser.add_argument("--data", default="bench/data")
    parser.add_argument("--files", default="")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--docx-sample", type=int, default=0)
    parser.add_argument("--skip", default="")
    parser.add_argument("--paired", type=int, default=0)
    args = parser.parse_args(argv)
    args.skip = set(filter(None, args.skip.split(",")))
    unknown = args.skip - {"parallel", "python-docx"}
    if unknown:
        parser.error(f"--skip: unknown {', '.join(sorted(unknown))}")
    if args.reps < 1:
        parser.error("--reps must be at least 1")
    return args


def build(folder):
    """Builds the program and the module in folder, configured as
    bench/run.sh configures it when it is new."""
    if not os.path.isfile(os.path.join(folder, "build.ninja")):
        subprocess.run(["cmake", "-S", ".", "-B", folder, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                        "-DBRINDLECUT_BUILD_BENCH=ON", "-DBRINDLECUT_STATIC_DEPS=ON"],
                       check=True, stdout=subprocess.DEVNULL)
    note(f"building brindlecut and the Python module in {folder}")
    subprocess.run(["cmake", "--build", folder, "--target", "brindlecut", "bc_python_native",
                    f"-j{os.cpu_count()}"], check=True, stdout=subprocess.DEVNULL)


# One process per file, timed by bash itself (its clock in microseconds, read
# without starting a process) so that only the loop is measured.
SHELL_LOOP = r'''
t0=${EPOCHREALTIME//[.,]/}
for f in "$@"; do "$BIN" "$f" >/dev/null 2>&1; done
t1=${EPOCHREALTIME//[.,]/}
echo $((10#$t1 - 10#$t0))
'''

SHELL_PARALLEL = r'''
t0=${EPOCHREALTIME//[.,]/}
parallel --will-cite -j2 "$BIN" {} '>/dev/null 2>&1' :::: "$LIST"
t1=${EPOCHREALTIME//[.,]/}
echo $((10#$t1 - 10#$t0))
'''


def shell_seconds(script, files, env):
    done = subprocess.run(["bash", "-c", script, "bash", *files], env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, check=True)
    return int(done.stdout.split()[-1]) / 1e6


def timed(work):
    t0 = time.perf_counter()
    work()
    return time.perf_counter() - t0


def paired_ratio(files, limits, times):
    """extract's rate over extract_json's, each document extracted both ways
    one right after the other, so that a change in the machine's load falls
    on both alike: the sum of the per-document medians of extract_json over
    that of extract."""
    import brindlecut
    clock = time.perf_counter_ns
    taken = {"a": [[] for _ in files], "j": [[] for _ in files]}
    calls = {"a": brindlecut.extract, "j": brindlecut.extract_json}
    for t in range(times):
        for i, f in enumerate(files):
            for name in ("a", "j") if t % 2 else ("j", "a"):
                start = clock()
                try:
                    calls[name](f, limits=limits)
                except brindlecut.Error:
                    pass
                taken[name][i].append(clock() - start)
    total = {name: sum(statistics.median(v) for v in per_file) for name, per_file in taken.items()}
    return total["j"] / total["a"]


def main(argv):
    args = parse_args(argv)
    os.chdir(ROOT)
    build(args.build)
    binary = os.path.abspath(os.path.join(args.build, "brindlecut"))
    sys.path.insert(0, os.path.abspath(os.path.join(args.build, "python")))
    import brindlecut

    if args.files:
        folder = os.path.abspath(args.files)
        files = sorted(os.path.join(d, n) for d, _, names in os.walk(folder) for n in names if n.endswith(".docx"))
    else:
        folder = os.path.join(args.data, "small")
        if not os.path.isdir(folder):
            note(f"generating the small documents in {folder}")
            subprocess.run([sys.executable, "bench/make_documents.py", args.data, "--only", "small"], check=True)
        files = sorted(os.path.abspath(os.path.join(folder, n)) for n in os.listdir(folder) if n.endswith(".docx"))
    if not files:
        sys.exit(f"bench/python.py: no .docx files in {folder}")

    docx = None
    if "python-docx" not in args.skip:
        try:
            import docx
        except ImportError:
            note("python3-docx not found; skipped (scripts/install-bench-deps installs it)")
    use_parallel = "parallel" not in args.skip and shutil.which("parallel") is not None
    if "parallel" not in args.skip and not use_parallel:
        note("GNU parallel not found; skipped")
    docx_files = files[:args.docx_sample] if args.docx_sample > 0 else files

    warnings.simplefilter("ignore", brindlecut.ImageWarning)

    # A document of a real collection may fail; its failure is timed too.
    def tolerant(extract):
        def run(f):
            try:
                extract(f)
            except brindlecut.Error:
                pass
        return run

    extract, extract_json = tolerant(brindlecut.extract), tolerant(brindlecut.extract_json)
    # The same without limits: nothing is charged or counted against a bound.
    unbounded = brindlecut.NO_LIMITS
    extract_unbounded = tolerant(lambda f: brindlecut.extract(f, limits=unbounded))
    extract_json_unbounded = tolerant(lambda f: brindlecut.extract_json(f, limits=unbounded))

    def one_thread(extract):
        for f in files:
            extract(f)

    # What a user of a thread pool writes: one task per document.
    def two_threads(extract):
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            for _ in pool.map(extract, files):
                pass

    # The two threads each take every other document as one task, so no
    # futures change hands per document: the most two threads can give.
    def two_threads_halves(extract):
        def run(part):
            for f in part:
                extract(f)
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            list(pool.map(run, (files[0::2], files[1::2])))

    def python_docx():
        for f in docx_files:
            d = docx.Document(f)
            sum(len(p.text) for p in d.paragraphs)

    # What bounds (b): a C call as long as one document's extraction that
    # releases the GIL just as the module does (hashlib.sha256 over a buffer
    # sized for it), one call a task. No extraction code is involved, so
    # (n2)/(n1) is what a thread pool of two gives tasks of this length here.
    def calibrated_buffer():
        probe = bytes(range(256)) * 4096  # 1 MiB
        hashlib.sha256(probe).digest()
        per_byte = min(timed(lambda: hashlib.sha256(probe).digest()) for _ in range(20)) / len(probe)
        per_document = min(timed(lambda: one_thread(extract)) for _ in range(3)) / len(files)
        return bytes(range(256)) * max(1, round(per_document / per_byte / 256))

    like_a_document = None

    def hash_task(_):
        hashlib.sha256(like_a_document).digest()

    env = dict(os.environ, BIN=binary)
    tmp_list = None
    if use_parallel:
        tmp_list = os.path.join(args.build, "bench-python-files.txt")
        with open(tmp_list, "w", encoding="utf-8") as f:
            f.write("".join(p + "\n" for p in files))
        env["LIST"] = tmp_list

    # name -> (label, number of files, function returning seconds)
    runs = {
        "a": ("module, 1 thread: extract(path)", len(files), lambda: timed(lambda: one_thread(extract))),
        "b": ("module, 2 threads: pool.map(extract, files)", len(files),
              lambda: timed(lambda: two_threads(extract))),
        "b2": ("module, 2 threads: one task per half of the files", len(files),
               lambda: timed(lambda: two_threads_halves(extract))),
        "j1": ("module, 1 thread: extract_json(path)", len(files),
               lambda: timed(lambda: one_thread(extract_json))),
        "j2": ("module, 2 threads: pool.map(extract_json, files)", len(files),
               lambda: timed(lambda: two_threads(extract_json))),
        "a0": ("module, 1 thread: extract(path, limits=NO_LIMITS)", len(files),
               lambda: timed(lambda: one_thread(extract_unbounded))),
        "j0": ("module, 1 thread: extract_json(path, limits=NO_LIMITS)", len(files),
               lambda: timed(lambda: one_thread(extract_json_unbounded))),
        "n1": ("no extraction, 1 thread: a C call as long, releasing the GIL", len(files),
               lambda: timed(lambda: [hash_task(f) for f in files])),
        "n2": ("no extraction, 2 threads: pool.map of that call", len(files),
               lambda: timed(lambda: two_threads(hash_task))),
        "c": ("command line, one process per file (shell loop)", len(files),
              lambda: shell_seconds(SHELL_LOOP, files, env)),
    }
    if use_parallel:
        runs["c2"] = ("command line, one process per file (GNU parallel -j2)", len(files),
                      lambda: shell_seconds(SHELL_PARALLEL, [], env))
    if docx is not None:
        runs["d"] = ("python-docx in one process: Document(path), paragraphs' text", len(docx_files),
                     lambda: timed(python_docx))

    # Warm-up: the page cache, the imports, the allocators' first pages.
    note(f"warm-up over {len(files)} files")
    one_thread(extract)
    if docx is not None:
        for f in docx_files[:50]:
            docx.Document(f)
    shell_seconds(SHELL_LOOP, files[:50], env)
    like_a_document = calibrated_buffer()
    note(f"the C call: hashlib.sha256 over {len(like_a_document):,} bytes")

    # Rounds, one pass of each a round, so a change in the machine's load
    # falls on all alike. Each round starts one run later than the one
    # before: a run is slowed by the one ahead of it (the processes of (c)
    # leave the caches cold), and so each takes every place in turn.
    rates = {name: [] for name in runs}
    names = list(runs)
    for r in range(args.reps):
        order = names[r % len(names):] + names[:r % len(names)]
        note(f"round {r + 1} of {args.reps}: {', '.join(order)}")
        for name in order:
            _, count, run = runs[name]
            rates[name].append(count / run())
    if tmp_list:
        os.remove(tmp_list)
    rate = {name: statistics.median(values) for name, values in rates.items()}

    kind = f"documents under {args.files}" if args.files else "small documents"
    print(f"{len(files)} {kind} ({sum(os.path.getsize(f) for f in files) / len(files) / 1024:.0f} KiB "
          f"on average), median of {args.reps} rounds")
    print()
    print("| Run | Documents per second | Per document | Files |")
    print("| --- | ---: | ---: | ---: |")
    for name, (label, count, _) in runs.items():
        print(f"| ({name}) {label} | {rate[name]:,.0f} | {1e6 / rate[name]:,.0f} µs | {count} |")
    print()

    def ratio(top, bottom, text, aim=None):
        if top in rate and bottom in rate:
            value = rate[top] / rate[bottom]
            verdict = "" if aim is None else f" (aim ≥ {aim:g}x: {'met' if value >= aim else 'NOT met'})"
            print(f"- ({top})/({bottom}) {text}: {value:.2f}x{verdict}")

    print("Ratios, measured in this run:")
    print()
    ratio("a", "c", "module vs command line one process per file", 5)
    ratio("a", "d", "module vs python-docx", 50)
    ratio("a", "j1", "extract (dicts) vs extract_json (bytes), default limits", 1)
    ratio("a0", "j0", "extract (dicts) vs extract_json (bytes), NO_LIMITS", 1)
    ratio("b", "a", "2 threads vs 1", 1.6)
    ratio("b2", "a", "2 threads, one task per half, vs 1")
    ratio("j2", "j1", "2 threads vs 1, extract_json (no dicts)", 1.7)
    ratio("n2", "n1", "2 threads vs 1, a C call as long as (a) that releases the GIL: the bound on (b)")
    ratio("b", "c2", "module with 2 threads vs GNU parallel -j2")
    if args.paired > 0:
        for top, bottom, limits, text in (("a", "j1", None, "default limits"),
                                          ("a0", "j0", unbounded, "NO_LIMITS")):
            value = paired_ratio(files, limits, args.paired)
            print(f"- ({top})/({bottom}) paired per document, {args.paired} times each, {text}: "
                  f"{value:.3f}x (aim ≥ 1x: {'met' if value >= 1 else 'NOT met'})")
    print()
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as f:
            cpu = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    versions = f"Python {platform.python_version()}, brindlecut {brindlecut.__version__}"
    if docx is not None:
        versions += f", python-docx {getattr(docx, '__version__', 'unknown')}"
    print(f"Machine: {os.cpu_count()} cores, {cpu}. {versions}.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
