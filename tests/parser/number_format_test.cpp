// Counter values in each number format, and the symbol-font bullets.
#include "parser/number_format.h"

#include <gtest/gtest.h>

#include <string>

namespace bc::test {
namespace {

struct FormatCase {
  // One case: the w:numFmt name, the counter value and the exact text expected after the prefix.
  const char* format;  // w:numFmt value
  int64_t value;
  std::string expected;
};

class NumberFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(NumberFormats, Writes) {
  // out starts with "<", which shows append_number appends to existing text rather than replacing
  // it.
  std::string out = "<";
  append_number(number_format_from_name(GetParam().format), GetParam().value, out);
  EXPECT_EQ(out, "<" + GetParam().expected) << GetParam().format << " " << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    All, NumberFormats,
    ::testing::Values(
        FormatCase{"decimal", 42, "42"}, FormatCase{"decimal", 0, "0"},
        FormatCase{"decimal", -3, "-3"}, FormatCase{"decimal", 4294967296, "4294967296"},
        FormatCase{"decimalZero", 7, "07"}, FormatCase{"decimalZero", 12, "12"},
        FormatCase{"lowerLetter", 1, "a"}, FormatCase{"lowerLetter", 26, "z"},
        FormatCase{"lowerLetter", 27, "aa"}, FormatCase{"upperLetter", 54, "BBB"},
        FormatCase{"upperLetter", 780, std::string(30, 'Z')}, FormatCase{"lowerLetter", 781, "781"},
        FormatCase{"lowerLetter", 0, "0"}, FormatCase{"lowerRoman", 4, "iv"},
        FormatCase{"upperRoman", 1994, "MCMXCIV"}, FormatCase{"upperRoman", 0, "0"},
        FormatCase{"upperRoman", 1000000000, "1000000000"}, FormatCase{"ordinal", 1, "1st"},
        FormatCase{"ordinal", 2, "2nd"}, FormatCase{"ordinal", 3, "3rd"},
        FormatCase{"ordinal", 11, "11th"}, FormatCase{"ordinal", 112, "112th"},
        FormatCase{"ordinal", 21, "21st"}, FormatCase{"cardinalText", 1, "One"},
        FormatCase{"cardinalText", 21, "Twenty-one"},
        FormatCase{"cardinalText", 100, "One hundred"},
        FormatCase{"cardinalText", 1005, "One thousand five"},
        FormatCase{"ordinalText", 1, "First"}, FormatCase{"ordinalText", 12, "Twelfth"},
        FormatCase{"ordinalText", 20, "Twentieth"}, FormatCase{"ordinalText", 42, "Forty-second"},
        FormatCase{"ordinalText", 300, "Three hundredth"},
        FormatCase{"ordinalText", 2000, "Two thousandth"},
        FormatCase{"ordinalText", 2001, "Two thousand first"},
        FormatCase{"cardinalText", INT64_MAX,
                   "Nine quintillion two hundred twenty-three quadrillion three "
                   "hundred seventy-two trillion thirty-six billion eight hundred "
                   "fifty-four million seven hundred seventy-five thousand eight "
                   "hundred seven"},
        FormatCase{"cardinalText", -21, "Minus twenty-one"},
        FormatCase{"cardinalText", INT64_MIN,
                   "Minus nine quintillion two hundred twenty-three quadrillion three "
                   "hundred seventy-two trillion thirty-six billion eight hundred "
                   "fifty-four million seven hundred seventy-five thousand eight "
                   "hundred eight"},
        FormatCase{"ordinalText", INT64_MIN,
                   "Minus nine quintillion two hundred twenty-three quadrillion three "
                   "hundred seventy-two trillion thirty-six billion eight hundred "
                   "fifty-four million seven hundred seventy-five thousand eight "
                   "hundred eighth"},
        FormatCase{"bullet", 5, ""}, FormatCase{"none", 5, ""},
        FormatCase{"chineseCounting", 5, "5"}, FormatCase{"", 5, "5"}));

TEST(BulletText, SymbolFontBulletsMapped) {
  std::string out;
  // Symbol-font private-use characters are rewritten to the Unicode symbols listed in the
  // expectation, in order; a plain "o" and the "|" separators pass through unchanged.
  append_bullet_text(
      "\xEF\x82\xB7|\xEF\x82\xA7|\xEF\x83\x98|\xEF\x81\xB6|\xEF\x83\xBC|o|\xEF\x80\x80", out);
  // The last private-use character has no look-alike and stays.
  EXPECT_EQ(out, "\u2022|\u25AA|\u27A2|\u2756|\u2713|o|\xEF\x80\x80");
}

// Custom patterns (w:numFmt w:val="custom" w:format=...): the zero-padded
// decimals are written, each to its width and past it unpadded; any other
// pattern is left to the fallback named beside it.
TEST(CustomNumberFormats, PaddedDecimalsOnly) {
  // Each case pairs a custom pattern and a value with the text it should produce, or nullptr when
  // number_format_from_custom returns nothing for the pattern.
  const struct {
    const char* pattern;
    int64_t value;
    const char* expected;  // nullptr: not written here
  } cases[] = {
      {"001, 002, 003, ...", 1, "001"},
      {"001, 002, 003, ...", 42, "042"},
      {"001, 002, 003, ...", 1000, "1000"},
      {"0001, 0002, 0003, ...", 7, "0007"},
      {"00001, 00002, 00003, ...", 123, "00123"},
      {"01, 02, 03, ...", 3, "03"},
      {"001", 0, "000"},
      {"001, 002, 003, ...", -5, "-5"},
      {"1, 2, 3, ...", 1, nullptr},
      {"a, \xC3\xA7, \xC4\x9D, ...", 1, nullptr},
      {"000001, 000002, ...", 1, nullptr},
      {"", 1, nullptr},
      {" 001, 002", 1, nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<NumberFormat> format = number_format_from_custom(c.pattern);
    ASSERT_EQ(format.has_value(), c.expected != nullptr) << c.pattern;
    if (!format) continue;
    // A format built from a custom pattern reports itself as ordered, like the built-in counter
    // formats.
    EXPECT_TRUE(is_ordered(*format));
    std::string out;
    append_number(*format, c.value, out);
    EXPECT_EQ(out, c.expected) << c.pattern << " " << c.value;
  }
}

}  // namespace
}  // namespace bc::test
