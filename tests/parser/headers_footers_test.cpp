/*
 * Tests HeaderFooterParser, which turns a list of HeaderFooterRef (a type and a relationship id)
 * into HeaderFooterRecord values. Each id is resolved through the header or footer target map of a
 * RelationshipMap, the target part is read from the DocxPackage, and its body is parsed into
 * sections. The fixture builds the relationship map by hand and the package in memory, and parse()
 * runs a new parser for each call. texts_of flattens records into their type and section texts for
 * comparison. The tests cover reference order, repeated ids, kind selection, parts that can't be
 * found, opened or parsed, IO failures, references from the main document's sectPr, and one parser
 * object reading each part once across calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "package/docx_package.h"
#include "parser/secondary_parts.h"
#include "support/zip_writer.h"

namespace bc {
namespace {

using test::entry;

// Namespace declaration shared by the header and footer root elements built below.
constexpr const char* kW =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

std::string para(const std::string& text) {
  return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

std::string header_xml(const std::string& inner) {
  return std::string("<?xml version=\"1.0\"?>\n<w:hdr ") + kW + ">" + inner + "</w:hdr>";
}
std::string footer_xml(const std::string& inner) {
  return std::string("<?xml version=\"1.0\"?>\n<w:ftr ") + kW + ">" + inner + "</w:ftr>";
}

// Comparable summary of one record; the defaulted == lets EXPECT_EQ compare whole vectors, and
// "<table>" marks a section that has no content.
struct Texts {
  std::string type;
  std::vector<std::string> texts;
  bool operator==(const Texts&) const = default;
};

std::vector<Texts> texts_of(const std::vector<HeaderFooterRecord>& records) {
  std::vector<Texts> out;
  for (const HeaderFooterRecord& r : records) {
    Texts t{r.type, {}};
    for (const Section& s : r.sections)
      t.texts.push_back(s.content() ? s.content()->text : "<table>");
    out.push_back(std::move(t));
  }
  return out;
}

// A package of header and footer parts with a hand-built relationship map,
// so only this parser's lookups are under test.
class HeadersFooters : public ::testing::Test {
 protected:
  // rIdSame reaches header1.xml through a second id, rIdEmpty names a part with no sections, and
  // rIdGone names a target absent from every package built here. rIdF1 exists only in the footer
  // map.
  void SetUp() override {
    rels_.header_targets.insert("rIdH1", "word/header1.xml");
    rels_.header_targets.insert("rIdH2", "word/header2.xml");
    rels_.header_targets.insert("rIdH3", "word/header3.xml");
    rels_.header_targets.insert("rIdSame", "word/header1.xml");
    rels_.header_targets.insert("rIdEmpty", "word/empty.xml");
    rels_.header_targets.insert("rIdGone", "word/missing.xml");
    rels_.footer_targets.insert("rIdF1", "word/footer1.xml");
  }

  // Extra parts are appended after the standard ones, so a test can add parts its own relationship
  // entries point to.
  void open(std::vector<std::pair<std::string, std::string>> extra = {}) {
    std::vector<std::pair<std::string, std::string>> parts = {
        {"word/document.xml", test::document_xml("")},
        // longest first, so a reused read buffer must shrink correctly
        {"word/header1.xml", header_xml(para("header one, the longest of the headers here"))},
        {"word/header2.xml", header_xml(para("first page"))},
        {"word/header3.xml", header_xml(para("even"))},
        {"word/empty.xml", header_xml("<w:p><w:r><w:t> </w:t></w:r></w:p><w:p/>")},
        {"word/footer1.xml", footer_xml(para("page footer"))},
    };
    for (auto& p : extra) parts.push_back(std::move(p));
    open_archive(test::make_docx(parts));
  }

  // package_ is optional because the package can only be built once the archive exists; emplace
  // replaces any package from an earlier call.
  void open_archive(std::string archive) {
    archive_ = std::move(archive);
    auto package = DocxPackage::open_memory(archive_);
    ASSERT_TRUE(package.ok()) << package.error().display();
    package_.emplace(std::move(package).value());
  }

  // kind "hdr" selects the header target map; any other string selects footers.
  std::vector<Texts> run_ok(const std::vector<HeaderFooterRef>& refs, std::string_view kind) {
    auto r = parse(refs, kind);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
    return r.ok() ? texts_of(r.value()) : std::vector<Texts>{};
  }

  // One call of a parser of its own, as the first of a run.
  Result<std::vector<HeaderFooterRecord>> parse(const std::vector<HeaderFooterRef>& refs,
                                                std::string_view kind) {
    PartImageTargets images;
    // A new parser for each call, so no record of earlier reads carries over between calls.
    return HeaderFooterParser(*package_, rels_).parse(refs, kind, images);
  }

  RelationshipMap rels_;
  std::string archive_;
  std::optional<DocxPackage> package_;
};

TEST_F(HeadersFooters, NoReferencesNoRecords) {
  open();
  EXPECT_TRUE(run_ok({}, "hdr").empty());
  EXPECT_TRUE(run_ok({}, "ftr").empty());
}

// Records follow the order of the references, and each record carries its reference's type.
TEST_F(HeadersFooters, EachReferenceInOrderWithItsType) {
  open();
  EXPECT_EQ(run_ok({{"default", "rIdH1"}, {"first", "rIdH2"}, {"even", "rIdH3"}}, "hdr"),
            (std::vector<Texts>{{"default", {"header one, the longest of the headers here"}},
                                {"first", {"first page"}},
                                {"even", {"even"}}}));
}

// rIdH1 appears three times, and only its first reference, typed "first", yields a record. rIdSame
// is a different id reaching the same part, so it yields a second record with the same text.
// Repeats are judged by relationship id, not by target.
TEST_F(HeadersFooters, EachRelationshipIdFollowedOnceWithTheFirstType) {
  open();
  // Different ids reaching the same part are not repeats.
  EXPECT_EQ(
      run_ok({{"first", "rIdH1"}, {"default", "rIdH1"}, {"even", "rIdH1"}, {"odd", "rIdSame"}},
             "hdr"),
      (std::vector<Texts>{{"first", {"header one, the longest of the headers here"}},
                          {"odd", {"header one, the longest of the headers here"}}}));
}

TEST_F(HeadersFooters, KindSelectsTheTargetMap) {
  open();
  // A footer reference whose relationship is of the header type is not found.
  EXPECT_TRUE(run_ok({{"default", "rIdH1"}}, "ftr").empty());
  // rIdF1 is only in the footer map, so a header lookup misses it and yields nothing.
  EXPECT_TRUE(run_ok({{"default", "rIdF1"}}, "hdr").empty());
  EXPECT_EQ(run_ok({{"default", "rIdF1"}}, "ftr"),
            (std::vector<Texts>{{"default", {"page footer"}}}));
  // Every kind other than "hdr" means footers.
  EXPECT_EQ(run_ok({{"default", "rIdF1"}}, "footer"),
            (std::vector<Texts>{{"default", {"page footer"}}}));
}

// An unknown id, a target missing from the package and a part whose whitespace run and empty
// paragraph give no sections are each dropped without error. The later valid reference is still
// read.
TEST_F(HeadersFooters, UnusableReferencesAreSkippedSilently) {
  open();
  EXPECT_EQ(run_ok({{"default", "rIdNoSuchRelationship"},
                    {"default", "rIdGone"},   // part absent from the package
                    {"default", "rIdEmpty"},  // part without sections
                    {"even", "rIdH3"}},
                   "hdr"),
            (std::vector<Texts>{{"even", {"even"}}}));
}

TEST_F(HeadersFooters, UnopenablePartIsSkipped) {
  rels_.header_targets.insert("rIdLocked", "word/locked.xml");
  test::EntrySpec locked = entry("word/locked.xml", header_xml(para("secret")));
  // Bit 0 of the ZIP general-purpose flags marks the entry encrypted, so the package can't open
  // it; that reference is skipped and the next one is still read.
  locked.flags = 1;  // encrypted
  open_archive(test::ZipWriter()
                   .add("word/document.xml", test::document_xml(""))
                   .add(locked)
                   .add("word/header3.xml", header_xml(para("even")))
                   .finish());
  EXPECT_EQ(run_ok({{"default", "rIdLocked"}, {"even", "rIdH3"}}, "hdr"),
            (std::vector<Texts>{{"even", {"even"}}}));
}

// A checksum mismatch, unlike an unopenable entry, fails the whole call with an IO error, and the
// header2 record already built is not returned.
TEST_F(HeadersFooters, ReadFailureEndsTheCallWithIo) {
  rels_.header_targets.insert("rIdBad", "word/bad.xml");
  test::EntrySpec bad = entry("word/bad.xml", header_xml(para("x")));
  bad.crc = 7;
  open_archive(test::ZipWriter()
                   .add("word/document.xml", test::document_xml(""))
                   .add("word/header2.xml", header_xml(para("first page")))
                   .add(bad)
                   .finish());
  auto r = parse({{"first", "rIdH2"}, {"default", "rIdBad"}}, "hdr");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "IO error: Invalid checksum");
}

// The table part gives a paragraph section followed by a Table section. The broken part leaves a
// run unclosed, yet the call succeeds and keeps the paragraph before it, which differs from the
// comments and notes parsers, where bad XML fails the part.
TEST_F(HeadersFooters, TableAndMalformedContent) {
  rels_.header_targets.insert("rIdTable", "word/table.xml");
  rels_.header_targets.insert("rIdBroken", "word/broken.xml");
  open({{"word/table.xml", header_xml(para("above") + "<w:tbl><w:tr><w:tc>" + para("cell") +
                                      "</w:tc></w:tr></w:tbl>")},
        // the body parser keeps what it completed before the fault
        {"word/broken.xml", header_xml(para("before") + "<w:p><w:r></w:p>")}});
  auto r = parse({{"default", "rIdTable"}, {"first", "rIdBroken"}}, "hdr");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value().size(), 2u);
  const auto& table = r.value()[0].sections;
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[1].type(), SectionType::Table);
  EXPECT_EQ(texts_of({r.value()[1]}), (std::vector<Texts>{{"first", {"before"}}}));
}

TEST_F(HeadersFooters, ReferencesCollectedFromTheMainDocument) {
  open();
  // parse_body gathers the header and footer references of sectPr. The headerReference without
  // w:type comes back as "default", so rIdH2's "first page" text appears under that type.
  const BodyParseResult body = parse_body(
      test::document_xml(para("body") +
                         R"(<w:sectPr><w:headerReference r:id="rIdH2"/>)"
                         R"(<w:headerReference w:type="first" r:id="rIdH3"/>)"
                         R"(<w:footerReference w:type="default" r:id="rIdF1"/></w:sectPr>)"),
      rels_);
  EXPECT_EQ(run_ok(body.header_refs, "hdr"),
            (std::vector<Texts>{{"default", {"first page"}}, {"first", {"even"}}}));
  EXPECT_EQ(run_ok(body.footer_refs, "ftr"), (std::vector<Texts>{{"default", {"page footer"}}}));
}

// A part is read and parsed once per run, however many ids name it and in
// whichever list: the parts' image relationships, gathered when a part is
// read, show each read.
TEST_F(HeadersFooters, EachPartReadOnceForEveryIdThatNamesIt) {
  // 10000 distinct ids all name header1.xml, so each yields a record. The single image
  // relationship list shows the part was read only once.
  std::vector<HeaderFooterRef> refs;
  for (int i = 0; i < 10000; ++i) {
    const std::string id = "rIdMany" + std::to_string(i);
    rels_.header_targets.insert(id, "word/header1.xml");
    refs.push_back({i == 0 ? "first" : "default", id});
  }
  // This id is in the footer map but also targets header1.xml, so the footer call reaches an
  // already-read part.
  rels_.footer_targets.insert("rIdAlso", "word/header1.xml");
  open({{"word/_rels/header1.xml.rels",
         test::rels_xml("<Relationship Id=\"rId1\" Type=\"image\" Target=\"media/logo.png\"/>")}});
  // One parser object serves both calls, so what it has read persists from the header call into
  // the footer call.
  HeaderFooterParser parser(*package_, rels_);
  PartImageTargets images;
  auto headers = parser.parse(refs, "hdr", images);
  ASSERT_TRUE(headers.ok());
  ASSERT_EQ(headers.value().size(), refs.size());
  EXPECT_EQ(texts_of({headers.value().front(), headers.value().back()}),
            (std::vector<Texts>{{"first", {"header one, the longest of the headers here"}},
                                {"default", {"header one, the longest of the headers here"}}}));
  auto footers = parser.parse({{"default", "rIdAlso"}, {"even", "rIdF1"}}, "ftr", images);
  ASSERT_TRUE(footers.ok());
  EXPECT_EQ(texts_of(footers.value()),
            (std::vector<Texts>{{"default", {"header one, the longest of the headers here"}},
                                {"even", {"page footer"}}}));
  ASSERT_EQ(images.size(), 2u);  // header1.xml, then footer1.xml
  // The relationship target "media/logo.png" is resolved against the word/ folder of the part that
  // owns it.
  EXPECT_EQ(images[0].items(),
            (std::vector<std::pair<std::string, std::string>>{{"rId1", "word/media/logo.png"}}));
  // footer1.xml has no relationships part, so its entry exists but is empty.
  EXPECT_TRUE(images[1].empty());
}

}  // namespace
}  // namespace bc
