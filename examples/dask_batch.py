#!/usr/bin/env python3
"""Extracts every .docx under a folder with Dask distributed and the
brindlecut Python module, one task per document, and writes one JSON file per
document (same relative path, extension .json) to an output folder. Prints
progress and, at the end, the documents that failed with their error lines;
exits with status 1 when any failed.

    python3 examples/dask_batch.py [--scheduler ADDRESS | --workers N]
        [--summary FILE] INPUT OUTPUT_DIR [-- BRINDLECUT_OPTIONS...]

INPUT is a local folder or any location fsspec reads (for example
s3://bucket/reports or https://... with the matching fsspec back end on the
workers). Each task reads its document's bytes itself, on the worker, and
extracts them in memory; the JSON comes back to this program, which writes
OUTPUT_DIR here. So workers need no shared file system: only the brindlecut
module, and access to INPUT (a local folder is read by the workers at the
same path, which suits the local cluster).

Without --scheduler it starts a local cluster of N single-threaded worker
processes on the loopback interface; with --scheduler (for example
tcp://scheduler.example:8786) it uses that cluster.

The options after -- are the program's: --no-images, --max-image-bytes BYTES
and -p/--pretty. Each JSON file holds the bytes `brindlecut -o` would write.
The module's limits for untrusted input stay on (see brindlecut.Limits).

Needs the brindlecut Python module, Dask distributed and fsspec (Debian:
python3-dask python3-distributed python3-fsspec)."""

import argparse
import json
import os
import posixpath
import sys
import threading
import warnings

try:
    import fsspec
    from dask.distributed import Client, LocalCluster, WorkerPlugin, as_completed, get_worker
except ImportError:
    sys.exit("dask_batch.py needs Dask distributed and fsspec "
             "(Debian packages python3-dask, python3-distributed and python3-fsspec)")
try:
    import brindlecut
except ImportError:
    sys.exit("dask_batch.py needs the brindlecut Python module (cmake --install, or the python3-brindlecut package)")

class ImageWarningsPerTask(WorkerPlugin):
    """Hands each task the picture warnings raised on its own thread.

    Python's warning filters and hooks are process-wide, while a worker may
    run several tasks at once on its threads; so each worker installs one
    hook that sends a brindlecut.ImageWarning to the list of the thread
    that is extracting, and every other warning on as before."""

    name = "brindlecut-image-warnings"

    def setup(self, worker):
        self.local = threading.local()
        shown = warnings.showwarning

        def collect(message, category, filename, lineno, file=None, line=None):
            lines = getattr(self.local, "lines", None)
            if lines is not None and issubclass(category, brindlecut.ImageWarning):
                lines.append(f"warning: {message}")
            else:
                shown(message, category, filename, lineno, file, line)

        warnings.showwarning = collect
        # Every warning, not only the first of its text.
        warnings.simplefilter("always", brindlecut.ImageWarning)


def convert(url, rel, settings):
    """One task: reads the document at url and extracts it. Returns a record
    of the document (its relative path), the status (0 or 1), the warning or
    error lines as the program prints them, and on success the JSON bytes."""
    collector = get_worker().plugins[ImageWarningsPerTask.name]
    collector.local.lines = lines = []
    try:
        with fsspec.open(url, "rb") as f:
            data = f.read()
        body = brindlecut.extract_json(data, source_name=posixpath.basename(rel), **settings)
    except brindlecut.Error as e:
        return {"document": rel, "status": 1, "lines": [f"Error: {e.message}"]}
    except OSError as e:
        return {"document": rel, "status": 1, "lines": [f"Error: {e}"]}
    finally:
        collector.local.lines = None
    return {"document": rel, "status": 0, "lines": lines, "json": body}


def find_documents(fs, root):
    """Relative paths (with /) of the .docx files under root, sorted."""
    root = root.rstrip("/")
    return sorted(posixpath.relpath(p, root) for p in fs.find(root) if p.lower().endswith(".docx"))


def extraction_settings(options, parser):
    """The program's options after -- as keyword arguments of extract_json."""
    program = argparse.ArgumentParser(prog="options after --", add_help=False)
    program.add_argument("-p", "--pretty", action="store_true")
    program.add_argument("--no-images", dest="images", action="store_false")
    program.add_argument("--max-image-bytes", type=int, default=10485760, metavar="BYTES")
    try:
        settings, unknown = program.parse_known_args(options)
    except SystemExit:
        parser.error(f"options after --: {' '.join(options)}")
    if unknown:
        parser.error(f"options after -- not supported: {' '.join(unknown)}")
    if settings.max_image_bytes < 0:
        parser.error("--max-image-bytes must not be negative")
    return vars(settings)


def parse_args(argv):
    parser = argparse.ArgumentParser(
        description="Extract a folder of .docx files with Dask distributed and the brindlecut module.",
        epilog="Options after -- are brindlecut's: --no-images, --max-image-bytes BYTES, --pretty.")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDRESS", help="address of a running Dask scheduler")
    where.add_argument("--workers", type=int, default=2, metavar="N",
                       help="worker processes of the local cluster started without --scheduler (default 2)")
    parser.add_argument("--summary", metavar="FILE", help="also write the failures to FILE as JSON")
    parser.add_argument("input", metavar="INPUT", help="a folder, or a location fsspec reads (s3://..., ...)")
    parser.add_argument("output", metavar="OUTPUT_DIR")
    options = []
    if "--" in argv:
        cut = argv.index("--")
        argv, options = argv[:cut], argv[cut + 1:]
    args = parser.parse_args(argv)
    args.settings = extraction_settings(options, parser)
    if args.workers < 1:
        parser.error("--workers must be at least 1")
    return args


def write_output(output_dir, rel, body):
    out = os.path.join(output_dir, *posixpath.splitext(rel)[0].split("/")) + ".json"
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "wb") as f:
        f.write(body)


def main(argv):
    args = parse_args(argv)
    # A plain path is made absolute here, so that local workers find it.
    source = args.input if "://" in args.input else os.path.abspath(args.input)
    fs, root = fsspec.core.url_to_fs(source)
    if not fs.isdir(root):
        print(f"not a folder: {args.input}", file=sys.stderr)
        return 2
    documents = find_documents(fs, root)
    if not documents:
        print(f"no .docx files under {args.input}")
        return 0
    output_dir = os.path.abspath(args.output)

    if args.scheduler:
        cluster = None
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address=None)
        client = Client(cluster)
    results = []
    try:
        client.register_worker_plugin(ImageWarningsPerTask())
        pending = as_completed([
            client.submit(convert, fs.unstrip_protocol(posixpath.join(root.rstrip("/"), rel)), rel, args.settings,
                          key=f"brindlecut-{i}", pure=False)
            for i, rel in enumerate(documents)])
        # Each JSON is written as it arrives, and its future dropped, so the
        # cluster holds only the documents not yet fetched.
        for done, future in enumerate(pending, 1):
            record = future.result()
            body = record.pop("json", None)
            if body is not None:
                write_output(output_dir, record["document"], body)
            results.append(record)
            print(f"\r[{done}/{len(documents)}]", end="", file=sys.stderr, flush=True)
        print(file=sys.stderr)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    results.sort(key=lambda r: r["document"])
    failures = [r for r in results if r["status"] != 0]
    warned = [r for r in results if r["status"] == 0 and r["lines"]]
    if warned:
        print(f"{len(warned)} of {len(documents)} documents converted with warnings:")
        for r in warned:
            print(f"  {r['document']}")
            for line in r["lines"]:
                print(f"    {line}")
    if args.summary:
        with open(args.summary, "w", encoding="utf-8") as f:
            json.dump({"documents": len(documents), "failed": [
                {"document": r["document"], "status": r["status"], "errors": r["lines"]}
                for r in failures]}, f, indent=2)
            f.write("\n")
    if not failures:
        print(f"{len(documents)} documents converted")
        return 0
    print(f"{len(failures)} of {len(documents)} documents failed:", file=sys.stderr)
    for r in failures:
        print(f"  {r['document']} (status {r['status']})", file=sys.stderr)
        for line in r["lines"]:
            print(f"    {line}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
