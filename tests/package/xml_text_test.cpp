#include "package/xml_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace bc {
namespace {

TEST(LocalName, AfterFirstColon) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"w:p", "p"},   {"p", "p"},     {"x:p", "p"},   {"a:b:c", "b:c"}, {":p", "p"},
      {"::p", ":p"},  {"w::p", ":p"}, {"wp:p", "p"},  {"w:", ""},       {"", ""},
  };
  for (const auto& [qualified, local] : cases) EXPECT_EQ(local_name(qualified), local) << qualified;
}

TEST(FindAttribute, FirstByLocalNameInDocumentOrder) {
  struct Case {
    std::string_view region, local;
    std::optional<std::string_view> value;
  };
  const Case cases[] = {
      {R"( id="1" w:id="2")", "id", "1"},
      {R"( w:id="2" id="1")", "id", "2"},
      {R"( w:id="2" w:id="3")", "id", "2"},
      {R"( w:val="a&amp;b")", "val", "a&amp;b"},      // raw, not unescaped
      {R"( w:val w:val=x w:val="ok")", "val", "ok"},  // malformed ones skipped
      {R"( w:Val="1")", "val", std::nullopt},         // case-sensitive
      {R"( w:value="1")", "val", std::nullopt},
      {"", "val", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_attribute(c.region, c.local), c.value) << c.region;
}

TEST(FindAttribute, QualifiedMatchesWholeName) {
  const std::string_view region = R"( id="plain" x:id="other" r:id="rId5" r:embed="rId7")";
  EXPECT_EQ(find_attribute_qualified(region, "r:id"), "rId5");
  EXPECT_EQ(find_attribute_qualified(region, "r:embed"), "rId7");
  EXPECT_EQ(find_attribute_qualified(R"( id="1" x:id="2")", "r:id"), std::nullopt);
  EXPECT_EQ(find_attribute_qualified(R"( R:id="1")", "r:id"), std::nullopt);
}

struct DecodeCase {
  std::string raw;
  std::optional<std::string> decoded;  // nullopt: decoding fails
};

TEST(DecodeText, EntitiesAndCharacterReferences) {
  const DecodeCase cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {"a&amp;b", "a&b"},
      {"&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
      {"&#65;&#x41;&#x4a;&#x4A;", "AAJJ"},
      {"&#0065;", "A"},
      {"&#xe9;&#x20AC;&#x1F600;&#x10FFFF;", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {"&#1;", "\x01"},
      {"x\r\ny", "x\r\ny"},
      {"  spaced  ", "  spaced  "},
      {"&#00000000000000000065;", "A"},
      // Every failure makes the whole text count as empty.
      {"R&D", std::nullopt},
      {"a &amp b", std::nullopt},
      {"trailing &", std::nullopt},
      {"&nbsp;", std::nullopt},
      {"&AMP;", std::nullopt},
      {"&;", std::nullopt},
      {"&#X41;", std::nullopt},
      {"&#;", std::nullopt},
      {"&#x;", std::nullopt},
      {"&#+65;", std::nullopt},
      {"&#-65;", std::nullopt},
      {"&# 65;", std::nullopt},
      {"&#6A;", std::nullopt},
      {"&#xG;", std::nullopt},
      {"&#0;", std::nullopt},
      {"&#x0;", std::nullopt},
      {"&#xD800;", std::nullopt},
      {"&#57343;", std::nullopt},  // U+DFFF
      {"&#x110000;", std::nullopt},
      {"&#99999999999999999999999;", std::nullopt},
      {"ok &amp; then &bad;", std::nullopt},
  };
  std::string scratch;
  for (const auto& c : cases) {
    const auto got = decode_text(c.raw, scratch);
    if (!c.decoded) {
      EXPECT_EQ(got, std::nullopt) << c.raw;
    } else {
      EXPECT_EQ(got, std::optional<std::string_view>(*c.decoded)) << c.raw;
    }
  }
}

TEST(DecodeText, ScratchIsReused) {
  std::string scratch = "stale contents that are longer";
  EXPECT_EQ(decode_text("a&lt;", scratch), "a<");
  EXPECT_EQ(decode_text("&gt;", scratch), ">");
  // Text without '&' is returned as a view of the input itself.
  const std::string_view raw = "no references";
  EXPECT_EQ(decode_text(raw, scratch)->data(), raw.data());
}

TEST(UnicodeWhitespace, TrimUsesTheWholeProperty) {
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
  EXPECT_EQ(leading_unicode_whitespace("\xC2\xA0 x "), 3u);
  EXPECT_EQ(leading_unicode_whitespace("x "), 0u);
}

TEST(ParseNumbers, Unsigned) {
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
