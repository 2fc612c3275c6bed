"""Word documents (.docx) to JSON data, inside your own Python process.

>>> import brindlecut
>>> doc = brindlecut.extract("report.docx")
>>> [s["text"] for s in doc["sections"] if s["type"] == "heading"]

``extract`` returns the document as a dict; ``extract_json`` returns the very
bytes the ``brindlecut`` command line writes with ``--output``;
``extract_markdown`` returns its ``--format markdown`` text as a ``str``. A source is a
path (``str`` or ``os.PathLike``), the document's bytes (``bytes``,
``bytearray``, ``memoryview``) or a binary file object. Failures raise a
subclass of ``brindlecut.Error``; skipped pictures are reported through the
``warnings`` module as ``brindlecut.ImageWarning``.

Extraction runs without the GIL, so a thread pool keeps every core busy. On
the main thread, Ctrl-C (a signal whose handler raises) stops an extraction
within about a tenth of a second, and its exception comes out of the call.
Limits for untrusted input are on by default (see ``Limits``).
"""

from __future__ import annotations

import dataclasses
import os
import warnings
from typing import IO, Any, Dict, Optional, Union

from . import _native

__all__ = [
    "extract",
    "extract_json",
    "extract_markdown",
    "Limits",
    "NO_LIMITS",
    "DEFAULT_VIEWS",
    "Error",
    "IoError",
    "ZipError",
    "XmlError",
    "NotADocxError",
    "LimitError",
    "OutOfMemoryError",
    "ImageWarning",
    "__version__",
]

__version__: str = _native.version()

Source = Union[str, "os.PathLike[str]", "os.PathLike[bytes]", bytes, bytearray, memoryview, IO[bytes]]


class Error(Exception):
    """An extraction failed. ``message`` is the text the command line prints
    after "Error: "; ``kind`` names the kind of failure. ``detected_type`` is
    what the file plainly is when it is no Word document at all ("empty",
    "pdf", "doc", "encrypted_office", "rtf", "html"; see ``NotADocxError``),
    otherwise None."""

    kind: str = "error"
    detected_type: Optional[str] = None

    # Where the failure lies, when the library knows: the name of the part
    # being read (``"word/footnotes.xml"``), and the byte offset of the fault
    # (into the part's text for ``XmlError``, into the file otherwise).
    part: Optional[str] = None
    offset: Optional[int] = None

    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message

    def __str__(self) -> str:
        return self.message


class IoError(Error, OSError):
    """The file or one of its parts could not be read.

    Also an ``OSError``: of the subclass for its ``errno`` when the operating
    system refused (``FileNotFoundError``, ``PermissionError``,
    ``IsADirectoryError`` ...), with ``errno``, ``strerror`` and ``filename``
    (the path given; None for bytes); ``errno`` is None when the failure was
    no OS error (a damaged part, say)."""

    kind = "io"

    def __init__(self, message: str, errno: int = 0, filename: Any = None) -> None:
        Error.__init__(self, message)
        if errno:
            self.errno = errno
            self.strerror = os.strerror(errno)
        self.filename = filename


# IoError joined with the OSError subclass Python picks for an errno, made
# once per subclass.
_IO_ERRORS: Dict[type, type] = {OSError: IoError}


def _io_error(message: str, errno: int, filename: Any) -> IoError:
    os_type = type(OSError(errno, "")) if errno else OSError
    cls = _IO_ERRORS.get(os_type)
    if cls is None:
        cls = type("IoError", (IoError, os_type), {"__module__": __name__, "__doc__": IoError.__doc__})
        _IO_ERRORS[os_type] = cls
    return cls(message, errno, filename)


class ZipError(Error):
    """The file is not a ZIP archive, or the archive is damaged."""

    kind = "zip"


class XmlError(Error):
    """A part of the document is not well-formed XML."""

    kind = "xml"


class NotADocxError(Error):
    """The archive has no readable main document (word/document.xml), or the
    file is plainly another kind of file: ``detected_type`` then says which."""

    kind = "not_a_docx"


class LimitError(Error):
    """The document exceeded one of the limits (see ``Limits``)."""

    kind = "limit"


class OutOfMemoryError(Error):
    """Memory ran out while the document was extracted."""

    kind = "out_of_memory"


class ImageWarning(UserWarning):
    """A picture was left out (unsupported, unsafe, missing or too large)."""


_ERRORS = {1: IoError, 2: ZipError, 3: XmlError, 4: NotADocxError, 5: LimitError, 6: OutOfMemoryError}

# The library's defaults, read from it once: the package restates none.
_DEFAULTS = _native.defaults()
_DEFAULT_MAX_IMAGE_BYTES: int = _DEFAULTS["max_image_bytes"]
_DEFAULT_THREADS: int = _DEFAULTS["threads"]
# The view each format reads when view= is not given: {"json": "markup",
# "markdown": "word"}.
DEFAULT_VIEWS: Dict[str, str] = dict(_DEFAULTS["views"])

# The C API's numbers for the views (brindlecut_view); _VIEW_OF_FORMAT leaves
# the view to the format.
_VIEW_CODES = {"markup": 0, "word": 1}
_VIEW_OF_FORMAT = 2


def _view_code(view: Optional[str], styles: bool) -> int:
    """The C API's number for view=, with styles=True as view="word"."""
    if view is None:
        return _VIEW_CODES["word"] if styles else _VIEW_OF_FORMAT
    code = _VIEW_CODES.get(view) if isinstance(view, str) else None
    if code is None:
        raise ValueError(f"view must be 'word', 'markup' or None, not {view!r}")
    if styles and view != "word":
        raise ValueError("styles=True is view='word' and cannot go with view='markup'")
    return code


# Every count the library takes is an unsigned 64-bit number.
_U64_END = 2**64


def _default_limit(key: str) -> Optional[int]:
    """A default limit of the library; None where it is off (0)."""
    return _DEFAULTS[key] or None


@dataclasses.dataclass(frozen=True)
class Limits:
    """Bounds on the work one document may cause; ``None`` switches one off.

    The defaults are far above any real document and stop hostile ones (a
    tiny file that inflates to gigabytes) early, with ``LimitError``.
    """

    part_bytes: Optional[int] = _default_limit("part_bytes")
    """Decompressed bytes of any one part of the package."""
    total_bytes: Optional[int] = _default_limit("total_bytes")
    """Decompressed bytes of all parts read, together."""
    json_bytes: Optional[int] = _default_limit("json_bytes")
    """Bytes of the JSON text."""
    timeout: Optional[float] = (
        _DEFAULTS["deadline_ms"] / 1000 if _DEFAULTS["deadline_ms"] else None
    )
    """Seconds one extraction may take."""

    def __post_init__(self) -> None:
        # A bad bound fails where it is written, with the error extract would give.
        self._native()

    def _native(self) -> tuple:
        def count(value: Optional[int], name: str) -> int:
            if value is None:
                return 0
            if isinstance(value, bool) or not isinstance(value, int) or value <= 0:
                raise ValueError(f"Limits.{name} must be a positive int or None")
            if value >= _U64_END:
                raise ValueError(f"Limits.{name} must be below 2**64")
            return value

        deadline_ms = 0
        timeout = self.timeout
        if timeout is not None:
            if isinstance(timeout, bool) or not isinstance(timeout, (int, float)):
                raise TypeError(f"Limits.timeout must be a number of seconds or None, "
                                f"not {type(timeout).__name__}")
            if not 0 < timeout < _U64_END / 1000:
                raise ValueError("Limits.timeout must be a positive, finite number of seconds "
                                 "below 2**64 ms, or None for none")
            deadline_ms = max(1, int(timeout * 1000))
        return (
            count(self.part_bytes, "part_bytes"),
            count(self.total_bytes, "total_bytes"),
            count(self.json_bytes, "json_bytes"),
            deadline_ms,
        )


NO_LIMITS = Limits(part_bytes=None, total_bytes=None, json_bytes=None, timeout=None)
"""No limits at all: the command line's behaviour."""

# Checked once: the arguments every call without limits= passes on.
_DEFAULT_BOUNDS = Limits()._native()
# And those of NO_LIMITS, which would otherwise be checked again on every call.
_NO_BOUNDS = NO_LIMITS._native()


def _name_bytes(name: Union[str, bytes]) -> bytes:
    """The UTF-8 bytes of a document's name, which the library keeps for
    "source" where they are UTF-8 and replaces by U+FFFD where not: bytes
    a file name held that were no UTF-8 come back from their surrogate
    escapes, and any other lone surrogate goes as the bytes that encode it,
    which are no UTF-8 either. A NUL is refused, as in a path: no file name
    holds one, and the C API, which takes the name as a C string, could
    not be given it."""
    if ("\0" if isinstance(name, str) else b"\0") in name:
        raise ValueError("source_name must not contain a NUL character")
    if isinstance(name, bytes):
        return name
    try:
        return name.encode("utf-8", "surrogateescape")
    except UnicodeEncodeError:
        return name.encode("utf-8", "surrogatepass")


def _run(
    source: Source,
    images: bool,
    max_image_bytes: int,
    pretty: bool,
    limits: Optional[Limits],
    source_name: Optional[str],
    body: int,
    view: int,
    threads: Optional[int] = None,
) -> Any:
    if isinstance(max_image_bytes, bool) or not isinstance(max_image_bytes, int) or max_image_bytes < 0:
        raise ValueError("max_image_bytes must be a non-negative int")
    if max_image_bytes >= _U64_END:
        raise ValueError("max_image_bytes must be below 2**64")
    if threads is None:
        threads = _DEFAULT_THREADS
    elif isinstance(threads, bool) or not isinstance(threads, int) or not 1 <= threads <= 64:
        raise ValueError("threads must be an int from 1 to 64")
    if limits is None:
        bounds = _DEFAULT_BOUNDS
    elif limits is NO_LIMITS:
        bounds = _NO_BOUNDS
    elif isinstance(limits, Limits):
        bounds = limits._native()
    else:
        raise TypeError(f"limits must be a brindlecut.Limits or None, not {type(limits).__name__}")
    if source_name is not None and not isinstance(source_name, (str, bytes)):
        raise TypeError(f"source_name must be a str, bytes or None, not {type(source_name).__name__}")
    settings = (bool(images), max_image_bytes, bool(pretty)) + bounds + (view, threads)

    filename: Any = None
    if isinstance(source, (str, os.PathLike)):
        filename = os.fspath(source)
        status, message, result, lines, part, offset, detected, os_error = _native.extract_path(
            os.fsencode(source), body, *settings)
    else:
        name = source_name
        if isinstance(source, (bytes, bytearray, memoryview)):
            data: Any = source
        elif hasattr(source, "read"):
            data = source.read()
            if not isinstance(data, (bytes, bytearray)):
                raise TypeError("the file object must be opened in binary mode")
            if name is None:
                file_name = getattr(source, "name", None)
                # sys.stdin.buffer is named "<stdin>": it gets the name of
                # unnamed bytes, as the program's standard input does.
                if isinstance(file_name, str) and file_name != "<stdin>":
                    name = file_name
        else:
            raise TypeError(
                "source must be a path, bytes, bytearray, memoryview or a binary file object, "
                f"not {type(source).__name__}"
            )
        status, message, result, lines, part, offset, detected, os_error = _native.extract_buffer(
            data, _name_bytes(name) if name else b"", body, *settings)

    for line in lines:
        warnings.warn(line.removeprefix("warning: "), ImageWarning, stacklevel=3)
    if status != 0:
        error = _io_error(message, os_error, filename) if status == 1 else _ERRORS.get(status, Error)(message)
        error.part, error.offset = part, offset
        error.detected_type = detected or None
        raise error
    return result


# What _run returns: the JSON bytes, the value they hold, or the Markdown.
_JSON_BYTES, _OBJECTS, _MARKDOWN = 0, 1, 2


def extract_json(
    source: Source,
    *,
    images: bool = True,
    max_image_bytes: int = _DEFAULT_MAX_IMAGE_BYTES,
    pretty: bool = False,
    limits: Optional[Limits] = None,
    source_name: Optional[str] = None,
    view: Optional[str] = None,
    styles: bool = False,
    threads: Optional[int] = None,
) -> bytes:
    """The document's JSON, byte for byte what ``brindlecut --output`` writes.

    ``images=False`` leaves picture data out (``--no-images``); pictures
    larger than ``max_image_bytes`` are skipped with an ``ImageWarning``;
    ``pretty=True`` indents (``--pretty``). ``limits`` defaults to
    ``Limits()``; pass ``NO_LIMITS`` for none. For bytes and file objects,
    ``source_name`` (``str`` or ``bytes``; or the file object's ``name``)
    fills the "source" key, which for a path is the path's final component;
    bytes without a name (and standard input) get "stdin", as in
    ``brindlecut -``; a byte of the name that is no UTF-8 (a file name's
    surrogate escape) becomes U+FFFD there, and a name holding a NUL raises
    ``ValueError``. ``view`` (``--view``): ``"word"`` reads the document as
    Word lays it out, from its styles and numbering: headings by style (a
    numbered one with its "label"), list items with "label" and "ordered",
    merged cells with "col_span" and "row_span"; ``"markup"`` reads the
    XML's markup alone, and is the JSON's view when none is given
    (``DEFAULT_VIEWS``). ``styles=True`` is ``view="word"`` (``--styles``).
    ``threads`` (``--threads``): 1 does every step on the calling thread;
    the library's default, 2, inflates a large document's main part on a
    second thread while it is parsed. The result is the same either way.

    Raises a subclass of ``Error`` when the document cannot be extracted.
    """
    return _run(source, images, max_image_bytes, pretty, limits, source_name, _JSON_BYTES,
                _view_code(view, styles), threads)


def extract(
    source: Source,
    *,
    images: bool = True,
    max_image_bytes: int = _DEFAULT_MAX_IMAGE_BYTES,
    limits: Optional[Limits] = None,
    source_name: Optional[str] = None,
    view: Optional[str] = None,
    styles: bool = False,
    threads: Optional[int] = None,
) -> Dict[str, Any]:
    """The document as a dict: ``json.loads(extract_json(source, ...))``.

    Same arguments and errors as ``extract_json``.
    """
    return _run(source, images, max_image_bytes, False, limits, source_name, _OBJECTS,
                _view_code(view, styles), threads)


def extract_markdown(
    source: Source,
    *,
    images: bool = True,
    limits: Optional[Limits] = None,
    source_name: Optional[str] = None,
    view: Optional[str] = None,
    styles: bool = False,
    threads: Optional[int] = None,
) -> str:
    """The document as GitHub Flavored Markdown: the text ``brindlecut
    --format markdown`` writes (headings, paragraphs, list items, tables,
    links, pictures by name and notes, escaped so that a CommonMark reader
    gives back the extracted text).

    No picture data is read; ``images=False`` leaves the pictures' names out
    too (``--no-images``). ``limits`` and ``source_name`` as for
    ``extract_json``; ``Limits.json_bytes`` bounds the Markdown's bytes.
    ``view`` as for ``extract_json``, but the Markdown's own view when none
    is given is ``"word"`` (``DEFAULT_VIEWS``): ``view="markup"`` gives the
    markup reading; ``styles=True`` is ``view="word"``.
    ``threads`` as for ``extract_json``.
    Raises a subclass of ``Error`` when the document cannot be extracted.
    """
    return _run(source, images, _DEFAULT_MAX_IMAGE_BYTES, False, limits, source_name, _MARKDOWN,
                _view_code(view, styles), threads)
