/*
 * Tests the text helpers. Trimming and leading-space counting use the whole Unicode White_Space
 * property on UTF-8 and count in bytes. The number parsers for u32, u8 and i64 accept only an
 * optional single sign followed by decimal digits that fit the type, and return nullopt otherwise.
 */
#include "package/xml_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace bc {
namespace {

TEST(UnicodeWhitespace, TrimUsesTheWholeProperty) {
  // Each White_Space character in UTF-8, so a full trim leaves nothing and the leading count is
  // the string's whole byte length.
  const std::string every_space =
      "\t\n\v\f\r \xC2\x85\xC2\xA0\xE1\x9A\x80"
      "\xE2\x80\x80\xE2\x80\x81\xE2\x80\x82\xE2\x80\x83\xE2\x80\x84\xE2\x80\x85"
      "\xE2\x80\x86\xE2\x80\x87\xE2\x80\x88\xE2\x80\x89\xE2\x80\x8A"
      "\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80";
  EXPECT_EQ(trim_unicode_whitespace(every_space), "");
  EXPECT_EQ(leading_unicode_whitespace(every_space), every_space.size());
  EXPECT_EQ(trim_unicode_whitespace(every_space + "x y" + every_space), "x y");

  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"  Title  ", "Title"},
      {"\xC2\xA0 Title\xC2\xA0", "Title"},
      {"a \xC2\xA0 b", "a \xC2\xA0 b"},
      // Not White_Space: zero width space, BOM, U+00A9, U+2030, U+3001.
      {"\xE2\x80\x8B", "\xE2\x80\x8B"},
      {"\xEF\xBB\xBF", "\xEF\xBB\xBF"},
      {"\xC2\xA9 ", "\xC2\xA9"},
      {"\xE2\x80\xB0", "\xE2\x80\xB0"},
      {" \xE3\x80\x81", "\xE3\x80\x81"},
      {"\xC3\xA9\xE3\x80\x80", "\xC3\xA9"},
      // Stray bytes are never taken for white space or read past.
      {"\xC2", "\xC2"},
      {"\xE2\x80", "\xE2\x80"},
      {" \x80", "\x80"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trim_unicode_whitespace(in), out) << in;
  // The count is in bytes: the two-byte character plus the ASCII space gives 3.
  EXPECT_EQ(leading_unicode_whitespace("\xC2\xA0 x "), 3u);
  EXPECT_EQ(leading_unicode_whitespace("x "), 0u);
}

TEST(ParseNumbers, Unsigned) {
  // One leading plus and leading zeros are accepted. Spaces, a hex prefix or any minus are
  // rejected, and 4294967296, one past the u32 maximum, gives nullopt rather than wrapping.
  const std::pair<std::string_view, std::optional<uint32_t>> u32_cases[] = {
      {"0", 0},
      {"7", 7},
      {"+7", 7},
      {"007", 7},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"++1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1a", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& [in, out] : u32_cases) EXPECT_EQ(parse_u32(in), out) << in;

  // Even -0 is refused by the unsigned parser, though the signed parser below reads it as 0. 256
  // is one past the u8 range.
  const std::pair<std::string_view, std::optional<uint8_t>> u8_cases[] = {
      {"0", 0},
      {"+8", 8},
      {"255", 255},
      {"256", std::nullopt},
      {"-0", std::nullopt},
      {"1000", std::nullopt},
  };
  for (const auto& [in, out] : u8_cases) EXPECT_EQ(parse_u8(in), out) << in;
}

TEST(ParseNumbers, Signed64) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // Both int64 limits parse exactly, and one past either limit gives nullopt. A single sign of
  // either kind may lead, but not two, and an empty string or a lone sign is rejected.
  const std::pair<std::string_view, std::optional<int64_t>> cases[] = {
      {"1", 1},
      {"+7", 7},
      {"-1", -1},
      {"0", 0},
      {"-0", 0},
      {"4294967297", 4294967297},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"-+1", std::nullopt},
      {" 1", std::nullopt},
      {"one", std::nullopt},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(parse_i64(in), out) << in;
}

}  // namespace
}  // namespace bc
