"""Shared helpers of the ecosystem tests: command-line arguments, checks that
report every failure before exiting, required tools, manual pages against
help screens, and small .docx fixtures written with zipfile."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

SKIP = 77  # CTest's SKIP_RETURN_CODE for these tests


class Checks:
    """Collects failed expectations; finish() prints them and exits."""

    def __init__(self, name):
        self.name = name
        self.failures = []
        self.count = 0

    def expect(self, condition, message):
        self.count += 1
        if not condition:
            self.failures.append(message)
            print(f"FAIL: {message}", file=sys.stderr)
        return condition

    def equal(self, actual, expected, message):
        return self.expect(actual == expected, f"{message}: expected {expected!r}, got {actual!r}")

    def finish(self):
        if self.failures:
            print(f"{self.name}: {len(self.failures)} of {self.count} checks failed", file=sys.stderr)
            sys.exit(1)
        print(f"{self.name}: {self.count} checks passed")
        sys.exit(0)


def die(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def parse_args():
    """Every ecosystem test takes BINARY SOURCE_DIR [extra...]."""
    if len(sys.argv) < 3:
        die(f"usage: {sys.argv[0]} BRINDLECUT_BINARY SOURCE_DIR [...]")
    binary = os.path.abspath(sys.argv[1])
    source = os.path.abspath(sys.argv[2])
    if not os.access(binary, os.X_OK):
        die(f"brindlecut binary not found or not executable: {binary}")
    return binary, source, sys.argv[3:]


def require_tools(*tools):
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        die(f"missing tool(s): {', '.join(missing)} (scripts/install-deps installs them)")


def run(cmd, **kwargs):
    """Runs cmd with stdin from /dev/null and captures text output."""
    kwargs.setdefault("timeout", 120)
    return subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, text=True, **kwargs)


def temp_dir(prefix):
    return tempfile.TemporaryDirectory(prefix=f"bc-{prefix}-")


def load_script(path):
    """The Python script at path (a file without .py) as a module."""
    import importlib.machinery
    import importlib.util
    loader = importlib.machinery.SourceFileLoader(os.path.basename(path).replace("-", "_"), path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


def refs(schema):
    """Every "$ref" value of a JSON Schema, at any depth."""
    if isinstance(schema, dict):
        for key, value in schema.items():
            if key == "$ref":
                yield value
            else:
                yield from refs(value)
    elif isinstance(schema, list):
        for value in schema:
            yield from refs(value)


# --- manual pages -----------------------------------------------------------

def squeeze(text):
    return " ".join(text.split())


class ManPage:
    """A manual page: checked for warnings from groff and man and for its NAME
    line, then rendered as plain text with lines long enough that no help
    text is wrapped."""

    def __init__(self, checks, path, name_line):
        env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
        env.pop("MANROFFOPT", None)
        result = run(["groff", "-man", "-ww", "-z", path], env=env)
        checks.equal((result.returncode, result.stderr), (0, ""), "groff -man -ww reports nothing")
        result = run(["man", "--warnings", "-l", path], env=env)
        checks.equal((result.returncode, result.stderr), (0, ""), "man --warnings -l reports nothing")
        checks.expect(name_line in result.stdout, "man -l renders the NAME line")
        rendered = run(["groff", "-man", "-Tascii", "-rLL=400n", path], env=env).stdout
        self.text = re.sub(r".\x08", "", rendered)

    def section(self, name):
        match = re.search(rf"^{name}\n(.*?)(?=^[A-Z][A-Z ]+$)", self.text, re.M | re.S)
        return match.group(1) if match else ""

    def check_help(self, checks, help_text, argument, least_options):
        """Checks that the page documents exactly the options of help_text
        with the same texts, and its arguments (help lines matching the
        pattern argument: the name, then the text) as the help does."""
        options = self.section("OPTIONS")
        checks.expect(options != "", "the page has an OPTIONS section")
        entries = []  # (forms as a man entry shows them, help text)
        heading = None
        for line in help_text.splitlines():
            if re.match(r"^\S.*:$", line):
                heading = line[:-1]
                continue
            match = re.match(r"^\s+((?:-\w, )?--[\w-]+)(?: <(\w+)>)?\s{2,}(\S.*)$", line)
            if heading == "Options" and match:
                forms, value, text = match.groups()
                entries.append((forms + (f" {value}" if value else ""), text))
            match = re.match(argument, line)
            if heading == "Arguments" and match:
                checks.expect(f"{match.group(1)} {match.group(2)}" in squeeze(self.section("ARGUMENTS")),
                              f"the page documents the argument {match.group(1)} as the help does")
        checks.expect(len(entries) >= least_options, f"the help screen lists its options (found {len(entries)})")
        for forms, text in entries:
            checks.expect(re.search(rf"^\s+{re.escape(forms)}$", options, re.M) is not None,
                          f"the page has an entry {forms!r}")
            checks.expect(squeeze(text) in squeeze(options), f"the page gives {forms!r} the help text {text!r}")
        # Every option entry of the page is one the help lists.
        help_long = {forms.split(", ")[-1].split()[0] for forms, _ in entries}
        for match in re.finditer(r"^ {7}(-[^\n]*)$", options, re.M):
            long_form = match.group(1).split(", ")[-1].split()[0]
            checks.expect(long_form in help_long, f"the page's option {long_form} is on the help screen")

    def check_exit_statuses(self, checks, runs):
        """runs: (status, label, command) for statuses 0, 1 and 2; status 3
        is checked with the first command writing to a closed pipe."""
        checks.equal(re.findall(r"^ {7}(\d+)\s", self.section("EXIT STATUS"), re.M), ["0", "1", "2", "3"],
                     "the page's exit statuses")
        read_end, write_end = os.pipe()
        os.close(read_end)
        closed = subprocess.run(runs[0][2], stdin=subprocess.DEVNULL, stdout=write_end,
                                stderr=subprocess.DEVNULL, timeout=60)
        os.close(write_end)
        for status, label, command in runs:
            checks.equal(run(command).returncode, status, f"exit status for {label}")
        checks.equal(closed.returncode, 3, "exit status for a closed standard output")


# --- .docx fixtures --------------------------------------------------------

W_NS = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' \
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" ' \
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' \
    'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" ' \
    'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" ' \
    'xmlns:v="urn:schemas-microsoft-com:vml"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
RELS_NS = "http://schemas.openxmlformats.org/package/2006/relationships"


def run_xml(text):
    text = text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    return f'<w:r><w:t xml:space="preserve">{text}</w:t></w:r>'


def para(content, ppr=""):
    return f"<w:p>{'<w:pPr>' + ppr + '</w:pPr>' if ppr else ''}{content}</w:p>"


def picture(rel_id):
    return ('<w:r><w:drawing><wp:inline><a:graphic><a:graphicData><pic:pic><pic:blipFill>'
            f'<a:blip r:embed="{rel_id}"/></pic:blipFill></pic:pic></a:graphicData></a:graphic>'
            '</wp:inline></w:drawing></w:r>')


def part(root, body, ns=W_NS):
    return f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<{root} {ns}>{body}</{root.split()[0]}>'


def write_docx(path, body, rels=(), parts=None, core=None):
    """Writes a package with word/document.xml holding body, the given
    relationships (id, type's last segment, target[, external]) of the main
    document, extra parts {name: bytes or str} and optionally core
    properties (inner XML of cp:coreProperties)."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/'
                   'package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>')
        z.writestr("word/document.xml", part("w:document", f"<w:body>{body}</w:body>"))
        if rels:
            entries = "".join(
                f'<Relationship Id="{r[0]}" Type="{REL}/{r[1]}" Target="{r[2]}"'
                + (' TargetMode="External"' if len(r) > 3 and r[3] else "") + "/>" for r in rels)
            z.writestr("word/_rels/document.xml.rels",
                       f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{RELS_NS}">{entries}</Relationships>')
        if core is not None:
            z.writestr("docProps/core.xml",
                       '<?xml version="1.0" encoding="UTF-8"?><cp:coreProperties '
                       'xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
                       'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/">'
                       f"{core}</cp:coreProperties>")
        for name, data in (parts or {}).items():
            z.writestr(name, data)


# A paragraph with multi-byte text; a comment range (id 4294967295) covers
# UTF8_COMMENTED, another (id 7) the whole paragraph.
UTF8_TEXT_BEFORE = "Größe – 😀 "
UTF8_COMMENTED = "naïve café"
UTF8_TEXT_AFTER = " ends here."


def write_edge_docx(path):
    """A document that reaches the edges of the output: every section type
    and level range, the largest ids, tables in a header, notes and
    comments, revisions, every MIME type, a zero-byte and a duplicated
    picture, rejected pictures (unsupported, unsafe, missing) and
    multi-byte text under a comment range."""
    big = 4294967295
    body = "".join([
        para(run_xml("Top heading"), '<w:pStyle w:val="Heading1"/>'),
        para(run_xml("Deepest heading"), '<w:pStyle w:val="Heading9"/>'),
        para(run_xml("Outline heading"), '<w:outlineLvl w:val="8"/>'),
        para(run_xml("Level zero item"), '<w:numPr><w:ilvl w:val="0"/><w:numId w:val="3"/></w:numPr>'),
        para(run_xml("Level 255 item"), '<w:numPr><w:ilvl w:val="255"/><w:numId w:val="3"/></w:numPr>'),
        para(run_xml("Notes") + f'<w:r><w:footnoteReference w:id="{big}"/></w:r>'
             + f'<w:r><w:footnoteReference w:id="{big}"/></w:r><w:r><w:endnoteReference w:id="0"/></w:r>'),
        para('<w:commentRangeStart w:id="7"/>' + run_xml(UTF8_TEXT_BEFORE)
             + f'<w:commentRangeStart w:id="{big}"/>' + run_xml(UTF8_COMMENTED)
             + f'<w:commentRangeEnd w:id="{big}"/>' + run_xml(UTF8_TEXT_AFTER) + '<w:commentRangeEnd w:id="7"/>'),
        para(run_xml("Kept ") + '<w:ins w:id="1" w:author="Zoë" w:date="2026-01-02T03:04:05Z">'
             + run_xml("inserted ") + "</w:ins>" + '<w:del w:id="2" w:author="Zoë">'
             + '<w:r><w:delText xml:space="preserve">gone </w:delText></w:r></w:del>' + run_xml("text.")),
        para(run_xml("See ") + '<w:hyperlink r:id="rIdLink"><w:r><w:t>the site</w:t></w:r></w:hyperlink>'),
        para(picture("rIdPng") + picture("rIdJpg") + picture("rIdPng")),
        para(picture("rIdEmf") + picture("rIdMissing") + picture("rIdUnsafe")),
        "<w:tbl><w:tr><w:tc>" + para(run_xml("cell with picture") + picture("rIdGif")) + "</w:tc><w:tc>"
        + para("") + "</w:tc></w:tr><w:tr><w:tc>" + para(run_xml("second row")) + "</w:tc></w:tr></w:tbl>",
        para(run_xml("   ")),
        para(run_xml("Tab\tand break") + "<w:r><w:br/></w:r>" + run_xml("after")),
        '<w:sectPr><w:headerReference w:type="default" r:id="rIdHdr"/>'
        '<w:headerReference w:type="first" r:id="rIdHdr2"/>'
        '<w:footerReference w:type="even" r:id="rIdFtr"/></w:sectPr>',
    ])
    rels = [
        ("rIdPng", "image", "media/image1.png"),
        ("rIdPngAgain", "image", "media/image1.png"),
        ("rIdJpg", "image", "media/PHOTO.JPEG"),
        ("rIdGif", "image", "media/anim.gif"),
        ("rIdBmp", "image", "media/pic.bmp"),
        ("rIdTif", "image", "media/scan.tif"),
        ("rIdWebp", "image", "media/web.webp"),
        ("rIdEmpty", "image", "media/empty.png"),
        ("rIdEmf", "image", "media/vector.emf"),
        ("rIdMissing", "image", "media/absent.png"),
        ("rIdUnsafe", "image", "../media/outside.png"),
        ("rIdLink", "hyperlink", "https://example.org/a?b=1&amp;c=2", True),
        ("rIdHdr", "header", "header1.xml"),
        ("rIdHdr2", "header", "header2.xml"),
        ("rIdFtr", "footer", "footer1.xml"),
    ]
    parts = {
        "word/media/image1.png": b"\x89PNG\r\n\x1a\n" + bytes(range(40)),
        "word/media/PHOTO.JPEG": b"\xff\xd8\xff\xe0" + b"\x00" * 7,
        "word/media/anim.gif": b"GIF89a",
        "word/media/pic.bmp": b"BM" + b"\x01" * 30,
        "word/media/scan.tif": b"II*\x00",
        "word/media/web.webp": b"RIFF\x00\x00\x00\x00WEBP",
        "word/media/empty.png": b"",
        "word/media/vector.emf": b"\x01\x00\x00\x00",
        "media/outside.png": b"\x89PNG",
        "word/header1.xml": part("w:hdr", para(run_xml("Header text"))
                                 + "<w:tbl><w:tr><w:tc>" + para(run_xml("header cell")) + "</w:tc></w:tr></w:tbl>"),
        "word/header2.xml": part("w:hdr", ""),
        "word/footer1.xml": part("w:ftr", para(run_xml("Even footer"), '<w:pStyle w:val="Heading3"/>')),
        "word/footnotes.xml": part("w:footnotes",
                                   '<w:footnote w:type="separator" w:id="-1"><w:p/></w:footnote>'
                                   f'<w:footnote w:id="{big}">' + para(run_xml("Largest footnote id"))
                                   + "<w:tbl><w:tr><w:tc>" + para(run_xml("note cell")) + "</w:tc></w:tr></w:tbl>"
                                   + "</w:footnote>"),
        "word/endnotes.xml": part("w:endnotes", '<w:endnote w:id="0">' + para(run_xml("Endnote zero"))
                                  + "</w:endnote>"),
        "word/comments.xml": part("w:comments",
                                  '<w:comment w:id="3" w:author="">' + para(run_xml("No range, empty author"))
                                  + "</w:comment>"
                                  '<w:comment w:id="7" w:author="Ana" w:date="2026-02-03T04:05:06Z">'
                                  + para(run_xml("Whole paragraph")) + "</w:comment>"
                                  f'<w:comment w:id="{big}" w:author="Ben">' + para(run_xml("The words"))
                                  + "</w:comment>"),
    }
    core = ("<dc:title>Edge cases</dc:title><dc:creator>Zoë Example</dc:creator>"
            "<cp:lastModifiedBy></cp:lastModifiedBy><dcterms:created>2026-01-01T00:00:00Z</dcterms:created>"
            "<dcterms:modified>not a date</dcterms:modified>")
    write_docx(path, body, rels, parts, core)


def write_fixtures(folder, make_sample):
    """Writes the fixture documents into folder and returns their paths:
    the project's sample (from scripts/make-sample), an empty body, a title
    without other content, the manual page's example and, last, the
    edge-case document."""
    paths = []
    sample = os.path.join(folder, "sample.docx")
    result = run([sys.executable, make_sample, sample])
    if result.returncode != 0:
        die(f"scripts/make-sample failed: {result.stderr}")
    paths.append(sample)

    empty = os.path.join(folder, "empty-body.docx")
    write_docx(empty, "")
    paths.append(empty)

    title = os.path.join(folder, "title-only.docx")
    write_docx(title, para(run_xml("  Leading spaces and a single paragraph  ")),
               core="<dc:title>Only a title</dc:title>")
    paths.append(title)

    report = os.path.join(folder, "report.docx")
    write_manual_example(report)
    paths.append(report)

    edges = os.path.join(folder, "edges.docx")
    write_edge_docx(edges)
    paths.append(edges)
    return paths


def write_broken(path):
    """A .docx that is no ZIP archive at all."""
    with open(path, "w") as f:
        f.write("This is plain text, not a ZIP archive.\n")


# A 1x1 PNG picture.
DOT_PNG = bytes.fromhex(
    "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489"
    "0000000b4944415478da63f80f040009fb03fd68fa1ccc0000000049454e44ae426082")


def write_manual_example(path):
    """The document whose --pretty output the manual page shows."""
    body = "".join([
        para(run_xml("Summary"), '<w:pStyle w:val="Heading1"/>'),
        para('<w:commentRangeStart w:id="0"/>' + run_xml("Water levels rose at every site.")
             + '<w:commentRangeEnd w:id="0"/><w:r><w:footnoteReference w:id="1"/></w:r>' + picture("rIdDot")),
        "<w:tbl><w:tr><w:tc>" + para(run_xml("Site")) + "</w:tc><w:tc>" + para(run_xml("Level (cm)"))
        + "</w:tc></w:tr></w:tbl>",
    ])
    parts = {
        "word/media/dot.png": DOT_PNG,
        "word/footnotes.xml": part("w:footnotes", '<w:footnote w:id="1">'
                                   + para(run_xml("Sites were chosen before the flood.")) + "</w:footnote>"),
        "word/comments.xml": part("w:comments", '<w:comment w:id="0" w:author="Ben">'
                                  + para(run_xml("Check the south gauge.")) + "</w:comment>"),
    }
    write_docx(path, body, [("rIdDot", "image", "media/dot.png")], parts,
               core="<dc:title>Quarterly field report</dc:title><dc:creator>Ana Example</dc:creator>")
