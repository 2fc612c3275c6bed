// The styles part read on its own: chains of w:basedOn at their bound, and
// the cutting of unused styles, which must read as the whole text does.
#include "parser/styles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bc::test {
namespace {

// Wraps the given style elements, in order, in a w:styles root that declares the main namespace.
std::string part(const std::vector<std::string>& styles) {
  std::string s =
      "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
  for (const std::string& style : styles) s += style;
  return s + "</w:styles>";
}

// An empty based_on writes no w:basedOn element; the name defaults to "x", which the tests give to
// styles that are not headings themselves.
std::string paragraph_style(const std::string& id, const std::string& based_on,
                            const std::string& name = "x") {
  std::string s =
      "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/>";
  if (!based_on.empty()) s += "<w:basedOn w:val=\"" + based_on + "\"/>";
  return s + "</w:style>";
}

// Gives nullopt both when the id is not in the sheet and when the style has no heading level.
std::optional<uint8_t> heading_of(const StyleSheet& sheet, const std::string& id) {
  const ParagraphStyle* style = sheet.find(id);
  return style ? style->heading_level : std::nullopt;
}

// A chain of 70 styles under a heading: each resolves through its own chain
// of kMaxStyleChain styles, in whatever order the styles are written.
TEST(StyleChains, ResultDoesNotDependOnTheOrderWritten) {
  std::vector<std::string> styles{paragraph_style("S0", "", "heading 1")};
  // Style Si is based on S(i-1), so S69 sits at the far end of a chain of 70 that ends at S0, the
  // only heading.
  for (int i = 1; i < 70; ++i) {
    std::string id = "S", base = "S";
    id += std::to_string(i);
    base += std::to_string(i - 1);
    styles.push_back(paragraph_style(id, base));
  }
  // Two styles that are each other's base, under no heading but their own.
  styles.push_back(paragraph_style("A", "B", "heading 2"));
  styles.push_back(paragraph_style("B", "A"));

  const StyleSheet forward = parse_styles(part(styles));
  EXPECT_EQ(heading_of(forward, "S63"), 1);  // S63 .. S0: 64 styles
  // S64 would need 65 styles to reach S0, one more than S63 does, so the chain is cut before the
  // heading.
  EXPECT_EQ(heading_of(forward, "S64"), std::nullopt);
  // The cycle must end rather than loop: A is a heading of its own, and B reaches that level
  // through A.
  EXPECT_EQ(heading_of(forward, "A"), 2);
  EXPECT_EQ(heading_of(forward, "B"), 2);

  // Every style as it resolves, by id.
  const auto each = [](const StyleSheet& sheet) {
    std::vector<std::optional<ParagraphStyle>> out;
    for (int i = 0; i < 70; ++i) {
      std::string id = "S";
      id += std::to_string(i);
      const ParagraphStyle* style = sheet.find(id);
      out.push_back(style ? std::optional(*style) : std::nullopt);
    }
    for (const char* id : {"A", "B"}) {
      const ParagraphStyle* style = sheet.find(id);
      out.push_back(style ? std::optional(*style) : std::nullopt);
    }
    return out;
  };
  // Reversed, every style comes before the style it is based on.
  std::vector<std::string> reversed(styles.rbegin(), styles.rend());
  EXPECT_EQ(each(parse_styles(part(reversed))), each(forward));
  std::vector<std::string> rotated = styles;
  // Rotated by 37, the part starts at S37, runs through S69, A and B, then S0 to S36, so the chain
  // is split at an arbitrary point.
  std::rotate(rotated.begin(), rotated.begin() + 37, rotated.end());
  EXPECT_EQ(each(parse_styles(part(rotated))), each(forward));
}

// A styles part built to trip the cutting of unused styles, with what style "P" must resolve to
// afterwards.
struct CutCase {
  const char* name;
  std::string xml;
  std::optional<uint8_t> heading;  // of style "P"
};
void PrintTo(const CutCase& c, std::ostream* os) {
  *os << c.name;
}

class StylesCut : public ::testing::TestWithParam<CutCase> {};

// Each part is read twice, once with unused styles cut and once whole; the two sheets must be
// equal, and P keeps the heading it has when nothing before it is cut.
TEST_P(StylesCut, ReadsAsTheWholeText) {
  const StyleSheet cut = parse_styles(GetParam().xml);
  EXPECT_TRUE(cut == parse_styles_uncut(GetParam().xml));
  EXPECT_EQ(heading_of(cut, "P"), GetParam().heading);
}

// A heading-3 paragraph style, placed after the tricky markup in every case.
const std::string kHeading = paragraph_style("P", "", "heading 3");

// The last case expects nullopt: an unclosed inner style makes the whole part fail to read, so P
// is not found either way.
INSTANTIATE_TEST_SUITE_P(
    All, StylesCut,
    ::testing::Values(
        CutCase{"plain",
                part({"<w:style w:type=\"table\"><w:name w:val=\"T\"/></w:style>", kHeading}), 3},
        CutCase{"character_style_inside_table_style",
                part({"<w:style w:type=\"table\" w:styleId=\"T\"><w:style w:type=\"character\" "
                      "w:styleId=\"C\"><w:name w:val=\"c\"/></w:style><w:tblPr/></w:style>",
                      kHeading}),
                3},
        CutCase{"empty_style_inside_table_style",
                part({"<w:style w:type=\"table\"><w:style w:type=\"table\"/></w:style>", kHeading}),
                3},
        CutCase{"latent_styles_inside_latent_styles",
                part({"<w:latentStyles><w:latentStyles></w:latentStyles><w:lsdException/>"
                      "</w:latentStyles>",
                      kHeading}),
                3},
        CutCase{"comment_with_a_tag_inside_table_style",
                part({"<w:style w:type=\"table\"><!-- <w:style> --></w:style>", kHeading}), 3},
        CutCase{"end_tag_inside_a_quoted_value_of_table_style",
                part({"<w:style w:type=\"table\"><w:x a=\"</w:style>\"/></w:style>", kHeading}), 3},
        CutCase{
            "unclosed_inner_style_fails_whole",
            part({"<w:style w:type=\"table\"><w:style w:type=\"character\"></w:style>", kHeading}),
            std::nullopt}));

}  // namespace
}  // namespace bc::test
