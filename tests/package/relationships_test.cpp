/*
 * Tests how relationships parts are parsed, read from a package, named and resolved. Parsing gives
 * a RelationshipMap of four ordered maps, image, hyperlink, header and footer, keyed by Id; other
 * types are dropped. Without a source part, image, header and footer targets get a word/ prefix
 * and hyperlinks stay as written; with a source part name, targets resolve against its folder.
 * Reading the main document's relationships fails on a bad checksum, UTF-8 or XML, while reading a
 * secondary part's relationships turns any such failure into an empty map.
 */
#include "package/relationships.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "package/docx_package.h"
#include "support/case_name.h"
#include "support/zip_writer.h"

namespace bc {
namespace {

// Transitional relationship type prefix; rel() appends a short kind such as image or header to it.
constexpr const char* kNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string rel(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kNs + type + "\" Target=\"" + target + "\"/>";
}

// Every entry of the four maps, one line each, in map order.
std::vector<std::string> dump(const RelationshipMap& map) {
  // Output order comes from this array, not from the XML, so expected lists put image entries
  // first, then hyperlink, header and footer.
  std::vector<std::string> out;
  const std::pair<const char*, const OrderedTargets*> maps[] = {
      {"image", &map.image_targets},
      {"hyperlink", &map.hyperlink_targets},
      {"header", &map.header_targets},
      {"footer", &map.footer_targets},
  };
  for (const auto& [kind, targets] : maps) {
    for (const auto& [id, value] : targets->items())
      out.push_back(std::string(kind) + " " + id + "=" + value);
  }
  return out;
}

struct RelsCase {
  const char* name;
  std::string relationships;  // the Relationship elements inside the root
  std::vector<std::string> entries;
};

// Lets gtest print a failing case by its name instead of dumping its fields.
void PrintTo(const RelsCase& c, std::ostream* os) {
  *os << c.name;
}

class ParseRelationships : public testing::TestWithParam<RelsCase> {};

TEST_P(ParseRelationships, BuildsTheMaps) {
  // rels_xml wraps the elements in a Relationships root before parsing.
  const auto map = parse_relationships(test::rels_xml(GetParam().relationships));
  ASSERT_TRUE(map.ok()) << map.error().detail;
  EXPECT_EQ(dump(*map), GetParam().entries);
}

// As the cases show, only the last Type segment after the final slash is compared, exactly, so a
// trailing slash or "Image" is not an image. A repeated Id keeps its first position but takes the
// last target. Prefixed elements count at any depth, but near names do not. For repeated
// attributes the first plain one wins, and a later prefixed one overrides it. An unquoted value or
// a missing Id or Target drops the element without failing the parse.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseRelationships,
    testing::Values(
        RelsCase{
            "four_kinds_kept_others_dropped",
            rel("rId1", "styles", "styles.xml") + rel("rId2", "image", "media/image1.png") +
                rel("rId3", "header", "header1.xml") + rel("rId4", "footer", "footer1.xml") +
                rel("rId5", "footnotes", "footnotes.xml") + "<Relationship Id=\"rId6\" Type=\"" +
                kNs +
                "hyperlink\" Target=\"https://example.com/a?b=1&amp;c=2\" "
                "TargetMode=\"External\"/>",
            {"image rId2=word/media/image1.png", "hyperlink rId6=https://example.com/a?b=1&amp;c=2",
             "header rId3=word/header1.xml", "footer rId4=word/footer1.xml"}},
        RelsCase{"type_classified_by_last_segment",
                 R"(<Relationship Id="a" Type="image" Target="x.png"/>)"
                 R"(<Relationship Id="b" Type="urn:other/vocabulary/image" Target="y.png"/>)"
                 R"(<Relationship Id="c" Type="http://x/image/" Target="z.png"/>)"
                 R"(<Relationship Id="d" Type="http://x/Image" Target="w.png"/>)"
                 R"(<Relationship Id="e" Target="v.png"/>)",
                 {"image a=word/x.png", "image b=word/y.png"}},
        RelsCase{"later_target_wins_in_first_place",
                 rel("rId1", "image", "a.png") + rel("rId2", "image", "b.png") +
                     rel("rId1", "image", "c.png"),
                 {"image rId1=word/c.png", "image rId2=word/b.png"}},
        RelsCase{"same_id_in_two_maps",
                 rel("rId1", "image", "a.png") + rel("rId1", "header", "h.xml"),
                 {"image rId1=word/a.png", "header rId1=word/h.xml"}},
        RelsCase{"any_prefix_anywhere",
                 "<x:Relationship Id=\"p\" Type=\"image\" Target=\"p.png\"></x:Relationship>"
                 "<Group><Relationship Id=\"n\" Type=\"image\" Target=\"n.png\"/></Group>"
                 "<Relationships Id=\"r\" Type=\"image\" Target=\"r.png\"/>"
                 "<Relationshipx Id=\"s\" Type=\"image\" Target=\"s.png\"/>",
                 {"image p=word/p.png", "image n=word/n.png"}},
        RelsCase{
            "repeated_attribute_first_prefixed_later",
            R"(<Relationship Id="first" Id="second" Type="image" Target="a.png"/>)"
            R"(<Relationship Id="plain" x:Id="prefixed" Type="image" Target="b.png" p:Target="c.png"/>)",
            {"image first=word/a.png", "image prefixed=word/c.png"}},
        RelsCase{"targets_not_resolved",
                 rel("h", "header", "../header1.xml") + rel("i", "image", "/media/a.png") +
                     rel("u", "image", "http://example.com/a.png"),
                 {"image i=word//media/a.png", "image u=word/http://example.com/a.png",
                  "header h=word/../header1.xml"}},
        RelsCase{"empty_target",
                 rel("i", "image", "") + rel("l", "hyperlink", "") + rel("f", "footer", ""),
                 {"image i=word/", "hyperlink l=", "footer f=word/"}},
        RelsCase{"missing_id_or_target_dropped",
                 R"(<Relationship Type="image" Target="a.png"/><Relationship Id="b" Type="image"/>)"
                 R"(<Relationship Id="c" Type="image" Target=c.png/>)",
                 {}},
        RelsCase{"empty_part_body", "", {}}),
    test::CaseName());

// find returns a pointer to the stored target or nullptr. Ids match whole and case-sensitively,
// and each map is separate, so a hyperlink id is not found among images.
TEST(ParseRelationships, LookupIsExactAndCaseSensitive) {
  const auto map =
      parse_relationships(test::rels_xml(rel("rId7", "hyperlink", "https://a.example/")));
  ASSERT_TRUE(map.ok());
  ASSERT_NE(map->hyperlink_targets.find("rId7"), nullptr);
  EXPECT_EQ(*map->hyperlink_targets.find("rId7"), "https://a.example/");
  EXPECT_EQ(map->hyperlink_targets.find("rid7"), nullptr);
  EXPECT_EQ(map->hyperlink_targets.find("rId"), nullptr);
  EXPECT_EQ(map->image_targets.find("rId7"), nullptr);
}

TEST(ParseRelationships, MalformedPartFails) {
  // A mismatched end tag fails the whole parse with the reader's message, unlike the silently
  // dropped elements above.
  const auto map = parse_relationships(test::rels_xml(rel("rId1", "image", "a.png") + "</Other>"));
  ASSERT_FALSE(map.ok());
  EXPECT_EQ(
      map.error().display(),
      "XML error: ill-formed document: expected `</Relationships>`, but `</Other>` was found");
}

TEST(ReadRelationships, FromPackage) {
  const std::string rels = test::rels_xml(rel("rId1", "image", "media/a.png"));
  struct Case {
    const char* label;
    std::string archive;
    std::vector<std::string> entries;  // when the read succeeds
    std::string error;                 // display text when it fails
  };
  // One entry copied three ways. Setting general-purpose flag bit 0 marks it encrypted, the method
  // override makes its compression unsupported, and a wrong CRC makes its data fail the check.
  test::EntrySpec encrypted;
  encrypted.name = "word/_rels/document.xml.rels";
  encrypted.data = rels;
  test::EntrySpec unsupported = encrypted;
  test::EntrySpec bad_crc = encrypted;
  encrypted.flags = 1;
  unsupported.method_number_override = 98;  // PPMd
  bad_crc.crc = 0x12345678;
  // An absent, encrypted or unsupported-method entry reads as an empty map rather than an error. A
  // bad CRC, invalid UTF-8 or malformed XML fail with their message, and a leading byte-order mark
  // is skipped.
  const Case cases[] = {
      {"present",
       test::make_docx({{"word/_rels/document.xml.rels", rels}}),
       {"image rId1=word/media/a.png"},
       ""},
      {"absent", test::make_docx({{"word/document.xml", "<w:document/>"}}), {}, ""},
      {"encrypted", test::ZipWriter().add(encrypted).finish(), {}, ""},
      {"unsupported_method", test::ZipWriter().add(unsupported).finish(), {}, ""},
      {"bad_crc", test::ZipWriter().add(bad_crc).finish(), {}, "IO error: Invalid checksum"},
      {"not_utf8",
       test::make_docx({{"word/_rels/document.xml.rels", "<Relationships>\xFF</Relationships>"}}),
       {},
       "IO error: stream did not contain valid UTF-8"},
      {"malformed",
       test::make_docx({{"word/_rels/document.xml.rels",
                         "<Relationships><Relationship>"
                         "</Relationships>"}}),
       {},
       "XML error: ill-formed document: expected `</Relationship>`, but `</Relationships>` was "
       "found"},
      {"bom",
       test::make_docx({{"word/_rels/document.xml.rels", "\xEF\xBB\xBF" + rels}}),
       {"image rId1=word/media/a.png"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto package = DocxPackage::open_memory(c.archive);
    ASSERT_TRUE(package.ok()) << package.error().display();
    // The main document's relationships are read from word/_rels/document.xml.rels here, the one
    // name these archives use.
    const auto map = read_relationships(*package);
    if (c.error.empty()) {
      ASSERT_TRUE(map.ok()) << map.error().display();
      EXPECT_EQ(dump(*map), c.entries);
    } else {
      ASSERT_FALSE(map.ok());
      EXPECT_EQ(map.error().display(), c.error);
    }
  }
}

TEST(PartRelationships, NameBesideThePart) {
  // The relationships part is the part's own name plus .rels, inside a _rels folder beside it. The
  // path is not normalised, so word/../ stays as written.
  const std::pair<const char*, const char*> cases[] = {
      {"word/header1.xml", "word/_rels/header1.xml.rels"},
      {"word/footnotes.xml", "word/_rels/footnotes.xml.rels"},
      {"word/sub/footer2.xml", "word/sub/_rels/footer2.xml.rels"},
      {"word/../header1.xml", "word/../_rels/header1.xml.rels"},
      {"header1.xml", "_rels/header1.xml.rels"},
  };
  for (const auto& [part, rels] : cases) EXPECT_EQ(relationships_part_name(part), rels) << part;
}

// A secondary part's relationships never fail the run: whatever keeps them
// from being read leaves them empty.
TEST(PartRelationships, UnreadableOnesAreEmpty) {
  const std::string name = "word/_rels/header1.xml.rels";
  const std::string rels =
      test::rels_xml(rel("rId1", "image", "media/logo.png") + rel("rId2", "hyperlink", "x"));
  // Unnamed fields keep their defaults, so each spec differs from a plain entry in only the one
  // field set.
  test::EntrySpec encrypted{.name = name, .data = rels, .flags = 1};
  test::EntrySpec bad_crc{.name = name, .data = rels, .crc = 0x12345678};
  // A byte appended after the root makes the data invalid UTF-8, while malformed adds mismatched
  // tags after it.
  test::EntrySpec not_utf8{.name = name, .data = rels + "\xFF"};
  test::EntrySpec malformed{.name = name, .data = rels + "<a></b>"};
  // The second archive holds only the main document's relationships, so the header's own lookup
  // finds nothing and gives an empty map.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {test::ZipWriter().add(name, rels).finish(),
       {"image rId1=word/media/logo.png", "hyperlink rId2=x"}},
      {test::ZipWriter().add("word/_rels/document.xml.rels", rels).finish(), {}},
      {test::ZipWriter().add(encrypted).finish(), {}},
      {test::ZipWriter().add(bad_crc).finish(), {}},
      {test::ZipWriter().add(not_utf8).finish(), {}},
      {test::ZipWriter().add(malformed).finish(), {}},
  };
  for (const auto& [archive, entries] : cases) {
    auto package = DocxPackage::open_memory(archive);
    ASSERT_TRUE(package.ok()) << package.error().display();
    // read_part_relationships returns the map directly, with no error to check.
    EXPECT_EQ(dump(read_part_relationships(*package, "word/header1.xml")), entries);
  }
}

TEST(ResolveTarget, FromThePartsFolderOrTheRoot) {
  // A target resolves from the source's folder, or from the root when it starts with a slash or
  // the source is empty. Extra .. segments stop at the root, and . and empty segments are removed.
  // For example, word/document2.xml with ../../../a.png gives a.png.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"word/document2.xml", "media/a.png", "word/media/a.png"},
      {"word/document2.xml", "/word/media/a.png", "word/media/a.png"},
      {"word/document2.xml", "../media/a.png", "media/a.png"},
      {"word/document2.xml", "../../../a.png", "a.png"},
      {"word/sub/x.xml", "./y//z.xml", "word/sub/y/z.xml"},
      {"", "word/document.xml", "word/document.xml"},
      {"", "/word/document.xml", "word/document.xml"},
      {"main.xml", "media/a.png", "media/a.png"},
  };
  for (const auto& [source, target, part] : cases)
    EXPECT_EQ(resolve_target(source, target), part) << source << " " << target;
}

// Resolved, a part's targets follow its folder; links stay as written.
TEST(ParseRelationships, ResolvedAgainstTheirPart) {
  // Passing the source part name replaces the word/ prefix with resolution: /img/a.png becomes
  // img/a.png, h.xml becomes doc/h.xml, and the hyperlink keeps ../x.html.
  const auto map = parse_relationships(
      test::rels_xml(rel("rId1", "image", "/img/a.png") + rel("rId2", "header", "h.xml") +
                     rel("rId3", "hyperlink", "../x.html")),
      "doc/main.xml");
  ASSERT_TRUE(map.ok());
  EXPECT_EQ(dump(*map),
            (std::vector<std::string>{"image rId1=img/a.png", "hyperlink rId3=../x.html",
                                      "header rId2=doc/h.xml"}));
}

}  // namespace
}  // namespace bc
