// Tables: top-level tables as sections, cell text, nested tables flattened.
#include <gtest/gtest.h>

#include <string>

#include "body_render.h"

namespace bc::test {
namespace {

using Case = BodyCase;

// Checks how body tables become sections, using the rendered form "T:[[cell,cell],[cell]]" with
// "|" between sections. Each case builds a body from the small XML builders below, runs it through
// sections_of, and compares the result with the expected string. One group covers cell text:
// paragraphs are joined with "\n", cells are trimmed, and empty rows disappear. The other group
// covers tables inside cells, which flatten into the outer cell's text, with " | " between cells
// and "\n" between rows.
class BodyTables : public ::testing::TestWithParam<Case> {};

// The body is streamed after a failure, so the XML that produced a wrong rendering shows in the
// output.
TEST_P(BodyTables, Sections) {
  EXPECT_EQ(sections_of(GetParam().body, sample_relationships()), GetParam().expected)
      << GetParam().body;
}

// Wraps content in a cell element; an empty argument gives "<w:tc></w:tc>", which still counts as
// a cell, as empty_cell_element shows.
std::string tc(const std::string& content) {
  return "<w:tc>" + content + "</w:tc>";
}
std::string tr(const std::string& cells) {
  return "<w:tr>" + cells + "</w:tr>";
}
// Puts an empty grid element ahead of the rows in every table, so each case also shows that a
// non-row child does not become a row.
std::string tbl(const std::string& rows) {
  return "<w:tbl><w:tblGrid/>" + rows + "</w:tbl>";
}

// Top-level cases. In cell_trimmed the leading space, non-breaking space and trailing space, plus
// the trailing empty paragraph, all go, leaving "a". A table with no cells produces no section at
// all, so no_rows_no_section renders only "P:p".
INSTANTIATE_TEST_SUITE_P(
    Cells, BodyTables,
    ::testing::Values(
        Case{"two_by_two",
             tbl(tr(tc(para("A1")) + tc(para("B1"))) + tr(tc(para("A2")) + tc(para("B2")))),
             "T:[[A1,B1],[A2,B2]]"},
        Case{"two_paragraphs", tbl(tr(tc(para("one") + para("two")))), "T:[[one\ntwo]]"},
        Case{"empty_paragraph_between",
             tbl(tr(tc(para("one") + "<w:p/><w:p></w:p>" + para("two")))), "T:[[one\n\ntwo]]"},
        Case{"only_empty_paragraph", tbl(tr(tc("<w:p></w:p>"))), "T:[[]]"},
        Case{"empty_cell_element", tbl(tr(tc("") + "<w:tc/>" + tc(para("b")))), "T:[[,b]]"},
        Case{"cell_trimmed", tbl(tr(tc(para(" \xC2\xA0 a ") + "<w:p></w:p>"))), "T:[[a]]"},
        Case{"break_is_space_tab_kept",
             tbl(tr(
                 tc("<w:p><w:r><w:t>a</w:t><w:br/><w:t>b</w:t><w:tab/><w:t>c</w:t></w:r></w:p>"))),
             "T:[[a b\tc]]"},
        Case{"row_without_cells_dropped", tbl(tr("") + "<w:tr></w:tr>" + tr(tc(para("x")))),
             "T:[[x]]"},
        Case{"no_rows_no_section", tbl(tr("") + "<w:tr/>") + para("p"), "P:p"},
        Case{"merged_cells_are_ordinary",
             tbl(tr("<w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>" + para("wide") + "</w:tc>") +
                 tr("<w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc>" + tc(para("b")) +
                    tc(para("c")))),
             "T:[[wide],[,b,c]]"},
        Case{"text_outside_cell_dropped",
             tbl("<w:tr><w:r><w:t>x</w:t></w:r>" + tc(para("c")) + "</w:tr>"), "T:[[c]]"},
        Case{"position_in_order", para("a") + tbl(tr(tc(para("b")))) + para("c"),
             "P:a|T:[[b]]|P:c"},
        Case{"table_outside_root_ignored",
             "</w:body><w:tbl>" + tr(tc(para("x"))) + "</w:tbl><w:body>", ""}),
    CaseName());

// Nested cases. In two_empty_cells_after_text, "x" is followed by "\n" and the nested row " | ",
// and trimming the cell's end leaves "x\n |". Alone, the same row trims to "|". A nested table of
// one empty cell adds nothing, not even the "\n".
INSTANTIATE_TEST_SUITE_P(
    Nested, BodyTables,
    ::testing::Values(
        Case{"flattened_between_paragraphs",
             tbl(tr(tc(para("x") +
                       tbl(tr(tc(para("a")) + tc(para("b"))) + tr(tc(para("c")) + tc(para("d")))) +
                       para("y")))),
             "T:[[x\na | b\nc | d\ny]]"},
        Case{"nested_first_in_cell",
             tbl(tr(tc(tbl(tr(tc(para("a")) + tc(para("b")))) + para("y")))), "T:[[a | b\ny]]"},
        Case{"nested_cell_paragraphs", tbl(tr(tc(tbl(tr(tc(para("a") + "<w:p/>" + para("b"))))))),
             "T:[[a\nb]]"},
        Case{"one_empty_cell_adds_nothing", tbl(tr(tc(para("x") + tbl(tr(tc("<w:p/>")))))),
             "T:[[x]]"},
        Case{"two_empty_cells_trimmed", tbl(tr(tc(tbl(tr(tc("<w:p/>") + tc("<w:p/>")))))),
             "T:[[|]]"},
        Case{"two_empty_cells_after_text", tbl(tr(tc(para("x") + tbl(tr(tc("") + tc("")))))),
             "T:[[x\n |]]"},
        Case{"break_in_nested_cell",
             tbl(tr(tc(tbl(tr(tc("<w:p><w:r><w:t>a</w:t><w:br/><w:t>b</w:t></w:r></w:p>")))))),
             "T:[[a b]]"},
        // A depth-3 table shares the depth-2 buffers: its cell start empties
        // the depth-2 cell's text, and its rows land among the depth-2 rows.
        Case{"depth_three_shares_buffers",
             tbl(tr(tc(tbl(tr(tc(para("p") + tbl(tr(tc(para("q")) + tc(para("r"))))) +
                              tc(para("s"))))))),
             "T:[[q | r\n | s]]"},
        Case{"cell_after_nested_table_is_separate",
             tbl(tr(tc(tbl(tr(tc(para("a"))))) + tc(para("b")))), "T:[[a,b]]"}),
    CaseName());

}  // namespace
}  // namespace bc::test
