// The styles-aware reading of a body: headings by style, list items and
// labels by numbering, merged cells; each case a styles part, a numbering
// part and a body, all as XML.
#include <gtest/gtest.h>

#include <string>

#include "body_render.h"
#include "parser/document_styles.h"

namespace bc::test {
namespace {

// Binds the w: prefix on each part's root, so the parts are namespaced XML as Word writes them.
const std::string kNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// Wraps style definitions in the w:styles root. An empty string, as most list cases pass, still
// gives a well-formed part with no styles.
std::string styles_part(const std::string& styles) {
  return "<w:styles " + kNs + ">" + styles + "</w:styles>";
}
std::string numbering_part(const std::string& content) {
  return "<w:numbering " + kNs + ">" + content + "</w:numbering>";
}

// A paragraph style; based_on and ppr may be empty.
std::string style(const std::string& id, const std::string& name, const std::string& based_on = "",
                  const std::string& ppr = "") {
  // Every style built here is of paragraph type. The heading cases vary the w:name value, not the
  // id: builtin_name_any_id gives id "berschrift2" the name "heading 2" and expects H2, and
  // id_rule_kept still gets H2 from the id "Heading2" with the name Custom.
  std::string s =
      "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/>";
  // An empty based_on writes no w:basedOn at all, so the style has no parent rather than a parent
  // with an empty id.
  if (!based_on.empty()) s += "<w:basedOn w:val=\"" + based_on + "\"/>";
  if (!ppr.empty()) s += "<w:pPr>" + ppr + "</w:pPr>";
  return s + "</w:style>";
}
// Outline levels count from zero: outline(0) gives H1 and outline(1) gives H2, while outline(9)
// reads as body text, P.
std::string outline(int level) {
  return "<w:outlineLvl w:val=\"" + std::to_string(level) + "\"/>";
}
// A negative ilvl leaves out w:ilvl, as a style that sets only the list does. numbering_from_style
// gives LB numId 1 alone, and LB2, based on LB, adds only ilvl 1, so its item is L1. num_pr(0)
// writes numId 0, which the cases expect to switch numbering off.
std::string num_pr(int num_id, int ilvl = -1) {
  std::string s = "<w:numPr>";
  if (ilvl >= 0) s += "<w:ilvl w:val=\"" + std::to_string(ilvl) + "\"/>";
  return s + "<w:numId w:val=\"" + std::to_string(num_id) + "\"/></w:numPr>";
}

// A paragraph with the given pPr content.
std::string p(const std::string& ppr, const std::string& text) {
  // Always writes a w:pPr, even an empty one, followed by one run. item and styled build on it.
  return "<w:p><w:pPr>" + ppr + "</w:pPr>" + run(text) + "</w:p>";
}
std::string styled(const std::string& style_id, const std::string& text) {
  return p("<w:pStyle w:val=\"" + style_id + "\"/>", text);
}
std::string item(int num_id, int ilvl, const std::string& text) {
  return p(num_pr(num_id, ilvl), text);
}

// One numbering level: start defaults to 1, and extra lands after w:lvlText, where the cases put
// w:lvlRestart and w:isLgl. In the level text, %1 and %2 stand for the counters of levels 0 and 1,
// so "%1.%2." on the second item of level 1 renders "1.2.".
std::string lvl(int ilvl, const std::string& format, const std::string& text, int start = 1,
                const std::string& extra = "") {
  return "<w:lvl w:ilvl=\"" + std::to_string(ilvl) + "\"><w:start w:val=\"" +
         std::to_string(start) + "\"/><w:numFmt w:val=\"" + format + "\"/><w:lvlText w:val=\"" +
         text + "\"/>" + extra + "</w:lvl>";
}
// extra goes before the levels; num_style_link passes no levels and a w:numStyleLink as extra.
std::string abstract(int id, const std::string& levels, const std::string& extra = "") {
  return "<w:abstractNum w:abstractNumId=\"" + std::to_string(id) + "\">" + extra + levels +
         "</w:abstractNum>";
}
// A w:num points a numId at an abstract definition; any lvlOverride elements follow that link.
std::string num(int id, int abstract_id, const std::string& overrides = "") {
  return "<w:num w:numId=\"" + std::to_string(id) + "\"><w:abstractNumId w:val=\"" +
         std::to_string(abstract_id) + "\"/>" + overrides + "</w:num>";
}
std::string start_override(int ilvl, int start) {
  return "<w:lvlOverride w:ilvl=\"" + std::to_string(ilvl) + "\"><w:startOverride w:val=\"" +
         std::to_string(start) + "\"/></w:lvlOverride>";
}
// A two-level decimal list "%1." / "%1.%2." as abstract 1, num 1.
const std::string kOutline =
    abstract(1, lvl(0, "decimal", "%1.") + lvl(1, "decimal", "%1.%2.")) + num(1, 1);

// In each row, styles and numbering are the contents of the two parts. In expected, Hn is a
// heading of level n and L followed by ilvl is a list item. An ordered label appears in
// parentheses and a bullet in brackets; "L0[]:a" is an empty bullet, and no label means none was
// found. A table cell may end in a size such as "v<1x3>", one column wide and three rows tall.
struct StylesCase {
  const char* name;
  std::string styles;     // content of w:styles
  std::string numbering;  // content of w:numbering
  std::string body;
  std::string expected;
};
void PrintTo(const StylesCase& c, std::ostream* os) {
  *os << c.name;
}

// Builds the styles context from both parts and reads the body with it. The same markup read
// without styles, as BodyStylesOff does, gets no labels or sizes.
std::string styled_sections(const StylesCase& c) {
  DocumentStyles styles;
  styles.styles = parse_styles(styles_part(c.styles));
  styles.numbering = LazyNumbering(parse_numbering(numbering_part(c.numbering)));
  return render(parse_body(document_xml(c.body), RelationshipMap{}, nullptr, &styles)->sections);
}

class BodyStyles : public ::testing::TestWithParam<StylesCase> {};
TEST_P(BodyStyles, Sections) {
  EXPECT_EQ(styled_sections(GetParam()), GetParam().expected) << GetParam().body;
}

// A heading found by a style's name, case folded, passes down a chain of w:basedOn, but the
// nearest style to state an outline level wins, so Body's level 9 makes it P though based on
// heading 1. The paragraph's own level beats its style's: 3 gives H4. Title and Subtitle stay P,
// even at level 0. A cycle of bases ends: A gets no heading, and C, named heading 4, is still H4.
// An unknown style id falls back to the default style, here Normal at level 0, as does a paragraph
// with no style.
INSTANTIATE_TEST_SUITE_P(
    Headings, BodyStyles,
    ::testing::Values(
        StylesCase{"builtin_name_any_id", style("berschrift2", "heading 2"), "",
                   styled("berschrift2", "a"), "H2:a"},
        StylesCase{"name_case_folded", style("2", "Heading 3"), "", styled("2", "a"), "H3:a"},
        StylesCase{"outline_in_style", style("Kop", "Kop", "", outline(1)), "", styled("Kop", "a"),
                   "H2:a"},
        StylesCase{"chain_of_bases",
                   style("H1", "heading 1") + style("Mine", "Mine", "H1") +
                       style("Deeper", "Deeper", "Mine"),
                   "", styled("Deeper", "a"), "H1:a"},
        StylesCase{"nearest_style_decides",
                   style("H1", "heading 1") + style("Body", "Body", "H1", outline(9)), "",
                   styled("Body", "a"), "P:a"},
        StylesCase{"own_outline_wins", style("H1", "heading 1"), "",
                   p("<w:pStyle w:val=\"H1\"/>" + outline(3), "a"), "H4:a"},
        StylesCase{"own_outline_nine_is_body", style("X", "heading 1"), "",
                   p("<w:pStyle w:val=\"X\"/>" + outline(9), "a"), "P:a"},
        StylesCase{"title_stays_paragraph",
                   style("Title", "Title", "", outline(0)) + style("Subtitle", "subtitle"), "",
                   styled("Title", "t") + styled("Subtitle", "s"), "P:t|P:s"},
        StylesCase{"cycle_of_bases_ends",
                   style("A", "A", "B") + style("B", "B", "A") + style("C", "heading 4", "A"), "",
                   styled("A", "a") + styled("C", "c"), "P:a|H4:c"},
        StylesCase{"self_based", style("A", "heading 5", "A"), "", styled("A", "a"), "H5:a"},
        StylesCase{"id_rule_kept", style("Heading2", "Custom"), "", styled("Heading2", "a"),
                   "H2:a"},
        StylesCase{"unknown_style_uses_default",
                   "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"N\"><w:name "
                   "w:val=\"Normal\"/><w:pPr>" +
                       outline(0) + "</w:pPr></w:style>",
                   "", styled("Missing", "a") + para("b"), "H1:a|H1:b"},
        StylesCase{"character_style_ignored",
                   "<w:style w:type=\"character\" w:styleId=\"C\"><w:name w:val=\"heading "
                   "1\"/></w:style>",
                   "", styled("C", "a"), "P:a"},
        StylesCase{"table_style_ppr_ignored",
                   "<w:style w:type=\"paragraph\" w:styleId=\"T\"><w:name w:val=\"T\"/>"
                   "<w:tblStylePr w:type=\"firstRow\"><w:pPr>" +
                       outline(0) + "</w:pPr></w:tblStylePr></w:style>",
                   "", styled("T", "a"), "P:a"}),
    CaseName());

// Counters belong to the abstract definition, so nums 1 and 2 on abstract 1 continue one count
// unless a startOverride restarts num 2 at 5. A deeper level restarts after each shallower item
// (1.1., 1.2., then 2., 2.1.). lvlRestart 0 never restarts it, and lvlRestart 1 restarts level 2
// only after a level-0 item. An unused shallower level shows its start. An empty paragraph and a
// cell paragraph each take a count, so c is 3. Under isLgl "I" renders as "1". An unknown num or
// level keeps its level but gets no label. 2147483647 plus one prints 2147483648.
INSTANTIATE_TEST_SUITE_P(
    Lists, BodyStyles,
    ::testing::Values(
        StylesCase{"decimal_counts", "", kOutline,
                   item(1, 0, "a") + item(1, 0, "b") + item(1, 0, "c"),
                   "L0(1.):a|L0(2.):b|L0(3.):c"},
        StylesCase{
            "deeper_restarts", "", kOutline,
            item(1, 0, "a") + item(1, 1, "b") + item(1, 1, "c") + item(1, 0, "d") + item(1, 1, "e"),
            "L0(1.):a|L1(1.1.):b|L1(1.2.):c|L0(2.):d|L1(2.1.):e"},
        StylesCase{"unused_shallower_shows_start", "", kOutline, item(1, 1, "a"), "L1(1.1.):a"},
        StylesCase{"nums_share_abstract_counters", "", kOutline + num(2, 1),
                   item(1, 0, "a") + item(2, 0, "b"), "L0(1.):a|L0(2.):b"},
        StylesCase{"start_override_restarts", "", kOutline + num(2, 1, start_override(0, 5)),
                   item(1, 0, "a") + item(1, 0, "b") + item(2, 0, "c") + item(2, 0, "d"),
                   "L0(1.):a|L0(2.):b|L0(5.):c|L0(6.):d"},
        StylesCase{"level_override_replaces", "",
                   kOutline + num(2, 1,
                                  "<w:lvlOverride w:ilvl=\"0\">" + lvl(0, "upperRoman", "(%1)", 3) +
                                      "</w:lvlOverride>"),
                   item(2, 0, "a") + item(2, 0, "b"), "L0((III)):a|L0((IV)):b"},
        StylesCase{"lvl_restart_never", "",
                   abstract(1, lvl(0, "decimal", "%1") +
                                   lvl(1, "decimal", "%2", 1, "<w:lvlRestart w:val=\"0\"/>")) +
                       num(1, 1),
                   item(1, 1, "a") + item(1, 0, "b") + item(1, 1, "c"), "L1(1):a|L0(1):b|L1(2):c"},
        StylesCase{
            "lvl_restart_after_first_only", "",
            abstract(1, lvl(0, "decimal", "%1") + lvl(1, "decimal", "%2") +
                            lvl(2, "decimal", "%3", 1, "<w:lvlRestart w:val=\"1\"/>")) +
                num(1, 1),
            item(1, 2, "a") + item(1, 1, "b") + item(1, 2, "c") + item(1, 0, "d") + item(1, 2, "e"),
            "L2(1):a|L1(1):b|L2(2):c|L0(1):d|L2(1):e"},
        StylesCase{"legal_numbers_in_decimal", "",
                   abstract(1, lvl(0, "upperRoman", "%1.") +
                                   lvl(1, "lowerLetter", "%1.%2", 1, "<w:isLgl/>")) +
                       num(1, 1),
                   item(1, 0, "a") + item(1, 1, "b"), "L0(I.):a|L1(1.1):b"},
        StylesCase{
            "levels_keep_own_formats", "",
            abstract(1, lvl(0, "upperLetter", "%1.") + lvl(1, "lowerRoman", "%1-%2")) + num(1, 1),
            item(1, 0, "a") + item(1, 1, "b") + item(1, 1, "c"), "L0(A.):a|L1(A-i):b|L1(A-ii):c"},
        StylesCase{"bullet_pua_mapped", "",
                   abstract(1, lvl(0, "bullet", "\xEF\x82\xB7") + lvl(1, "bullet", "o") +
                                   lvl(2, "bullet", "&#xF0A7;")) +
                       num(1, 1),
                   item(1, 0, "a") + item(1, 1, "b") + item(1, 2, "c"),
                   "L0[\xE2\x80\xA2]:a|L1[o]:b|L2[\xE2\x96\xAA]:c"},
        StylesCase{"none_format_unordered", "", abstract(1, lvl(0, "none", "")) + num(1, 1),
                   item(1, 0, "a"), "L0[]:a"},
        StylesCase{"empty_paragraph_counts", "", kOutline,
                   item(1, 0, "a") + p(num_pr(1, 0), "") + item(1, 0, "c"), "L0(1.):a|L0(3.):c"},
        StylesCase{"cell_paragraph_counts", "", kOutline,
                   item(1, 0, "a") + "<w:tbl><w:tr><w:tc>" + item(1, 0, "b") +
                       "</w:tc></w:tr></w:tbl>" + item(1, 0, "c"),
                   "L0(1.):a|T:[[b]]|L0(3.):c"},
        StylesCase{
            "numbering_from_style",
            style("LB", "List Bullet", "", num_pr(1)) +
                style("LB2", "List Bullet 2", "LB", "<w:numPr><w:ilvl w:val=\"1\"/></w:numPr>"),
            kOutline, styled("LB", "a") + styled("LB2", "b"), "L0(1.):a|L1(1.1.):b"},
        StylesCase{"num_id_zero_switches_off", style("LB", "List", "", num_pr(1)), kOutline,
                   p("<w:pStyle w:val=\"LB\"/>" + num_pr(0), "a") + styled("LB", "b"),
                   "P:a|L0(1.):b"},
        StylesCase{"numbered_heading_is_heading_and_counts",
                   style("H1", "heading 1", "", num_pr(1, 0)), kOutline,
                   styled("H1", "Intro") + item(1, 1, "a") + styled("H1", "Next") + item(1, 1, "b"),
                   "H1(1.):Intro|L1(1.1.):a|H1(2.):Next|L1(2.1.):b"},
        StylesCase{"unknown_num_no_label", "", kOutline, item(7, 0, "a"), "L0:a"},
        StylesCase{"undefined_level_no_label", "", kOutline, item(1, 4, "a"), "L4:a"},
        StylesCase{"num_style_link",
                   "<w:style w:type=\"numbering\" w:styleId=\"LS\"><w:name w:val=\"LS\"/><w:pPr>" +
                       num_pr(3) + "</w:pPr></w:style>",
                   abstract(1, lvl(0, "lowerLetter", "%1)")) + num(3, 1) +
                       abstract(2, "", "<w:numStyleLink w:val=\"LS\"/>") + num(4, 2),
                   item(4, 0, "a") + item(3, 0, "b"), "L0(a)):a|L0(b)):b"},
        StylesCase{"num_style_link_cycle",
                   "<w:style w:type=\"numbering\" w:styleId=\"LS\"><w:name w:val=\"LS\"/><w:pPr>" +
                       num_pr(4) + "</w:pPr></w:style>",
                   abstract(2, "", "<w:numStyleLink w:val=\"LS\"/>") + num(4, 2), item(4, 0, "a"),
                   "L0:a"},
        StylesCase{"counter_past_int32", "",
                   abstract(1, lvl(0, "decimal", "%1.", 2147483647)) + num(1, 1),
                   item(1, 0, "a") + item(1, 0, "b"), "L0(2147483647.):a|L0(2147483648.):b"}),
    CaseName());

// A level whose w:numFmt is a custom pattern inside mc:AlternateContent, as
// Word writes it, with the named fallback for other readers after it.
std::string custom_lvl(int ilvl, const std::string& pattern, const std::string& fallback,
                       const std::string& text) {
  // Inside mc:AlternateContent, the w14 choice carries numFmt custom with a w:format pattern, and
  // the fallback carries a named format. The cases expect a known pattern such as "001, 002, 003,
  // ..." to pad the count to three digits, and an unknown pattern to give way to the fallback's
  // format.
  return "<w:lvl w:ilvl=\"" + std::to_string(ilvl) +
         "\"><w:start w:val=\"1\"/><mc:AlternateContent xmlns:mc=\"http://schemas."
         "openxmlformats.org/markup-compatibility/2006\"><mc:Choice Requires=\"w14\">"
         "<w:numFmt w:val=\"custom\" w:format=\"" +
         pattern + "\"/></mc:Choice><mc:Fallback><w:numFmt w:val=\"" + fallback +
         "\"/></mc:Fallback></mc:AlternateContent><w:lvlText w:val=\"" + text + "\"/></w:lvl>";
}

// Contracts and reports number their headings: articles in roman numerals,
// sections legally ("3.1.1"), clauses padded ("1.01").
const std::string kArticles =
    abstract(1, lvl(0, "upperRoman", "Article %1.") + lvl(1, "decimalZero", "%1.%2", 1) +
                    lvl(2, "decimal", "%1.%2.%3", 1, "<w:isLgl/>")) +
    num(1, 1);
// Heading styles 1 to 3 each tie to num 1 at levels 0, 1 and 2. Styling a paragraph H1, H2 or H3
// therefore both makes it a heading and counts it, with no numbering on the paragraph itself.
const std::string kHeadings123 = style("H1", "heading 1", "", num_pr(1, 0)) +
                                 style("H2", "heading 2", "", num_pr(1, 1)) +
                                 style("H3", "heading 3", "", num_pr(1, 2));

// Traced by_the_styles_numbering: Scope is level 0 in upper roman, "Article I.". Terms and More
// are level 1, decimalZero, "I.01" and "I.02", as %1 keeps level 0's roman format. Detail, level 2
// with isLgl, renders every counter in decimal, "1.2.1". Law raises level 0 to II and restarts
// level 1, so Venue is "II.01". A paragraph's numId 0 removes its style's label. Outline level 9
// turns a numbered heading into a list item that keeps its label. A custom numFmt wins even after
// another; with no w:start the count is 0, shown as "000".
INSTANTIATE_TEST_SUITE_P(
    NumberedHeadings, BodyStyles,
    ::testing::Values(
        StylesCase{"by_the_styles_numbering", kHeadings123, kArticles,
                   styled("H1", "Scope") + styled("H2", "Terms") + styled("H2", "More") +
                       styled("H3", "Detail") + styled("H1", "Law") + styled("H2", "Venue"),
                   "H1(Article I.):Scope|H2(I.01):Terms|H2(I.02):More|H3(1.2.1):Detail|"
                   "H1(Article II.):Law|H2(II.01):Venue"},
        StylesCase{"by_the_paragraphs_numbering", style("H2", "heading 2"), kOutline,
                   p("<w:pStyle w:val=\"H2\"/>" + num_pr(1, 1), "a") + item(1, 1, "b"),
                   "H2(1.1.):a|L1(1.2.):b"},
        StylesCase{
            "clause_numbers_padded", kHeadings123,
            abstract(1, lvl(0, "decimal", "%1.") + lvl(1, "decimalZero", "%1.%2")) + num(1, 1),
            styled("H1", "Terms") + styled("H2", "Price") + styled("H2", "Delivery"),
            "H1(1.):Terms|H2(1.01):Price|H2(1.02):Delivery"},
        StylesCase{"legal_third_level", style("H3", "heading 3"),
                   abstract(1, lvl(0, "upperRoman", "%1", 3) + lvl(1, "lowerLetter", "(%2)") +
                                   lvl(2, "decimal", "%1.%2.%3", 1, "<w:isLgl/>")) +
                       num(1, 1),
                   p("<w:pStyle w:val=\"H3\"/>" + num_pr(1, 2), "Introduction"),
                   "H3(3.1.1):Introduction"},
        StylesCase{"outline_level_numbered", "", kOutline,
                   p(outline(0) + num_pr(1, 0), "a") + p(outline(1) + num_pr(1, 1), "b"),
                   "H1(1.):a|H2(1.1.):b"},
        StylesCase{"outline_level_in_style_numbered", style("Art", "Article", "", outline(0)),
                   kOutline, p("<w:pStyle w:val=\"Art\"/>" + num_pr(1, 0), "a"), "H1(1.):a"},
        StylesCase{"heading_without_numbering_has_no_label", kHeadings123, kArticles,
                   p("<w:pStyle w:val=\"H1\"/>" + num_pr(0), "a") + styled("H1", "b"),
                   "H1:a|H1(Article I.):b"},
        StylesCase{"empty_level_text_no_label", style("H1", "heading 1", "", num_pr(1, 0)),
                   abstract(1, lvl(0, "decimal", "")) + num(1, 1), styled("H1", "a"), "H1:a"},
        StylesCase{"body_outline_level_is_list_item", kHeadings123, kArticles,
                   p("<w:pStyle w:val=\"H1\"/>" + outline(9), "a"), "L0(Article I.):a"},
        StylesCase{"unknown_num_heading_no_label", style("H1", "heading 1"), kOutline,
                   p("<w:pStyle w:val=\"H1\"/>" + num_pr(7, 0), "a"), "H1:a"},
        StylesCase{"custom_padded_formats", "",
                   abstract(1, custom_lvl(0, "001, 002, 003, ...", "decimal", "%1.") +
                                   custom_lvl(1, "0001, 0002, 0003, ...", "decimal", "%2") +
                                   custom_lvl(2, "00001, 00002, 00003, ...", "decimal", "%3")) +
                       num(1, 1),
                   item(1, 0, "a") + item(1, 0, "b") + item(1, 1, "c") + item(1, 2, "d"),
                   "L0(001.):a|L0(002.):b|L1(0001):c|L2(00001):d"},
        StylesCase{"custom_heading_label", style("H1", "heading 1", "", num_pr(1, 0)),
                   abstract(1, custom_lvl(0, "001, 002, 003, ...", "decimal", "%1")) + num(1, 1),
                   styled("H1", "a"), "H1(001):a"},
        StylesCase{"custom_pattern_unknown_takes_fallback", "",
                   abstract(1, custom_lvl(0, "a, \xC3\xA7, \xC4\x9D, ...", "lowerLetter", "%1)")) +
                       num(1, 1),
                   item(1, 0, "a") + item(1, 0, "b"), "L0(a)):a|L0(b)):b"},
        StylesCase{"custom_pattern_after_fallback_still_wins", "",
                   abstract(1,
                            "<w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"upperRoman\"/><w:numFmt "
                            "w:val=\"custom\" w:format=\"001, 002, 003, ...\"/><w:lvlText "
                            "w:val=\"%1\"/></w:lvl>") +
                       num(1, 1),
                   item(1, 0, "a"), "L0(000):a"}),
    CaseName());

// A cell with the given w:tcPr content and one paragraph. Empty props still write an empty w:tcPr.
std::string tc(const std::string& props, const std::string& text) {
  return "<w:tc><w:tcPr>" + props + "</w:tcPr>" + para(text) + "</w:tc>";
}
// vMerge restart opens a vertical merge in its column. A bare vMerge, or the val continue that
// row_span_drops_continuations also uses, continues the merge from the row above.
const std::string kRestart = "<w:vMerge w:val=\"restart\"/>";
const std::string kContinue = "<w:vMerge/>";
// The cell spans n grid columns.
std::string span(int n) {
  return "<w:gridSpan w:val=\"" + std::to_string(n) + "\"/>";
}
std::string tr(const std::string& cells) {
  return "<w:tr>" + cells + "</w:tr>";
}
std::string tbl(const std::string& rows) {
  return "<w:tbl>" + rows + "</w:tbl>";
}

// Continuation cells are dropped from their rows, and their origin takes the size: v covers three
// rows, "<1x3>", so those rows keep only b and c. Columns count on the grid, not by cell: after a
// span of 2, v sits at column 2, and the third cell below continues it. gridBefore 1 shifts the
// next row's first cell to column 1, under v. A row of only continuations is dropped, and its
// origins get no size. A continuation with nothing above is kept with its text, and spans inside a
// nested table show no size.
INSTANTIATE_TEST_SUITE_P(
    MergedCells, BodyStyles,
    ::testing::Values(
        StylesCase{"col_span", "", "", tbl(tr(tc(span(2), "w")) + tr(tc("", "a") + tc("", "b"))),
                   "T:[[w<2x1>],[a,b]]"},
        StylesCase{"row_span_drops_continuations", "", "",
                   tbl(tr(tc(kRestart, "v") + tc("", "a")) + tr(tc(kContinue, "") + tc("", "b")) +
                       tr(tc("<w:vMerge w:val=\"continue\"/>", "") + tc("", "c")) +
                       tr(tc("", "x") + tc("", "d"))),
                   "T:[[v<1x3>,a],[b],[c],[x,d]]"},
        StylesCase{"merge_in_second_column_after_span", "", "",
                   tbl(tr(tc(span(2), "ab") + tc(kRestart, "v")) +
                       tr(tc("", "a") + tc("", "b") + tc(kContinue, ""))),
                   "T:[[ab<2x1>,v<1x2>],[a,b]]"},
        StylesCase{"both_spans", "", "",
                   tbl(tr(tc(span(2) + kRestart, "big") + tc("", "r")) +
                       tr(tc(span(2) + kContinue, "") + tc("", "s"))),
                   "T:[[big<2x2>,r],[s]]"},
        StylesCase{"grid_before_shifts_columns", "", "",
                   tbl(tr(tc("", "a") + tc(kRestart, "v") + tc("", "b")) +
                       tr("<w:trPr><w:gridBefore w:val=\"1\"/></w:trPr>" + tc(kContinue, "") +
                          tc("", "c"))),
                   "T:[[a,v<1x2>,b],[c]]"},
        StylesCase{"fully_merged_row_dropped", "", "",
                   tbl(tr(tc(kRestart, "v") + tc(kRestart, "w")) +
                       tr(tc(kContinue, "") + tc(kContinue, "")) + tr(tc("", "x") + tc("", "y"))),
                   "T:[[v,w],[x,y]]"},
        StylesCase{"continuation_without_origin_kept", "", "",
                   tbl(tr(tc("", "a")) + tr(tc("", "b") + tc(kContinue, "c"))), "T:[[a],[b,c]]"},
        StylesCase{"nested_table_spans_ignored", "", "",
                   tbl(tr("<w:tc>" + tbl(tr(tc(span(2), "n"))) + "</w:tc>")), "T:[[n]]"}),
    CaseName());

// What a tracked change of formatting holds is the formatting before it:
// no heading, no count of a list, no span or merge of a cell.
std::string change(const std::string& name, const std::string& inner) {
  // Wraps the earlier properties in a tracked change element, such as pPrChange, tcPrChange or
  // trPrChange, with id 1 and author A.
  return "<w:" + name + " w:id=\"1\" w:author=\"A\">" + inner + "</w:" + name + ">";
}

// Properties inside a change element are ignored. a is neither a heading nor counted, so b is the
// first item, "1.", even when a sits in a cell. In row_grid_before_before the gridBefore is only
// in trPrChange, so the continuation stays the second cell, at column 1 under v, giving "v<1x2>"
// and a row of just b.
INSTANTIATE_TEST_SUITE_P(
    PastProperties, BodyStyles,
    ::testing::Values(
        StylesCase{"heading_style_before", style("Kop", "heading 2"), "",
                   p(change("pPrChange", "<w:pPr><w:pStyle w:val=\"Kop\"/></w:pPr>"), "a"), "P:a"},
        StylesCase{
            "list_before_not_counted", "", kOutline,
            p(change("pPrChange", "<w:pPr>" + num_pr(1, 0) + "</w:pPr>"), "a") + item(1, 0, "b"),
            "P:a|L0(1.):b"},
        StylesCase{
            "list_in_cell_before_not_counted", "", kOutline,
            tbl(tr("<w:tc>" + p(change("pPrChange", "<w:pPr>" + num_pr(1, 0) + "</w:pPr>"), "a") +
                   "</w:tc>")) +
                item(1, 0, "b"),
            "T:[[a]]|L0(1.):b"},
        StylesCase{"cell_span_before", "", "",
                   tbl(tr(tc(change("tcPrChange", "<w:tcPr>" + span(2) + "</w:tcPr>"), "w")) +
                       tr(tc("", "a") + tc("", "b"))),
                   "T:[[w],[a,b]]"},
        StylesCase{"cell_merge_before", "", "",
                   tbl(tr(tc(kRestart, "v")) +
                       tr(tc(change("tcPrChange", "<w:tcPr>" + kContinue + "</w:tcPr>"), "n"))),
                   "T:[[v],[n]]"},
        StylesCase{"row_grid_before_before", "", "",
                   tbl(tr(tc("", "a") + tc(kRestart, "v")) +
                       tr("<w:trPr>" +
                          change("trPrChange", "<w:trPr><w:gridBefore w:val=\"1\"/></w:trPr>") +
                          "</w:trPr>" + tc("", "b") + tc(kContinue, ""))),
                   "T:[[a,v<1x2>],[b]]"}),
    CaseName());

// Table and character styles and the latent-style list are stepped over
// without reading them; what stands around and between them still counts.
const std::string kTableStyle =
    "<w:style w:type=\"table\" w:styleId=\"Grid\"><w:name w:val=\"heading 1\"/>"
    "<w:tblPr><w:tblBorders><w:top w:val=\"single\"/></w:tblBorders></w:tblPr>"
    "<w:tblStylePr w:type=\"firstRow\"><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>"
    "</w:tblStylePr></w:style>";
// A plain heading 2 style, placed before, between and after the styles that are stepped over.
const std::string kHeading = style("H", "heading 2");

// The table style is named heading 1 and has level 0 in its row properties, yet g stays P, and a
// style based on it is P too. The latent list and the character style named heading 3 add no
// heading, while H around them still reads as H2. Look-alikes of a table style inside a comment,
// inside CDATA or in the attribute value "a/>" neither start nor end a skip. A self-closed table
// style ends at once. Single-quoted attributes and "</w:style >" are read too.
INSTANTIATE_TEST_SUITE_P(
    StylesNotRead, BodyStyles,
    ::testing::Values(
        StylesCase{"between_table_styles", kTableStyle + kHeading + kTableStyle, "",
                   styled("H", "a") + styled("Grid", "g"), "H2:a|P:g"},
        StylesCase{"latent_and_character",
                   "<w:latentStyles w:count=\"2\"><w:lsdException w:name=\"heading 1\"/>"
                   "</w:latentStyles>"
                   "<w:style w:type='character' w:styleId='C'><w:name w:val='heading 3'/>"
                   "</w:style >" +
                       kHeading,
                   "", styled("C", "c") + styled("H", "a"), "P:c|H2:a"},
        StylesCase{"based_on_table_style", kTableStyle + style("Mine", "Mine", "Grid"), "",
                   styled("Mine", "a"), "P:a"},
        StylesCase{"markup_look_alikes_are_text",
                   "<!-- <w:style w:type=\"table\"> -->" + kHeading +
                       "<![CDATA[<w:style w:type=\"table\">]]>" + style("X", "heading 3") +
                       "<w:style w:type=\"table\" w:x=\"a/>\"><w:name w:val=\"t\"/></w:style>" +
                       style("Y", "heading 4"),
                   "", styled("H", "a") + styled("X", "x") + styled("Y", "y"), "H2:a|H3:x|H4:y"},
        StylesCase{"empty_table_style_element", "<w:style w:type=\"table\"/>" + kHeading, "",
                   styled("H", "a"), "H2:a"}),
    CaseName());

// A damaged part reads as absent: the paragraph keeps today's reading.
TEST(DocumentStylesParts, MalformedPartsAreEmpty) {
  // A trailing "<" makes the styles part ill-formed, and the whole result is empty even though a
  // heading style comes before it. A stray end tag does the same to numbering.
  EXPECT_TRUE(parse_styles(styles_part(style("A", "heading 1")) + "<").empty());
  EXPECT_TRUE(parse_numbering(numbering_part(kOutline) + "</x>").empty());
  // A table style whose end tag is missing leaves the rest to the reader.
  EXPECT_TRUE(
      parse_styles(styles_part("<w:style w:type=\"table\"><w:name w:val=\"x\"/>" + kHeading))
          .empty());
}

// The same documents without styles read as before: no labels, no spans.
TEST(BodyStylesOff, MarkupAlone) {
  // Read without styles, the item keeps its level from w:numPr but has no label, the span gives no
  // size, and the continuation cell stays in its row with its text.
  EXPECT_EQ(sections_of(item(1, 0, "a") + tbl(tr(tc(span(2), "w")) + tr(tc(kContinue, "c")))),
            "L0:a|T:[[w],[c]]");
}

}  // namespace
}  // namespace bc::test
