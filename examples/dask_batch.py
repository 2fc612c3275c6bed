#!/usr/bin/env python3
"""Runs brindlecut over every .docx under a folder with Dask distributed, one
task per document, and writes one JSON file per document (same relative
path, extension .json) to an output folder. Prints progress and, at the end,
the documents that failed with their error lines; exits with status 1 when
any failed.

    python3 examples/dask_batch.py [--scheduler ADDRESS | --workers N]
        [--brindlecut PATH] [--summary FILE] INPUT_DIR OUTPUT_DIR
        [-- BRINDLECUT_OPTIONS...]

Without --scheduler it starts a local cluster of N single-threaded worker
processes on the loopback interface. With --scheduler (for example
tcp://scheduler.example:8786) it uses that cluster: its workers must have
brindlecut installed and see INPUT_DIR and OUTPUT_DIR at the same paths (a
shared file system), because each task reads its document and writes its
JSON file there itself; only a small status record travels back.

Needs Dask distributed (Debian: python3-dask python3-distributed)."""

import argparse
import json
import os
import subprocess
import sys

try:
    from dask.distributed import Client, LocalCluster, as_completed
except ImportError:
    sys.exit("dask_batch.py needs Dask distributed (Debian packages python3-dask and python3-distributed)")


def convert(binary, document, output, options):
    """One task: runs brindlecut on one document, writing its JSON to output.
    Returns a small record: the document, the exit status and standard error
    (warnings and, on failure, the error line)."""
    os.makedirs(os.path.dirname(output), exist_ok=True)
    try:
        result = subprocess.run([binary, *options, "-o", output, "--", document],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, check=False)
    except OSError as e:
        return {"document": document, "status": 127, "stderr": f"cannot run {binary}: {e}\n"}
    return {"document": document, "status": result.returncode,
            "stderr": result.stderr.decode("utf-8", errors="replace")}


def find_documents(folder):
    """Relative paths of the .docx files under folder, sorted."""
    found = []
    for root, dirs, names in os.walk(folder):
        dirs.sort()
        found += [os.path.relpath(os.path.join(root, n), folder) for n in names if n.lower().endswith(".docx")]
    return sorted(found)


def parse_args(argv):
    parser = argparse.ArgumentParser(
        description="Run brindlecut over a folder of .docx files with Dask distributed.",
        epilog="Options after -- are passed to every brindlecut run, for example -- --no-images.")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDRESS", help="address of a running Dask scheduler")
    where.add_argument("--workers", type=int, default=2, metavar="N",
                       help="worker processes of the local cluster started without --scheduler (default 2)")
    parser.add_argument("--brindlecut", default="brindlecut", metavar="PATH",
                        help="the brindlecut binary as the workers find it (default: brindlecut on their PATH)")
    parser.add_argument("--summary", metavar="FILE", help="also write the failures to FILE as JSON")
    parser.add_argument("input", metavar="INPUT_DIR")
    parser.add_argument("output", metavar="OUTPUT_DIR")
    options = []
    if "--" in argv:
        cut = argv.index("--")
        argv, options = argv[:cut], argv[cut + 1:]
    args = parser.parse_args(argv)
    args.options = options
    if args.workers < 1:
        parser.error("--workers must be at least 1")
    return args


def main(argv):
    args = parse_args(argv)
    input_dir = os.path.abspath(args.input)
    output_dir = os.path.abspath(args.output)
    if not os.path.isdir(input_dir):
        print(f"not a folder: {args.input}", file=sys.stderr)
        return 2
    documents = find_documents(input_dir)
    if not documents:
        print(f"no .docx files under {args.input}")
        return 0
    # A path with a slash is taken relative to here; a bare name is looked
    # up on each worker's PATH.
    binary = os.path.abspath(args.brindlecut) if os.sep in args.brindlecut else args.brindlecut

    if args.scheduler:
        cluster = None
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address=None)
        client = Client(cluster)
    try:
        futures = [
            client.submit(convert, binary, os.path.join(input_dir, rel),
                          os.path.join(output_dir, os.path.splitext(rel)[0] + ".json"), args.options,
                          key=f"brindlecut-{i}", pure=False)
            for i, rel in enumerate(documents)]
        results = []
        for done, future in enumerate(as_completed(futures), 1):
            results.append(future.result())
            print(f"\r[{done}/{len(documents)}]", end="", file=sys.stderr, flush=True)
        print(file=sys.stderr)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    for r in results:
        r["document"] = os.path.relpath(r["document"], input_dir)
    results.sort(key=lambda r: r["document"])
    failures = [r for r in results if r["status"] != 0]
    warned = [r for r in results if r["status"] == 0 and r["stderr"]]
    if warned:
        print(f"{len(warned)} of {len(documents)} documents converted with warnings:")
        for r in warned:
            print(f"  {r['document']}")
            for line in r["stderr"].splitlines():
                print(f"    {line}")
    if args.summary:
        with open(args.summary, "w", encoding="utf-8") as f:
            json.dump({"documents": len(documents), "failed": [
                {"document": r["document"], "status": r["status"], "errors": r["stderr"].splitlines()}
                for r in failures]}, f, indent=2)
            f.write("\n")
    if not failures:
        print(f"{len(documents)} documents converted")
        return 0
    print(f"{len(failures)} of {len(documents)} documents failed:", file=sys.stderr)
    for r in failures:
        print(f"  {r['document']} (status {r['status']})", file=sys.stderr)
        for line in r["stderr"].splitlines():
            print(f"    {line}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
