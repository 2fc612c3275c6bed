// The styles-aware reading of whole packages: its parts found through the
// main document's relationships, read for every story, damaged parts
// ignored, limits kept, and hostile styles and numbering ended quickly.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "extract/extract.h"
#include "package/warnings.h"
#include "support/zip_writer.h"

namespace bc {
namespace {

using test::EntrySpec;
using test::ZipWriter;

// Namespace declaration put on every root element built here, so that the w: prefixes in the parts
// resolve.
const std::string kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// Builds one Relationship element: the short type is appended to the officeDocument relationships
// namespace, so rel("rId1", "styles", "look.xml") names look.xml as the styles part.
std::string rel(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id +
         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type +
         "\" Target=\"" + target + "\"/>";
}
// One paragraph whose properties name style_id, with the text in a single run.
std::string styled(const std::string& style_id, const std::string& text) {
  return "<w:p><w:pPr><w:pStyle w:val=\"" + style_id + "\"/></w:pPr><w:r><w:t>" + text +
         "</w:t></w:r></w:p>";
}
// One paragraph at level 0 of numbering instance num_id, with the text in a single run.
std::string numbered(int num_id, const std::string& text) {
  return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" + std::to_string(num_id) +
         "\"/></w:numPr></w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}
// Style K1 carries the name "heading 1"; in the Word view the tests expect paragraphs styled K1 to
// come out as headings.
const std::string kStyles = "<w:styles " + kW +
                            "><w:style w:type=\"paragraph\" w:styleId=\"K1\"><w:name "
                            "w:val=\"heading 1\"/></w:style></w:styles>";
// Instance 1 points to abstract list 0, whose level 0 starts at 1 with lowerLetter and the
// template "%1)". Items labelled from it read "a)" and then "b)".
const std::string kNumbering =
    "<w:numbering " + kW +
    "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt "
    "w:val=\"lowerLetter\"/><w:lvlText w:val=\"%1)\"/></w:lvl></w:abstractNum><w:num "
    "w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";

// A document whose styles and numbering parts have names of their own, found
// only through its relationships; a footnote uses them too.
std::string styled_document(const std::string& styles = kStyles) {
  // The body holds one K1 heading and two items of list 1. The footnotes part is named by no
  // relationship here and sits at its usual path, yet the tests expect its one footnote to be
  // read.
  return ZipWriter()
      .add("word/document.xml",
           test::document_xml(styled("K1", "Title") + numbered(1, "one") + numbered(1, "two")))
      .add("word/_rels/document.xml.rels", test::rels_xml(rel("rId1", "styles", "look.xml") +
                                                          rel("rId2", "numbering", "lists.xml")))
      .add("word/look.xml", styles)
      .add("word/lists.xml", kNumbering)
      .add("word/footnotes.xml", "<w:footnotes " + kW + "><w:footnote w:id=\"1\">" +
                                     styled("K1", "N") + numbered(1, "n") +
                                     "</w:footnote></w:footnotes>")
      .finish();
}

// true selects View::Word, which reads styles and numbering; false selects View::Markup. The
// warnings are collected and then dropped, so only the result is checked.
Result<ExtractedDocument> extract(const std::string& archive, bool styles, Limits limits = {}) {
  CollectedWarnings warnings;
  ExtractOptions options;
  options.view = styles ? View::Word : View::Markup;
  options.limits = limits;
  return extract_document_from_memory(archive, "in.docx", options, warnings);
}

// Renders sections as "type:text" joined by '|'. A labelled list item puts its label in
// parentheses, so label "a)" gives "list_item(a)):one". An item without a label adds nothing.
std::string shape(const std::vector<Section>& sections) {
  std::string out;
  for (const Section& s : sections) {
    if (!out.empty()) out += '|';
    out += section_type_name(s.type());
    if (s.type() == SectionType::ListItem) {
      const auto& item = std::get<ListItemSection>(s.value);
      if (item.label) out.append("(").append(*item.label).append(")");
    }
    out.append(":").append(s.content()->text);
  }
  return out;
}

TEST(StylesOption, ReadsThePartsTheRelationshipsName) {
  auto on = extract(styled_document(), true);
  ASSERT_TRUE(on) << on.error().display();
  // Start 1 in lowerLetter gives "a)" for the first item and "b)" for the second.
  EXPECT_EQ(shape(on->sections), "heading:Title|list_item(a)):one|list_item(b)):two");
  ASSERT_EQ(on->footnotes.size(), 1u);
  // Each story counts its lists anew.
  EXPECT_EQ(shape(on->footnotes[0].sections), "heading:N|list_item(a)):n");

  // The same archive read without styles: pStyle is not honoured, so Title stays a paragraph, and
  // numPr still makes list items but gives them no label.
  auto off = extract(styled_document(), false);
  ASSERT_TRUE(off) << off.error().display();
  EXPECT_EQ(shape(off->sections), "paragraph:Title|list_item:one|list_item:two");
}

// Three archives, each with an unusable styles part. Each extraction must still succeed, and the
// K1 paragraph stays a plain paragraph.
TEST(StylesOption, DamagedOrAbsentPartsGiveTheMarkupReading) {
  const std::string without_parts =
      ZipWriter()
          .add("word/document.xml", test::document_xml(styled("K1", "T") + numbered(1, "one")))
          .add("word/_rels/document.xml.rels", test::rels_xml(rel("rId1", "styles", "missing.xml")))
          .finish();
  // The recorded checksum does not match the data, so reading look.xml fails.
  EntrySpec bad_crc{.name = "word/look.xml", .data = kStyles, .crc = 7};
  const std::string bad_styles =
      ZipWriter()
          .add("word/document.xml", test::document_xml(styled("K1", "T")))
          .add("word/_rels/document.xml.rels", test::rels_xml(rel("rId1", "styles", "look.xml")))
          .add(bad_crc)
          .finish();
  // The third archive's styles text loses its last three characters, so its closing tag is cut and
  // the XML is not well-formed.
  for (const std::string& archive :
       {without_parts, bad_styles, styled_document(kStyles.substr(0, kStyles.size() - 3))}) {
    auto on = extract(archive, true);
    ASSERT_TRUE(on) << on.error().display();
    EXPECT_EQ(on->sections[0].type(), SectionType::Paragraph);
  }
}

// The styles part is over 8192 bytes, twice the 4096-byte bound on any one part.
TEST(StylesOption, PartsCountAgainstTheLimits) {
  Limits limits;
  limits.part_bytes = 4096;
  const std::string big = "<w:styles " + kW + ">" + std::string(8192, ' ') + "</w:styles>";
  // The markup view does not read the styles part, so the oversized part passes.
  EXPECT_TRUE(extract(styled_document(big), false, limits));
  // The Word view reads it, and the limit fails the whole call with ErrorKind::Limit, unlike the
  // damaged parts above, which are ignored.
  auto on = extract(styled_document(big), true, limits);
  ASSERT_FALSE(on);
  EXPECT_EQ(on.error().kind, ErrorKind::Limit);
}

// Each hostile part ends well within a second, and no label outgrows the
// bound on templates.
TEST(StylesOption, HostilePartsEndQuicklyAndBounded) {
  // s0 is "heading 2" based on itself, each later style on the one before;
  // in the cycle each style is based on the next, the last on the first.
  const auto id_of = [](int i) {
    // For example, id_of(42) is "s42".
    std::string id = "s";
    id.append(std::to_string(i));
    return id;
  };
  std::string chain, cycle;
  for (int i = 0; i < 100000; ++i) {
    const std::string id = id_of(i);
    chain.append("<w:style w:styleId=\"").append(id).append("\"><w:name w:val=\"");
    // s0 alone is named "heading 2"; every other style is named by its own id. So s5 reaches the
    // heading name after five steps, and s99999 after 99999.
    chain.append(i == 0 ? std::string("heading 2") : id).append("\"/><w:basedOn w:val=\"");
    chain.append(id_of(i == 0 ? 0 : i - 1)).append("\"/></w:style>");
    cycle.append("<w:style w:styleId=\"").append(id).append("\"><w:basedOn w:val=\"");
    // The modulo wraps the last style, s99999, back to s0.
    cycle.append(id_of((i + 1) % 100000)).append("\"/></w:style>");
  }
  // A 1 MiB tail after "%1" in the level template.
  const std::string huge_text(1 << 20, 'x');
  // The start value is one below the largest value the last label is expected to show.
  const std::string numbering =
      "<w:numbering " + kW +
      "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start "
      "w:val=\"9223372036854775806\"/><w:numFmt w:val=\"lowerLetter\"/><w:lvlText w:val=\"%1" +
      huge_text +
      "\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId "
      "w:val=\"0\"/></w:num></w:numbering>";
  // Two styled paragraphs, then 2000 items of list 1, for 2002 sections.
  std::string body = styled("s99999", "deep") + styled("s5", "shallow");
  for (int i = 0; i < 2000; ++i) body += numbered(1, "i");

  // The same numbering part is paired with each styles part. The timing covers building the
  // archive as well as extracting it.
  for (const std::string& styles : {chain, cycle}) {
    const auto start = std::chrono::steady_clock::now();
    const std::string archive =
        ZipWriter()
            .add("word/document.xml", test::document_xml(body))
            .add("word/_rels/document.xml.rels",
                 test::rels_xml(rel("rId1", "styles", "s.xml") + rel("rId2", "numbering", "n.xml")))
            .add("word/s.xml", "<w:styles " + kW + ">" + styles + "</w:styles>")
            .add("word/n.xml", numbering)
            .finish();
    auto r = extract(archive, true);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The chain is cut long before its heading; the cycle has none.
    EXPECT_EQ(r->sections[0].type(), SectionType::Paragraph);
    // In the chain, s5 is five steps from s0 and so reads as a heading. In the cycle, no style has
    // a heading name.
    EXPECT_EQ(r->sections[1].type(),
              styles == chain ? SectionType::Heading : SectionType::Paragraph);
    ASSERT_EQ(r->sections.size(), 2002u);
    for (size_t i = 2; i < r->sections.size(); ++i) {
      const auto& item = std::get<ListItemSection>(r->sections[i].value);
      ASSERT_TRUE(item.label);
      // The bound on each label is 1024 bytes of template plus 32 more.
      ASSERT_LE(item.label->size(), 1024u + 32u);
    }
    // The counter reaches the largest value and stays there; the template
    // is cut.
    const auto& last = std::get<ListItemSection>(r->sections.back().value);
    // The first item shows the start value, and the second shows one more. The remaining 1998
    // items keep that value, so the last label begins with its digits and then the template's
    // first x.
    EXPECT_TRUE(last.label->starts_with("9223372036854775807x")) << last.label->substr(0, 40);
  }
}

}  // namespace
}  // namespace bc
