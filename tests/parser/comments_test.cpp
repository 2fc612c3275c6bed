/*
 * Checks parse_comments_text and parse_comments, which turn a comments part into CommentRecord
 * values, each with an id, the raw author and date, its sections, and an anchor looked up by id.
 * The helpers build a w:comments document out of w:comment elements whose paragraphs hold one run
 * each. Table-driven cases pin down several rules: the id rule, attribute precedence, a sort by id
 * that keeps document order among equal ids, and how nested, self-closing or unfinished elements
 * are treated. The fixture at the end reads through an in-memory DOCX package, where a missing
 * part gives no comments and checksum or UTF-8 failures come back as IO errors.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "package/docx_package.h"
#include "parser/secondary_parts.h"
#include "support/zip_writer.h"

namespace bc {
namespace {

using test::entry;

// Empty maps: with no anchors passed, every record's anchor stays empty unless a test supplies its
// own map.
const RelationshipMap kNoRelationships;
const std::map<uint32_t, TextAnchor> kNoAnchors;

std::string comments_xml(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<w:comments xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
         inner + "</w:comments>";
}

std::string para(const std::string& text) {
  return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

std::string comment(const std::string& attrs, const std::string& text) {
  return "<w:comment " + attrs + ">" + para(text) + "</w:comment>";
}

// On an error result this fails the test with the error's display text, then returns an empty
// vector so the caller's size checks still run instead of calling value() on a failure.
std::vector<CommentRecord> parse_ok(const std::string& xml,
                                    const std::map<uint32_t, TextAnchor>& anchors = kNoAnchors) {
  auto r = parse_comments_text(xml, kNoRelationships, anchors);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
  return r.ok() ? r.value() : std::vector<CommentRecord>{};
}

std::vector<uint32_t> ids_of(const std::vector<CommentRecord>& comments) {
  std::vector<uint32_t> ids;
  for (const CommentRecord& c : comments) ids.push_back(c.id);
  return ids;
}

std::string first_text(const CommentRecord& c) {
  if (c.sections.empty() || c.sections[0].content() == nullptr) return "<none>";
  return c.sections[0].content()->text;
}

TEST(Comments, RecordCarriesAttributesAndSections) {
  auto comments = parse_ok(comments_xml(
      R"(<w:comment w:id="4" w:author="Ann" w:date="2024-01-02T03:04:05Z" w:initials="A">)" +
      para("first") + para("second") + "</w:comment>"));
  ASSERT_EQ(comments.size(), 1u);
  const CommentRecord& c = comments[0];
  EXPECT_EQ(c.id, 4u);
  EXPECT_EQ(c.author, "Ann");
  EXPECT_EQ(c.date, "2024-01-02T03:04:05Z");  // as written, not parsed
  // No anchor map is passed here, so the optional anchor must be empty.
  EXPECT_FALSE(c.anchor);
  ASSERT_EQ(c.sections.size(), 2u);
  EXPECT_EQ(c.sections[1].content()->text, "second");
}

// Two comments share id 3, and "three a" comes before "three b" in the input. The expected order
// 2, 3, 3, 5, 9, with "three a" first, shows that equal ids keep document order.
TEST(Comments, SortedByIdStably) {
  auto comments =
      parse_ok(comments_xml(comment(R"(w:id="5")", "five") + comment(R"(w:id="3")", "three a") +
                            comment(R"(w:id="2")", "two") + comment(R"(w:id="9")", "nine") +
                            comment(R"(w:id="3")", "three b")));
  ASSERT_EQ(ids_of(comments), (std::vector<uint32_t>{2, 3, 3, 5, 9}));
  EXPECT_EQ(first_text(comments[1]), "three a");
  EXPECT_EQ(first_text(comments[2]), "three b");
  EXPECT_EQ(first_text(comments[3]), "five");
}

struct IdCase {
  const char* id_attrs;
  std::optional<uint32_t> id;
};

// Accepted ids are decimal digits with an optional leading plus, from 0 up to 4294967295.
// Out-of-range, negative (even "-0"), non-numeric, empty or space-led values drop the comment
// without failing the parse. The id attribute is matched by local name under any prefix, and the
// last one present decides even when it spoils an earlier valid one.
TEST(Comments, IdRule) {
  const IdCase cases[] = {
      {R"(w:id="0")", 0},
      {R"(w:id="+12")", 12},
      {R"(w:id="4294967295")", 4294967295u},
      {R"(w:id="4294967296")", std::nullopt},
      {R"(w:id="-1")", std::nullopt},
      {R"(w:id="-0")", std::nullopt},
      {R"(w:id="word")", std::nullopt},
      {R"(w:id="")", std::nullopt},
      {R"(w:id=" 1")", std::nullopt},
      {R"(w:author="no id")", std::nullopt},
      // the last id attribute decides, in both directions
      {R"(w:id="1" id="x")", std::nullopt},
      {R"(w:id="x" id="7")", 7},
      {R"(w:id="1" x:id="2")", 2},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.id_attrs);
    auto comments = parse_ok(comments_xml(comment(c.id_attrs, "text")));
    // A case with an id expects exactly one record carrying that id; a nullopt case expects the
    // comment to be skipped and the result empty.
    if (c.id) {
      ASSERT_EQ(comments.size(), 1u);
      EXPECT_EQ(comments[0].id, *c.id);
    } else {
      EXPECT_TRUE(comments.empty());
    }
  }
}

struct AuthorCase {
  const char* attrs;
  std::optional<std::string> author;
  std::optional<std::string> date;
};

// Author and date are kept as written: entities such as &amp; are not unescaped, and an empty
// value stays an empty string rather than becoming absent. Attributes with the same local name
// under different prefixes are resolved in favour of the last one.
TEST(Comments, AuthorAndDateAreRawValuesLastOneWins) {
  const AuthorCase cases[] = {
      {R"(w:id="1")", std::nullopt, std::nullopt},
      {R"(w:id="1" w:author="" w:date="")", "", ""},
      {R"(w:id="1" w:author="Tom &amp; Jerry")", "Tom &amp; Jerry", std::nullopt},
      {R"(w:id="1" w:author="first" author="second")", "second", std::nullopt},
      {R"(w:id="1" date="d1" x:date="d2")", std::nullopt, "d2"},
      {R"(w:id="1" w:author="same" w:author="dup")", "same", std::nullopt},  // repeated name: first
  };
  for (const AuthorCase& c : cases) {
    SCOPED_TRACE(c.attrs);
    auto comments = parse_ok(comments_xml(comment(c.attrs, "x")));
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0].author, c.author);
    EXPECT_EQ(comments[0].date, c.date);
  }
}

// Unlike notes, a comment whose only child is an empty paragraph, or that has no children at all,
// is still a record, just with an empty sections list.
TEST(Comments, CommentWithoutSectionsIsKept) {
  auto comments = parse_ok(comments_xml(R"(<w:comment w:id="1"><w:p/></w:comment>)"
                                        R"(<w:comment w:id="2"></w:comment>)"
                                        R"(<w:comment w:id="3"/>)"));
  ASSERT_EQ(ids_of(comments), (std::vector<uint32_t>{1, 2}));  // self-closing is no comment
  EXPECT_TRUE(comments[0].sections.empty());
  EXPECT_TRUE(comments[1].sections.empty());
}

// Anchors are found by id. After sorting, the ids are 2, 2, 3, so both id-2 comments get the id-2
// anchor and the id-3 comment gets none. The entry for 7 has no comment and simply goes unused.
TEST(Comments, AnchorOfItsOwnId) {
  const std::map<uint32_t, TextAnchor> anchors = {{2, TextAnchor{1, 4, 9}},
                                                  {7, TextAnchor{0, 0, 3}}};
  auto comments = parse_ok(comments_xml(comment(R"(w:id="2")", "a") + comment(R"(w:id="3")", "b") +
                                        comment(R"(w:id="2")", "c")),
                           anchors);
  ASSERT_EQ(comments.size(), 3u);
  EXPECT_EQ(comments[0].anchor, (TextAnchor{1, 4, 9}));
  EXPECT_EQ(comments[1].anchor, (TextAnchor{1, 4, 9}));
  EXPECT_FALSE(comments[2].anchor);
}

// The inner w:comment is not read as a record of its own; it only deepens the nesting, so the
// first end tag closes it and the second closes the outer comment. Its id 0 is absent from the
// result, and the outer comment keeps its own author and first paragraph.
TEST(Comments, NestedCommentElementOnlyMovesDepth) {
  auto comments = parse_ok(comments_xml(R"(<w:comment w:id="1" w:author="outer">)" + para("a") +
                                        comment(R"(w:id="0" w:author="inner")", "b") +
                                        "</w:comment>" + comment(R"(w:id="6")", "c")));
  ASSERT_EQ(ids_of(comments), (std::vector<uint32_t>{1, 6}));
  EXPECT_EQ(comments[0].author, "outer");
  EXPECT_EQ(first_text(comments[0]), "a");
}

TEST(Comments, SkippedOrUnfinishedCommentsTakeTheirContentWithThem) {
  // A comment nested in one without a valid id is part of it; input that
  // ends inside a comment keeps the comments before it.
  auto nested = parse_ok(comments_xml(R"(<w:comment w:id="x">)" + comment(R"(w:id="2")", "in") +
                                      "</w:comment>" + comment(R"(w:id="3")", "after")));
  // The id "x" makes the outer comment invalid, and the id-2 comment nested inside it is skipped
  // along with it.
  EXPECT_EQ(ids_of(nested), (std::vector<uint32_t>{3}));
  // No XML declaration and no closing tags: comment 2 is still open when input ends, yet the call
  // succeeds and keeps comment 1.
  auto open = parse_comments_text(
      "<w:comments>" + comment(R"(w:id="1")", "done") + R"(<w:comment w:id="2">)" + para("open"),
      kNoRelationships, kNoAnchors);
  ASSERT_TRUE(open.ok());
  EXPECT_EQ(ids_of(open.value()), (std::vector<uint32_t>{1}));
}

// One mismatched end tag fails the whole part with ErrorKind::Xml, and the valid comment 1 before
// it is not returned. The message is the XML reader's text behind an "XML error: " prefix.
TEST(Comments, MalformedPartFailsWithTheReaderMessage) {
  auto bad = parse_comments_text(
      comments_xml(comment(R"(w:id="1")", "ok") + R"(<w:comment w:id="2"><w:p></w:r></w:comment>)"),
      kNoRelationships, kNoAnchors);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, ErrorKind::Xml);
  EXPECT_EQ(bad.error().display(),
            "XML error: ill-formed document: expected `</w:p>`, but `</w:r>` was found");
}

class CommentsPackage : public ::testing::Test {
 protected:
  // Stores the archive in archive_ and opens the package from that member rather than from the
  // parameter, then parses the comments with no anchors.
  Result<std::vector<CommentRecord>> run(const std::string& archive) {
    archive_ = archive;
    auto package = DocxPackage::open_memory(archive_);
    EXPECT_TRUE(package.ok());
    // An open failure becomes this call's result, so the test's own asserts see it.
    if (!package.ok()) return unexpected(package.error());
    // Collects image relationship targets of the parts read; these tests do not inspect it.
    PartImageTargets images;
    return parse_comments(package.value(), kNoAnchors, images);
  }
  std::string archive_;
};

TEST_F(CommentsPackage, ReadsWordCommentsXml) {
  auto r =
      run(test::make_docx({{"word/document.xml", test::document_xml("")},
                           {"word/comments.xml", comments_xml(comment(R"(w:id="8")", "hi"))}}));
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(ids_of(r.value()), (std::vector<uint32_t>{8}));
  EXPECT_EQ(first_text(r.value()[0]), "hi");
}

// A package with no comments part yields an ok result with no records, not an error.
TEST_F(CommentsPackage, AbsentPartGivesNoComments) {
  auto r = run(test::make_docx({{"word/document.xml", test::document_xml("")}}));
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.value().empty());
}

// The part is present in both cases, but its bytes can't be read as text. A wrong CRC, or a 0xff
// byte that is not valid UTF-8, each comes back as an IO error rather than an XML error.
TEST_F(CommentsPackage, ReadFailuresAreIo) {
  test::EntrySpec bad_crc = entry("word/comments.xml", comments_xml(comment(R"(w:id="1")", "x")));
  bad_crc.crc = 1;
  const test::EntrySpec not_utf8 =
      entry("word/comments.xml", comments_xml(comment(R"(w:id="1")", "\xff")));
  const std::pair<test::EntrySpec, const char*> cases[] = {
      {bad_crc, "IO error: Invalid checksum"},
      {not_utf8, "IO error: stream did not contain valid UTF-8"},
  };
  for (const auto& [item, message] : cases) {
    auto r =
        run(test::ZipWriter().add("word/document.xml", test::document_xml("")).add(item).finish());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().display(), message);
  }
}

}  // namespace
}  // namespace bc
