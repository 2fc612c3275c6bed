// Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.
// Run once after changing it; the seeds are checked in.
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/zip_writer.h"

namespace {

using bc::test::document_xml;
using bc::test::EntrySpec;
using bc::test::Method;
using bc::test::rels_xml;
using bc::test::ZipWriter;

// Each relationship type below is this prefix followed by one word ("image", "hyperlink",
// "header", "footer", "styles", "numbering"), concatenated at each use.
const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Creating the folder first lets a fresh checkout or a new target folder be filled in one run; the
// binary stream writes the bytes unchanged, so the CR, NUL and non-UTF-8 bytes in some seeds reach
// the file as given, and an existing seed of the same name is overwritten.
void write(const std::filesystem::path& dir, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

// The order of these pairs is relied on further down: index 0 ("paragraphs") becomes the document
// of the per-method archives, and indexes 2 ("inline") and 4 ("revisions") make up the main part
// of the full package.
std::vector<std::pair<std::string, std::string>> bodies() {
  return {
      {"paragraphs",
       "<w:p><w:r><w:t xml:space=\"preserve\">  Hello &amp; world </w:t></w:r>"
       "<w:r><w:tab/><w:t>x</w:t><w:br/></w:r></w:p><w:p/>"},
      {"headings",
       "<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr><w:r><w:t>H</w:t></w:r></w:p>"
       "<w:p><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr><w:r><w:t>O</w:t></w:r></w:p>"
       "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"3\"/></w:numPr>"
       "</w:pPr><w:r><w:t>L</w:t></w:r></w:p>"},
      {"inline",
       "<w:p><w:hyperlink r:id=\"rId3\"><w:r><w:t>link</w:t></w:r></w:hyperlink>"
       "<w:hyperlink w:anchor=\"_Top\"><w:r><w:t>top</w:t></w:r></w:hyperlink>"
       "<w:r><w:drawing><a:blip r:embed=\"rId1\"/></w:drawing></w:r>"
       "<w:r><w:footnoteReference w:id=\"1\"/><w:endnoteReference w:id=\"2\"/></w:r>"
       "<w:r><w:pict><v:textbox><w:txbxContent><w:p><w:r><w:t>box</w:t></w:r></w:p>"
       "</w:txbxContent></v:textbox></w:pict></w:r></w:p>"
       "<w:sectPr><w:headerReference w:type=\"first\" r:id=\"rId4\"/>"
       "<w:footerReference r:id=\"rId5\"/></w:sectPr>"},
      {"tables",
       "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p><w:tbl><w:tr><w:tc>"
       "<w:p><w:r><w:t>n</w:t></w:r></w:p></w:tc><w:tc/></w:tr></w:tbl></w:tc>"
       "<w:tc><w:p><w:r><w:br/><w:t>b</w:t></w:r></w:p></w:tc></w:tr><w:tr/></w:tbl>"},
      {"revisions",
       "<w:p><w:commentRangeStart w:id=\"0\"/><w:r><w:t xml:space=\"preserve\">Hello "
       "</w:t></w:r><w:ins w:author=\"A\" w:date=\"2026-01-01\"><w:r><w:t>big "
       "</w:t></w:r></w:ins><w:del w:author=\"B\"><w:r><w:delText>old</w:delText>"
       "</w:r></w:del><w:r><w:t>world</w:t></w:r><w:commentRangeEnd w:id=\"0\"/>"
       "</w:p>"},
  };
}

}  // namespace

int main(int argc, char** argv) {
  // The optional first argument replaces the output root; the default is relative, so it resolves
  // against the current directory.
  const std::filesystem::path root = argc > 1 ? argv[1] : "fuzz/corpus";
  const std::string rels =
      rels_xml(std::string("<Relationship Id=\"rId1\" Type=\"") + kRel +
               "image\" Target=\"media/image1.png\"/><Relationship Id=\"rId3\" Type=\"" + kRel +
               "hyperlink\" Target=\"https://example.org/?a=1&amp;b=2\" TargetMode=\"External\"/>"
               "<Relationship Id=\"rId4\" Type=\"" +
               kRel +
               "header\" Target=\"header1.xml\"/>"
               "<Relationship Id=\"rId5\" Type=\"" +
               kRel + "footer\" Target=\"footer1.xml\"/>");

  for (const auto& [name, body] : bodies()) {
    // Each body is wrapped into a whole main document once, and the same text seeds both the body
    // target and the XML reader target.
    const std::string doc = document_xml(body);
    write(root / "body", name + ".xml", doc);
    write(root / "xml", name + ".xml", doc);
  }
  // Packs the reader's less common syntax into one input: a byte order mark, a DOCTYPE with an
  // internal entity, a comment holding "--", a processing instruction, single- and double-quoted
  // attributes, CDATA, hex and decimal character references and an entity reference.
  write(root / "xml", "prolog.xml",
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e \"x\">]><!-- c -- c -->"
        "<?pi data?><d a='1' b=\"&gt;\"><![CDATA[<x>]]>&#x41;&#65;&e;</d>");
  write(root / "xml", "core.xml",
        "<cp:coreProperties xmlns:cp=\"c\" xmlns:dc=\"d\"><dc:title> T&amp;T </dc:title>"
        "<dc:creator>A<x/>B</dc:creator><cp:lastModifiedBy>C</cp:lastModifiedBy>"
        "</cp:coreProperties>");

  const std::string image(300, '\x89');
  const std::string footnotes =
      "<w:footnotes><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p/></w:footnote>"
      "<w:footnote w:id=\"1\"><w:p><w:r><w:t>note</w:t></w:r></w:p></w:footnote>"
      "</w:footnotes>";
  const std::string comments =
      "<w:comments><w:comment w:id=\"0\" w:author=\"A\"><w:p><w:r><w:t>c</w:t></w:r></w:p>"
      "</w:comment></w:comments>";
  // Unlike the core.xml seed above, this one declares no namespaces for its prefixes.
  const std::string core = "<cp:coreProperties><dc:title>T</dc:title></cp:coreProperties>";
  // Every part the pipeline reads; with stored parts, mutations reach their
  // markup instead of breaking the compressed data.
  const auto full_package = [&](Method method) {
    // Every entry takes the method passed in except the picture, which is always stored; the main
    // part joins the "inline" and "revisions" bodies so one package holds hyperlinks, a drawing,
    // note references, a text box, header and footer references and revision marks.
    ZipWriter full;
    full.add("[Content_Types].xml", "<Types/>", method)
        .add("word/document.xml", document_xml(bodies()[2].second + bodies()[4].second), method)
        .add("word/_rels/document.xml.rels", rels, method)
        .add("word/footnotes.xml", footnotes, method)
        .add("word/endnotes.xml",
             "<w:endnotes><w:endnote w:id=\"2\"><w:p><w:r><w:t>end</w:t></w:r></w:p></w:endnote>"
             "</w:endnotes>",
             method)
        .add("word/comments.xml", comments, method)
        .add("word/header1.xml", "<w:hdr><w:p><w:r><w:t>head</w:t></w:r></w:p></w:hdr>", method)
        .add("word/footer1.xml", "<w:ftr><w:p><w:r><w:t>foot</w:t></w:r></w:p></w:ftr>", method)
        .add("docProps/core.xml", core, method)
        .add("word/media/image1.png", image, Method::Stored);
    return full.finish();
  };
  // The styles-aware reading: a heading style based on a cycle, a list with
  // an override, and merged cells. fuzz_extract reads every odd-sized
  // package with styles; fuzz_body parses its input as these parts too.
  const std::string styles =
      "<w:styles><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"N\"><w:name "
      "w:val=\"Normal\"/></w:style><w:style w:styleId=\"K\"><w:name w:val=\"heading 2\"/>"
      "<w:basedOn w:val=\"C\"/></w:style><w:style w:styleId=\"C\"><w:basedOn w:val=\"K\"/>"
      "<w:pPr><w:outlineLvl w:val=\"3\"/><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
      "</w:style></w:styles>";
  // Numbering 2 shares abstract list 0 with numbering 1 but overrides its level 0 start from 3 to
  // 9; level 1 restarts never, uses legal numbering and a label text with a character reference.
  const std::string numbering =
      "<w:numbering><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start "
      "w:val=\"3\"/><w:numFmt w:val=\"upperLetter\"/><w:lvlText w:val=\"%1.%2)\"/></w:lvl>"
      "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"ordinalText\"/><w:lvlRestart w:val=\"0\"/><w:isLgl/>"
      "<w:lvlText w:val=\"&#xF0B7;%2\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\">"
      "<w:abstractNumId w:val=\"0\"/></w:num><w:num w:numId=\"2\"><w:abstractNumId w:val=\"0\"/>"
      "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"9\"/></w:lvlOverride></w:num>"
      "</w:numbering>";
  // The first paragraph uses style K, whose basedOn chain runs K to C and back to K; the second is
  // a list item at level 1 of numbering 2; the table's first row starts a vertical merge of a
  // two-column cell and the second row continues it, followed by one extra empty cell.
  const std::string styled_body =
      "<w:p><w:pPr><w:pStyle w:val=\"K\"/></w:pPr><w:r><w:t>h</w:t></w:r></w:p><w:p><w:pPr>"
      "<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"2\"/></w:numPr></w:pPr><w:r><w:t>i</w:t>"
      "</w:r></w:p><w:tbl><w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/><w:vMerge "
      "w:val=\"restart\"/></w:tcPr><w:p/></w:tc></w:tr><w:tr><w:tc><w:tcPr><w:gridSpan "
      "w:val=\"2\"/><w:vMerge/></w:tcPr><w:p/></w:tc><w:tc/></w:tr></w:tbl>";
  // Only the archive comment varies between calls, which changes the package's size and so how
  // fuzz_extract reads it.
  const auto styled_package = [&](const std::string& comment) {
    return ZipWriter()
        .add("word/document.xml", document_xml(styled_body))
        .add("word/_rels/document.xml.rels",
             rels_xml(std::string("<Relationship Id=\"rId1\" Type=\"") + kRel +
                      "styles\" Target=\"styles.xml\"/><Relationship Id=\"rId2\" Type=\"" + kRel +
                      "numbering\" Target=\"numbering.xml\"/>"))
        .add("word/styles.xml", styles)
        .add("word/numbering.xml", numbering)
        .comment(comment)
        .finish();
  };
  // An odd size, which fuzz_extract reads with styles.
  const std::string styled = styled_package("");
  // When the package without a comment has an even size, the one with the comment "s" is written
  // instead.
  write(root / "extract", "styled.docx", styled.size() % 2 ? styled : styled_package("s"));
  write(root / "body", "styled.xml", document_xml(styled_body) + styles + numbering);

  // List labels whose w:lvlText runs past the kept length, cut where a
  // character or a reference would be split: three- and four-byte
  // characters and references of both kinds across the cut of the raw text
  // and of the decoded one, and a label cut mid-character itself.
  const auto level = [](int ilvl, const std::string& text) {
    // The label text is put into the attribute as it is, so it must already be XML-escaped; the
    // references in the callers stay references in the raw text.
    return "<w:lvl w:ilvl=\"" + std::to_string(ilvl) +
           "\"><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"" + text + "\"/></w:lvl>";
  };
  const auto repeat = [](const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  // Byte offsets of the raw label text: level 0's first three-byte character fills bytes 1022 to
  // 1024 and level 1's first four-byte character bytes 1021 to 1024; level 3's first reference
  // spans 1019 to 1027; level 2 starts its mix of named, hex and decimal references at 1035; level
  // 5's reference at 1038 has no closing semicolon; level 4 is all multi-byte text, 270 bytes of
  // characters before "%1." and 180 of references after.
  const std::string long_levels =
      level(0, std::string(1022, 'a') + repeat("\xe2\x82\xac", 8)) +
      level(1, std::string(1021, 'b') + repeat("\xf0\x9f\x98\x80", 8)) +
      level(2, std::string(1035, 'c') + "&amp;&#x20AC;&#8364;&lt;" + std::string(20, 'c')) +
      level(3, std::string(1019, 'd') + "&#x1F600;&#x1F600;&#x1F600;") +
      level(4, repeat("\xe2\x82\xac", 90) + "%1." + repeat("&#xE9;", 30)) +
      level(5, std::string(1038, 'e') + "&#x20AC" + std::string(10, 'e'));
  // One abstract list holds all six levels, and numbering 1 points at it.
  const std::string long_numbering = "<w:numbering><w:abstractNum w:abstractNumId=\"0\">" +
                                     long_levels +
                                     "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId "
                                     "w:val=\"0\"/></w:num></w:numbering>";
  std::string long_body;
  // One paragraph per level 0 to 5, all on numbering 1, so each long label is drawn once.
  for (int ilvl = 0; ilvl < 6; ++ilvl) {
    long_body += "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + std::to_string(ilvl) +
                 "\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr><w:r><w:t>x</w:t></w:r></w:p>";
  }
  // The archive comment ends the package, and so names it for
  // fuzz_extract: bytes that are not UTF-8, and a character cut short.
  const auto labels_package = [&](const std::string& comment) {
    // Unlike the styled package, this one has no styles part: the relationships name only the
    // numbering part, as rId2.
    return ZipWriter()
        .add("word/document.xml", document_xml(long_body), Method::Stored)
        .add("word/_rels/document.xml.rels",
             rels_xml(std::string("<Relationship Id=\"rId2\" Type=\"") + kRel +
                      "numbering\" Target=\"numbering.xml\"/>"),
             Method::Stored)
        .add("word/numbering.xml", long_numbering, Method::Stored)
        .comment(comment)
        .finish();
  };
  // fuzz_extract reads odd sizes with styles, and sizes whose quarter is 3
  // more than a multiple of 4 as Markdown: one seed each way.
  const auto padded = [&](const std::string& name, bool markdown) {
    // The comment grows by one '-' at its front on each pass, so the bytes that are not UTF-8
    // always stay last; passes go on until the size is odd and its quarter test matches, e.g. size
    // 4013 gives 4013 / 4 = 1003 and 1003 % 4 = 3, a Markdown seed, while 4001 gives 1000 % 4 = 0,
    // a styles seed.
    for (std::string comment = "n\xff\xfe\xe2\x82";; comment.insert(0, 1, '-')) {
      const std::string package = labels_package(comment);
      if (package.size() % 2 == 1 && (package.size() / 4 % 4 == 3) == markdown)
        return write(root / "extract", name, package);
    }
  };
  padded("labels-cut.docx", false);
  padded("labels-cut-markdown.docx", true);
  // The body target gets the document and the numbering part as one text.
  write(root / "body", "labels-cut.xml", document_xml(long_body) + long_numbering);

  write(root / "extract", "full.docx", full_package(Method::Deflate));
  write(root / "extract", "full-stored.docx", full_package(Method::Stored));
  // The same deflated package also seeds the archive reader on its own.
  write(root / "zip", "full.zip", full_package(Method::Deflate));

  // The other parts' text, for the parsers the body target also drives.
  for (const char* dir : {"body", "xml"}) {
    write(root / dir, "footnotes.xml", footnotes);
    write(root / dir, "comments.xml", comments);
    write(root / dir, "rels.xml", rels);
    write(root / dir, "core-part.xml", core);
    // Gathers markup the readers must survive: entities that expand to other entities and to a
    // start tag, an external entity, a repeated attribute, one without a value and one unquoted,
    // references to code point 0, a surrogate and the highest code point, an upper-case X
    // reference, wrongly nested ins and del, and a cell directly inside a table.
    write(root / dir, "hostile.xml",
          "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY a \"&b;&b;\"><!ENTITY b "
          "\"<w:p>\"><!ENTITY e SYSTEM \"file:///etc/hostname\">]><w:document><w:body>"
          "<w:p w:x=\"1\" w:x=\"2\" x=\"3\" y z=4><w:r><w:t>&a;&e;&#0;&#xD800;&#x10FFFF;"
          "&#X41;\xc2\xa0\xe3\x80\x80</w:t></w:r></w:p><w:p><w:ins><w:del><w:r><w:t>x"
          "</w:t></w:r></w:ins></w:del></w:p><w:tbl><w:tr><w:tc><w:tbl><w:tc><w:p><w:r>"
          "<w:t>n</w:t></w:r></w:p></w:tc></w:tbl></w:tc></w:tr></w:tbl></w:body></w:document>");
  }

  const std::string doc = document_xml(bodies()[0].second);
  // Each name becomes the file name of the one-entry archive made with that method.
  const std::pair<const char*, Method> methods[] = {
      {"stored", Method::Stored}, {"deflate", Method::Deflate}, {"deflate64", Method::Deflate64},
      {"bzip2", Method::Bzip2},   {"lzma", Method::Lzma},       {"zstd", Method::Zstd},
      {"xz", Method::Xz}};
  for (const auto& [name, method] : methods) {
    // The same one-entry archive seeds both the archive target and the extraction target.
    const std::string archive = ZipWriter().add("word/document.xml", doc, method).finish();
    write(root / "zip", std::string(name) + ".zip", archive);
    write(root / "extract", std::string(name) + ".docx", archive);
  }
  write(root / "zip", "zip64.zip",
        ZipWriter().force_zip64().add("word/document.xml", doc).finish());
  write(root / "zip", "comment.zip",
        ZipWriter().comment("archive comment").add("a.txt", "a").finish());
  // The entry's sizes follow its data in a data descriptor instead of coming before it.
  EntrySpec described{.name = "word/document.xml", .data = doc, .data_descriptor = true};
  write(root / "zip", "descriptor.zip", ZipWriter().add(described).finish());
  // The name holds the byte 0x82, which is not UTF-8 on its own; the entry is stored.
  EntrySpec cp437{.name = "caf\x82.xml", .data = "x", .method = Method::Stored};
  write(root / "zip", "cp437.zip", ZipWriter().add(cp437).finish());
  // Flag bit 0 of a ZIP entry marks it as encrypted.
  EntrySpec encrypted{.name = "word/document.xml", .data = doc, .flags = 1};
  write(root / "zip", "encrypted.zip", ZipWriter().add(encrypted).finish());

  // Pictures that lie about their size, and targets that would forge lines
  // or drive a terminal if their warnings were written as they are.
  const std::string hostile_target =
      "media/a\nError: x\x1b]0;t\x07\xc2\x9b"
      "2J";
  const auto image_rel = [&](const char* id, const std::string& target) {
    return std::string("<Relationship Id=\"") + id + "\" Type=\"" + kRel + "image\" Target=\"" +
           target + "\"/>";
  };
  // 3000 bytes of data under a declared size of 1: fuzz_zip traps when what reads is longer than
  // declared_size, so a reader must refuse this entry or read no more than declared.
  EntrySpec lying{.name = "word/media/lying.png",
                  .data = std::string(3000, 'p'),
                  .method = Method::Stored,
                  .declared_size = 1};
  // rId1 points at the lying picture, rId2 and rId3 at the control-laden target with two
  // extensions, and rId4 at a 2000-byte picture that the picture size limit can skip.
  const std::string hostile_images =
      ZipWriter()
          .add("word/document.xml", doc, Method::Stored)
          .add("word/_rels/document.xml.rels",
               rels_xml(image_rel("rId1", "media/lying.png") +
                        image_rel("rId2", hostile_target + ".png") +
                        image_rel("rId3", hostile_target + ".emf") +
                        image_rel("rId4", "media/big.png")),
               Method::Stored)
          .add(lying)
          .add("word/media/big.png", std::string(2000, 'b'), Method::Stored)
          .finish();
  write(root / "extract", "hostile-images.docx", hostile_images);
  // The lying entry alone, for the archive reader.
  write(root / "zip", "lying-stored.zip", ZipWriter().add(lying).finish());

  write(root / "warnings", "plain.txt", "warning: image not found in archive: word/media/a.png");
  // The NUL is appended separately because a NUL inside the literal would end the const char*
  // string there.
  write(root / "warnings", "controls.txt", "a\nb\rc\td\x1b]0;t\x07\x7f" + std::string(1, '\0'));
  // fuzz_warnings traps on 0xC2 followed by a byte below 0xA0, so the two C1 characters at the
  // start must come out escaped while 0xC2 0xA0 after them may be kept.
  write(root / "warnings", "c1.txt",
        "\xc2\x80\xc2\x9b"
        "2J\xc2\xa0\xe2\x80\xa8\xf0\x9f\x98\x80");
  // Raw deflate data: dynamic, fixed and stored blocks, and an empty one.
  for (const auto& [name, body] : bodies())
    write(root / "inflate", name + ".deflate",
          bc::test::compress(document_xml(body), Method::Deflate));
  // The length is passed explicitly because the data holds a NUL byte, which would otherwise end
  // the string early; the same holds for the two seeds below.
  write(root / "inflate", "fixed.deflate", std::string("\x4b\x4c\x4a\x06\x00", 5));  // "abc"
  write(root / "inflate", "stored.deflate",
        std::string("\x01\x03\x00\xfc\xff"
                    "abc",
                    8));
  write(root / "inflate", "empty.deflate", std::string("\x03\x00", 2));

  const std::string styles_ns =
      "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
  // Includes latent styles, a comment holding a style start tag that must not be read as a style,
  // a table style with a style element nested inside it, and a numbering style that carries a
  // numbering reference.
  write(root / "styles", "styles.xml",
        styles_ns +
            "<w:latentStyles w:count=\"2\"><w:lsdException w:name=\"Normal\"/></w:latentStyles>"
            "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
            "<w:name w:val=\"Normal\"/></w:style>"
            "<w:style w:type=\"paragraph\" w:styleId=\"H1\"><w:name w:val=\"heading 1\"/>"
            "<w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>"
            "<w:style w:type=\"character\" w:styleId=\"C\"><w:name w:val=\"c\"/></w:style>"
            "<!-- <w:style w:type=\"table\"> --><w:style w:type=\"table\" w:styleId=\"T\">"
            "<w:style w:type=\"character\"/><w:tblPr/></w:style>"
            "<w:style w:type=\"numbering\" w:styleId=\"L\"><w:pPr><w:numPr>"
            "<w:numId w:val=\"3\"/></w:numPr></w:pPr></w:style></w:styles>");

  // fuzz_warnings requires the line made from these bytes to be valid UTF-8, so each of them must
  // be escaped or replaced.
  write(root / "warnings", "invalid.txt", "\x9b\xc0\x8a\xed\xa0\x80\xf4\x90\x80\x80\xe2\x80");
  return 0;
}
