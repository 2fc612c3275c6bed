/*
 * Tests for parse_core_properties and read_core_properties, which turn core-properties XML into an
 * optional DocumentMetadata. Each parameterised case wraps an XML fragment in a full
 * coreProperties document through core_xml and compares the whole result with an expected
 * optional. An expected nullopt means no recognised element yielded non-blank text. The cases fix
 * how local names map to fields, trimming, entity decoding, the last non-empty value winning, and
 * how comments, CDATA and child elements cut the text. The package test builds archives in memory,
 * opens them with DocxPackage::open_memory and checks either the metadata or the exact error text.
 */
#include "package/core_properties.h"

#include <gtest/gtest.h>

#include <string>

#include "package/docx_package.h"
#include "support/case_name.h"
#include "support/zip_writer.h"

namespace bc {
namespace {

// Declares the cp, dc, dcterms and xsi prefixes on the root, so fragments can use them without
// declaring them; the fragment goes between the root's start and end tags.
std::string core_xml(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<cp:coreProperties "
         "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\""
         " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:dcterms=\"http://purl.org/dc/terms/\""
         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
         inner + "</cp:coreProperties>";
}

DocumentMetadata title_only(std::string title) {
  DocumentMetadata m;
  m.title = std::move(title);
  return m;
}

// A null name would break PrintTo and the case naming, so every entry must carry a label.
struct CoreCase {
  const char* name;
  std::string inner;
  std::optional<DocumentMetadata> expected;
};

// Lets gtest print only the label on failure instead of the raw bytes of the struct.
void PrintTo(const CoreCase& c, std::ostream* os) {
  *os << c.name;
}

class ParseCoreProperties : public testing::TestWithParam<CoreCase> {};

TEST_P(ParseCoreProperties, FillsFields) {
  // The result is checked for an error first; its value is itself an optional, empty when no field
  // was filled.
  const auto meta = parse_core_properties(core_xml(GetParam().inner));
  ASSERT_TRUE(meta.ok()) << meta.error().detail;
  EXPECT_EQ(*meta, GetParam().expected);
}

DocumentMetadata all_five() {
  DocumentMetadata m;
  m.title = "Quarterly report";
  m.author = "Ada";
  m.last_modified_by = "Grace";
  m.created = "2023-01-02T03:04:05Z";
  m.modified = "2024-05-06T07:08:09+02:00";
  return m;
}

// The first case shows that element prefixes are ignored, even a missing or undeclared one, so
// matching is by local name alone. Fields are set in document order, and a later element overrides
// an earlier one only when its text is non-blank. Within one element, only the last text run
// before a comment, CDATA or non-empty child is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCoreProperties,
    testing::Values(
        CoreCase{
            "all_five_any_prefix",
            "<dc:title>Quarterly report</dc:title><creator>Ada</creator>"
            "<x:lastModifiedBy>Grace</x:lastModifiedBy>"
            "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2023-01-02T03:04:05Z</dcterms:created>"
            "<dcterms:modified "
            "xsi:type=\"dcterms:W3CDTF\">2024-05-06T07:08:09+02:00</dcterms:modified>",
            all_five()},
        CoreCase{"only_other_elements",
                 "<cp:keywords>k</cp:keywords><cp:revision>3</cp:revision><dc:description>d</"
                 "dc:description>",
                 std::nullopt},
        CoreCase{"names_case_sensitive", "<dc:Title>T</dc:Title><dc:author>A</dc:author>",
                 std::nullopt},
        CoreCase{"blank_title_absent", "<dc:title> \xC2\xA0\t\xE3\x80\x80</dc:title>",
                 std::nullopt},
        CoreCase{"title_trimmed", "<dc:title>\n  \xC2\xA0Report 1\xC2\xA0  </dc:title>",
                 title_only("Report 1")},
        CoreCase{"entity_decoded", "<dc:title>R&amp;D &#x263A;</dc:title>",
                 title_only("R&D \xE2\x98\xBA")},
        CoreCase{"bad_reference_counts_as_empty", "<dc:title>A&nbsp;B</dc:title>", std::nullopt},
        CoreCase{"last_non_empty_wins",
                 "<dc:title>one</dc:title><dc:title>two</dc:title><dc:title> </dc:title>",
                 title_only("two")},
        CoreCase{"split_by_comment_keeps_last_piece", "<dc:title>first<!-- c -->second</dc:title>",
                 title_only("second")},
        CoreCase{"cdata_never_taken", "<dc:title><![CDATA[hidden]]></dc:title>", std::nullopt},
        CoreCase{"text_before_trailing_cdata_kept", "<dc:title>shown<![CDATA[hidden]]></dc:title>",
                 title_only("shown")},
        CoreCase{"child_element_clears_field", "<dc:title>before<b>inner</b>after</dc:title>",
                 title_only("before")},
        CoreCase{"empty_child_does_not_clear", "<dc:title><br/>kept</dc:title>",
                 title_only("kept")},
        CoreCase{"empty_element_tag_ignored", "<dc:title/>", std::nullopt},
        CoreCase{"text_after_end_tag_not_taken", "<dc:title>T</dc:title>stray", title_only("T")}),
    test::CaseName());

// Both creators are set in order, so the second replaces the first as author; title stays unset
// because no title element appears.
TEST(ParseCoreProperties, CreatorIsTheAuthor) {
  const auto meta = parse_core_properties(
      core_xml("<dc:creator>First</dc:creator><dc:creator>Second</dc:creator>"));
  ASSERT_TRUE(meta.ok());
  ASSERT_TRUE(meta->has_value());
  EXPECT_EQ((*meta)->author, "Second");
  EXPECT_FALSE((*meta)->title);
}

// The parser rejects an end tag that does not match its start tag and reports both names in the
// message.
TEST(ParseCoreProperties, MismatchedEndTagFails) {
  const auto meta = parse_core_properties(core_xml("<dc:title>T</dc:creator>"));
  ASSERT_FALSE(meta.ok());
  EXPECT_EQ(
      meta.error().display(),
      "XML error: ill-formed document: expected `</dc:title>`, but `</dc:creator>` was found");
}

TEST(ReadCoreProperties, FromPackage) {
  const std::string core = core_xml("<dc:title>Doc</dc:title>");
  test::EntrySpec encrypted;
  encrypted.name = "docProps/core.xml";
  encrypted.data = core;
  // The copy is taken before flags is set, so bad_crc differs from a valid entry only by its
  // checksum.
  test::EntrySpec bad_crc = encrypted;
  // Bit 0 of the ZIP general-purpose flags marks the entry as encrypted; the test expects such an
  // entry to be read as no metadata, not as an error.
  encrypted.flags = 1;
  bad_crc.crc = 0x12345678;
  struct Case {
    const char* label;
    std::string archive;
    std::optional<DocumentMetadata> expected;
    std::string error;
  };
  const Case cases[] = {
      {"present", test::make_docx({{"docProps/core.xml", core}}), title_only("Doc"), ""},
      {"absent", test::make_docx({{"word/document.xml", "<w:document/>"}}), std::nullopt, ""},
      {"encrypted", test::ZipWriter().add(encrypted).finish(), std::nullopt, ""},
      {"bad_crc", test::ZipWriter().add(bad_crc).finish(), std::nullopt,
       "IO error: Invalid checksum"},
      {"not_utf8", test::make_docx({{"docProps/core.xml", core_xml("<dc:title>\xC3</dc:title>")}}),
       std::nullopt, "IO error: stream did not contain valid UTF-8"},
      {"malformed", test::make_docx({{"docProps/core.xml", "<a><!x></a>"}}), std::nullopt,
       "XML error: syntax error: unknown or missed symbol in markup"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Opening must succeed in every case, including bad_crc, so checksum and UTF-8 faults only
    // show up when core.xml is read.
    auto package = DocxPackage::open_memory(c.archive);
    ASSERT_TRUE(package.ok()) << package.error().display();
    const auto meta = read_core_properties(*package);
    // An empty error string selects the success path, where a missing core.xml also gives an empty
    // optional rather than a failure.
    if (c.error.empty()) {
      ASSERT_TRUE(meta.ok()) << meta.error().display();
      EXPECT_EQ(*meta, c.expected);
    } else {
      ASSERT_FALSE(meta.ok());
      EXPECT_EQ(meta.error().display(), c.error);
    }
  }
}

}  // namespace
}  // namespace bc
