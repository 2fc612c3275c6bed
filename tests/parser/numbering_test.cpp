// Level templates and the labels they make, read straight from numbering
// parts: where a long template is cut, and how long a label may grow.
#include "parser/numbering.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"

namespace bc::test {
namespace {

std::string one_level(const std::string& format, const std::string& start,
                      const std::string& text) {
  return "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"" +
         start + "\"/><w:numFmt w:val=\"" + format + "\"/><w:lvlText w:val=\"" + text +
         "\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num>"
         "</w:numbering>";
}

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct CutCase {
  const char* name;
  std::string raw;  // the w:lvlText value, as written in the part
  std::string expected;
};
void PrintTo(const CutCase& c, std::ostream* os) {
  *os << c.name;
}

class LevelTextCut : public ::testing::TestWithParam<CutCase> {};

// The raw text is read up to kMaxLevelText + 16 bytes; the cases put that
// point inside a character or a reference, after references that shrank the
// text well below kMaxLevelText.
TEST_P(LevelTextCut, EndsOnACharacter) {
  const NumberingDefinitions defs = parse_numbering(one_level("decimal", "1", GetParam().raw));
  ASSERT_TRUE(defs.abstracts.count(1));
  const std::optional<ListLevel>& level = defs.abstracts.at(1).levels[0];
  ASSERT_TRUE(level);
  EXPECT_TRUE(is_valid_utf8(level->text));
  EXPECT_EQ(level->text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    All, LevelTextCut,
    ::testing::Values(
        // 208 references of 5 bytes, then a two-byte character across the cut.
        CutCase{"character_across_cut", repeat("&amp;", 207) + "abcd\xC3\xA9x",
                repeat("&", 207) + "abcd"},
        CutCase{"reference_across_cut", repeat("&amp;", 207) + "abc" + "&#x20AC;x",
                repeat("&", 207) + "abc"},
        CutCase{"plain_text_cut_to_the_limit", std::string(kMaxLevelText + 100, 'a'),
                std::string(kMaxLevelText, 'a')},
        CutCase{"four_byte_characters", repeat("\xF0\x9F\x98\x80", 300),
                repeat("\xF0\x9F\x98\x80", kMaxLevelText / 4)},
        CutCase{"short_text_whole", "%1.&#x20AC;", "%1.\xE2\x82\xAC"}));

std::optional<ListLabel> first_label(const std::string& part) {
  const LazyNumbering numbering(parse_numbering(part));
  const StyleSheet styles;
  ListCounters counters(numbering, styles);
  return counters.next(NumberingRef{1, 0});
}

// A template of 512 numbers, each written out in words, is cut to a label of
// at most kMaxLabel bytes, on a character.
TEST(ListLabels, LongLabelsAreCut) {
  const std::optional<ListLabel> words =
      first_label(one_level("cardinalText", "-9223372036854775807", repeat("%1", 512)));
  ASSERT_TRUE(words);
  EXPECT_LE(words->text.size(), kMaxLabel);
  EXPECT_GT(words->text.size(), kMaxLabel - 40);
  EXPECT_EQ(words->text.rfind("Minus nine quintillion", 0), 0u);

  // Literal text of multi-byte characters, cut at the bound.
  std::string euros = "%1";
  euros += repeat("\xE2\x82\xAC", 200);
  const std::optional<ListLabel> literal = first_label(one_level("decimal", "1", euros));
  ASSERT_TRUE(literal);
  EXPECT_TRUE(is_valid_utf8(literal->text));
  std::string cut = "1";
  cut += repeat("\xE2\x82\xAC", (kMaxLabel - 1) / 3);
  EXPECT_EQ(literal->text, cut);

  // A label of ordinary length is whole.
  const std::optional<ListLabel> plain = first_label(one_level("decimal", "3", "(%1)"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->text, "(3)");
}

}  // namespace
}  // namespace bc::test
