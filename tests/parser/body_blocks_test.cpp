// Paragraphs, text accumulation, content roots and reader errors.
#include <gtest/gtest.h>

#include <string>

#include "body_render.h"
#include "parser/body_state.h"

namespace bc::test {
namespace {

using Case = BodyCase;

class BodyBlocks : public ::testing::TestWithParam<Case> {};

TEST_P(BodyBlocks, Sections) {
  EXPECT_EQ(sections_of(GetParam().body), GetParam().expected) << GetParam().body;
}

INSTANTIATE_TEST_SUITE_P(
    Text, BodyBlocks,
    ::testing::Values(
        Case{"trimmed", para("  Hello  "), "P:Hello"},
        Case{"runs_join", "<w:p>" + run("Hel") + run("lo") + "</w:p>", "P:Hello"},
        Case{"inner_space_kept", "<w:p>" + run("a") + run(" ") + run("b") + "</w:p>", "P:a b"},
        Case{"entities", para("a &amp; b &lt;&#65;&#x42;&gt;"), "P:a & b <AB>"},
        Case{"bad_entity_drops_only_its_event",
             "<w:p>" + run("x") + run("a &nbsp; b") + run("R&D") + run("y") + "</w:p>", "P:xy"},
        Case{"cdata_is_not_text", "<w:p><w:r><w:t><![CDATA[x]]></w:t></w:r></w:p>", ""},
        Case{"break_and_tab",
             "<w:p><w:r><w:t>a</w:t><w:br/><w:t>b</w:t><w:tab/><w:t>c</w:t></w:r></w:p>",
             "P:a\nb\tc"},
        Case{"break_as_start_end_tag_ignored",
             "<w:p><w:r><w:t>a</w:t><w:br></w:br><w:tab></w:tab><w:t>b</w:t></w:r></w:p>", "P:ab"},
        Case{"break_outside_run_ignored", "<w:p><w:br/>" + run("a") + "<w:tab/></w:p>", "P:a"},
        Case{"text_outside_t_ignored", "<w:p><w:r>junk<w:t>a</w:t>more</w:r>stray</w:p>", "P:a"},
        Case{"t_outside_run_ignored", "<w:p><w:t>x</w:t></w:p>", ""},
        Case{"ignored_inline_elements",
             "<w:p><w:r><w:instrText>PAGE</w:instrText><w:t>a</w:t><w:sym w:char=\"F0\"/>"
             "<w:commentReference w:id=\"1\"/></w:r></w:p>",
             "P:a"},
        Case{"any_prefix", "<a:p><a:r><a:t>x</a:t></a:r></a:p><p><r><t>y</t></r></p>", "P:x|P:y"},
        Case{"math_runs_count",
             "<w:p>" + run("x=") + "<m:oMath><m:r><m:t>y</m:t></m:r></m:oMath></w:p>", "P:x=y"},
        Case{"wrappers_transparent",
             "<w:sdt><w:sdtContent><w:p><w:smartTag><w:fldSimple>" + run("in") +
                 "</w:fldSimple></w:smartTag></w:p></w:sdtContent></w:sdt>",
             "P:in"},
        Case{"case_sensitive_names", "<w:P><w:R><w:T>x</w:T></w:R></w:P>", ""}),
    CaseName());

// Characters written as elements: a carriage return is a line break as
// w:br is, a non-breaking hyphen is U+2011, and a soft hyphen, shown only
// where a line ends, is left out. The same in every part.
class BodyCharacters : public ::testing::TestWithParam<Case> {};

TEST_P(BodyCharacters, Sections) {
  EXPECT_EQ(sections_of(GetParam().body), GetParam().expected) << GetParam().body;
  expect_same_in_other_parts(GetParam().body, GetParam().expected);
}

const std::string kNoBreakHyphen = "\xE2\x80\x91";  // U+2011

std::string in_run(const std::string& content) {
  return "<w:p><w:r><w:t>a</w:t>" + content + "<w:t>b</w:t></w:r></w:p>";
}
std::string in_cell(const std::string& paragraphs) {
  return "<w:tbl><w:tr><w:tc>" + paragraphs + "</w:tc></w:tr></w:tbl>";
}

INSTANTIATE_TEST_SUITE_P(
    Characters, BodyCharacters,
    ::testing::Values(
        Case{"carriage_return", in_run("<w:cr/>"), "P:a\nb"},
        Case{"carriage_return_as_break", in_run("<w:cr/><w:br/>"), "P:a\n\nb"},
        Case{"carriage_return_in_cell", in_cell(in_run("<w:cr/>")), "T:[[a b]]"},
        Case{"no_break_hyphen", in_run("<w:noBreakHyphen/>"), "P:a" + kNoBreakHyphen + "b"},
        Case{"no_break_hyphen_in_cell", in_cell(in_run("<w:noBreakHyphen/>")),
             "T:[[a" + kNoBreakHyphen + "b]]"},
        // Not white space: a paragraph of it alone is kept.
        Case{"no_break_hyphen_alone", "<w:p><w:r><w:noBreakHyphen/></w:r></w:p>",
             "P:" + kNoBreakHyphen},
        Case{"carriage_return_alone_dropped", "<w:p><w:r><w:cr/></w:r></w:p>", ""},
        Case{"soft_hyphen_left_out", in_run("<w:softHyphen/>"), "P:ab"},
        Case{"outside_run_ignored", "<w:p><w:cr/><w:noBreakHyphen/>" + run("a") + "</w:p>", "P:a"},
        Case{"start_end_tags_ignored", in_run("<w:cr></w:cr><w:noBreakHyphen></w:noBreakHyphen>"),
             "P:ab"}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    Dropped, BodyBlocks,
    ::testing::Values(Case{"empty_element_p", "<w:p/>", ""}, Case{"start_end_p", "<w:p></w:p>", ""},
                      Case{"spaces", para("   "), ""},
                      Case{"unicode_white_space", para("\xC2\xA0\t\xE3\x80\x80\n\xE2\x80\x89"), ""},
                      Case{"break_only", "<w:p><w:r><w:br/></w:r></w:p>", ""},
                      // U+200B is not White_Space, so it is kept.
                      Case{"zero_width_space_kept", para("\xE2\x80\x8B"), "P:\xE2\x80\x8B"},
                      Case{"dropped_between", para("a") + para(" ") + para("b"), "P:a|P:b"}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    Context, BodyBlocks,
    ::testing::Values(
        // A DrawingML paragraph inside a paragraph starts afresh: the outer
        // text gathered so far is lost, the outer paragraph goes on.
        Case{"nested_p_resets_outer",
             "<w:p>" + run("lost") +
                 "<w:r><w:drawing><a:p><a:r><a:t>inner</a:t></a:r></a:p></w:drawing></w:r>" +
                 run("after") + "</w:p>",
             "P:inner|P:after"},
        // numPr outside pPr pushes nothing, so its numId is not read.
        Case{"numPr_needs_pPr",
             "<w:p><w:numPr><w:numId w:val=\"1\"/></w:numPr>" + run("x") + "</w:p>", "P:x"},
        // The end tag of a nested root removes the only Root, so the
        // paragraph around it can no longer end.
        Case{"nested_root_end_removes_root",
             "<w:p>" + run("a") + "<w:hdr></w:hdr></w:p>" + para("b"), ""},
        // pPr/numPr pushed in a paragraph stay scoped to it.
        Case{"properties_reset_per_paragraph",
             "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>" + run("h") + "</w:p>" + para("p"),
             "H1:h|P:p"}),
    CaseName());

TEST(BodyRoots, ContentCountsOnlyInsideARoot) {
  const RelationshipMap rels;
  struct RootCase {
    std::string xml;
    std::string expected;
  } cases[] = {
      {"<w:document>" + para("no root") + "</w:document>", ""},
      {"<w:hdr>" + para("header") + "</w:hdr>", "P:header"},
      {"<w:ftr>" + para("footer") + "</w:ftr>", "P:footer"},
      {"<w:footnote w:id=\"1\">" + para("note") + "</w:footnote>", "P:note"},
      {"<w:endnote w:id=\"1\">" + para("note") + "</w:endnote>", "P:note"},
      {"<w:comment w:id=\"1\">" + para("remark") + "</w:comment>", "P:remark"},
      {"<x><w:body>" + para("in") + "</w:body>" + para("after") + "</x>", "P:in"},
      {"\xEF\xBB\xBF<w:body>" + para("bom") + "</w:body>", "P:bom"},
  };
  for (const RootCase& c : cases) {
    EXPECT_EQ(render(parse_body(c.xml, rels).sections), c.expected) << c.xml;
  }
}

TEST(BodyReaderErrors, KeepWhatWasCompleted) {
  const RelationshipMap rels;
  struct ErrorCase {
    std::string xml;
    std::string expected;
  } cases[] = {
      // cut off in the middle of a paragraph
      {"<w:body>" + para("one") + "<w:p><w:r><w:t>two", "P:one"},
      {"<w:body>" + para("one") + "<w:p><w:r><w:t>two</w:t></w:r></w:p", "P:one"},
      // mismatched end tag
      {"<w:body>" + para("one") + "<w:p><w:r><w:t>two</w:t></w:x></w:p>" + para("three") +
           "</w:body>",
       "P:one"},
      // a table open at the error is lost
      {"<w:body>" + para("one") + "<w:tbl><w:tr><w:tc>" + para("c") + "</w:tc></w:tr></w:body>",
       "P:one"},
      {"", ""},
      {"not xml at all", ""},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(render(parse_body(c.xml, rels).sections), c.expected) << c.xml;
  }
}

TEST(BodyReaderErrors, RecordsCompletedBeforeTheErrorSurvive) {
  const RelationshipMap rels;
  const std::string xml =
      "<w:body><w:p><w:ins w:author=\"A\">" + run("x") +
      "</w:ins><w:commentRangeStart w:id=\"1\"/>" + run("y") +
      "<w:commentRangeEnd w:id=\"1\"/></w:p><w:sectPr><w:headerReference r:id=\"rId1\"/>"
      "</w:sectPr><w:p><w:r></w:p>";
  const BodyParseResult r = parse_body(xml, rels);
  EXPECT_EQ(render(r.sections), "P:xy");
  EXPECT_EQ(render(r.revisions), "+A'x'@0:0-1");
  EXPECT_EQ(render(r.comment_anchors), "1=0:1-2");
  EXPECT_EQ(r.header_refs, (std::vector<HeaderFooterRef>{{"default", "rId1"}}));
}

// Every known name maps to its tag; names that differ from one only in
// length, first or last byte (what the lookup hashes) or in the middle do
// not, nor does one that shares a slot with two names of one tag.
TEST(BodyClassify, KnownNamesAndNearMisses) {
  using body::Tag;
  // Each tag has exactly one name, but for the seven property changes.
  for (int t = static_cast<int>(Tag::Other) + 1; t <= static_cast<int>(Tag::GridBefore); ++t) {
    int names = 0;
    for (const body::KnownName& k : body::known_names()) names += static_cast<int>(k.tag) == t;
    EXPECT_EQ(names, t == static_cast<int>(Tag::PastProperties) ? 7 : 1) << "tag " << t;
  }
  for (const body::KnownName& k : body::known_names()) {
    EXPECT_EQ(body::classify(k.name), k.tag) << k.name;
  }
  EXPECT_EQ(body::classify("commentRangeStart"), Tag::CommentRangeStart);
  EXPECT_EQ(body::classify("p"), Tag::P);
  for (const char* other : {"",
                            "rPr",
                            "rFonts",
                            "bady",
                            "tb",
                            "pp",
                            "P",
                            "w:p",
                            "numIdx",
                            "commentRangeStarT",
                            "footnoteReferencf",
                            "txbxContenT",
                            "ttt",
                            "bodY",
                            "sz",
                            "lang",
                            "hyperlinK",
                            "tdPrChange",
                            "trPrChangE",
                            "moveFromRangeStart",
                            "moveToRangeEnd",
                            "softHyphen",
                            "c",
                            "pr"}) {
    EXPECT_EQ(body::classify(other), Tag::Other) << other;
  }
}

TEST(BodyParse, CallsShareNoState) {
  const RelationshipMap rels;
  // An unfinished paragraph, hyperlink and deletion in one call must not
  // leak into the next.
  const std::string first = "<w:body><w:p><w:hyperlink w:anchor=\"a\"><w:del>" + run("x");
  EXPECT_EQ(render(parse_body(first, rels).sections), "");
  const BodyParseResult second = parse_body(document_xml(para("clean")), rels);
  EXPECT_EQ(render(second.sections), "P:clean");
  EXPECT_TRUE(second.revisions.empty());
}

}  // namespace
}  // namespace bc::test
