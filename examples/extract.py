#!/usr/bin/python3
"""extract.py: the brindlecut Python module in a few lines. Prints each
heading of the documents named on the command line, read by a thread pool.

    python3 examples/extract.py report.docx minutes.docx
"""

import sys
import warnings
from concurrent.futures import ThreadPoolExecutor

import brindlecut


def headings(path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", brindlecut.ImageWarning)
        doc = brindlecut.extract(path, images=False)
    return [(s["level"], s["text"]) for s in doc["sections"] if s["type"] == "heading"]


def main(paths):
    failed = 0
    with ThreadPoolExecutor() as pool:
        futures = {path: pool.submit(headings, path) for path in paths}
        for path, future in futures.items():
            try:
                for level, text in future.result():
                    print(f"{path}\t{level}\t{text}")
            except brindlecut.Error as error:
                print(f"{path}: {error.kind}: {error.message}", file=sys.stderr)
                failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
