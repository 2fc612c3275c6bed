/*
 * Checks which attributes AttributeScanner yields from a raw attribute region, and in what order.
 * Values come back as written, with entities and spaces untouched; malformed pairs are skipped, an
 * unterminated value ends the scan, and a repeated name keeps its first value, also past the
 * inline seen-name set and in regions taken from reader events.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.h"
#include "xml/xml_reader.h"

namespace bc::xml {
namespace {

// Collects name=value strings in order until next returns false, which happens at the region's end
// or at an unterminated value.
std::vector<std::string> scan(std::string_view region) {
  std::vector<std::string> out;
  AttributeScanner scanner(region);
  Attribute attr;
  while (scanner.next(attr)) {
    out.push_back(std::string(attr.name) + "=" + std::string(attr.value));
  }
  return out;
}

struct ScanCase {
  const char* name;
  std::string region;
  std::vector<std::string> attributes;
};

// gtest prints a case through this, so failures name the case rather than dumping its region.
void PrintTo(const ScanCase& c, std::ostream* os) {
  *os << c.name;
}

class AttributeScan : public testing::TestWithParam<ScanCase> {};

TEST_P(AttributeScan, DeliversWellFormedFirstOccurrences) {
  EXPECT_EQ(scan(GetParam().region), GetParam().attributes);
}

// Regions start where a tag name would end, hence the leading space; a name skipped for having no
// value does not mark that name as seen.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttributeScan,
    testing::Values(
        ScanCase{"none", "", {}}, ScanCase{"only_space", " \t\r\n", {}},
        ScanCase{"both_quote_styles", R"( a="1" b='2')", {"a=1", "b=2"}},
        ScanCase{"space_around_equals", " a \n=\t\"1\"", {"a=1"}},
        ScanCase{"raw_value_kept", R"( t="a&amp;b" u=" x  y ")", {"t=a&amp;b", "u= x  y "}},
        ScanCase{"other_quote_inside", R"( a="it's" b='say "hi"')", {"a=it's", "b=say \"hi\""}},
        ScanCase{"gt_in_value", R"( a="1>2")", {"a=1>2"}},
        ScanCase{"empty_value", R"( a="")", {"a="}},
        ScanCase{"repeated_name_first_wins", R"( a="1" a="2")", {"a=1"}},
        ScanCase{"prefix_makes_names_differ",
                 R"( id="1" w:id="2" x:id="3")",
                 {"id=1", "w:id=2", "x:id=3"}},
        ScanCase{"no_equals_skipped", R"( a b="2")", {"b=2"}},
        ScanCase{"no_equals_at_end", R"( b="2" a)", {"b=2"}},
        ScanCase{"unquoted_value_skipped", R"( a=1 b="2")", {"b=2"}},
        ScanCase{"missing_value_at_end", R"( b="2" a=)", {"b=2"}},
        ScanCase{"name_missing", R"( ="x" b="2")", {"b=2"}},
        ScanCase{"stray_quoted_value", R"( "x" b="2")", {"b=2"}},
        ScanCase{"no_space_between", R"( a="1"b="2")", {"a=1", "b=2"}},
        ScanCase{"unterminated_value_ends_scan", R"( b="2" a="open)", {"b=2"}},
        ScanCase{"skipped_name_does_not_count_as_seen", R"( a a="1")", {"a=1"}}),
    test::CaseName());

TEST(AttributeScan, RepeatedNamesBeyondTheInlineSet) {
  // Enough distinct names to move the seen-name check onto its hash set,
  // then every one of them again with another value.
  std::string region;
  std::vector<std::string> expected;
  for (int i = 0; i < 10000; ++i) {
    std::string name = "n";
    name += std::to_string(i);
    region.append(" ").append(name).append("=\"v\"");
    expected.push_back(name + "=v");
  }
  // Second pass: the same 10000 names with value w, none of which may appear.
  for (int i = 0; i < 10000; ++i) region.append(" n").append(std::to_string(i)).append("=\"w\"");
  EXPECT_EQ(scan(region), expected);
}

TEST(AttributeScan, RegionOfReaderEvents) {
  // The duplicate w:rsidR yields only its first value; each tag's ev.text is the region handed to
  // the scanner.
  Reader reader(R"(<w:r w:rsidR="00A1" w:rsidR="00B2"><w:b w:val='0'/></w:r>)");
  Event ev;
  Error err;
  std::vector<std::string> seen;
  while (reader.next(ev, err) && ev.kind != EventKind::Eof) {
    if (ev.kind == EventKind::StartTag || ev.kind == EventKind::EmptyTag) {
      for (auto& a : scan(ev.text)) seen.push_back(std::string(ev.name) + " " + a);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"w:r w:rsidR=00A1", "w:b w:val=0"}));
}

}  // namespace
}  // namespace bc::xml
