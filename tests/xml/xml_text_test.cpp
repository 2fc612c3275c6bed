/*
 * Tests the XML text helpers. local_name strips a prefix up to the first colon. find_attribute and
 * find_attribute_qualified pick one attribute's raw value out of a tag's attribute region.
 * decode_text resolves entity and character references, writing into a caller's scratch string
 * when it must. Each test runs a table of cases and prints the failing input with the assertion.
 */
#include "xml/xml_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace bc::xml {
namespace {

TEST(LocalName, AfterFirstColon) {
  // Only the first colon splits, so "a:b:c" keeps "b:c" and "::p" keeps ":p". A name without a
  // colon is its own local name, and "w:" has an empty one.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"w:p", "p"},  {"p", "p"},     {"x:p", "p"},  {"a:b:c", "b:c"}, {":p", "p"},
      {"::p", ":p"}, {"w::p", ":p"}, {"wp:p", "p"}, {"w:", ""},       {"", ""},
  };
  for (const auto& [qualified, local] : cases) EXPECT_EQ(local_name(qualified), local) << qualified;
}

TEST(FindAttribute, FirstByLocalNameInDocumentOrder) {
  struct Case {
    std::string_view region, local;
    std::optional<std::string_view> value;
  };
  // Matching is by local name alone, so "id" and "w:id" both answer "id" and the earlier one in
  // the region wins. Values come back raw, with entities left in. Attributes with no value, or
  // with an unquoted one, are passed over.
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
  // Qualified lookup compares the whole prefixed name exactly: neither "id" nor "x:id" answers
  // "r:id", and the prefix is case-sensitive.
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
  // Accepted are the five lower-case named entities and decimal or lower-x hex character
  // references, with any number of leading zeros, encoded as UTF-8; U+10FFFF gives the four bytes
  // F4 8F BF BF. A bare '&', an unknown or upper-case name, "&#X", empty or signed digits, zero, a
  // surrogate or a value above U+10FFFF fails the whole text.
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
  // One scratch string serves every case, and each result is checked before the next call can
  // overwrite it.
  std::string scratch;
  for (const auto& c : cases) {
    const auto got = decode_text(c.raw, scratch);
    if (!c.decoded) {
      EXPECT_EQ(got, std::nullopt) << c.raw;
    } else {
      // The comparison is by content, whether the returned view points into raw or into scratch.
      EXPECT_EQ(got, std::optional<std::string_view>(*c.decoded)) << c.raw;
    }
  }
}

TEST(DecodeText, ScratchIsReused) {
  // Scratch starts out longer than any result, so a decode that appended to it without clearing
  // would show the stale text.
  std::string scratch = "stale contents that are longer";
  EXPECT_EQ(decode_text("a&lt;", scratch), "a<");
  EXPECT_EQ(decode_text("&gt;", scratch), ">");
  // Text without '&' is returned as a view of the input itself.
  const std::string_view raw = "no references";
  // Comparing data() pointers shows that nothing was copied into scratch.
  EXPECT_EQ(decode_text(raw, scratch)->data(), raw.data());
}

}  // namespace
}  // namespace bc::xml
