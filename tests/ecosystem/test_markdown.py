#!/usr/bin/python3
"""Reads brindlecut's Markdown back with a CommonMark reader (markdown-it-py
with GitHub's tables and footnotes) and checks that it gives the headings
(level and text), paragraphs, list items, tables and cell texts of the JSON,
in order, with their pictures and note references: on built documents that
put every markup character at the start, middle and end of a text, and on
every document of the corpus folder (left out when absent). Skipped (status
77) when markdown-it-py or its plugins are missing.

usage: test_markdown.py BRINDLECUT SOURCE_DIR [CORPUS_DIR]"""

import html.parser
import json
import os
import re
import sys

import support

try:
    from markdown_it import MarkdownIt
    from mdit_py_plugins.footnote import footnote_plugin
except ImportError as e:
    print(f"markdown-it-py or mdit-py-plugins missing ({e}); skipped "
          "(scripts/install-deps installs python3-markdown-it and python3-mdit-py-plugins)")
    sys.exit(support.SKIP)


def reader():
    md = MarkdownIt("commonmark").enable("table").enable("strikethrough").use(footnote_plugin)
    # The text as written: no percent-encoding of addresses, no refusal of
    # schemes a browser would not follow.
    md.normalizeLink = lambda url: url
    md.normalizeLinkText = lambda text: text
    md.validateLink = lambda url: True
    return md


MD = reader()


class Inline:
    """A block's inline content read back: the text, with links written as
    the JSON writes them, and the pictures and note references apart."""

    def __init__(self):
        self.text = []
        self.images = []
        self.notes = []
        self.markup = []  # anything the escaping should have prevented

    def add(self, children):
        for t in children or []:
            if t.type == "text":
                self.text.append(t.content)
            elif t.type == "hardbreak":
                self.text.append("\n")
            elif t.type == "link_open":
                self.text.append("[")
                self.href = t.attrs.get("href", "")
            elif t.type == "link_close":
                self.text.append(f"]({self.href})")
            elif t.type == "image":
                self.images.append(t.attrs.get("src", ""))
            elif t.type == "footnote_ref":
                self.notes.append(t.meta.get("label"))
            elif t.type == "html_inline" and t.content == "<br>":
                self.text.append("\n")
            else:
                self.markup.append(t.type)
        return self

    def result(self):
        return "".join(self.text), self.images, self.notes, self.markup


class HtmlTable(html.parser.HTMLParser):
    """The rows of an HTML table block: cell texts (links as the JSON
    writes them, <br> as a line feed) and pictures."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.href = [], None, None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "tr":
            self.rows.append([])
        elif tag == "td":
            self.cell = {"text": "", "images": [], "col_span": int(attrs.get("colspan", 1)),
                         "row_span": int(attrs.get("rowspan", 1))}
            self.rows[-1].append(self.cell)
        elif tag == "br":
            self.cell["text"] += "\n"
        elif tag == "a":
            self.href = attrs.get("href")
            self.cell["text"] += "["
        elif tag == "img":
            self.cell["images"].append(attrs.get("src"))

    def handle_endtag(self, tag):
        if tag == "td":
            self.cell = None
        elif tag == "a":
            self.cell["text"] += f"]({self.href})"

    def handle_data(self, data):
        if self.cell is not None:
            self.cell["text"] += data


def read_markdown(text):
    """The body's blocks read back, as (kind, ...) tuples in order: heading
    level and text, paragraph text, list-item text, table cell rows; each
    text block with its pictures and note labels. Footnote definitions are
    left out."""
    blocks = []
    tokens = MD.parse(text)
    depth_in_note = 0
    i = 0
    while i < len(tokens):
        t = tokens[i]
        if t.type == "footnote_block_open":
            depth_in_note += 1
        elif t.type == "footnote_block_close":
            depth_in_note -= 1
        elif depth_in_note:
            pass
        elif t.type == "heading_open":
            blocks.append(("heading", int(t.tag[1:])) + Inline().add(tokens[i + 1].children).result())
        elif t.type == "list_item_open":
            # The item's own text is its first paragraph, when that comes
            # before any nested list.
            inline = Inline()
            if tokens[i + 1].type == "paragraph_open":
                inline.add(tokens[i + 2].children)
                i += 3
            blocks.append(("list_item",) + inline.result())
        elif t.type == "paragraph_open" and t.level == 0:
            blocks.append(("paragraph",) + Inline().add(tokens[i + 1].children).result())
        elif t.type == "table_open":
            rows = []
            while tokens[i].type != "table_close":
                if tokens[i].type == "tr_open":
                    rows.append([])
                elif tokens[i].type == "inline":
                    text_, images, _, markup = Inline().add(tokens[i].children).result()
                    rows[-1].append({"text": text_, "images": images, "markup": markup})
                i += 1
            blocks.append(("table", rows))
        elif t.type == "html_block" and t.content.startswith("<table>"):
            parser = HtmlTable()
            parser.feed(t.content)
            blocks.append(("table", parser.rows))
        elif t.type == "html_block" or t.type == "code_block" or t.type == "fence" or t.type == "hr" \
                or t.type == "blockquote_open":
            blocks.append(("unexpected", t.type, t.content))
        i += 1
    return blocks


def unlink_empty(text):
    """A link without an address is written as its text."""
    return re.sub(r"\[([^\[\]]*)\]\(\)", r"\1", text)


def expected_blocks(doc, images=True):
    """What the reader should give back for the JSON's body sections."""
    notes = {str(n["id"]) for n in doc.get("footnotes", [])} | {f"e{n['id']}" for n in doc.get("endnotes", [])}
    blocks = []
    for s in doc["sections"]:
        kind = s["type"]
        if kind == "table":
            rows = [[{"text": unlink_empty(c["text"]), "images": c.get("images", []) if images else []}
                     for c in row] for row in s["rows"]]
            blocks.append(("table", rows))
            continue
        text_ = unlink_empty(s["text"])
        pictures = s.get("images", []) if images else []
        refs = [str(n) for n in s.get("footnote_refs", [])] + [f"e{n}" for n in s.get("endnote_refs", [])]
        refs = [r for r in refs if r in notes]
        if kind == "heading":
            blocks.append(("heading", min(s["level"], 6), text_, pictures, refs, []))
        elif kind == "paragraph":
            if text_ or pictures or refs:
                blocks.append(("paragraph", text_, pictures, refs, []))
        else:
            label = s.get("label")
            if s.get("ordered") and label and not re.fullmatch(r"[0-9]{1,9}[.)]", label):
                text_ = f"{label} {text_}"
            blocks.append(("list_item", text_, pictures, refs, []))
    return blocks


def comparable(blocks):
    """Tables compared by cell text and pictures (spans are HTML-only)."""
    out = []
    for b in blocks:
        if b[0] == "table":
            out.append(("table", [[(c["text"], c["images"]) + ((c["markup"],) if c.get("markup") else ())
                                   for c in row] for row in b[1]]))
        else:
            out.append(b)
    return out


def check_document(checks, binary, path, label, extra_args=()):
    result = support.run([binary, *extra_args, path])
    if result.returncode != 0:
        checks.expect(result.returncode == 1, f"{label}: JSON run status {result.returncode}")
        return
    doc = json.loads(result.stdout)
    for images in (True, False):
        args = [*extra_args, "--format", "markdown"] + ([] if images else ["--no-images"])
        md = support.run([binary, *args, path])
        if not checks.equal(md.returncode, 0, f"{label} {args}: exit status (stderr {md.stderr[-500:]!r})"):
            continue
        got = comparable(read_markdown(md.stdout))
        want = comparable(expected_blocks(doc, images))
        if got != want:
            first = next((i for i, (g, w) in enumerate(zip(got, want)) if g != w), min(len(got), len(want)))
            checks.expect(False, f"{label} {args}: block {first} of {len(want)} reads back as "
                          f"{got[first:first + 1]!r}, the JSON holds {want[first:first + 1]!r}")
        else:
            checks.expect(True, "")


# Every character a reader could take as markup, and the white space it
# could strip, at the start, middle and end of a text.
SPECIALS = ["\\", "`", "*", "_", "[", "]", "<", ">", "#", "|", "~", "&amp;", "&#35;", "&copy", "!", "-",
            "+", "=", "1.", "2)", "\t", " ", "\u00a0", "\u3000", "***", "---", "==", "    "]


def placed(special):
    return [f"{special}x y", f"x {special}y", f"x{special}", special]


def write_escapes_docx(path):
    p = support.para
    r = support.run_xml
    body = []
    for special in SPECIALS:
        for text_ in placed(special):
            body.append(p(r(text_)))
            body.append(p(r(text_), '<w:pStyle w:val="Heading2"/>'))
            body.append(p(r(text_), '<w:numPr><w:ilvl w:val="1"/><w:numId w:val="1"/></w:numPr>'))
    body.append("<w:tbl>" + "".join(
        "<w:tr>" + "".join(f"<w:tc>{p(r(t))}</w:tc>" for t in placed(special)) + "</w:tr>"
        for special in SPECIALS) + "</w:tbl>")
    # Line breaks followed by what would begin another block.
    for after in ["- a", "1. b", "# c", "> d", "    e", "```", "===", "| f |", "<div>", "[^1]: g"]:
        body.append(p(r("first") + "<w:r><w:br/></w:r>" + r(after)))
    body.append(p(r("a") + "<w:r><w:br/><w:br/></w:r>" + r(" b ") + "<w:r><w:br/></w:r>" + r("c")))
    # Links: addresses with spaces, parentheses and markup; brackets in the
    # text; an anchor; a picture and note references.
    links = [("rIdL1", "https://example.org/a_b*c?x=1&y=2"), ("rIdL2", "my file (1).doc"),
             ("rIdL3", "http://x.org/<a>\\b")]
    for rel, _ in links:
        body.append(p(r("see ") + f'<w:hyperlink r:id="{rel}">' + r("[1] *here*") + "</w:hyperlink>" + r("!")))
    body.append(p('<w:hyperlink w:anchor="_Top">' + r("top") + "</w:hyperlink>"))
    body.append(p(r("Wow!") + '<w:r><w:footnoteReference w:id="1"/></w:r>' + support.picture("rIdPic")))
    body.append("<w:tbl><w:tr><w:tc>" + p(r("a|b")) + p(r("second <line>")) + "</w:tc><w:tc>"
                + p(support.picture("rIdPic")) + "</w:tc></w:tr></w:tbl>")
    rels = [(rel, "hyperlink", target.replace("&", "&amp;").replace("<", "&lt;"), True)
            for rel, target in links] + [("rIdPic", "image", "media/my pic.png")]
    parts = {
        "word/media/my pic.png": support.DOT_PNG,
        "word/footnotes.xml": support.part("w:footnotes", '<w:footnote w:id="1">' + p(r("*note*"))
                                           + p(r("second")) + "</w:footnote>"),
    }
    support.write_docx(path, "".join(body), rels, parts)


binary, source, extra = support.parse_args()
checks = support.Checks("markdown")
# With the styles-aware reading, when the program has it, labels and spans
# come into play too.
readings = [()] + ([("--styles",)] if "--styles" in support.run([binary, "--help"]).stdout else [])
with support.temp_dir("markdown") as folder:
    escapes = os.path.join(folder, "escapes.docx")
    write_escapes_docx(escapes)
    fixtures = support.write_fixtures(folder, os.path.join(source, "scripts", "make-sample"))
    for path in [escapes] + fixtures:
        for reading in readings:
            check_document(checks, binary, path, os.path.basename(path), reading)

corpus = os.path.abspath(extra[0]) if extra else ""
if corpus and os.path.isdir(corpus):
    documents = sorted(os.path.join(root, name) for root, _, names in os.walk(corpus)
                       for name in names if name.lower().endswith(".docx"))
    for path in documents:
        for reading in readings:
            check_document(checks, binary, path, os.path.relpath(path, corpus), reading)
    print(f"{len(documents)} corpus documents read back")
else:
    print(f"corpus folder not found ({corpus or 'none given'}); only built documents checked")
checks.finish()
