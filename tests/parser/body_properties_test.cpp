// Headings and list items: heading_level_from_style and the paragraph
// properties that decide a section's type and level.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "body_render.h"
#include "parser/styles.h"

namespace bc::test {
namespace {

// The cases expect a case-insensitive "heading" prefix after trimming Unicode white space, then
// separators or letters skipped before one number from 1 to 9, leading zeros allowed. A trailing
// letter, a second number, a zero or a value past 9 gives no level. A fullwidth digit is skipped
// before the first ASCII digit and rejects after it, and U+0130 in the prefix breaks the match.
TEST(HeadingLevelFromStyle, Cases) {
  struct StyleCase {
    const char* style;
    // nullopt: the style names no heading level.
    std::optional<uint8_t> level;
  } cases[] = {
      {"Heading1", 1},
      {"heading 1", 1},
      {"HEADING1", 1},
      {" Heading 1 ", 1},
      {"\xC2\xA0Heading 1\xE3\x80\x80", 1},  // no-break and ideographic space trimmed
      {"Heading 01", 1},
      {"Heading 0000000000000000000007", 7},  // leading zeros do not overflow
      {"Heading9", 9},
      {"heading-3", 3},
      {"headingx3", 3},
      {"Heading+4", 4},
      {"Heading10", std::nullopt},
      {"Heading0", std::nullopt},
      {"Heading 256", std::nullopt},
      {"Heading 99999999999999999999", std::nullopt},
      {"Heading1Char", std::nullopt},
      {"Heading 1 2", std::nullopt},
      {"Heading 2-1", std::nullopt},
      {"Heading", std::nullopt},
      {"Headin", std::nullopt},
      {"", std::nullopt},
      {"Title", std::nullopt},
      {" x Heading1", std::nullopt},
      {"\xC3\x9C"
       "berschrift1",
       std::nullopt},                          // Überschrift1
      {"Heading1\xE2\x80\x8B", std::nullopt},  // U+200B is not white space
      // Fullwidth digits are not ASCII digits: skipped before the first
      // ASCII digit, fatal after it.
      {"Heading\xEF\xBC\x91", std::nullopt},
      {"Heading\xEF\xBC\x91"
       "2",
       2},
      {"Heading2\xEF\xBC\x91", std::nullopt},
      // U+0130 lower-cases to "i" + U+0307, which breaks the prefix.
      {"HEAD\xC4\xB0NG1", std::nullopt},
      {"Heading\xC4\xB0"
       "1",
       1},
      // U+212A KELVIN SIGN lower-cases to ASCII "k": skipped like a letter,
      // still not a digit.
      {"Heading\xE2\x84\xAA"
       "1",
       1},
      {"Heading1\xE2\x84\xAA", std::nullopt},
      {"\xE2\x84\xAA"
       "eading1",
       std::nullopt},
  };
  for (const StyleCase& c : cases) {
    // The streamed style names the failing case.
    EXPECT_EQ(heading_level_from_style(c.style), c.level) << c.style;
  }
}

struct Case {
  const char* name;
  // Pasted verbatim into the w:pPr of one paragraph with the run "x".
  std::string ppr;  // content of w:pPr
  std::string expected;
};

// Prints only the name, not the properties.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class ParagraphType : public ::testing::TestWithParam<Case> {};

TEST_P(ParagraphType, FromProperties) {
  // The only text is "x", so each row's expected string is the section's type and level before
  // ":x".
  const std::string body = "<w:p><w:pPr>" + GetParam().ppr + "</w:pPr>" + run("x") + "</w:p>";
  EXPECT_EQ(sections_of(body), GetParam().expected) << body;
}

// These helpers write self-closing property elements, each passing its argument into a w:val.
std::string style(const char* id) {
  return std::string("<w:pStyle w:val=\"") + id + "\"/>";
}
std::string outline(const char* v) {
  return std::string("<w:outlineLvl w:val=\"") + v + "\"/>";
}
std::string numbering(const std::string& inner) {
  return "<w:numPr>" + inner + "</w:numPr>";
}
std::string num_id(const char* v) {
  return std::string("<w:numId w:val=\"") + v + "\"/>";
}
std::string ilvl(const char* v) {
  return std::string("<w:ilvl w:val=\"") + v + "\"/>";
}

// A heading style gives its level; otherwise outlineLvl v gives level v+1 for 0 to 8 (8 gives H9,
// 9 gives a plain paragraph). An unparsable value clears an earlier level, while a missing w:val
// keeps it. A heading style beats an outline level in either order, the last pStyle wins, and a
// pStyle without w:val clears it. The start-and-end-tag form is ignored, and the prefix is not
// checked: x:pStyle with x:val still counts.
INSTANTIATE_TEST_SUITE_P(
    Headings, ParagraphType,
    ::testing::Values(
        Case{"style", style("Heading2"), "H2:x"}, Case{"no_properties", "", "P:x"},
        Case{"style_not_heading", style("Title"), "P:x"}, Case{"outline_0", outline("0"), "H1:x"},
        Case{"outline_8", outline("8"), "H9:x"}, Case{"outline_9", outline("9"), "P:x"},
        Case{"outline_bad", outline("-1"), "P:x"},
        Case{"outline_bad_clears_earlier", outline("2") + outline("x"), "P:x"},
        Case{"outline_without_val_keeps", outline("2") + "<w:outlineLvl/>", "H3:x"},
        Case{"style_falls_through_to_outline", style("Title") + outline("2"), "H3:x"},
        Case{"style_beats_outline", outline("5") + style("Heading1"), "H1:x"},
        Case{"last_style_wins", style("Heading1") + style("Heading3"), "H3:x"},
        Case{"style_without_val_clears", style("Heading1") + "<w:pStyle/>", "P:x"},
        Case{"style_as_start_end_tag_ignored", "<w:pStyle w:val=\"Heading1\"></w:pStyle>", "P:x"},
        Case{"other_prefix", "<x:pStyle x:val=\"Heading4\"/>", "H4:x"}),
    CaseName());

// Numbering beats style and outline. A numId makes a list item unless its value is exactly "0":
// "00" and a missing w:val both count. ilvl is 0 to 255 and takes "+3"; an unparsable value or 256
// gives level 0 even after an earlier 7, while an ilvl without w:val keeps the last. A later numId
// of 0 does not clear an earlier one. An empty numPr, or a numId as start and end tag, leaves a
// paragraph.
INSTANTIATE_TEST_SUITE_P(
    Lists, ParagraphType,
    ::testing::Values(
        Case{"numbering_beats_style", style("Heading2") + numbering(ilvl("1") + num_id("5")),
             "L1:x"},
        Case{"num_id_zero_alone", numbering(num_id("0")), "P:x"},
        Case{"ilvl_without_num_id", numbering(ilvl("3")), "P:x"},
        Case{"num_id_without_ilvl", numbering(num_id("4")), "L0:x"},
        Case{"num_id_without_val", numbering("<w:numId/>"), "L0:x"},
        Case{"num_id_not_exactly_zero", numbering(num_id("00")), "L0:x"},
        Case{"ilvl_unparsable", numbering(num_id("4") + ilvl("x")), "L0:x"},
        Case{"ilvl_plus", numbering(num_id("4") + ilvl("+3")), "L3:x"},
        Case{"ilvl_255", numbering(num_id("4") + ilvl("255")), "L255:x"},
        Case{"ilvl_256", numbering(ilvl("7") + num_id("4") + ilvl("256")), "L0:x"},
        Case{"ilvl_without_val_keeps", numbering(ilvl("2") + "<w:ilvl/>" + num_id("1")), "L2:x"},
        Case{"num_id_zero_does_not_clear", numbering(num_id("3")) + numbering(num_id("0")), "L0:x"},
        Case{"numbering_beats_outline", outline("0") + numbering(num_id("1")), "L0:x"},
        Case{"empty_numPr", "<w:numPr/>", "P:x"},
        Case{"num_id_as_start_end_tag_ignored", numbering("<w:numId w:val=\"1\"></w:numId>"),
             "P:x"}),
    CaseName());

// A tracked change of formatting keeps the formatting from before the
// change; the paragraph is what its own properties say now, wherever it
// stands.
class PastProperties : public ::testing::TestWithParam<BodyCase> {};

// Each row must also give the same sections in a header, a footnote and a comment.
TEST_P(PastProperties, AreNotRead) {
  EXPECT_EQ(sections_of(GetParam().body), GetParam().expected) << GetParam().body;
  expect_same_in_other_parts(GetParam().body, GetParam().expected);
}

// Wraps inner in a tracked-change element with an id and an author; name picks the element.
std::string change(const std::string& name, const std::string& inner) {
  return "<w:" + name + " w:id=\"1\" w:author=\"A\">" + inner + "</w:" + name + ">";
}
// A paragraph-properties change holding the old w:pPr.
std::string was(const std::string& ppr) {
  return change("pPrChange", "<w:pPr>" + ppr + "</w:pPr>");
}
std::string x_with(const std::string& ppr) {
  return "<w:p><w:pPr>" + ppr + "</w:pPr>" + run("x") + "</w:p>";
}

// Old properties inside pPrChange, numberingChange, rPrChange and the table changes are not read,
// nested or not. The paragraph's own properties still apply before and after them: outline 1 after
// a change gives H2, and a self-closing pPrChange hides nothing. Old run text inside rPrChange
// does not join the paragraph.
INSTANTIATE_TEST_SUITE_P(
    Changes, PastProperties,
    ::testing::Values(
        BodyCase{"style_before", x_with(was(style("Heading1"))), "P:x"},
        BodyCase{"own_style_kept", x_with(style("Heading2") + was(style("Heading1"))), "H2:x"},
        BodyCase{"outline_level_before", x_with(was(outline("0"))), "P:x"},
        BodyCase{"numbering_before", x_with(was(numbering(ilvl("1") + num_id("3")))), "P:x"},
        BodyCase{
            "own_level_kept",
            x_with(numbering(ilvl("1") + num_id("3")) + was(numbering(ilvl("4") + num_id("3")))),
            "L1:x"},
        // The paragraph's own properties stay open after the change's end.
        BodyCase{"own_properties_after_change", x_with(was(style("Heading1")) + outline("1")),
                 "H2:x"},
        BodyCase{"nested_change",
                 x_with(change("pPrChange", change("pPrChange", "") + "<w:pPr>" +
                                                style("Heading1") + "</w:pPr>")),
                 "P:x"},
        BodyCase{"empty_change", x_with("<w:pPrChange/>" + style("Heading4")), "H4:x"},
        BodyCase{
            "numbering_change",
            x_with(numbering(ilvl("2") + num_id("3") + "<w:numberingChange w:original=\"%1.\"/>" +
                             change("numberingChange", ilvl("5")))),
            "L2:x"},
        BodyCase{"run_change_text_dropped",
                 "<w:p><w:r><w:rPr>" + change("rPrChange", "<w:rPr><w:b/></w:rPr><w:t>old</w:t>") +
                     "</w:rPr><w:t>x</w:t></w:r></w:p>",
                 "P:x"},
        BodyCase{"paragraph_mark_change",
                 x_with("<w:rPr>" + change("rPrChange", "<w:rPr>" + outline("0") + "</w:rPr>") +
                        "</w:rPr>"),
                 "P:x"},
        BodyCase{"table_changes",
                 "<w:tbl><w:tblPr>" + change("tblPrChange", "<w:tblPr/>") +
                     "</w:tblPr><w:tr><w:trPr>" + change("trPrChange", "<w:trPr/>") +
                     "</w:trPr><w:tc><w:tcPr>" + change("tcPrChange", "<w:tcPr/>") + "</w:tcPr>" +
                     x_with(was(numbering(num_id("2")))) + "</w:tc></w:tr></w:tbl>" + x_with(""),
                 "T:[[x]]|P:x"}),
    CaseName());

// A section's past properties name no header: the one it had is gone.
TEST(PastProperties, SectionChangeNamesNoHeader) {
  // The headerReference inside sectPrChange (rId2) must not be recorded; only the live rId1 is,
  // with its type "default".
  const BodyParseResult r = parse_in_body(
      para("x") + "<w:sectPr><w:headerReference r:id=\"rId1\"/>" +
      change("sectPrChange", "<w:sectPr><w:headerReference r:id=\"rId2\"/></w:sectPr>") +
      "</w:sectPr>");
  EXPECT_EQ(r.header_refs, (std::vector<HeaderFooterRef>{{"default", "rId1"}}));
}

TEST(ParagraphType, PropertiesOutsidePPrAreIgnored) {
  // pStyle directly inside w:p, and outlineLvl inside w:rPr, do not make the paragraph a heading.
  EXPECT_EQ(sections_of("<w:p>" + style("Heading1") + run("x") + "</w:p>"), "P:x");
  EXPECT_EQ(sections_of("<w:p><w:rPr>" + outline("1") + "</w:rPr>" + run("x") + "</w:p>"), "P:x");
}

TEST(ParagraphType, CellPropertiesHaveNoEffect) {
  // A cell paragraph's style and numbering do not show: the cell renders only its text, and the
  // next body paragraph is plain.
  EXPECT_EQ(
      sections_of("<w:tbl><w:tr><w:tc><w:p><w:pPr>" + style("Heading1") + numbering(num_id("1")) +
                  "</w:pPr>" + run("c") + "</w:p></w:tc></w:tr></w:tbl>" + para("after")),
      "T:[[c]]|P:after");
}

}  // namespace
}  // namespace bc::test
