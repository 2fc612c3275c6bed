// Hostile shapes: very deep nesting of every element the parser tracks, and
// very many images in one paragraph or cell. These must complete (and fast,
// which bench/bench_body_parser.cpp measures); here only results are checked.
#include <gtest/gtest.h>

#include <string>

#include "body_render.h"

namespace bc::test {
namespace {

constexpr size_t kDepth = 100000;

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out.append(s);
  return out;
}

// kDepth copies of open, then inner, then kDepth copies of close.
std::string nest(std::string_view open, std::string_view inner, std::string_view close) {
  // With kDepth of 100000 and an open tag such as "<w:p>" (5 bytes), each side is 500,000 bytes,
  // so one body runs to megabytes.
  return repeat(open, kDepth) + std::string(inner) + repeat(close, kDepth);
}

// The body is made when the case runs: made with the table, every deeply
// nested body would be built in each process of this test program, as
// GoogleTest instantiates every table before it filters.
struct Case {
  // Names the case in test names and in failure output, through PrintTo below.
  const char* name;
  // A function pointer to a captureless lambda, called only when the case runs.
  std::string (*body)();
  std::string expected;
};

// Prints only the name, so a failing case does not dump its megabyte body.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class DeepNesting : public ::testing::TestWithParam<Case> {};

TEST_P(DeepNesting, Completes) {
  // The body is built here, inside the running case, and its sections are rendered for comparison.
  EXPECT_EQ(sections_of(GetParam().body(), sample_relationships()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    EachTrackedKind, DeepNesting,
    ::testing::Values(
        Case{"paragraphs", [] { return nest("<w:p>", run("x"), "</w:p>"); }, "P:x"},
        Case{"runs", [] { return "<w:p>" + nest("<w:r>", "<w:t>x</w:t>", "</w:r>") + "</w:p>"; },
             "P:x"},
        Case{"unknown_elements",
             [] { return "<w:p>" + nest("<w:sdt>", run("x"), "</w:sdt>") + "</w:p>"; }, "P:x"},
        Case{"hyperlinks",
             [] {
               // Every level carries the same anchor, and the result is one link to "#a", not one
               // per level.
               return "<w:p>" + nest("<w:hyperlink w:anchor=\"a\">", run("x"), "</w:hyperlink>") +
                      "</w:p>";
             },
             "P:[x](#a)"},
        Case{"text_boxes",
             [] {
               // The innermost text box's paragraph comes out as a section before the paragraph
               // that holds it: "P:x|P:o".
               return "<w:p>" + run("o") + nest("<w:txbxContent>", para("x"), "</w:txbxContent>") +
                      "</w:p>";
             },
             "P:x|P:o"},
        Case{"deletions",
             [] { return "<w:p>" + run("a") + nest("<w:del>", run("x"), "</w:del>") + "</w:p>"; },
             "P:a"},
        Case{"tables",
             [] {
               // Only the outermost table becomes a section, holding the innermost cell's text.
               return "<w:tbl><w:tr><w:tc>" +
                      nest("<w:tbl><w:tr><w:tc>", para("x"), "</w:tc></w:tr></w:tbl>") +
                      "</w:tc></w:tr></w:tbl>";
             },
             "T:[[x]]"},
        Case{"paragraph_properties",
             [] {
               // The numbering inside the deepest pPr still makes the paragraph a level-0 list
               // item.
               return "<w:p>" +
                      nest("<w:pPr>", "<w:numPr><w:numId w:val=\"1\"/></w:numPr>", "</w:pPr>") +
                      run("x") + "</w:p>";
             },
             "L0:x"}),
    CaseName());

// Cells nested directly in cells, with no table or row between, are each their own cell of the one
// row: kDepth cells, the first holding "x" and the last empty.
TEST(DeepNesting, NestedCellsEachBecomeACell) {
  const std::string body =
      "<w:tbl><w:tr>" + nest("<w:tc>", para("x"), "</w:tc>") + "</w:tr></w:tbl>";
  const BodyParseResult r = parse_in_body(body);
  ASSERT_EQ(r.sections.size(), 1u);
  const auto& rows = std::get<TableSection>(r.sections[0].value).rows;
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), kDepth);
  EXPECT_EQ(rows[0].front().text, "x");
  EXPECT_EQ(rows[0].back().text, "");
}

// Each of the kDepth insertions is its own record, and all of them cover the same span, characters
// 0 to 1 of paragraph 0.
TEST(DeepNesting, NestedInsertionsEachMakeARecord) {
  const BodyParseResult r =
      parse_in_body("<w:p>" + nest("<w:ins>", run("x"), "</w:ins>") + "</w:p>");
  EXPECT_EQ(render(r.sections), "P:x");
  ASSERT_EQ(r.revisions.size(), kDepth);
  EXPECT_EQ(render({r.revisions.front()}), "+'x'@0:0-1");
  EXPECT_EQ(render({r.revisions.back()}), "+'x'@0:0-1");
}

// Only one record comes out, at offset 1 after "a" and ending there, since deleted text adds
// nothing to the paragraph.
TEST(DeepNesting, NestedDeletionsRecordOnlyTheInnermost) {
  const BodyParseResult r =
      parse_in_body("<w:p>" + run("a") +
                    nest("<w:del>", "<w:r><w:delText>x</w:delText></w:r>", "</w:del>") + "</w:p>");
  EXPECT_EQ(render(r.revisions), "-'x'@0:1-1");
}

TEST(ManyImages, OneParagraphAndOneCell) {
  constexpr size_t kImages = 100000;
  RelationshipMap rels;
  std::string pictures;
  for (size_t i = 0; i < kImages; ++i) {
    const std::string id = "rId" + std::to_string(i);
    rels.image_targets.insert(id, "word/media/image" + std::to_string(i) + ".png");
    // Each run holds its own image and rId0 again, so every image after the first is referenced
    // twice.
    pictures += "<w:r><a:blip r:embed=\"" + id + "\"/><a:blip r:embed=\"rId0\"/></w:r>";
  }
  // The paragraph holds the pictures twice, yet keeps kImages entries. Repeated references within
  // it are kept once, named by the target's file name.
  const BodyParseResult r =
      parse_in_body("<w:p>" + pictures + pictures + "</w:p><w:tbl><w:tr><w:tc><w:p>" + pictures +
                        "</w:p></w:tc></w:tr></w:tbl>",
                    rels);
  ASSERT_EQ(r.sections.size(), 2u);
  const std::vector<std::string>& images = r.sections[0].content()->images;
  ASSERT_EQ(images.size(), kImages);
  EXPECT_EQ(images[0], "image0.png");
  EXPECT_EQ(images[kImages - 1], "image99999.png");
  const auto& rows = std::get<TableSection>(r.sections[1].value).rows;
  // The cell likewise keeps one entry per distinct image.
  EXPECT_EQ(rows[0][0].images.size(), kImages);
}

}  // namespace
}  // namespace bc::test
