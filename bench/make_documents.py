#!/usr/bin/env python3
"""Writes the benchmark documents into OUTDIR:

  mixed.docx    ~25 pages using every feature: headings, lists, tables (one
                nested, merged cells), hyperlinks, footnotes, endnotes,
                comments, tracked changes, headers and footers, pictures and
                text boxes.
  large.docx    a text document whose word/document.xml is ~50 MB, shaped the
                way Word writes it: multi-run paragraphs carrying rsid
                attributes and full run properties, 500 tables, lists,
                thousands of hyperlinks, footnotes, comments and tracked
                changes. No pictures.
  images.docx   ~120 MB of pictures in 60 parts, stored uncompressed as Word
                stores already-compressed pictures, each shown in the body.
  small/        2,000 small documents of one to a few pages each.

Deterministic: a fixed seed and fixed ZIP timestamps, so the same Python and
zlib write the same bytes on every run.

  bench/make_documents.py OUTDIR [--only mixed,large,images,small]
      [--large-mb 50] [--images-mb 120] [--small-count 2000]
"""

import argparse
import os
import random
import struct
import sys
import zipfile
import zlib
from xml.sax.saxutils import escape

SEED = 20240611
ZIP_TIME = (2024, 6, 11, 9, 30, 0)

NS_W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
REL = NS_R
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'

# The namespace declarations Word puts on every story's root element.
ROOT_NS = (
    'xmlns:wpc="http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas" '
    'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
    'xmlns:o="urn:schemas-microsoft-com:office:office" '
    f'xmlns:r="{NS_R}" '
    'xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math" '
    'xmlns:v="urn:schemas-microsoft-com:vml" '
    'xmlns:wp14="http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing" '
    'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
    'xmlns:w10="urn:schemas-microsoft-com:office:word" '
    f'xmlns:w="{NS_W}" '
    'xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" '
    'xmlns:wpg="http://schemas.microsoft.com/office/word/2010/wordprocessingGroup" '
    'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" '
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
    'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" '
    'mc:Ignorable="w14 wp14"')

CT_MAIN = "application/vnd.openxmlformats-officedocument.wordprocessingml"

WORDS = """the of and to in a is that for it as was with be by on not he this are or his
from at which but have an they you were her she there one all we their been has
when who will more no if out so said what up its about into than them can only
other new some could time these two may then do first any my now such like our
over man me even most made after also did many before must through back years
where much your way well down should because each just those people how too
little state good very make world still own see men work long get here between
both life being under never day same another know while last might us great old
year off come since against go came right used take three report survey sample
measure station river valley field season harvest record figure table method
result finding water level north south east west spring summer autumn winter
analysis committee budget quarter revenue forecast policy review draft section
appendix clause contract supplier delivery schedule invoice payment account
naïve café façade résumé Zürich São Paulo Kraków Ελλάδα Straße coöperate
déjà vu über piñata Ångström""".split()

FONTS = ["Calibri", "Cambria", "Times New Roman", "Arial", "Georgia"]
AUTHORS = ["Ana Ortiz", "Ben Okafor", "Chen Wei", "Dana Kowalski", "Élodie Martin", "Farid Haddad"]


def esc(text):
    return escape(text)


class Text:
    """Pseudo-random prose from a fixed vocabulary, XML-escaped."""

    def __init__(self, rng, pool_size=0):
        self.rng = rng
        self.pool = [self._sentence() for _ in range(pool_size)] if pool_size else None

    def _sentence(self):
        rng = self.rng
        n = rng.randint(6, 22)
        words = [rng.choice(WORDS) for _ in range(n)]
        words[0] = words[0].capitalize()
        if rng.random() < 0.08:
            words.insert(rng.randrange(len(words)), "R&D")
        if rng.random() < 0.05:
            words.insert(rng.randrange(len(words)), f"{rng.randint(1, 999)} < {rng.randint(1000, 9999)}")
        if rng.random() < 0.1:
            words.insert(rng.randrange(len(words)), f"“{rng.choice(WORDS)}”")
        if rng.random() < 0.15:
            words[rng.randrange(len(words))] += ","
        end = rng.choice(".........?!;") if rng.random() < 0.9 else " —"
        return esc(" ".join(words) + end)

    def sentence(self):
        return self.rng.choice(self.pool) if self.pool else self._sentence()

    def words(self, lo, hi):
        rng = self.rng
        return esc(" ".join(rng.choice(WORDS) for _ in range(rng.randint(lo, hi))))


def png_bytes(rng, size):
    """A PNG signature, a valid IHDR, one IDAT of pseudo-random bytes and
    IEND: looks like a picture, does not compress."""

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    side = rng.randint(800, 2400)
    head = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side * 3 // 4, 8, 2, 0, 0, 0))
    tail = chunk(b"IEND", b"")
    payload = max(0, size - len(head) - len(tail) - 12)
    return head + chunk(b"IDAT", rng.randbytes(payload)) + tail


def jpeg_bytes(rng, size):
    """SOI, a JFIF APP0, a baseline SOF0, then pseudo-random scan bytes and
    EOI."""
    app0 = b"\xff\xe0" + struct.pack(">H", 16) + b"JFIF\x00\x01\x01\x01\x00\x48\x00\x48\x00\x00"
    w, h = rng.randint(800, 4000), rng.randint(600, 3000)
    sof = b"\xff\xc0" + struct.pack(">HBHHB", 17, 8, h, w, 3) + b"\x01\x22\x00\x02\x11\x01\x03\x11\x01"
    sos = b"\xff\xda" + struct.pack(">HB", 12, 3) + b"\x01\x00\x02\x11\x03\x11\x00\x3f\x00"
    head = b"\xff\xd8" + app0 + sof + sos
    body = rng.randbytes(max(0, size - len(head) - 2)).replace(b"\xff", b"\xfe")
    return head + body + b"\xff\xd9"


class Doc:
    """Collects one document's stories and relationships and writes the
    package. Body XML is kept as a list of fragments."""

    def __init__(self, rng, text, title="Report"):
        self.rng = rng
        self.text = text
        self.title = title
        self.body = []
        self.body_bytes = 0
        self.rels = []  # (id, type, target, external)
        self.footnotes = []
        self.endnotes = []
        self.comments = []
        self.headers = []  # (file name, xml)
        self.footers = []
        self.media = []  # (archive name, bytes)
        self.next_rel = 1
        self.next_change = 1000
        self.next_docpr = 1
        self.next_bookmark = 0
        self.rsids = [f"00{rng.randrange(0x100000, 0xFFFFFF):06X}" for _ in range(120)]
        self.font = rng.choice(FONTS)
        self.links = {}

    # --- pieces -------------------------------------------------------

    def add(self, xml):
        self.body.append(xml)
        self.body_bytes += len(xml)

    def rel(self, kind, target, external=False):
        rid = f"rId{self.next_rel + 100}"
        self.next_rel += 1
        self.rels.append((rid, kind, target, external))
        return rid

    def rsid(self):
        return self.rng.choice(self.rsids)

    def rpr(self, style=None, bold=False, italic=False):
        f = self.font
        out = "<w:rPr>"
        if style:
            out += f'<w:rStyle w:val="{style}"/>'
        out += f'<w:rFonts w:ascii="{f}" w:hAnsi="{f}" w:cs="{f}"/>'
        if bold:
            out += "<w:b/><w:bCs/>"
        if italic:
            out += "<w:i/><w:iCs/>"
        out += '<w:sz w:val="22"/><w:szCs w:val="22"/><w:lang w:val="en-US"/></w:rPr>'
        return out

    def run(self, text, tag="w:t", **kw):
        return (f'<w:r w:rsidRPr="{self.rsid()}">{self.rpr(**kw)}'
                f'<{tag} xml:space="preserve">{text}</{tag}></w:r>')

    def ppr(self, style=None, num=None, jc=None, sect=None):
        out = "<w:pPr>"
        if style:
            out += f'<w:pStyle w:val="{style}"/>'
        if num is not None:
            num_id, level = num
            out += f'<w:numPr><w:ilvl w:val="{level}"/><w:numId w:val="{num_id}"/></w:numPr>'
        out += '<w:spacing w:after="120" w:line="276" w:lineRule="auto"/>'
        if jc:
            out += f'<w:jc w:val="{jc}"/>'
        f = self.font
        out += f'<w:rPr><w:rFonts w:ascii="{f}" w:hAnsi="{f}" w:cs="{f}"/><w:lang w:val="en-US"/></w:rPr>'
        if sect:
            out += sect
        return out + "</w:pPr>"

    def para(self, content, **kw):
        r = self.rsid()
        pid = self.rng.getrandbits(31)
        return (f'<w:p w14:paraId="{pid:08X}" w14:textId="77777777" w:rsidR="{r}" '
                f'w:rsidRDefault="{r}" w:rsidP="{self.rsid()}">{self.ppr(**kw)}{content}</w:p>')

    def hyperlink(self):
        n = self.rng.randrange(400)
        url = f"https://example.org/reports/{n}/section-{self.rng.randrange(50)}?lang=en&amp;v={n % 7}"
        rid = self.rel(f"{REL}/hyperlink", url, external=True)
        return (f'<w:hyperlink r:id="{rid}" w:history="1">'
                + self.run(self.text.words(1, 4), style="Hyperlink") + "</w:hyperlink>" + self.run(" "))

    def anchor_link(self):
        """A link to a bookmark made earlier, or to the top of the document."""
        bm = f"_Ref{self.rng.randint(1, self.next_bookmark):09d}" if self.next_bookmark else "_top"
        return (f'<w:hyperlink w:anchor="{bm}" w:history="1">'
                + self.run(self.text.words(1, 3), style="Hyperlink") + "</w:hyperlink>" + self.run(" "))

    def note_paragraph(self, ref_tag, style):
        return self.para(
            f'<w:r><w:rPr><w:rStyle w:val="{style}Reference"/></w:rPr><{ref_tag}/></w:r>'
            + self.run(" " + self.text.sentence()), style=f"{style}Text")

    def footnote(self):
        nid = len(self.footnotes) + 1
        body = self.note_paragraph("w:footnoteRef", "Footnote")
        self.footnotes.append(f'<w:footnote w:id="{nid}">{body}</w:footnote>')
        return f'<w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteReference w:id="{nid}"/></w:r>'

    def endnote(self):
        nid = len(self.endnotes) + 1
        body = self.note_paragraph("w:endnoteRef", "Endnote")
        self.endnotes.append(f'<w:endnote w:id="{nid}">{body}</w:endnote>')
        return f'<w:r><w:rPr><w:rStyle w:val="EndnoteReference"/></w:rPr><w:endnoteReference w:id="{nid}"/></w:r>'

    def date(self):
        rng = self.rng
        return f"2024-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}T{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}:00Z"

    def commented(self, inner):
        cid = len(self.comments)
        author = self.rng.choice(AUTHORS)
        initials = "".join(w[0] for w in author.split())
        body = self.para(
            '<w:r><w:rPr><w:rStyle w:val="CommentReference"/></w:rPr><w:annotationRef/></w:r>'
            + self.run(self.text.sentence()), style="CommentText")
        self.comments.append(f'<w:comment w:id="{cid}" w:author="{esc(author)}" w:date="{self.date()}" '
                             f'w:initials="{initials}">{body}</w:comment>')
        return (f'<w:commentRangeStart w:id="{cid}"/>{inner}<w:commentRangeEnd w:id="{cid}"/>'
                f'<w:r><w:rPr><w:rStyle w:val="CommentReference"/></w:rPr><w:commentReference w:id="{cid}"/></w:r>')

    def change(self):
        self.next_change += 1
        author = esc(self.rng.choice(AUTHORS))
        if self.rng.random() < 0.5:
            return (f'<w:ins w:id="{self.next_change}" w:author="{author}" w:date="{self.date()}">'
                    + self.run(self.text.words(1, 6) + " ") + "</w:ins>")
        return (f'<w:del w:id="{self.next_change}" w:author="{author}" w:date="{self.date()}">'
                + self.run(self.text.words(1, 6) + " ", tag="w:delText") + "</w:del>")

    def bookmark(self, inner):
        self.next_bookmark += 1
        b = self.next_bookmark
        return f'<w:bookmarkStart w:id="{b}" w:name="_Ref{b:09d}"/>{inner}<w:bookmarkEnd w:id="{b}"/>'

    def picture(self, data, ext, cx=5486400, cy=3086100, name=None):
        index = len(self.media) + 1
        name = name or f"image{index}.{ext}"
        self.media.append((f"word/media/{name}", data))
        rid = self.rel(f"{REL}/image", f"media/{name}")
        d = self.next_docpr
        self.next_docpr += 1
        return (
            '<w:r><w:rPr><w:noProof/></w:rPr><w:drawing>'
            f'<wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="{cx}" cy="{cy}"/>'
            f'<wp:effectExtent l="0" t="0" r="0" b="0"/><wp:docPr id="{d}" name="Picture {d}"/>'
            '<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect="1"/></wp:cNvGraphicFramePr>'
            '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">'
            f'<pic:pic><pic:nvPicPr><pic:cNvPr id="{d}" name="{name}"/><pic:cNvPicPr/></pic:nvPicPr>'
            f'<pic:blipFill><a:blip r:embed="{rid}"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>'
            f'<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="{cx}" cy="{cy}"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>'
            '</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>')

    def text_box(self, paragraphs):
        """A floating text box the way Word 2010 and later write it: a
        DrawingML shape with a VML fallback, both holding the content."""
        d = self.next_docpr
        self.next_docpr += 1
        content = "".join(paragraphs)
        return (
            '<w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing>'
            '<wp:anchor distT="45720" distB="45720" distL="114300" distR="114300" simplePos="0" '
            'relativeHeight="251659264" behindDoc="0" locked="0" layoutInCell="1" allowOverlap="1">'
            '<wp:simplePos x="0" y="0"/><wp:positionH relativeFrom="column"><wp:posOffset>3200400</wp:posOffset>'
            '</wp:positionH><wp:positionV relativeFrom="paragraph"><wp:posOffset>45720</wp:posOffset></wp:positionV>'
            '<wp:extent cx="2360930" cy="1404620"/><wp:effectExtent l="0" t="0" r="22860" b="11430"/>'
            f'<wp:wrapSquare wrapText="bothSides"/><wp:docPr id="{d}" name="Text Box {d}"/>'
            '<wp:cNvGraphicFramePr/><a:graphic>'
            '<a:graphicData uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape">'
            '<wps:wsp><wps:cNvSpPr txBox="1"><a:spLocks noChangeArrowheads="1"/></wps:cNvSpPr>'
            '<wps:spPr bwMode="auto"><a:xfrm><a:off x="0" y="0"/><a:ext cx="2360930" cy="1404620"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val="FFFFFF"/></a:solidFill>'
            '<a:ln w="9525"><a:solidFill><a:srgbClr val="000000"/></a:solidFill><a:miter lim="800000"/>'
            '<a:headEnd/><a:tailEnd/></a:ln></wps:spPr>'
            f'<wps:txbx><w:txbxContent>{content}</w:txbxContent></wps:txbx>'
            '<wps:bodyPr rot="0" vert="horz" wrap="square" lIns="91440" tIns="45720" rIns="91440" bIns="45720" '
            'anchor="t" anchorCtr="0"><a:spAutoFit/></wps:bodyPr></wps:wsp></a:graphicData></a:graphic>'
            '</wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict>'
            f'<v:shapetype id="_x0000_t{d}" coordsize="21600,21600" o:spt="202" path="m,l,21600r21600,l21600,xe">'
            '<v:stroke joinstyle="miter"/><v:path gradientshapeok="t" o:connecttype="rect"/></v:shapetype>'
            f'<v:shape id="Text Box {d}" o:spid="_x0000_s{1024 + d}" type="#_x0000_t{d}" '
            'style="position:absolute;margin-left:252pt;margin-top:3.6pt;width:185.9pt;height:110.6pt;'
            'z-index:251659264;mso-width-percent:400;mso-height-percent:200">'
            f'<v:textbox style="mso-fit-shape-to-text:t"><w:txbxContent>{content}</w:txbxContent></v:textbox>'
            '<w10:wrap type="square"/></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>')

    def body_paragraph(self, features, style=None, num=None):
        """A paragraph of several runs; features is a set of optional
        inline items to mix in."""
        rng = self.rng
        parts = []
        for _ in range(rng.randint(2, 6)):
            roll = rng.random()
            if roll < 0.12:
                parts.append(self.run(self.text.sentence() + " ", bold=True))
            elif roll < 0.2:
                parts.append(self.run(self.text.sentence() + " ", italic=True))
            else:
                parts.append(self.run(self.text.sentence() + " "))
            if rng.random() < 0.05:
                parts.append('<w:proofErr w:type="spellStart"/>' + self.run(self.text.words(1, 1))
                             + '<w:proofErr w:type="spellEnd"/>')
        def insert(item):
            parts.insert(rng.randrange(len(parts) + 1), item)
        if "link" in features:
            insert(self.hyperlink())
        if "anchor" in features:
            insert(self.anchor_link())
        if "change" in features:
            insert(self.change())
        if "comment" in features:
            i = rng.randrange(len(parts))
            parts[i] = self.commented(parts[i])
        if "bookmark" in features:
            parts[0] = self.bookmark(parts[0])
        if "footnote" in features:
            parts.append(self.footnote())
        if "endnote" in features:
            parts.append(self.endnote())
        if "tab" in features:
            insert('<w:r><w:tab/></w:r>')
        if "break" in features:
            insert('<w:r><w:br/></w:r>')
        return self.para("".join(parts), style=style, num=num, jc="both" if rng.random() < 0.3 else None)

    def heading(self, level):
        return self.para(self.run(self.text.words(2, 7).capitalize()), style=f"Heading{level}")

    def table(self, rows, cols, nested=False, merged=False, features=()):
        rng = self.rng
        width = 9360 // cols
        out = ['<w:tbl><w:tblPr><w:tblStyle w:val="TableGrid"/><w:tblW w:w="0" w:type="auto"/>'
               '<w:tblLook w:val="04A0" w:firstRow="1" w:lastRow="0" w:firstColumn="1" w:lastColumn="0" '
               'w:noHBand="0" w:noVBand="1"/></w:tblPr><w:tblGrid>']
        out.append(f'<w:gridCol w:w="{width}"/>' * cols)
        out.append("</w:tblGrid>")
        for r in range(rows):
            out.append(f'<w:tr w:rsidR="{self.rsid()}" w:rsidTr="{self.rsid()}">')
            c = 0
            while c < cols:
                tcpr = f'<w:tcW w:w="{width}" w:type="dxa"/>'
                span = 1
                if merged and r == 1 and c == 0 and cols > 2:
                    span = 2
                    tcpr = f'<w:tcW w:w="{width * 2}" w:type="dxa"/><w:gridSpan w:val="2"/>'
                if merged and c == cols - 1 and r > 0:
                    tcpr += '<w:vMerge w:val="restart"/>' if r == 1 else "<w:vMerge/>"
                cell = []
                if r == 0:
                    cell.append(self.para(self.run(self.text.words(1, 3).capitalize(), bold=True)))
                elif merged and c == cols - 1 and r > 1:
                    cell.append(self.para(""))
                else:
                    for _ in range(1 if rng.random() < 0.8 else 2):
                        f = set()
                        if "link" in features and rng.random() < 0.1:
                            f.add("link")
                        cell.append(self.para(self.run(self.text.words(1, 8)) + (self.hyperlink() if f else "")))
                if nested and r == 1 and c == 1:
                    cell.append(self.table(2, 2))
                    cell.append(self.para(""))
                out.append(f"<w:tc><w:tcPr>{tcpr}</w:tcPr>{''.join(cell)}</w:tc>")
                c += span
            out.append("</w:tr>")
        out.append("</w:tbl>")
        return "".join(out)

    def section_break(self, header_rid, footer_rid):
        return self.para("", sect=self.sect_pr(header_rid, footer_rid, inner=True))

    def sect_pr(self, header_rid, footer_rid, inner=False):
        refs = ""
        if header_rid:
            refs += f'<w:headerReference w:type="default" r:id="{header_rid}"/>'
        if footer_rid:
            refs += f'<w:footerReference w:type="default" r:id="{footer_rid}"/>'
        return (f'<w:sectPr w:rsidR="{self.rsid()}" w:rsidSect="{self.rsid()}">{refs}'
                '<w:pgSz w:w="12240" w:h="15840"/>'
                '<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="720" '
                'w:footer="720" w:gutter="0"/><w:cols w:space="720"/><w:docGrid w:linePitch="360"/></w:sectPr>')

    def header_footer(self, kind, text):
        """Adds a header ("hdr") or footer ("ftr") part; returns its r:id."""
        items = self.headers if kind == "hdr" else self.footers
        name = f"header{len(items) + 1}.xml" if kind == "hdr" else f"footer{len(items) + 1}.xml"
        root = "w:hdr" if kind == "hdr" else "w:ftr"
        style = "Header" if kind == "hdr" else "Footer"
        content = self.run(esc(text))
        if kind == "ftr":
            content += ('<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> '
                        'PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>'
                        '<w:r><w:t>1</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>')
        xml = f"{DECL}<{root} {ROOT_NS}>{self.para(content, style=style)}</{root}>"
        items.append((name, xml))
        return self.rel(f"{REL}/{'header' if kind == 'hdr' else 'footer'}", name)

    # --- package ------------------------------------------------------

    def write(self, path, final_sect):
        files = []
        overrides = [("/word/document.xml", f"{CT_MAIN}.document.main+xml"),
                     ("/word/styles.xml", f"{CT_MAIN}.styles+xml"),
                     ("/word/settings.xml", f"{CT_MAIN}.settings+xml"),
                     ("/word/numbering.xml", f"{CT_MAIN}.numbering+xml"),
                     ("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"),
                     ("/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml")]
        rels = [("rId1", f"{REL}/styles", "styles.xml", False),
                ("rId2", f"{REL}/settings", "settings.xml", False),
                ("rId3", f"{REL}/numbering", "numbering.xml", False)]
        if self.footnotes:
            overrides.append(("/word/footnotes.xml", f"{CT_MAIN}.footnotes+xml"))
            rels.append(("rId4", f"{REL}/footnotes", "footnotes.xml", False))
        if self.endnotes:
            overrides.append(("/word/endnotes.xml", f"{CT_MAIN}.endnotes+xml"))
            rels.append(("rId5", f"{REL}/endnotes", "endnotes.xml", False))
        if self.comments:
            overrides.append(("/word/comments.xml", f"{CT_MAIN}.comments+xml"))
            rels.append(("rId6", f"{REL}/comments", "comments.xml", False))
        for name, _ in self.headers:
            overrides.append((f"/word/{name}", f"{CT_MAIN}.header+xml"))
        for name, _ in self.footers:
            overrides.append((f"/word/{name}", f"{CT_MAIN}.footer+xml"))
        rels += self.rels

        ct = (DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
              '<Default Extension="png" ContentType="image/png"/>'
              '<Default Extension="jpeg" ContentType="image/jpeg"/>'
              '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
              '<Default Extension="xml" ContentType="application/xml"/>'
              + "".join(f'<Override PartName="{p}" ContentType="{t}"/>' for p, t in overrides) + "</Types>")
        files.append(("[Content_Types].xml", ct))
        files.append(("_rels/.rels", DECL + f'<Relationships xmlns="{PKG_REL}">'
                      f'<Relationship Id="rId3" Type="{REL}/extended-properties" Target="docProps/app.xml"/>'
                      '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/'
                      'metadata/core-properties" Target="docProps/core.xml"/>'
                      f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="word/document.xml"/>'
                      "</Relationships>"))
        document = [DECL, f"<w:document {ROOT_NS}><w:body>"]
        document.extend(self.body)
        document.append(final_sect + "</w:body></w:document>")
        files.append(("word/document.xml", "".join(document)))
        files.append(("word/_rels/document.xml.rels", DECL + f'<Relationships xmlns="{PKG_REL}">' + "".join(
            f'<Relationship Id="{i}" Type="{t}" Target="{g}"' + (' TargetMode="External"' if e else "") + "/>"
            for i, t, g, e in rels) + "</Relationships>"))
        separators = ('<w:{0} w:type="separator" w:id="-1"><w:p><w:pPr><w:spacing w:after="0" w:line="240" '
                      'w:lineRule="auto"/></w:pPr><w:r><w:separator/></w:r></w:p></w:{0}>'
                      '<w:{0} w:type="continuationSeparator" w:id="0"><w:p><w:pPr><w:spacing w:after="0" '
                      'w:line="240" w:lineRule="auto"/></w:pPr><w:r><w:continuationSeparator/></w:r></w:p></w:{0}>')
        if self.footnotes:
            files.append(("word/footnotes.xml", f"{DECL}<w:footnotes {ROOT_NS}>" + separators.format("footnote")
                          + "".join(self.footnotes) + "</w:footnotes>"))
        if self.endnotes:
            files.append(("word/endnotes.xml", f"{DECL}<w:endnotes {ROOT_NS}>" + separators.format("endnote")
                          + "".join(self.endnotes) + "</w:endnotes>"))
        if self.comments:
            files.append(("word/comments.xml", f"{DECL}<w:comments {ROOT_NS}>" + "".join(self.comments)
                          + "</w:comments>"))
        for name, xml in self.headers + self.footers:
            files.append((f"word/{name}", xml))
        files.append(("word/styles.xml", styles_xml(self.font)))
        files.append(("word/settings.xml", settings_xml(self.rsids, bool(self.footnotes), bool(self.endnotes))))
        files.append(("word/numbering.xml", NUMBERING))
        files.append(("docProps/core.xml", core_xml(self.title, self.rng)))
        files.append(("docProps/app.xml", DECL + '<Properties xmlns="http://schemas.openxmlformats.org/'
                      'officeDocument/2006/extended-properties"><Template>Normal.dotm</Template>'
                      "<Application>Microsoft Office Word</Application><DocSecurity>0</DocSecurity>"
                      "<AppVersion>16.0000</AppVersion></Properties>"))

        with zipfile.ZipFile(path, "w") as z:
            for name, text in files:
                info = zipfile.ZipInfo(name, date_time=ZIP_TIME)
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, text.encode("utf-8"))
            for name, data in self.media:
                info = zipfile.ZipInfo(name, date_time=ZIP_TIME)
                info.compress_type = zipfile.ZIP_STORED  # already compressed
                z.writestr(info, data)


def styles_xml(font):
    def para_style(sid, name, extra_ppr="", extra_rpr="", based="Normal", kind="paragraph"):
        return (f'<w:style w:type="{kind}" w:styleId="{sid}"><w:name w:val="{name}"/><w:basedOn w:val="{based}"/>'
                f'<w:qFormat/><w:pPr>{extra_ppr}</w:pPr><w:rPr>{extra_rpr}</w:rPr></w:style>')
    styles = [
        f'<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="{font}" w:eastAsia="{font}" w:hAnsi="{font}" '
        f'w:cs="{font}"/><w:sz w:val="22"/><w:szCs w:val="22"/><w:lang w:val="en-US" w:eastAsia="en-US" '
        'w:bidi="ar-SA"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259" '
        'w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>',
        '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>',
        '<w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont">'
        '<w:name w:val="Default Paragraph Font"/><w:uiPriority w:val="1"/><w:semiHidden/></w:style>',
        '<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/>'
        '<w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/>'
        '<w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/>'
        '</w:tblCellMar></w:tblPr></w:style>',
        '<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:basedOn w:val="TableNormal"/>'
        '<w:tblPr><w:tblBorders><w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
        '<w:left w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
        '<w:bottom w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
        '<w:right w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
        '<w:insideH w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
        '<w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/></w:tblBorders></w:tblPr></w:style>',
        para_style("Title", "Title", extra_rpr='<w:sz w:val="56"/>'),
    ]
    for level in range(1, 4):
        styles.append(para_style(f"Heading{level}", f"heading {level}",
                                 extra_ppr=f'<w:keepNext/><w:outlineLvl w:val="{level - 1}"/>',
                                 extra_rpr=f'<w:b/><w:sz w:val="{36 - 4 * level}"/>'))
    for sid, name in [("ListParagraph", "List Paragraph"), ("Caption", "caption"), ("Header", "header"),
                      ("Footer", "footer"), ("FootnoteText", "footnote text"), ("EndnoteText", "endnote text"),
                      ("CommentText", "annotation text")]:
        styles.append(para_style(sid, name))
    for sid, name, rpr in [("Hyperlink", "Hyperlink", '<w:color w:val="0563C1"/><w:u w:val="single"/>'),
                           ("FootnoteReference", "footnote reference", '<w:vertAlign w:val="superscript"/>'),
                           ("EndnoteReference", "endnote reference", '<w:vertAlign w:val="superscript"/>'),
                           ("CommentReference", "annotation reference", '<w:sz w:val="16"/>')]:
        styles.append(f'<w:style w:type="character" w:styleId="{sid}"><w:name w:val="{name}"/>'
                      f'<w:basedOn w:val="DefaultParagraphFont"/><w:rPr>{rpr}</w:rPr></w:style>')
    return f"{DECL}<w:styles {ROOT_NS}>{''.join(styles)}</w:styles>"


def settings_xml(rsids, footnotes, endnotes):
    notes = ""
    if footnotes:
        notes += '<w:footnotePr><w:footnote w:id="-1"/><w:footnote w:id="0"/></w:footnotePr>'
    if endnotes:
        notes += '<w:endnotePr><w:endnote w:id="-1"/><w:endnote w:id="0"/></w:endnotePr>'
    return (f"{DECL}<w:settings {ROOT_NS}><w:zoom w:percent="
            '"100"/><w:trackRevisions/><w:defaultTabStop w:val="720"/><w:characterSpacingControl '
            f'w:val="doNotCompress"/>{notes}<w:compat><w:compatSetting w:name="compatibilityMode" '
            'w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat><w:rsids>'
            + "".join(f'<w:rsid w:val="{r}"/>' for r in rsids[:40])
            + '</w:rsids><w:themeFontLang w:val="en-US"/></w:settings>')


def _levels(fmt):
    out = []
    for lvl in range(9):
        text = "\u2022" if fmt == "bullet" else "".join(f"%{i + 1}." for i in range(lvl + 1))
        out.append(f'<w:lvl w:ilvl="{lvl}"><w:start w:val="1"/><w:numFmt w:val="{fmt}"/>'
                   f'<w:lvlText w:val="{text}"/><w:lvlJc w:val="left"/><w:pPr>'
                   f'<w:ind w:left="{720 * (lvl + 1)}" w:hanging="360"/></w:pPr></w:lvl>')
    return "".join(out)


NUMBERING = (f"{DECL}<w:numbering {ROOT_NS}>"
             f'<w:abstractNum w:abstractNumId="0"><w:multiLevelType w:val="hybridMultilevel"/>{_levels("bullet")}'
             "</w:abstractNum>"
             f'<w:abstractNum w:abstractNumId="1"><w:multiLevelType w:val="hybridMultilevel"/>{_levels("decimal")}'
             '</w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>'
             '<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num></w:numbering>')


def core_xml(title, rng):
    author = esc(rng.choice(AUTHORS))
    editor = esc(rng.choice(AUTHORS))
    return (DECL + '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/'
            'core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" '
            'xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
            f"<dc:title>{esc(title)}</dc:title><dc:creator>{author}</dc:creator>"
            f"<cp:lastModifiedBy>{editor}</cp:lastModifiedBy><cp:revision>7</cp:revision>"
            '<dcterms:created xsi:type="dcterms:W3CDTF">2024-03-01T08:00:00Z</dcterms:created>'
            '<dcterms:modified xsi:type="dcterms:W3CDTF">2024-06-11T09:30:00Z</dcterms:modified>'
            "</cp:coreProperties>")


def final_sect(doc):
    return doc.sect_pr(doc.header_footer("hdr", f"{doc.title} — confidential"),
                       doc.header_footer("ftr", "Page "))


# --- the documents ------------------------------------------------------------

def make_mixed(path):
    rng = random.Random(SEED + 1)
    doc = Doc(rng, Text(rng), title="Quarterly field report")
    doc.add(doc.para(doc.run("Quarterly field report"), style="Title"))
    figure = 0
    for chapter in range(1, 9):
        doc.add(doc.heading(1))
        for sub in range(3):
            doc.add(doc.heading(2))
            for i in range(7):
                feats = {f for f, p in [("link", 0.2), ("footnote", 0.12), ("endnote", 0.05), ("comment", 0.1),
                                        ("change", 0.15), ("bookmark", 0.05), ("anchor", 0.04), ("tab", 0.05),
                                        ("break", 0.04)] if rng.random() < p}
                doc.add(doc.body_paragraph(feats))
            if sub == 0:
                numbered = chapter % 2
                for i in range(rng.randint(3, 6)):
                    doc.add(doc.body_paragraph({"link"} if i == 1 else set(), style="ListParagraph",
                                               num=(2 if numbered else 1, min(i // 2, 2))))
            if sub == 1:
                doc.add(doc.table(rng.randint(3, 6), rng.randint(2, 5), nested=chapter == 3, merged=chapter == 5,
                                  features={"link"}))
                doc.add(doc.para(doc.run(f"Table {chapter}: " + doc.text.words(3, 6)), style="Caption"))
            if sub == 2 and chapter % 2 == 0:
                figure += 1
                data = png_bytes(rng, rng.randint(20_000, 60_000)) if figure % 2 else \
                    jpeg_bytes(rng, rng.randint(20_000, 60_000))
                doc.add(doc.para(doc.picture(data, "png" if figure % 2 else "jpeg")))
                doc.add(doc.para(doc.run(f"Figure {figure}: " + doc.text.words(3, 8)), style="Caption"))
            if sub == 2 and chapter % 3 == 1:
                box = [doc.para(doc.run(doc.text.words(2, 5).capitalize(), bold=True)),
                       doc.para(doc.run(doc.text.sentence()))]
                doc.add(doc.para(doc.run(doc.text.sentence() + " ") + doc.text_box(box)
                                 + doc.run(doc.text.sentence())))
        if chapter == 4:
            doc.add(doc.section_break(doc.header_footer("hdr", "Part one"), doc.header_footer("ftr", "Part one")))
    doc.write(path, final_sect(doc))


def make_large(path, target_mb):
    rng = random.Random(SEED + 2)
    doc = Doc(rng, Text(rng, pool_size=20000), title="Annual operations review")
    target = int(target_mb * 1_000_000)
    tables = 500
    next_table = target // (tables + 1)
    made_tables = 0
    sections = 12
    next_section = target // sections
    paragraph = 0
    probs = [("link", 0.16), ("footnote", 0.1), ("endnote", 0.025), ("comment", 0.08), ("change", 0.13),
             ("bookmark", 0.02), ("anchor", 0.02), ("tab", 0.03), ("break", 0.02)]
    doc.add(doc.para(doc.run("Annual operations review"), style="Title"))
    while doc.body_bytes < target or made_tables < tables:
        paragraph += 1
        if paragraph % 40 == 1:
            doc.add(doc.heading(1 if paragraph % 200 == 1 else 2 if paragraph % 80 == 1 else 3))
        if paragraph % 25 == 0:
            numbered = rng.random() < 0.5
            for i in range(rng.randint(3, 8)):
                doc.add(doc.body_paragraph(set(), style="ListParagraph",
                                           num=(2 if numbered else 1, rng.choice((0, 0, 0, 1, 1, 2)))))
        feats = {f for f, p in probs if rng.random() < p}
        doc.add(doc.body_paragraph(feats))
        if doc.body_bytes >= next_table and made_tables < tables:
            made_tables += 1
            next_table += target // (tables + 1)
            doc.add(doc.table(rng.randint(3, 12), rng.randint(2, 6), nested=made_tables % 50 == 0,
                              merged=made_tables % 7 == 0, features={"link"}))
            doc.add(doc.para(doc.run(f"Table {made_tables}: " + doc.text.words(3, 6)), style="Caption"))
        if doc.body_bytes >= next_section and next_section < target:
            next_section += target // sections
            n = len(doc.headers) + 1
            doc.add(doc.section_break(doc.header_footer("hdr", f"Chapter {n}"), doc.header_footer("ftr", f"Chapter {n}")))
    doc.write(path, final_sect(doc))


def make_images(path, target_mb, count=60):
    rng = random.Random(SEED + 3)
    doc = Doc(rng, Text(rng), title="Site photographs")
    doc.add(doc.para(doc.run("Site photographs"), style="Title"))
    total = int(target_mb * 1_000_000)
    sizes = [rng.uniform(0.6, 1.4) for _ in range(count)]
    scale = total / sum(sizes)
    for i, weight in enumerate(sizes):
        size = int(weight * scale)
        if i % 3 == 2:
            data, ext = jpeg_bytes(rng, size), "jpeg"
        else:
            data, ext = png_bytes(rng, size), "png"
        if i % 10 == 0:
            doc.add(doc.heading(1))
        doc.add(doc.body_paragraph({"link"} if i % 4 == 0 else set()))
        doc.add(doc.para(doc.picture(data, ext), jc="center"))
        doc.add(doc.para(doc.run(f"Figure {i + 1}: " + doc.text.words(3, 9)), style="Caption"))
    doc.write(path, final_sect(doc))


def make_small(folder, count):
    os.makedirs(folder, exist_ok=True)
    for n in range(count):
        rng = random.Random(SEED * 31 + n)
        doc = Doc(rng, Text(rng), title=f"Memo {n + 1}")
        doc.add(doc.para(doc.run(f"Memo {n + 1}"), style="Title"))
        for block in range(rng.randint(4, 40)):
            roll = rng.random()
            if roll < 0.08:
                doc.add(doc.heading(rng.randint(1, 3)))
            elif roll < 0.14:
                for i in range(rng.randint(2, 5)):
                    doc.add(doc.body_paragraph(set(), style="ListParagraph", num=(1, 0)))
            elif roll < 0.18:
                doc.add(doc.table(rng.randint(2, 5), rng.randint(2, 4)))
            elif roll < 0.195:
                doc.add(doc.para(doc.picture(png_bytes(rng, rng.randint(3_000, 30_000)), "png")))
            else:
                feats = {f for f, p in [("link", 0.15), ("footnote", 0.05), ("comment", 0.05), ("change", 0.08)]
                         if rng.random() < p}
                doc.add(doc.body_paragraph(feats))
        doc.write(os.path.join(folder, f"memo{n + 1:04d}.docx"), final_sect(doc))


def main():
    ap = argparse.ArgumentParser(description="Writes the benchmark documents.")
    ap.add_argument("outdir")
    ap.add_argument("--only", default="mixed,large,images,small")
    ap.add_argument("--large-mb", type=float, default=50)
    ap.add_argument("--images-mb", type=float, default=120)
    ap.add_argument("--small-count", type=int, default=2000)
    args = ap.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    only = set(args.only.split(","))
    unknown = only - {"mixed", "large", "images", "small"}
    if unknown:
        sys.exit(f"unknown document kind: {', '.join(sorted(unknown))}")
    if "mixed" in only:
        make_mixed(os.path.join(args.outdir, "mixed.docx"))
    if "large" in only:
        make_large(os.path.join(args.outdir, "large.docx"), args.large_mb)
    if "images" in only:
        make_images(os.path.join(args.outdir, "images.docx"), args.images_mb)
    if "small" in only:
        make_small(os.path.join(args.outdir, "small"), args.small_count)


if __name__ == "__main__":
    main()
