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
        self.links = []  # (text, href) of each link, in order

    def add(self, children):
        for t in children or []:
            if t.type == "text":
                self.text.append(t.content)
            elif t.type == "hardbreak":
                self.text.append("\n")
            elif t.type == "link_open":
                self.text.append("[")
                self.href = t.attrs.get("href", "")
                self.link_start = len(self.text)
            elif t.type == "link_close":
                self.links.append(("".join(self.text[self.link_start:]), self.href))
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
            self.link_start = len(self.cell["text"])
        elif tag == "img":
            self.cell["images"].append(attrs.get("src"))

    def handle_endtag(self, tag):
        if tag == "td":
            self.cell = None
        elif tag == "a":
            self.cell.setdefault("links", []).append((self.cell["text"][self.link_start:], self.href))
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
    """A link without an address, or to one whose scheme could run
    something, is written as its text."""
    return re.sub(r"\[([^\[\]]*)\]\((|[ \t\n\x00-\x20]*(?![Hh][Tt][Tt][Pp][Ss]?:|[Mm][Aa][Ii][Ll][Tt][Oo]:|[Ff][Tt][Pp]:)"
                  r"[A-Za-z][A-Za-z0-9+.\-]*:[^()]*)\)", r"\1", text)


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
            # A numbered heading's label is written before its text.
            if s.get("label"):
                text_ = s["label"] + (" " + text_ if text_ else "")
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
    # A list twelve levels deep (Word has nine), and what follows it.
    for level in range(12):
        body.append(p(r(f"level {level}"), f'<w:numPr><w:ilvl w:val="{level}"/><w:numId w:val="1"/></w:numPr>'))
    body.append(p(r("after the deep list")))
    rels = [(rel, "hyperlink", target.replace("&", "&amp;").replace("<", "&lt;"), True)
            for rel, target in links] + [("rIdPic", "image", "media/my pic.png")]
    parts = {
        "word/media/my pic.png": support.DOT_PNG,
        "word/footnotes.xml": support.part("w:footnotes", '<w:footnote w:id="1">' + p(r("*note*"))
                                           + p(r("second")) + "</w:footnote>"),
    }
    support.write_docx(path, "".join(body), rels, parts)


# Text that looks like a link, and links whose text or address looks like
# more than one, each with the document's own links as (text, address):
# what a reader must find, no more. A link to an address that could run
# something is its text.
LINK_CASES = [
    ([("Read [the terms](javascript:alert(document.cookie)) first.", None)], []),
    ([("x](javascript:alert(1)) y", "https://ok.org/")], [("x](javascript:alert(1)) y", "https://ok.org/")]),
    ([("a", "http://h/) [b](javascript:x")], [("a", "http://h/) [b](javascript:x")]),
    ([("see ", None), ("here", "https://a.org/"), (" and [there](javascript:x)", None)],
     [("here", "https://a.org/")]),
    ([("<a href='javascript:x'>y</a> [z](#top)", None)], []),
    ([("click", "javascript:alert(1)")], []),
    ([("click", "JaVaScRiPt:alert(1)")], []),
    ([("data", "data:text/html,x")], []),
    ([("mail", "mailto:me@example.org"), (" ", None), ("rel", "docs/a b.html")],
     [("mail", "mailto:me@example.org"), ("rel", "docs/a b.html")]),
    ([("top", "#_Top")], [("top", "#_Top")]),
]


def write_links_docx(path):
    """Each case as a paragraph, then as the first cell of a table with
    ragged rows, which is written in HTML."""
    p, r = support.para, support.run_xml
    rels, body = [], []
    for pieces, _ in LINK_CASES:
        content = ""
        for text_, target in pieces:
            if target is None:
                content += r(text_)
            elif target.startswith("#"):
                content += f'<w:hyperlink w:anchor="{target[1:]}">{r(text_)}</w:hyperlink>'
            else:
                rel = f"rIdL{len(rels)}"
                rels.append((rel, "hyperlink", target.replace("&", "&amp;").replace("<", "&lt;"), True))
                content += f'<w:hyperlink r:id="{rel}">{r(text_)}</w:hyperlink>'
        body.append(p(content))
        body.append(f"<w:tbl><w:tr><w:tc>{p(content)}</w:tc></w:tr>"
                    f"<w:tr><w:tc>{p(r('a'))}</w:tc><w:tc>{p(r('b'))}</w:tc></w:tr></w:tbl>")
    support.write_docx(path, "".join(body), rels)


def check_links(checks, binary, path):
    md = support.run([binary, "--format", "markdown", path])
    if not checks.equal(md.returncode, 0, f"links: exit status (stderr {md.stderr[-500:]!r})"):
        return
    tokens = MD.parse(md.stdout)
    paragraphs = [Inline().add(tokens[i + 1].children) for i, t in enumerate(tokens)
                  if t.type == "paragraph_open" and t.level == 0]
    cells = []
    for t in tokens:
        if t.type == "html_block" and t.content.startswith("<table>"):
            table = HtmlTable()
            table.feed(t.content)
            cells.append(table.rows[0][0])
    if not checks.equal((len(paragraphs), len(cells)), (len(LINK_CASES), len(LINK_CASES)),
                        "links: paragraphs and HTML tables read back"):
        return
    for (pieces, links), inline, cell in zip(LINK_CASES, paragraphs, cells):
        visible = "".join(text_ for text_, _ in pieces)
        written = "".join(f"[{t}]({u})" if (t, u) in links else t for t, u in pieces)
        checks.equal(inline.links, links, f"links of paragraph {visible!r}")
        checks.equal(inline.result()[0], written, f"text of paragraph {visible!r}")
        checks.equal(inline.markup, [], f"markup in paragraph {visible!r}")
        checks.equal(cell.get("links", []), links, f"links of HTML cell {visible!r}")
        checks.equal(cell["text"], written, f"text of HTML cell {visible!r}")


binary, source, extra = support.parse_args()
checks = support.Checks("markdown")
# Both views, each for the JSON and the Markdown alike: the word view
# (Markdown's own) brings labels and spans into play.
readings = [("--view", "markup"), ("--view", "word")]
with support.temp_dir("markdown") as folder:
    escapes = os.path.join(folder, "escapes.docx")
    write_escapes_docx(escapes)
    links = os.path.join(folder, "links.docx")
    write_links_docx(links)
    check_links(checks, binary, links)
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
