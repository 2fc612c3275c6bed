#!/usr/bin/env python3
"""Extracts every Word document under a folder with Dask distributed and the
brindlecut Python module, one task per document, as
`brindlecut-batch --out-dir OUTPUT_DIR -o RECORDS INPUT` does on one machine:

    python3 examples/dask_batch.py [--scheduler ADDRESS | --workers N]
        [--records FILE] INPUT OUTPUT_DIR [-- BRINDLECUT_OPTIONS...]

- It takes the same files: *.docx, *.docm, *.dotx and *.dotm (any case),
  folders walked in name order; Word's lock files (~$name.docx) are skipped
  with a "skipped" record.
- Each JSON file gets the batch program's name below OUTPUT_DIR: the path
  below INPUT with ".json" appended ("a/report.docx.json"), "~2", "~3", ...
  before ".json" when names would collide, ignoring ASCII case; it holds the
  bytes `brindlecut -o` writes. Files are written whole (a temporary file,
  then renamed).
- --records FILE gets the batch program's JSON Lines records, in input
  order: path, size, sha256, status, error {kind, message}, warnings, output
  (docs/brindlecut-batch.schema.json).
- Progress is one updating line on a terminal, and a plain line every few
  seconds otherwise; at the end a summary and the failures go to standard
  error. Exit status 1 when any document failed, 2 for a refused command
  line.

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
and -p/--pretty. The module's limits for untrusted input stay on (see
brindlecut.Limits).

Needs the brindlecut Python module, Dask distributed and fsspec (Debian:
python3-dask python3-distributed python3-fsspec)."""

import argparse
import fnmatch
import hashlib
import json
import os
import posixpath
import sys
import threading
import time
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
    sys.exit("dask_batch.py needs the brindlecut Python module (pip install ., or the python3-brindlecut package)")

DOCUMENT_PATTERNS = ("*.docx", "*.docm", "*.dotx", "*.dotm")
LOCK_FILE_MESSAGE = "a lock file that Word keeps beside a document while it is open, not a document"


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


def io_message(error):
    """An OSError as the batch program words a failed read."""
    if error.errno:
        return f"IO error: {os.strerror(error.errno)} (os error {error.errno})"
    return f"IO error: {error}"


# What brindlecut-batch says of a file that is plainly no Word document, by
# the type the library detected (the record keeps the type beside it).
DETECTED_TYPE_MESSAGES = {
    "empty": "an empty file (0 bytes), not a Word document",
    "encrypted_office": "an encrypted (password-protected) Office document; remove the password "
                        "in Word and save it again to extract it",
    "doc": "a Word 97-2003 document (.doc, an OLE2 compound file), not a .docx; open it in Word "
           "and save it as a Word Document (.docx)",
    "pdf": "a PDF file, not a Word document",
    "rtf": "an RTF document, not a .docx; Word can open it and save it as .docx",
    "html": "an HTML page, not a Word document",
}


def convert(url, name, settings):
    """One task: reads the document at url and extracts it. Returns the
    record's fields apart from path and output, and on success the JSON
    bytes under "json"."""
    collector = get_worker().plugins[ImageWarningsPerTask.name]
    collector.local.lines = lines = []
    record = {}
    try:
        with fsspec.open(url, "rb") as f:
            data = f.read()
        record["size"] = len(data)
        record["sha256"] = hashlib.sha256(data).hexdigest()
        body = brindlecut.extract_json(data, source_name=name, **settings)
        record["status"] = "ok"
    except brindlecut.Error as e:
        detected = getattr(e, "detected_type", None)
        error = {"kind": e.kind, "message": DETECTED_TYPE_MESSAGES.get(detected, e.message)}
        # Where the fault lies, when the library knows.
        if getattr(e, "part", None):
            error["part"] = e.part
        if getattr(e, "offset", None) is not None:
            error["offset"] = e.offset
        if detected:
            error["detected_type"] = detected
        record.update(status="error", error=error)
    except OSError as e:
        record.update(status="error", error={"kind": "io", "message": io_message(e)})
    finally:
        collector.local.lines = None
    if lines:
        record["warnings"] = lines
    if record["status"] == "ok":
        record["json"] = body
    return record


def find_inputs(fs, root):
    """The documents below root as paths relative to it (with /), in the
    batch program's order: each folder's entries sorted by name, a folder's
    documents where its name falls."""
    root = root.rstrip("/")
    found = []
    for path in fs.find(root):
        rel = posixpath.relpath(path, root)
        name = posixpath.basename(rel)
        if any(fnmatch.fnmatchcase(name.lower(), pattern) for pattern in DOCUMENT_PATTERNS):
            found.append(rel)
    return sorted(found, key=lambda rel: rel.split("/"))


def output_names(inputs):
    """The JSON file of each input below OUTPUT_DIR, as the batch program
    names them: "~2", "~3", ... before ".json" for a name that an earlier
    input has, as a file or as a folder, ignoring ASCII case."""
    def fold(text):
        return "".join(c.lower() if "A" <= c <= "Z" else c for c in text)

    names, files, folders = [], set(), set()
    for rel in inputs:
        base = "/".join("__" if part == ".." else part for part in rel.split("/") if part not in ("", "."))
        base = base or "document"
        name, n = base + ".json", 2
        while fold(name) in files or fold(name) in folders:
            name, n = f"{base}~{n}.json", n + 1
        files.add(fold(name))
        parts = name.split("/")
        folders.update(fold("/".join(parts[:i])) for i in range(1, len(parts)))
        names.append(name)
    return names


def write_output(output_dir, name, body):
    """Writes body to output_dir/name whole: a temporary file, then renamed.
    Returns None, or the batch program's message when it fails."""
    target = os.path.join(output_dir, *name.split("/"))
    temp = f"{target}.tmp-{os.getpid()}"
    try:
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(temp, "wb") as f:
            f.write(body)
        os.replace(temp, target)
        return None
    except OSError as e:
        if os.path.exists(temp):
            os.unlink(temp)
        return f"Failed to write output file: {os.strerror(e.errno)} (os error {e.errno})"


def record_line(path, record, output):
    """One JSON Lines record, its keys in the batch program's order."""
    keys = {"path": path}
    for key in ("size", "sha256", "status", "error", "warnings"):
        if key in record:
            keys[key] = record[key]
    if output:
        keys["output"] = output
    return json.dumps(keys, ensure_ascii=False, separators=(",", ":")) + "\n"


def clock(seconds):
    """'0:07', '12:34', '1:02:03'."""
    total = round(max(seconds, 0))
    if total >= 3600:
        return f"{total // 3600}:{total // 60 % 60:02}:{total % 60:02}"
    return f"{total // 60}:{total % 60:02}"


def plural(n, one, many):
    return f"{n} {one if n == 1 else many}"


class Progress:
    """The batch program's progress line: rewritten in place on a terminal
    (at most five times a second), a plain line every few seconds
    otherwise."""

    PLAIN_EVERY = 5.0

    def __init__(self, total, stream=sys.stderr):
        self.total, self.stream = total, stream
        self.terminal = stream.isatty()
        self.start = time.monotonic()
        self.last, self.shown = float("-inf"), None
        self.done = self.failed = self.ok = self.skipped = self.bytes = 0

    def count(self, record):
        self.done += 1
        self.bytes += record.get("size", 0)
        status = record["status"]
        self.ok += status == "ok"
        self.failed += status == "error"
        self.skipped += status == "skipped"

    def line(self, seconds):
        text = f"{self.done}/{self.total}"
        rate = self.done / seconds if seconds > 0 and self.done else 0
        if rate:
            text += f"  {rate:.1f} docs/s  {self.bytes / 1e6 / seconds:.1f} MB/s"
        text += "  " + plural(self.failed, "error", "errors")
        if rate and self.done < self.total:
            text += f"  {clock((self.total - self.done) / rate)} left"
        return text

    def show(self, final=False):
        now = time.monotonic()
        if not final and now - self.last < (0.2 if self.terminal else self.PLAIN_EVERY):
            return
        self.last = now
        line = self.line(now - self.start)
        if self.terminal:
            self.stream.write("\r" + line + "\x1b[K")
            if final:
                self.stream.write("\r\x1b[K")
        elif line != self.shown:
            self.stream.write(line + "\n")
        self.shown = line
        self.stream.flush()

    def summary(self):
        seconds = time.monotonic() - self.start
        text = f"{plural(self.done, 'document', 'documents')}: {self.ok} ok, {self.failed} failed"
        if self.skipped:
            text += f", {self.skipped} skipped (lock files)"
        text += f" in {clock(seconds)}"
        if seconds > 0 and self.done:
            text += f" ({self.done / seconds:.1f} docs/s)"
        return text + "\n"


def extraction_settings(options, parser):
    """The program's options after -- as keyword arguments of extract_json."""
    program = argparse.ArgumentParser(prog="options after --", add_help=False)
    program.add_argument("-p", "--pretty", action="store_true")
    program.add_argument("--no-images", dest="images", action="store_false")
    program.add_argument("--max-image-bytes", type=int, metavar="BYTES")
    try:
        settings, unknown = program.parse_known_args(options)
    except SystemExit:
        parser.error(f"options after --: {' '.join(options)}")
    if unknown:
        parser.error(f"options after -- not supported: {' '.join(unknown)}")
    if settings.max_image_bytes is not None and settings.max_image_bytes < 0:
        parser.error("--max-image-bytes must not be negative")
    # Left out, an option keeps the module's default.
    return {key: value for key, value in vars(settings).items() if value is not None}


def parse_args(argv):
    parser = argparse.ArgumentParser(
        description="Extract a folder of Word documents with Dask distributed and the brindlecut module, "
                    "as brindlecut-batch --out-dir does.",
        epilog="Options after -- are brindlecut's: --no-images, --max-image-bytes BYTES, --pretty.")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDRESS", help="address of a running Dask scheduler")
    where.add_argument("--workers", type=int, default=2, metavar="N",
                       help="worker processes of the local cluster started without --scheduler (default 2)")
    parser.add_argument("--records", metavar="FILE", help="write brindlecut-batch's JSON Lines records to FILE")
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


def main(argv):
    args = parse_args(argv)
    # A plain path is made absolute here, so that local workers find it.
    source = args.input if "://" in args.input else os.path.abspath(args.input)
    fs, root = fsspec.core.url_to_fs(source)
    if not fs.isdir(root):
        print(f"not a folder: {args.input}", file=sys.stderr)
        return 2
    inputs = find_inputs(fs, root)
    names = output_names(inputs)
    output_dir = os.path.abspath(args.output)
    try:
        os.makedirs(output_dir, exist_ok=True)
    except OSError as e:
        print(f"Failed to create output folder: {os.strerror(e.errno)} (os error {e.errno})", file=sys.stderr)
        return 1
    records = open(args.records, "w", encoding="utf-8") if args.records else None
    # Records name each input as the batch program does: the argument, a
    # slash, the path below it.
    prefix = args.input if args.input.endswith("/") else args.input + "/"

    progress = Progress(len(inputs))
    lines = [None] * len(inputs)  # records that wait for those before them
    written = 0
    failures = []  # "path: kind: message", in input order

    def finish(i, record):
        nonlocal written
        output = None
        body = record.pop("json", None)
        if body is not None:
            failed = write_output(output_dir, names[i], body)
            if failed:
                record.update(status="error", error={"kind": "io", "message": failed})
            else:
                output = names[i]
        progress.count(record)
        if record["status"] == "error":
            failures.append((i, f"{prefix}{inputs[i]}: {record['error']['kind']}: {record['error']['message']}"))
        lines[i] = record_line(prefix + inputs[i], record, output)
        while written < len(lines) and lines[written] is not None:
            if records:
                records.write(lines[written])
            lines[written] = ""
            written += 1
        progress.show()

    work = []
    for i, rel in enumerate(inputs):
        if posixpath.basename(rel).startswith("~$"):
            finish(i, {"status": "skipped", "error": {"kind": "lock_file", "message": LOCK_FILE_MESSAGE}})
        else:
            work.append(i)

    if work:
        if args.scheduler:
            cluster = None
            client = Client(args.scheduler)
        else:
            cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                                   host="127.0.0.1", dashboard_address=None)
            client = Client(cluster)
        try:
            client.register_worker_plugin(ImageWarningsPerTask())
            pending = as_completed([
                client.submit(convert, fs.unstrip_protocol(posixpath.join(root.rstrip("/"), inputs[i])),
                              posixpath.basename(inputs[i]), args.settings, key=f"brindlecut-{i}", pure=False)
                for i in work])
            # Each JSON is written as it arrives, and its future dropped, so
            # the cluster holds only the documents not yet fetched.
            for future in pending:
                finish(int(future.key.rpartition("-")[2]), future.result())
        finally:
            client.close()
            if cluster is not None:
                cluster.close()
    if records:
        records.close()
    progress.show(final=True)

    text = progress.summary()
    failures.sort()
    for _, failure in failures[:20]:
        text += f"  {failure}\n"
    if len(failures) > 20:
        text += f"  ... and {len(failures) - 20} more\n"
    sys.stderr.write(text)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
