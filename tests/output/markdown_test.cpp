/*
 * Checks that encode_markdown turns extracted sections into Markdown: escaping of markup
 * characters, headings, nested and labelled lists, pipe and HTML tables, pictures, links, and
 * footnotes and endnotes. Helpers build text with link spans from a {label|url} notation and note
 * marks from {1} and {e3}, matching how the parser records them. Parameterized tables hold the
 * input and the expected text. Further tests check that every CPU feature variant matches the
 * plain path, that streamed output through encode_markdown_to equals the whole text, and that
 * markdown_size counts its bytes.
 */
#include "output/markdown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/cpu_variants.h"
#include "support/piece_sink.h"

namespace bc {
namespace {

// Fields go in TextContent order: text, images, then footnote refs, then endnote refs, as the
// notes test's "[^3][^1][^e1]" output confirms.
TextContent text(std::string s, std::vector<std::string> images = {},
                 std::vector<uint32_t> footnotes = {}, std::vector<uint32_t> endnotes = {}) {
  return TextContent{std::move(s), std::move(images), std::move(footnotes), std::move(endnotes)};
}

// A text whose links are written {label|url}: each becomes "[label](url)"
// with its LinkSpan, as the parser writes a hyperlink. Every other bracket is
// typed text.
std::vector<LinkSpan> spans_of(const std::string& notation, std::string& out) {
  std::vector<LinkSpan> spans;
  size_t pos = 0;
  while (pos < notation.size()) {
    const size_t open = notation.find('{', pos);
    if (open == std::string::npos) break;
    const size_t bar = notation.find('|', open);
    const size_t close = notation.find('}', bar);
    out.append(notation, pos, open - pos);
    LinkSpan span;
    span.start = static_cast<uint32_t>(out.size());
    out += '[';
    out.append(notation, open + 1, bar - open - 1);
    span.text_end = static_cast<uint32_t>(out.size());
    out += "](";
    out.append(notation, bar + 1, close - bar - 1);
    out += ')';
    span.end = static_cast<uint32_t>(out.size());
    spans.push_back(span);
    pos = close + 1;
  }
  // Text after the last link, or the whole notation when it has none, is copied as is.
  out.append(notation, pos);
  return spans;
}

TextContent linked(const std::string& notation) {
  TextContent c;
  c.links = spans_of(notation, c.text);
  return c;
}

// A table of cells written as linked() reads them, each spanning col_span
// columns.
Section linked_table(const std::vector<std::vector<std::string>>& rows, uint32_t col_span = 1) {
  TableSection t;
  for (size_t r = 0; r < rows.size(); ++r) {
    TableRow& row = t.rows.emplace_back();
    for (size_t c = 0; c < rows[r].size(); ++c) {
      TableCell& cell = row.emplace_back();
      cell.col_span = col_span;
      for (const LinkSpan& span : spans_of(rows[r][c], cell.text))
        t.links.push_back(TableLink{static_cast<uint32_t>(r), static_cast<uint32_t>(c), span});
    }
  }
  return Section{std::move(t)};
}

// Label and ordered default to absent, giving a plain "- " bullet item.
Section item(uint8_t level, std::string s, std::optional<std::string> label = std::nullopt,
             std::optional<bool> ordered = std::nullopt) {
  Section section = Section::list_item(level, text(std::move(s)));
  auto& li = std::get<ListItemSection>(section.value);
  li.label = std::move(label);
  li.ordered = ordered;
  return section;
}

Section labelled(uint8_t level, std::string label, std::string s) {
  Section section = Section::heading(level, text(std::move(s)));
  std::get<HeadingSection>(section.value).label = std::move(label);
  return section;
}

TableCell cell(std::string s, uint32_t col_span = 1, uint32_t row_span = 1,
               std::vector<std::string> images = {}) {
  TableCell c{std::move(s), std::move(images)};
  c.col_span = col_span;
  c.row_span = row_span;
  return c;
}

// Only sections are filled; source is not written to Markdown, so an empty document renders as "".
std::string render(std::vector<Section> sections, MarkdownOptions options = {}) {
  ExtractedDocument d;
  d.source = "a.docx";
  d.sections = std::move(sections);
  return encode_markdown(d, options);
}

// --- Escaping: every markup character at the start, middle and end ---------

struct EscapeCase {
  std::string name;
  std::string in;
  std::string out;  // the paragraph's Markdown, without its newline
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
  *os << c.name;
}

class MarkdownEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(MarkdownEscape, ParagraphText) {
  EXPECT_EQ(render({Section::paragraph(text(GetParam().in))}), GetParam().out + "\n");
}

// Characters escaped wherever they stand, each at the start, in the middle
// and at the end of a text.
std::vector<EscapeCase> everywhere_cases() {
  // Each character is tried at the start, in the middle and at the end; case names use its decimal
  // code, for example "middle_42" for '*'.
  std::vector<EscapeCase> cases;
  for (const char c : std::string("\\`*_[]<>#|~")) {
    const std::string e = std::string("\\") + c;
    for (const auto& [where, in, out] :
         {std::tuple{"start", std::string(1, c) + "ab", e + "ab"},
          std::tuple{"middle", "a" + std::string(1, c) + "b", "a" + e + "b"},
          std::tuple{"end", "ab" + std::string(1, c), "ab" + e}}) {
      cases.push_back(
          EscapeCase{std::string(where) + "_" + std::to_string(static_cast<int>(c)), in, out});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Everywhere, MarkdownEscape, testing::ValuesIn(everywhere_cases()),
                         test::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Positional, MarkdownEscape,
    testing::Values(
        EscapeCase{"plain", "Plain text, with (parens) and 3.5 \"quotes\"!",
                   "Plain text, with (parens) and 3.5 \"quotes\"!"},
        // Entity references would be read; '&' elsewhere is text.
        EscapeCase{"amp_before_name", "&amp; &copy x", "\\&amp; \\&copy x"},
        EscapeCase{"amp_before_number", "a&#35;b", "a\\&\\#35;b"},
        EscapeCase{"amp_plain", "a & b &", "a & b &"},
        // List markers, thematic breaks and setext underlines at a line start.
        EscapeCase{"dash_start", "- a - b", "\\- a - b"},
        EscapeCase{"plus_start", "+ a + b", "\\+ a + b"},
        EscapeCase{"equals_start", "=== a =", "\\=== a ="},
        EscapeCase{"number_dot_start", "12. a 3. b", "12\\. a 3. b"},
        EscapeCase{"number_paren_start", "7) a", "7\\) a"},
        EscapeCase{"number_alone", "2024.", "2024\\."},
        EscapeCase{"number_not_marker", "3.5 and 1234567890. x", "3.5 and 1234567890. x"},
        // White space readers strip at a block's edges, as references.
        EscapeCase{"leading_spaces", "    code?", "&#32;   code?"},
        EscapeCase{"leading_tab", "\tx", "&#9;x"}, EscapeCase{"trailing_space", "x  ", "x &#32;"},
        EscapeCase{"nbsp_edges", "\xc2\xa0x\xc2\xa0", "&#160;x&#160;"},
        EscapeCase{"ideographic_space_end", "x\xe3\x80\x80", "x&#12288;"},
        EscapeCase{"inner_space_kept", "a \t\xc2\xa0 b", "a \t\xc2\xa0 b"},
        // Line breaks: hard breaks inside, references at the edges.
        EscapeCase{"break", "a\nb", "a\\\nb"},
        EscapeCase{"break_then_marker", "a\n- b\n1. c\n# d", "a\\\n\\- b\\\n1\\. c\\\n\\# d"},
        EscapeCase{"break_then_indent", "a\n    b", "a\\\n&#32;   b"},
        EscapeCase{"space_before_break", "a \nb", "a&#32;\\\nb"},
        EscapeCase{"double_break", "a\n\nb", "a\\\n&#10;b"},
        EscapeCase{"break_at_edges", "\na\n", "&#10;a&#10;"},
        EscapeCase{"carriage_return", "a\rb", "a&#13;b"},
        EscapeCase{"utf8_kept", "caf\xc3\xa9 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xf0\x9f\x98\x80"}),
    test::CaseName());

// --- Blocks ------------------------------------------------------------------

struct BlockCase {
  const char* name;
  std::vector<Section> sections;
  std::string out;
  // options defaults to writing pictures; only "no_images_drops_pictures" sets it.
  MarkdownOptions options = {};
};

void PrintTo(const BlockCase& c, std::ostream* os) {
  *os << c.name;
}

class MarkdownBlocks : public testing::TestWithParam<BlockCase> {};

TEST_P(MarkdownBlocks, Render) {
  EXPECT_EQ(render(GetParam().sections, GetParam().options), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MarkdownBlocks,
    testing::Values(
        BlockCase{"empty_document", {}, ""},
        BlockCase{"headings",
                  {Section::heading(1, text("Title")), Section::heading(3, text("C# #")),
                   Section::heading(9, text("Deep")), Section::heading(2, text("two\nlines")),
                   Section::heading(1, text(""))},
                  "# Title\n\n### C\\# \\#\n\n###### Deep\n\n## two&#10;lines\n\n#\n"},
        // A numbered heading: its label, a space, its text; the label
        // escaped as text is, on its own when the heading has none.
        BlockCase{"numbered_headings",
                  {labelled(1, "3.1.1", "Introduction"), labelled(2, "Article I.", "Scope"),
                   labelled(3, "*1*", ""), labelled(1, "", "Unlabelled"), labelled(2, "1.", "One")},
                  "# 3.1.1 Introduction\n\n## Article I. Scope\n\n### \\*1\\*\n\n"
                  "# Unlabelled\n\n## 1\\. One\n"},
        BlockCase{"paragraphs_blank_line_apart",
                  {Section::paragraph(text("One")), Section::paragraph(text("Two"))},
                  "One\n\nTwo\n"},
        BlockCase{"empty_paragraph_left_out",
                  {Section::paragraph(text("")), Section::paragraph(text("x"))},
                  "x\n"},
        BlockCase{"nested_items",
                  {item(0, "a"), item(1, "b"), item(2, "c"), item(1, "d"), item(0, "e")},
                  "- a\n  - b\n    - c\n  - d\n- e\n"},
        BlockCase{"item_breaks_indent_to_content",
                  {item(0, "a"), item(1, "b\nc")},
                  "- a\n  - b\\\n    c\n"},
        // Without an item to nest under, a deep item starts at the margin
        // (four spaces would make code).
        BlockCase{"deep_item_after_paragraph",
                  {Section::paragraph(text("p")), item(3, "deep"), item(4, "deeper")},
                  "p\n\n- deep\n  - deeper\n"},
        BlockCase{"list_ends_at_paragraph",
                  {item(0, "a"), Section::paragraph(text("p")), item(0, "b")},
                  "- a\n\np\n\n- b\n"},
        BlockCase{"labels",
                  {item(0, "one", "1.", true), item(0, "two", "2.", true),
                   item(1, "sub", "(a)", true), item(1, "roman", "iv.", true),
                   item(1, "bullet", "\xef\x82\xb7", false), item(0, "paren", "3)", true)},
                  "1. one\n2. two\n   - (a) sub\n   - iv. roman\n   - bullet\n\n3) paren\n"},
        BlockCase{"label_marker_widens_nesting",
                  {item(0, "a", "10.", true), item(1, "b")},
                  "10. a\n    - b\n"},
        BlockCase{"label_without_text", {item(0, "", "(a)", true)}, "- (a)&#32;\n"},
        BlockCase{"label_escaped", {item(0, "x", "-a-", true)}, "- \\-a- x\n"},
        // A new list that could not interrupt the item before: numbered
        // from other than 1, or empty.
        BlockCase{"new_list_needs_blank_line",
                  {item(0, "a"), item(1, "b", "3.", true), item(0, "c"), item(1, "")},
                  "- a\n\n  3. b\n- c\n\n  -\n"},
        BlockCase{"new_list_from_one_interrupts",
                  {item(0, "a"), item(1, "b", "1.", true), item(1, "")},
                  "- a\n  1. b\n\n  -\n"},
        BlockCase{"pipe_table",
                  {Section::table({{cell("h1"), cell("h | 2")}, {cell("a\nb"), cell("")}})},
                  "| h1 | h \\| 2 |\n| --- | --- |\n| a<br>b |  |\n"},
        // Each cell's links in that cell, typed ones as text.
        BlockCase{"pipe_table_links",
                  {linked_table({{"{a|u}", "x"}, {"[t](v)", "{b|w} {c|javascript:y}"}})},
                  "| [a](u) | x |\n| --- | --- |\n| \\[t\\](v) | [b](w) c |\n"},
        BlockCase{"pipe_table_cell_edges",
                  {Section::table({{cell(" x "), cell("-1. <b>")}})},
                  "| &#32;x&#32; | \\-1. \\<b\\> |\n| --- | --- |\n"},
        BlockCase{"html_table_for_spans",
                  {Section::table({{cell("a & b", 2)}, {cell("<c>\nd", 1, 2), cell("e")}})},
                  "<table>\n<tr><td colspan=\"2\">a &amp; b</td></tr>\n"
                  "<tr><td rowspan=\"2\">&lt;c&gt;<br>d</td><td>e</td></tr>\n</table>\n"},
        BlockCase{
            "html_table_for_ragged_rows",
            {linked_table({{"a", "b"}, {"{l|u?a=1&b=\"2\"}"}}), Section::paragraph(text("after"))},
            "<table>\n<tr><td>a</td><td>b</td></tr>\n"
            "<tr><td><a href=\"u?a=1&amp;b=&quot;2&quot;\">l</a></td></tr>\n</table>\n\n"
            "after\n"},
        BlockCase{"cell_pictures",
                  {Section::table({{cell("x", 1, 1, {"a.png"})}}),
                   Section::table({{cell("y", 2, 1, {"b c.png"})}})},
                  "| x![](a.png) |\n| --- |\n\n"
                  "<table>\n<tr><td colspan=\"2\">y<img src=\"b c.png\" alt=\"\"></td></tr>\n"
                  "</table>\n"},
        BlockCase{
            "pictures",
            {Section::paragraph(text("See", {"a.png", "my pic(1).png"})),
             Section::paragraph(text("", {"c.png"})), Section::paragraph(text("Wow!", {"d.png"})),
             Section::paragraph(text("^", {"e.png"}))},
            "See![](a.png)![](<my pic(1).png>)\n\n![](c.png)\n\nWow\\!![](d.png)\n\n"
            "\\^![](e.png)\n"},
        BlockCase{
            "no_images_drops_pictures",
            {Section::paragraph(text("See", {"a.png"})), Section::paragraph(text("", {"c.png"})),
             Section::table({{cell("x", 1, 1, {"d.png"})}})},
            "See\n\n| x |\n| --- |\n",
            MarkdownOptions{false}}),
    test::CaseName());

// --- Links ---------------------------------------------------------------------

class MarkdownLinks : public testing::TestWithParam<EscapeCase> {};

// These cases reuse EscapeCase with in holding the {label|url} notation that linked() reads.
TEST_P(MarkdownLinks, ParagraphText) {
  EXPECT_EQ(render({Section::paragraph(linked(GetParam().in))}), GetParam().out + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Written, MarkdownLinks,
    testing::Values(EscapeCase{"link", "See {the *site*|https://x.org/a_b*c} now",
                               "See [the \\*site\\*](https://x.org/a_b*c) now"},
                    EscapeCase{"anchor", "{top|#_Top}", "[top](#_Top)"},
                    EscapeCase{"url_with_space", "{a|my file.doc}", "[a](<my file.doc>)"},
                    EscapeCase{"url_with_parens", "{w|http://x/F_(b)}", "[w](<http://x/F_(b)>)"},
                    EscapeCase{"url_escapes", "{a|u\\v<w>&amp;}", "[a](u\\\\v\\<w\\>\\&amp;)"},
                    EscapeCase{"brackets_in_text", "{[1]|u} and [x]", "[\\[1\\]](u) and \\[x\\]"},
                    EscapeCase{"link_at_line_start", "a\n{b|u}", "a\\\n[b](u)"},
                    EscapeCase{"bang_before_link", "Hi!{b|u}", "Hi\\![b](u)"},
                    EscapeCase{"no_address", "a {t|} b", "a t b"},
                    EscapeCase{"link_ends_text_with_space", "{a |u}", "[a ](u)"},
                    // A destination is one line: its line feed as a reference.
                    EscapeCase{"url_line_feed", "{a|b\nc|d}", "[a](<b&#10;c\\|d>)"},
                    EscapeCase{"two_links", "{a|1} {b|2}", "[a](1) [b](2)"}),
    test::CaseName());

// What looks like a link is one only when the document made it one, and
// only to an address that runs nothing: in a paragraph (Markdown) and in a
// cell of an HTML table (HTML), the same text.
struct LinkCase {
  std::string name;
  std::string in;  // {label|url} for the document's links
  std::string markdown;
  std::string html;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.name;
}

class MarkdownLinkSafety : public testing::TestWithParam<LinkCase> {};

// Each input is checked twice: as a Markdown paragraph, and as a cell of a two-column-wide table
// that must be HTML. There only HTML escapes apply to typed text.
TEST_P(MarkdownLinkSafety, ParagraphAndHtmlCell) {
  const LinkCase& c = GetParam();
  EXPECT_EQ(render({Section::paragraph(linked(c.in))}), c.markdown + "\n");
  // A span makes the table HTML.
  EXPECT_EQ(render({linked_table({{c.in}}, 2)}),
            "<table>\n<tr><td colspan=\"2\">" + c.html + "</td></tr>\n</table>\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, MarkdownLinkSafety,
    testing::Values(
        LinkCase{"typed_link", "Read [the terms](javascript:alert(document.cookie)) first.",
                 "Read \\[the terms\\](javascript:alert(document.cookie)) first.",
                 "Read [the terms](javascript:alert(document.cookie)) first."},
        LinkCase{"typed_link_after_real_one", "{a|https://a.org} [b](javascript:x)",
                 "[a](https://a.org) \\[b\\](javascript:x)",
                 "<a href=\"https://a.org\">a</a> [b](javascript:x)"},
        LinkCase{"label_holds_link_syntax", "{x](javascript:alert(1)) y|https://ok.org}",
                 "[x\\](javascript:alert(1)) y](https://ok.org)",
                 "<a href=\"https://ok.org\">x](javascript:alert(1)) y</a>"},
        LinkCase{"url_holds_link_syntax", "{a|http://h/) [b](javascript:x}",
                 "[a](<http://h/) [b](javascript:x>)",
                 "<a href=\"http://h/) [b](javascript:x\">a</a>"},
        LinkCase{"typed_html", "<a href=\"javascript:x\">y</a> <b>",
                 "\\<a href=\"javascript:x\"\\>y\\</a\\> \\<b\\>",
                 "&lt;a href=&quot;javascript:x&quot;&gt;y&lt;/a&gt; &lt;b&gt;"},
        // Unsafe schemes, however written, give their text.
        LinkCase{"javascript", "go {here|javascript:alert(1)} now", "go here now", "go here now"},
        LinkCase{"scheme_case_and_space", "{a| JaVaScRiPt:alert(1)}", "a", "a"},
        LinkCase{"scheme_with_tab_and_line_feed", "{a|java\tscr\nipt:x}", "a", "a"},
        LinkCase{"vbscript", "{a|vbscript:msgbox}", "a", "a"},
        LinkCase{"data", "{a|data:text/html,<b>}", "a", "a"},
        LinkCase{"file", "{a|file:///C:/x.doc}", "a", "a"},
        LinkCase{"drive_letter", "{a|C:\\x.doc}", "a", "a"},
        // Safe ones stay links.
        LinkCase{"schemes_allowed", "{a|HTTP://x} {b|https://x} {c|mailto:me@x.org} {d|ftp://x}",
                 "[a](HTTP://x) [b](https://x) [c](mailto:me@x.org) [d](ftp://x)",
                 "<a href=\"HTTP://x\">a</a> <a href=\"https://x\">b</a> "
                 "<a href=\"mailto:me@x.org\">c</a> <a href=\"ftp://x\">d</a>"},
        LinkCase{"relative_and_fragment", "{a|../b c.doc} {d|#_Top} {e|x/y:z} {f|//h/p}",
                 "[a](<../b c.doc>) [d](#_Top) [e](x/y:z) [f](//h/p)",
                 "<a href=\"../b c.doc\">a</a> <a href=\"#_Top\">d</a> <a href=\"x/y:z\">e</a> "
                 "<a href=\"//h/p\">f</a>"}),
    test::CaseName());

// Spans that do not stand on the text's brackets, or overlap the one before,
// are no links: their text is written as typed.
TEST(MarkdownLinks, SpansThatDoNotFitAreText) {
  // The repeated first span overlaps the one before it, so only the first copy is used.
  TextContent c = linked("{a|u} {b|v}");
  c.links.push_back(c.links[0]);  // overlaps the one before
  TextContent shifted = linked("x{a|u}");
  // Moving start one byte right leaves it off the '[', so the span is text and every bracket is
  // escaped.
  ++shifted.links[0].start;  // no '[' there
  TextContent outside = linked("{a|u}");
  // An end past the text's length is not a link either.
  outside.links[0].end = 99;
  EXPECT_EQ(
      render({Section::paragraph(c), Section::paragraph(shifted), Section::paragraph(outside)}),
      "[a](u) [b](v)\n\nx\\[a\\](u)\n\n\\[a\\](u)\n");
}

// --- List depth -----------------------------------------------------------------

// Word has nine list levels: an item of a deeper level is written at the
// ninth, beside the one before (nested deeper, a reader may drop the rest
// of the document), and the list goes on from there.
TEST(MarkdownLists, NestNoDeeperThanNineLevels) {
  // Expected indent is two spaces times the level, capped at 8. Levels 8 to 11 and 255 all sit at
  // 16 spaces, and the next item of level 1 returns to 2 spaces.
  std::vector<Section> sections;
  std::string expected;
  for (int level = 0; level < 12; ++level) {
    sections.push_back(item(static_cast<uint8_t>(level), "i" + std::to_string(level)));
    expected += std::string(2 * static_cast<size_t>(std::min(level, 8)), ' ') + "- i" +
                std::to_string(level) + "\n";
  }
  sections.push_back(item(255, "deepest"));
  sections.push_back(item(1, "back"));
  sections.push_back(Section::paragraph(text("after")));
  expected += std::string(16, ' ') + "- deepest\n  - back\n\nafter\n";
  EXPECT_EQ(render(sections), expected);
}

// --- Notes and what is left out ------------------------------------------------

TEST(MarkdownDocument, NotesFollowTheBodyInIdOrder) {
  ExtractedDocument d;
  // A reference to a note that is not there (9) is left out.
  d.sections.push_back(Section::paragraph(text("Body", {}, {3, 9, 1}, {1})));
  // This paragraph's only content is a reference to the missing note 9, so it writes nothing.
  d.sections.push_back(Section::paragraph(text("", {}, {9})));
  d.sections.push_back(Section::paragraph(text("Wow!", {}, {3})));
  d.footnotes.push_back({3, {Section::paragraph(text("Three"))}});
  // A multi-block note keeps its blocks under the label, each indented four spaces, with a blank
  // line between blocks.
  d.footnotes.push_back({1,
                         {Section::paragraph(text("One\nmore")), item(0, "i"), item(1, "j"),
                          Section::table({{cell("c")}})}});
  d.endnotes.push_back({1, {Section::table({{cell("e", 2)}})}});
  // Endnote 0 has no sections, so its definition is just "[^e0]:".
  d.endnotes.push_back({0, {}});
  // A list first goes below the label, so that its items nest by indent.
  d.endnotes.push_back({2, {item(0, "a"), item(1, "b")}});
  d.headers.push_back({"default", {Section::paragraph(text("Header"))}});
  d.footers.push_back({"default", {Section::paragraph(text("Footer"))}});
  d.comments.push_back({0, "Ann", std::nullopt, std::nullopt, {Section::paragraph(text("C"))}});
  d.revisions.push_back({RevisionKind::Insert, "Bo", std::nullopt, std::nullopt, "R"});
  d.metadata = DocumentMetadata{"Title", "A", std::nullopt, std::nullopt, std::nullopt};
  // Definitions follow the body: footnotes first, then endnotes, each in ascending id. Headers,
  // footers, comments, revisions and metadata are not written at all.
  EXPECT_EQ(encode_markdown(d),
            "Body[^3][^1][^e1]\n"
            "\n"
            "Wow\\![^3]\n"
            "\n"
            "[^1]: One\\\n"
            "    more\n"
            "\n"
            "    - i\n"
            "      - j\n"
            "\n"
            "    | c |\n"
            "    | --- |\n"
            "\n"
            "[^3]: Three\n"
            "\n"
            "[^e0]:\n"
            "\n"
            "[^e1]: <table>\n"
            "    <tr><td colspan=\"2\">e</td></tr>\n"
            "    </table>\n"
            "\n"
            "[^e2]:\n"
            "    - a\n"
            "      - b\n");
}

// --- The word view: notes where their marks stand, pictures' alt text ------

// A text with note marks written "{1}" (footnote) and "{e3}" (endnote) where
// they stand, as the word view records them; links as {label|url} are not
// used here.
TextContent placed(const std::string& notation) {
  // Each mark's place is the byte length of the text written so far, so "{1}Rain{2}" gives text
  // "Rain", footnote refs [1, 2] and places [0, 4].
  TextContent c;
  size_t pos = 0;
  while (pos < notation.size()) {
    const size_t open = notation.find('{', pos);
    if (open == std::string::npos) break;
    const size_t close = notation.find('}', open);
    c.text.append(notation, pos, open - pos);
    // An 'e' after '{' marks an endnote, whose digits start one byte later.
    const bool endnote = notation[open + 1] == 'e';
    const auto id = static_cast<uint32_t>(
        std::stoul(notation.substr(open + (endnote ? 2 : 1), close - open - (endnote ? 2 : 1))));
    (endnote ? c.endnote_refs : c.footnote_refs).push_back(id);
    NotePlaces& places = c.word.make().note_places;
    (endnote ? places.endnotes : places.footnotes).push_back(static_cast<uint32_t>(c.text.size()));
    pos = close + 1;
  }
  c.text.append(notation, pos);
  return c;
}

// Cells keep refs and places in their own word view, so the parsed refs and places are moved there
// and text leaves only its string.
TableCell placed_cell(const std::string& notation) {
  TextContent c = placed(notation);
  TableCell out{std::move(c.text), {}};
  CellWordView& word = out.word.make();
  word.footnote_refs = std::move(c.footnote_refs);
  word.endnote_refs = std::move(c.endnote_refs);
  // make() returns the view placed() already made, so the places recorded there are copied.
  word.note_places = c.word.make().note_places;
  return out;
}

TEST(MarkdownWordView, NotesWhereTheirMarksStand) {
  ExtractedDocument d;
  d.sections.push_back(Section::paragraph(placed("{1}Rain{2} fell!{e3}")));
  // A note the document lacks (9) is left out wherever it stands.
  d.sections.push_back(Section::paragraph(placed("a{9}b {1}")));
  d.sections.push_back(Section::heading(2, placed("Title{2}")));
  d.sections.push_back(Section::table({{placed_cell("x{1}y"), placed_cell("{e3}")}}));
  d.sections.push_back(Section::table({{placed_cell("a & {2}b")}, {cell("c"), cell("d")}}));
  // Places that are not one per reference are not used: the marks go last.
  TextContent unplaced = placed("p{1}q");
  unplaced.word.make().note_places.footnotes.push_back(0);
  d.sections.push_back(Section::paragraph(unplaced));
  // A mark recorded inside a link is written after it.
  TextContent linked_mark = linked("{see|https://a.org/} now");
  linked_mark.footnote_refs = {1};
  // Offset 3 falls inside "[see]", so the mark is moved to just after the link.
  linked_mark.word.make().note_places.footnotes = {3};
  d.sections.push_back(Section::paragraph(linked_mark));
  d.footnotes.push_back({1, {Section::paragraph(text("one"))}});
  d.footnotes.push_back({2, {Section::paragraph(text("two"))}});
  d.endnotes.push_back({3, {Section::paragraph(text("three"))}});
  // In the HTML table the '&' becomes &amp; while the mark before "b" stays in place; marks in a
  // pipe cell stand where recorded.
  EXPECT_EQ(encode_markdown(d),
            "[^1]Rain[^2] fell\\![^e3]\n"
            "\n"
            "ab [^1]\n"
            "\n"
            "## Title[^2]\n"
            "\n"
            "| x[^1]y | [^e3] |\n"
            "| --- | --- |\n"
            "\n"
            "<table>\n"
            "<tr><td>a &amp; [^2]b</td></tr>\n"
            "<tr><td>c</td><td>d</td></tr>\n"
            "</table>\n"
            "\n"
            "pq[^1]\n"
            "\n"
            "[see](https://a.org/)[^1] now\n"
            "\n"
            "[^1]: one\n"
            "\n"
            "[^2]: two\n"
            "\n"
            "[^e3]: three\n");
}

TEST(MarkdownWordView, PicturesWithTheirAltText) {
  TextContent c = text("x", {"a.png", "b c.png"});
  // The first alt is escaped as text, with its line feed as &#10;; an empty second alt leaves
  // "![]", with the spaced name in angle brackets.
  c.word.make().image_alts = {"A [big] *cat*\nhere", ""};
  TableCell html = cell("h", 2, 1, {"a.png"});
  html.word.make().image_alts = {"say \"hi\" <b>"};
  TableCell pipe = cell("p", 1, 1, {"a.png"});
  // In a pipe table the alt's '|' is escaped so it cannot split the cell.
  pipe.word.make().image_alts = {"a|b"};
  EXPECT_EQ(
      render({Section::paragraph(c), Section::table({{pipe}}), Section::table({{html}})}),
      "x![A \\[big\\] \\*cat\\*&#10;here](a.png)![](<b c.png>)\n"
      "\n"
      "| p![a\\|b](a.png) |\n"
      "| --- |\n"
      "\n"
      "<table>\n"
      "<tr><td colspan=\"2\">h<img src=\"a.png\" alt=\"say &quot;hi&quot; &lt;b&gt;\"></td></tr>\n"
      "</table>\n");
}

// --- Vector paths and streaming ----------------------------------------------

// Each special byte at each offset of a text longer than every block width,
// on every scanning path, gives the plain path's text.
TEST(MarkdownEscape, EverySpecialAtEveryOffsetOnEveryPath) {
  const std::vector<cpu::Features> variants = test::cpu_variants();
  // Each special byte is followed by '#', so an escape may sit next to another candidate; the
  // default-constructed feature set gives the plain reference.
  for (const char special : std::string("\n\r#&*<>[\\]_`|~!-")) {
    for (size_t at = 0; at < 70; ++at) {
      std::string in(70, 'a');
      in[at] = special;
      if (at + 1 < in.size()) in[at + 1] = '#';
      ExtractedDocument d;
      d.sections.push_back(Section::paragraph(text(in)));
      const std::string plain = encode_markdown(d, {}, cpu::Features{});
      for (const cpu::Features f : variants) {
        ASSERT_EQ(encode_markdown(d, {}, f), plain)
            << "byte " << int(special) << " at " << at << " with " << cpu::describe(f);
      }
    }
  }
}

using test::PieceSink;

TEST(MarkdownStreaming, SameBytesAsWholeTextForEveryChunkSize) {
  ExtractedDocument d;
  std::string long_text;
  // 400 repeats mix emphasis characters, real link spans and typed links into a text many chunks
  // long.
  for (int i = 0; i < 400; ++i) long_text += "word *" + std::to_string(i) + "* {l|u} [t](u) ";
  TextContent long_content = linked(long_text);
  long_content.images = {"a.png"};
  long_content.footnote_refs = {1};
  d.sections.push_back(Section::heading(2, text("Head")));
  d.sections.push_back(Section::paragraph(std::move(long_content)));
  d.sections.push_back(Section::paragraph(text(std::string(5000, 'x'))));
  d.sections.push_back(Section::table({{cell("a"), cell("b", 2)}}));
  d.footnotes.push_back({1, {Section::paragraph(text("n"))}});
  const std::string whole = encode_markdown(d);
  // markdown_size must equal the length of the whole text.
  EXPECT_EQ(markdown_size(d), whole.size());
  for (size_t chunk : {size_t{1}, size_t{64}, size_t{100}, size_t{4999}, kChunkSize}) {
    PieceSink sink;
    ASSERT_TRUE(encode_markdown_to(d, {}, sink, chunk));
    EXPECT_EQ(sink.joined(), whole) << "chunk " << chunk;
  }
  // A sink refusing its first piece makes encode_markdown_to return false after that single piece.
  PieceSink refusing(/*refuse_at=*/1);
  EXPECT_FALSE(encode_markdown_to(d, {}, refusing, 64));
  EXPECT_EQ(refusing.pieces.size(), 1u);
}

// Typed brackets are text, however many.
TEST(MarkdownLinks, BracketFloodIsText) {
  std::string flood;
  // 20000 copies of "[a](((" with no spans: every bracket must be escaped as text, and no link may
  // be read from them.
  for (int i = 0; i < 20000; ++i) flood += "[a](((";
  const std::string out = render({Section::paragraph(text(flood))});
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += "\\[a\\](((";
  EXPECT_EQ(out, expected + "\n");
}

}  // namespace
}  // namespace bc
