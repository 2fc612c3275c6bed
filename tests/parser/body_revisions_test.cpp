// Tracked insertions and deletions, and comment anchors.
#include <gtest/gtest.h>

#include <string>

#include "body_render.h"

namespace bc::test {
namespace {

// One parameter row: a body of markup and the three renderings expected from it, each empty when
// nothing is expected. In revisions a record reads as + or -, the author, the quoted text, then
// @section:start-end in bytes, with records joined by |. For example, "+A'big '@0:6-10" is section
// 0, starting after the 6 bytes of "Hello " and spanning the 4 of "big ". A deletion's text is not
// in the section, so its start and end coincide. Anchors read id=section:start-end.
struct Case {
  const char* name;
  std::string body;
  std::string sections;
  std::string revisions;
  std::string anchors;
};

// gtest finds this overload by argument lookup, so a failing parameter is named by its case name
// instead of being dumped.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// One parse feeds all three comparisons, so sections, revisions and anchors are checked against
// the same result. Each message carries the body so the failing input is visible.
void expect_records(const Case& c) {
  const BodyParseResult r = parse_in_body(c.body);
  EXPECT_EQ(render(r.sections), c.sections) << c.body;
  EXPECT_EQ(render(r.revisions), c.revisions) << c.body;
  EXPECT_EQ(render(r.comment_anchors), c.anchors) << c.body;
}

// Besides the Revisions rows, the CommentRanges rows and the plain test
// AbsentAuthorAndDateStayAbsent also run under this name.
class BodyRevisions : public ::testing::TestWithParam<Case> {};

TEST_P(BodyRevisions, Records) {
  expect_records(GetParam());
}

// Moves: the text where it went is inserted, where it was deleted, so it
// counts once, in every part.
class BodyMoves : public ::testing::TestWithParam<Case> {};

TEST_P(BodyMoves, Records) {
  expect_records(GetParam());
}

TEST_P(BodyMoves, OnceInEveryPart) {
  expect_same_in_other_parts(GetParam().body, GetParam().sections);
}

// By default the insertion's only attribute is author A, the A in "+A...". Any attrs given replace
// it whole, so attrs without w:author leave the insertion with no author, as
// AbsentAuthorAndDateStayAbsent checks.
std::string ins(const std::string& content, const std::string& attrs = "w:author=\"A\"") {
  return "<w:ins " + attrs + ">" + content + "</w:ins>";
}
// There are no attributes by default, so deletions carry no author and render straight as "-'...".
// The space before attrs is added only when some are given, keeping the bare tag "<w:del>".
std::string del(const std::string& content, const std::string& attrs = "") {
  return "<w:del" + (attrs.empty() ? "" : " " + attrs) + ">" + content + "</w:del>";
}
// Deleted text goes in w:delText, not w:t. xml:space="preserve" keeps the trailing space of "old
// ", which the expected "-'old '" includes.
std::string deleted(const std::string& text) {
  return "<w:r><w:delText xml:space=\"preserve\">" + text + "</w:delText></w:r>";
}
// Fixed id 1 and author M, as move_to uses id 2 and M, so every move record in the Moves rows
// renders with author M.
std::string move_from(const std::string& content) {
  return "<w:moveFrom w:id=\"1\" w:author=\"M\">" + content + "</w:moveFrom>";
}
std::string move_to(const std::string& content) {
  return "<w:moveTo w:id=\"2\" w:author=\"M\">" + content + "</w:moveTo>";
}
// The markers that name a move: they hold no text.
std::string from_range(const std::string& content) {
  // The content sits between a start and an end marker with id 3. to_range uses id 4, and both
  // carry the same w:name, move1.
  return "<w:moveFromRangeStart w:id=\"3\" w:name=\"move1\"/>" + content +
         "<w:moveFromRangeEnd w:id=\"3\"/>";
}
std::string to_range(const std::string& content) {
  return "<w:moveToRangeStart w:id=\"4\" w:name=\"move1\"/>" + content +
         "<w:moveToRangeEnd w:id=\"4\"/>";
}
std::string crs(int id) {
  return "<w:commentRangeStart w:id=\"" + std::to_string(id) + "\"/>";
}
std::string cre(int id) {
  return "<w:commentRangeEnd w:id=\"" + std::to_string(id) + "\"/>";
}
std::string p(const std::string& content) {
  return "<w:p>" + content + "</w:p>";
}
std::string cell_table(const std::string& cell_content) {
  return "<w:tbl><w:tr><w:tc>" + cell_content + "</w:tc></w:tr></w:tbl>";
}

// In leading_space_corrected the two leading spaces are dropped from the text, so the insertion
// moves from 2-4 to 0-2. In offsets_in_bytes "é" is two bytes, so "x" spans 2-3. Nested revisions
// are listed as they end, inner first. A paragraph holding only deleted text is dropped, so its
// record takes index 1, the next paragraph's. An all-space paragraph's record waits and lands at
// 0:0-0. In cells leading spaces are not subtracted (3-4), and a cell's paragraphs join with a
// newline, so "b" sits at 2-3.
INSTANTIATE_TEST_SUITE_P(
    Revisions, BodyRevisions,
    ::testing::Values(
        Case{"insertion", p(run("Hello ") + ins(run("big ")) + run("world")), "P:Hello big world",
             "+A'big '@0:6-10", ""},
        Case{"deletion", p(run("Hello ") + del(deleted("old ")) + run("world")), "P:Hello world",
             "-'old '@0:6-6", ""},
        Case{"leading_space_corrected", p(run("  ") + ins(run("Hi"))), "P:Hi", "+A'Hi'@0:0-2", ""},
        Case{"offsets_in_bytes", p(run("\xC3\xA9") + ins(run("x"))), "P:\xC3\xA9x", "+A'x'@0:2-3",
             ""},
        Case{"deletion_without_text",
             p(run("a") + del("<w:r><w:drawing><a:blip r:embed=\"rId1\"/></w:drawing></w:r>")),
             "P:a", "", ""},
        Case{"insertion_of_a_tab", p(run("a") + ins("<w:r><w:tab/></w:r>")), "P:a", "+A'\t'@0:1-2",
             ""},
        Case{"empty_insertion", p(run("a") + ins("") + "<w:ins/>"), "P:a", "", ""},
        Case{"author_and_date",
             p(ins(run("x"),
                   "w:id=\"3\" w:author=\"Ann &amp; Bo\" w:date=\"2024-01-02T03:04:05Z\"")),
             "P:x", "+Ann &amp; Bo'x'@0:0-1", ""},
        Case{"t_in_deletion_is_deleted", p(run("a") + del(run("gone"))), "P:a", "-'gone'@0:1-1",
             ""},
        Case{"characters_in_deletion_are_deleted",
             p(run("a") + del("<w:r><w:delText>b</w:delText><w:noBreakHyphen/><w:cr/></w:r>")),
             "P:a", "-'b\xE2\x80\x91\n'@0:1-1", ""},
        Case{"insertion_inside_deletion_gets_no_text",
             p(run("a") + del(deleted("x") + ins(deleted("y")) + deleted("z"))), "P:a",
             "-'xyz'@0:1-1", ""},
        Case{"nested_deletions_in_end_order",
             p(run("a") + del(deleted("x") + del(deleted("y"), "w:author=\"In\"") + deleted("z"),
                              "w:author=\"Out\"")),
             "P:a", "-In'y'@0:1-1|-Out'xz'@0:1-1", ""},
        Case{"nested_insertions",
             p(ins(run("a") + ins(run("b"), "w:author=\"In\""), "w:author=\"Out\"")), "P:ab",
             "+In'b'@0:1-2|+Out'ab'@0:0-2", ""},
        Case{"deleted_paragraph_takes_next_index",
             p(run("first")) + p(del(deleted("whole"))) + p(run("  next")), "P:first|P:next",
             "-'whole'@1:0-0", ""},
        Case{"waiting_record_corrected_by_next_paragraph",
             p(run("  ") + ins(run(" "))) + p(run("    b")), "P:b", "+A' '@0:0-0", ""},
        Case{"record_in_table_not_corrected",
             cell_table(p(run("  a") + ins(run("b")) + del(deleted("c")))) + p(run("  x")),
             "T:[[ab]]|P:x", "+A'b'@0:3-4|-'c'@0:4-4", ""},
        Case{"second_paragraph_of_cell", cell_table(p(run("a")) + p(ins(run("b")))), "T:[[a\nb]]",
             "+A'b'@0:2-3", ""},
        // Malformed nesting: the start is left inside a two-byte character.
        Case{"stale_insertion_start", p(run("a") + ins(p(run("x")) + run("\xC3\xA9"))),
             "P:x|P:\xC3\xA9", "", ""},
        Case{"stale_insertion_start_beyond_end", p(run("ab") + ins(p(run("x")))), "P:x", "", ""}),
    CaseName());

// A moveFrom records as a deletion and a moveTo as an insertion, both by M. In
// moved_within_paragraph "Hello world" is 11 bytes, so " old" spans 11-15. In moved_paragraph the
// first paragraph holds only moved-from text and is dropped, so "Stays" is section 0, the deletion
// lands at 0:0-0 and the insertion at 1:0-5. The empty moveFrom and moveTo in the marks' run
// properties add no record. Range markers with no moveFrom or moveTo inside add nothing.
INSTANTIATE_TEST_SUITE_P(
    Moves, BodyMoves,
    ::testing::Values(
        Case{"moved_within_paragraph",
             p(run("Hello ") + from_range(move_from(run("old "))) + run("world") +
               to_range(move_to(run(" old")))),
             "P:Hello world old", "-M'old '@0:6-6|+M' old'@0:11-15", ""},
        Case{"moved_from_as_deleted_text", p(run("a") + move_from(deleted("x"))), "P:a",
             "-M'x'@0:1-1", ""},
        // As Word writes a moved paragraph: the mark's move is an empty
        // element, no revision of its own.
        Case{"moved_paragraph",
             p("<w:pPr><w:rPr><w:moveFrom w:id=\"5\" w:author=\"M\"/></w:rPr></w:pPr>" +
               from_range(move_from(run("Moved")))) +
                 p(run("Stays")) +
                 p("<w:pPr><w:rPr><w:moveTo w:id=\"6\" w:author=\"M\"/></w:rPr></w:pPr>" +
                   to_range(move_to(run("Moved")))),
             "P:Stays|P:Moved", "-M'Moved'@0:0-0|+M'Moved'@1:0-5", ""},
        Case{"in_cell",
             cell_table(p(run("a") + move_from(run("x")) + move_to(run("y")))) + p(run("after")),
             "T:[[ay]]|P:after", "-M'x'@0:1-1|+M'y'@0:1-2", ""},
        Case{"deletion_inside_moved_text", p(move_to(run("a") + del(deleted("b")) + run("c"))),
             "P:ac", "-'b'@0:1-1|+M'ac'@0:0-2", ""},
        Case{"range_markers_alone", p(run("a") + from_range("") + to_range(run("b"))), "P:ab", "",
             ""}),
    CaseName());

// Leading spaces dropped before a start are not subtracted when both ends share a paragraph
// (8-13). They are subtracted when the range runs past its paragraph: it is cut at that
// paragraph's end, and "  Hello world " is 14 bytes less the 2 dropped, giving 6-12. A start in a
// dropped empty paragraph moves to the next kept one. A second start for an id replaces the first,
// and anchors come out in id order. In a table the offsets count through the cell's joined text,
// "x y\nz" giving 2-5.
INSTANTIATE_TEST_SUITE_P(
    CommentRanges, BodyRevisions,
    ::testing::Values(
        Case{"same_paragraph", p(run("Hello ") + crs(1) + run("world") + cre(1)), "P:Hello world",
             "", "1=0:6-11"},
        Case{"same_paragraph_not_corrected", p(run("  Hello ") + crs(1) + run("world") + cre(1)),
             "P:Hello world", "", "1=0:8-13"},
        Case{"runs_past_its_paragraph",
             p(run("Hello ") + crs(1) + run("world ")) + p(run("next") + cre(1)),
             "P:Hello world|P:next", "", "1=0:6-12"},
        Case{"runs_past_corrected_for_lead",
             p(run("  Hello ") + crs(1) + run("world ")) + p(run("next") + cre(1)),
             "P:Hello world|P:next", "", "1=0:6-12"},
        Case{"started_in_dropped_paragraph", p(crs(1)) + p(run("  Hi")) + p(cre(1) + run("x")),
             "P:Hi|P:x", "", "1=0:0-2"},
        Case{"missing_end", p(run("a") + crs(1) + run("b")), "P:ab", "", ""},
        Case{"end_without_start", p(run("a") + cre(1)), "P:a", "", ""},
        Case{"restart_replaces", p(run("ab") + crs(1) + run("c") + crs(1) + run("d") + cre(1)),
             "P:abcd", "", "1=0:3-4"},
        Case{"bad_ids_ignored",
             p(run("a") + "<w:commentRangeStart w:id=\"x\"/><w:commentRangeStart/>" + run("b") +
               "<w:commentRangeEnd w:id=\"-1\"/>"),
             "P:ab", "", ""},
        Case{"several_ids", p(crs(2) + run("ab") + crs(1) + run("c") + cre(2) + run("d") + cre(1)),
             "P:abcd", "", "1=0:2-4|2=0:0-3"},
        Case{"in_table",
             p(run("a")) + cell_table(p(run("x ") + crs(4) + run("y")) + p(run("z") + cre(4))),
             "P:a|T:[[x y\nz]]", "", "4=1:2-5"},
        // The end falls before the start: the range ends at its start.
        Case{"from_cell_to_after_its_table",
             cell_table(p(run("long cell ") + crs(5) + run("x"))) + p(run("after") + cre(5)),
             "T:[[long cell x]]|P:after", "", "5=0:10-10"},
        Case{"from_cell_to_a_shorter_cell",
             "<w:tbl><w:tr><w:tc>" + p(run("long cell ") + crs(5) + run("x")) + "</w:tc><w:tc>" +
                 p(run("y") + cre(5)) + "</w:tc></w:tr></w:tbl>",
             "T:[[long cell x,y]]", "", "5=0:10-10"},
        Case{"start_end_tags_ignored",
             p(run("a") + "<w:commentRangeStart w:id=\"1\"></w:commentRangeStart>" + run("b") +
               cre(1)),
             "P:ab", "", ""}),
    CaseName());

// This test covers markup outside w:body but inside w:document. The deletion before the body still
// yields a record, at section 0 with an empty range. The insertion and the comment start there
// leave nothing, so the end inside the body finds no start. The whole document text is passed
// here.
TEST(BodyRevisionsOutsideRoot, DeletionStillRecorded) {
  const std::string xml =
      "<w:document><w:del w:author=\"X\"><w:r><w:delText>gone</w:delText></w:r></w:del>"
      "<w:ins><w:r><w:t>lost</w:t></w:r></w:ins><w:commentRangeStart w:id=\"1\"/>"
      "<w:body>" +
      p(run("a")) + "<w:commentRangeEnd w:id=\"1\"/></w:body></w:document>";
  const BodyParseResult r = parse_body(xml, RelationshipMap{});
  EXPECT_EQ(render(r.sections), "P:a");
  EXPECT_EQ(render(r.revisions), "-X'gone'@0:0-0");
  EXPECT_TRUE(r.comment_anchors.empty());
}

// Moves carry the same fields as insertions and deletions: kind Delete for moveFrom and Insert for
// moveTo, an absent w:author as nullopt, and the date as its raw attribute text, even "d", which
// is no timestamp.
TEST(BodyMoves, KindAuthorAndDateAsForInsertAndDelete) {
  const BodyParseResult r = parse_in_body(
      p("<w:moveFrom w:id=\"1\" w:author=\"A\" w:date=\"2024-05-06T07:08:09Z\">" + run("x") +
        "</w:moveFrom><w:moveTo w:id=\"2\" w:date=\"d\">" + run("x") + "</w:moveTo>"));
  // ASSERT, not EXPECT: with fewer than two records, the indexing below would read past the
  // vector's end.
  ASSERT_EQ(r.revisions.size(), 2u);
  EXPECT_EQ(r.revisions[0].kind, RevisionKind::Delete);
  EXPECT_EQ(r.revisions[0].author, "A");
  EXPECT_EQ(r.revisions[0].date, "2024-05-06T07:08:09Z");
  EXPECT_EQ(r.revisions[1].kind, RevisionKind::Insert);
  EXPECT_EQ(r.revisions[1].author, std::nullopt);
  EXPECT_EQ(r.revisions[1].date, "d");
}

// An absent attribute and an empty one differ. The insertion's attrs replace the default author,
// leaving author nullopt, while w:author="" on the deletion gives an empty string. The deletion
// has no w:date, so its date is nullopt.
TEST(BodyRevisions, AbsentAuthorAndDateStayAbsent) {
  const BodyParseResult r =
      parse_in_body(p(ins(run("x"), "w:date=\"d\"") + del(deleted("y"), "w:author=\"\"")));
  ASSERT_EQ(r.revisions.size(), 2u);
  EXPECT_EQ(r.revisions[0].kind, RevisionKind::Insert);
  EXPECT_EQ(r.revisions[0].author, std::nullopt);
  EXPECT_EQ(r.revisions[0].date, "d");
  EXPECT_EQ(r.revisions[1].kind, RevisionKind::Delete);
  EXPECT_EQ(r.revisions[1].author, "");
  EXPECT_EQ(r.revisions[1].date, std::nullopt);
}

}  // namespace
}  // namespace bc::test
