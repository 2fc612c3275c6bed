"""python3 -m brindlecut [--pretty] [--no-images] [--view word|markup] [--styles]
[--format markdown] PATH:
prints the JSON, or the Markdown, as the brindlecut program does; PATH "-" is
standard input."""

from __future__ import annotations

import argparse
import sys
import warnings

import brindlecut


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python3 -m brindlecut", description="Extract text and images from a .docx as JSON."
    )
    parser.add_argument("path", help="the .docx file (- for standard input)")
    parser.add_argument("-p", "--pretty", action="store_true", help="indent the JSON")
    parser.add_argument("--no-images", action="store_true", help="leave picture data out")
    default_max = brindlecut._DEFAULT_MAX_IMAGE_BYTES
    parser.add_argument("--max-image-bytes", type=int, default=default_max, metavar="BYTES",
                        help=f"skip pictures larger than this (default {default_max})")
    views = brindlecut.DEFAULT_VIEWS
    parser.add_argument("--view", choices=("word", "markup"),
                        help="word: as Word lays the document out (headings, list labels and merged "
                             "cells from its styles and numbering); markup: the XML's markup alone "
                             f"(default {views['json']} for json, {views['markdown']} for markdown)")
    parser.add_argument("--styles", action="store_true", help="the same as --view word")
    parser.add_argument("--format", choices=("json", "markdown"), default="json",
                        help="json (the default) or markdown")
    parser.add_argument("-V", "--version", action="version", version=f"brindlecut {brindlecut.__version__}")
    args = parser.parse_args(argv)
    if args.styles and args.view == "markup":
        parser.error("'--styles' is '--view word' and cannot go with '--view markup'")

    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", brindlecut.ImageWarning)
        try:
            # A file named "-" is still there as "./-".
            source = sys.stdin.buffer if args.path == "-" else args.path
            if args.format == "markdown":
                # The Markdown ends in its own newline.
                body = brindlecut.extract_markdown(
                    source, images=not args.no_images, limits=brindlecut.NO_LIMITS,
                    view=args.view, styles=args.styles,
                ).encode()
            else:
                body = brindlecut.extract_json(
                    source,
                    images=not args.no_images,
                    max_image_bytes=args.max_image_bytes,
                    pretty=args.pretty,
                    limits=brindlecut.NO_LIMITS,
                    view=args.view,
                    styles=args.styles,
                ) + b"\n"
        except brindlecut.Error as error:
            body = None
            failure = error.message
    for w in caught:
        print(f"warning: {w.message}", file=sys.stderr)
    if body is None:
        print(f"Error: {failure}", file=sys.stderr)
        return 1
    sys.stdout.buffer.write(body)
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
