// Inline content: hyperlinks, image references, note references, header and
// footer references, text boxes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "body_render.h"

namespace bc::test {
namespace {

using Case = BodyCase;

// Fixture for the body cases: each row is parsed with sample_relationships, so rId1, rId2 and rId5
// resolve and rId9 does not.
class BodyInline : public ::testing::TestWithParam<Case> {};

TEST_P(BodyInline, Sections) {
  // The whole body renders as one string, so a failing row shows both renderings, and the streamed
  // body shows the raw XML that gave them.
  EXPECT_EQ(sections_of(GetParam().body, sample_relationships()), GetParam().expected)
      << GetParam().body;
}

// The attributes are pasted verbatim, so a row controls their order and prefixes;
// anchor_before_id_wins and id_before_anchor_wins differ only in that order.
std::string link(const std::string& attrs, const std::string& content) {
  return "<w:hyperlink " + attrs + ">" + content + "</w:hyperlink>";
}
// A run with a drawing around a self-closing a:blip; the attributes are verbatim, so rows can try
// other prefixes or several ids on one blip.
std::string blip(const std::string& attrs) {
  return "<w:r><w:drawing><a:blip " + attrs + "/></w:drawing></w:r>";
}
// A table of one row and one cell; passing one cell_table into another gives a nested table,
// rendered as "T:[[...]]".
std::string cell_table(const std::string& cell_content) {
  return "<w:tbl><w:tr><w:tc>" + cell_content + "</w:tc></w:tr></w:tbl>";
}

// Resolved links render as "[label](url)": rId5 gives notes.html and w:anchor gives "#" plus its
// raw value, still escaped as "a&amp;b". An unresolved id (rId9) falls through to a later anchor,
// else only the text stays. When both resolve, the attribute written first wins. Only r:id counts
// as a relationship, and a link without text adds nothing. The last two rows check that a start
// left stale by malformed nesting, past the text or inside a two-byte character, gives plain text.
INSTANTIATE_TEST_SUITE_P(
    Hyperlinks, BodyInline,
    ::testing::Values(
        Case{"relationship", "<w:p>" + link("r:id=\"rId5\"", run("notes")) + "</w:p>",
             "P:[notes](notes.html)"},
        Case{"anchor", "<w:p>" + link("w:anchor=\"_Top\"", run("top")) + "</w:p>",
             "P:[top](#_Top)"},
        Case{"in_sentence",
             "<w:p>" + run("See ") + link("r:id=\"rId5\"", run("the ") + run("notes")) +
                 run(" now") + "</w:p>",
             "P:See [the notes](notes.html) now"},
        Case{"no_text", "<w:p>" + run("a") + link("r:id=\"rId5\"", "") + "</w:p>", "P:a"},
        Case{"unresolved_no_anchor", "<w:p>" + link("r:id=\"rId9\"", run("x")) + "</w:p>", "P:x"},
        Case{"unresolved_then_anchor",
             "<w:p>" + link("r:id=\"rId9\" w:anchor=\"b\"", run("x")) + "</w:p>", "P:[x](#b)"},
        Case{"anchor_before_id_wins",
             "<w:p>" + link("w:anchor=\"b\" r:id=\"rId5\"", run("x")) + "</w:p>", "P:[x](#b)"},
        Case{"id_before_anchor_wins",
             "<w:p>" + link("r:id=\"rId5\" w:anchor=\"b\"", run("x")) + "</w:p>",
             "P:[x](notes.html)"},
        Case{"id_needs_r_prefix", "<w:p>" + link("w:id=\"rId5\"", run("x")) + "</w:p>", "P:x"},
        Case{"anchor_raw_value", "<w:p>" + link("w:anchor=\"a&amp;b\"", run("x")) + "</w:p>",
             "P:[x](#a&amp;b)"},
        Case{"deleted_text_no_markup",
             "<w:p>" + run("a") +
                 link("w:anchor=\"t\"", "<w:del><w:r><w:delText>x</w:delText></w:r></w:del>") +
                 "</w:p>",
             "P:a"},
        Case{"in_cell",
             cell_table("<w:p>" + run("c ") + link("r:id=\"rId5\"", run("n")) + "</w:p>"),
             "T:[[c [n](notes.html)]]"},
        Case{
            "in_nested_cell_stays_plain",
            cell_table("<w:p>" + run("outer") + "</w:p>" +
                       cell_table("<w:p>" + link("r:id=\"rId5\"", run("n")) + "</w:p>") + "<w:p/>"),
            "T:[[outer\nn]]"},
        // Malformed nesting leaves a stale start: beyond the text's end, or
        // inside a two-byte character after the inner paragraph reset it.
        Case{"stale_start_beyond_end",
             "<w:p>" + run("ab") + link("w:anchor=\"t\"", para("x")) + "</w:p>", "P:x"},
        Case{"stale_start_inside_character",
             "<w:p>" + run("a") + link("w:anchor=\"t\"", para("x") + run("\xC3\xA9")) + "</w:p>",
             "P:x|P:\xC3\xA9"}),
    CaseName());

// Image names follow the text in braces, one list per paragraph, repeats dropped in first-seen
// order: rId2, rId1, rId2 gives "{image2.png,image1.png}". An unknown r:embed lets the next r:
// attribute try, and whitespace-only text leaves just the images. A blip outside a run or with
// another prefix adds nothing, deleted blips still count, and an image in a nested cell joins the
// top cell.
INSTANTIATE_TEST_SUITE_P(
    Images, BodyInline,
    ::testing::Values(
        Case{"only_image", "<w:p>" + blip("r:embed=\"rId1\"") + "</w:p>", "P:{image1.png}"},
        Case{"image_and_spaces", "<w:p>" + run("  ") + blip("r:embed=\"rId1\"") + "</w:p>",
             "P:{image1.png}"},
        Case{"vml_imagedata",
             "<w:p><w:r><w:pict><v:shape><v:imagedata "
             "r:id=\"rId2\"/></v:shape></w:pict></w:r></w:p>",
             "P:{image2.png}"},
        Case{"deduplicated_in_order",
             "<w:p>" + blip("r:embed=\"rId2\"") + blip("r:embed=\"rId1\"") +
                 blip("r:embed=\"rId2\"") + "</w:p>",
             "P:{image2.png,image1.png}"},
        Case{"unknown_id_skipped_for_next",
             "<w:p>" + blip("r:embed=\"rId9\" r:id=\"rId1\"") + "</w:p>", "P:{image1.png}"},
        Case{"other_prefix_not_a_reference",
             "<w:p>" + blip("a:embed=\"rId1\"") + run("t") + "</w:p>", "P:t"},
        Case{"outside_run_ignored", "<w:p><a:blip r:embed=\"rId1\"/>" + run("t") + "</w:p>", "P:t"},
        // As Word writes it: a start tag with children.
        Case{"blip_with_children",
             "<w:p><w:r><a:blip r:embed=\"rId1\"><a:extLst><a:ext uri=\"x\"/></a:extLst></a:blip>"
             "</w:r><w:r><v:imagedata r:id=\"rId2\"></v:imagedata></w:r>" +
                 run("t") + "</w:p>",
             "P:t{image1.png,image2.png}"},
        Case{"blip_with_children_outside_run",
             "<w:p><a:blip r:embed=\"rId1\"><a:extLst/></a:blip>" + run("t") + "</w:p>", "P:t"},
        Case{"inside_deletion",
             "<w:p>" + run("t") + "<w:del>" + blip("r:embed=\"rId1\"") + "</w:del></w:p>",
             "P:t{image1.png}"},
        Case{"in_cell", cell_table("<w:p>" + run("c") + blip("r:embed=\"rId1\"") + "</w:p>"),
             "T:[[c{image1.png}]]"},
        Case{"in_nested_cell_goes_to_top_cell",
             cell_table(cell_table("<w:p>" + blip("r:embed=\"rId2\"") + "</w:p>") + "<w:p>" +
                        blip("r:embed=\"rId2\"") + "</w:p>"),
             "T:[[{image2.png}]]"},
        Case{"per_paragraph_lists",
             "<w:p>" + blip("r:embed=\"rId1\"") + "</w:p><w:p>" + blip("r:embed=\"rId1\"") +
                 "</w:p>",
             "P:{image1.png}|P:{image1.png}"}),
    CaseName());

// Footnote ids follow "^" and endnote ids follow "~", in order with duplicates kept. Ids must
// parse as unsigned 32-bit numbers: "+3" and 4294967295 pass, while "-1", 4294967296, a leading
// space, an empty value or a missing w:id are dropped. References outside a run or in a table cell
// are ignored, and those inside w:del still count.
INSTANTIATE_TEST_SUITE_P(
    Notes, BodyInline,
    ::testing::Values(
        Case{"footnote", "<w:p>" + run("a") + "<w:r><w:footnoteReference w:id=\"2\"/></w:r></w:p>",
             "P:a^2"},
        Case{"both_kinds_with_duplicates",
             "<w:p><w:r><w:t>a</w:t><w:footnoteReference w:id=\"2\"/><w:endnoteReference "
             "w:id=\"+3\"/>"
             "<w:footnoteReference w:id=\"2\"/><w:footnoteReference "
             "w:id=\"4294967295\"/></w:r></w:p>",
             "P:a^2,2,4294967295~3"},
        Case{"unparsable_ids_ignored",
             "<w:p><w:r><w:t>a</w:t><w:footnoteReference w:id=\"-1\"/>"
             "<w:footnoteReference w:id=\"4294967296\"/><w:footnoteReference w:id=\" 1\"/>"
             "<w:footnoteReference/><w:endnoteReference w:id=\"\"/></w:r></w:p>",
             "P:a"},
        Case{"outside_run_ignored", "<w:p>" + run("a") + "<w:footnoteReference w:id=\"1\"/></w:p>",
             "P:a"},
        Case{"in_cell_ignored",
             cell_table("<w:p><w:r><w:t>c</w:t><w:footnoteReference w:id=\"1\"/></w:r></w:p>") +
                 para("after"),
             "T:[[c]]|P:after"},
        Case{
            "inside_deletion_counts",
            "<w:p>" + run("a") + "<w:del><w:r><w:endnoteReference w:id=\"5\"/></w:r></w:del></w:p>",
            "P:a~5"}),
    CaseName());

// A paragraph reading Before, a text box with the paragraph Inside, After.
std::string box_paragraph(const std::string& ppr, const std::string& box) {
  // ppr comes first in the outer paragraph, so its style and numbering are already set when the
  // box's own paragraphs are read; the TextBoxes rows check that they come back afterwards.
  return "<w:p>" + ppr + run("Before") + "<w:r><w:drawing><wps:txbx><w:txbxContent>" + box +
         "</w:txbxContent></wps:txbx></w:drawing></w:r>" + run("After") + "</w:p>";
}

// Each paragraph inside a box becomes its own section ahead of the enclosing one, whose text joins
// the runs around the box ("BeforeAfter"). The enclosing paragraph keeps its style, list level,
// images and notes across the box, but keeps its outline level (1, giving H2) only when the box
// holds no paragraph. Boxes nest in document order, both a Choice and a Fallback copy are read,
// giving "box" twice, and in a cell the box text joins the cell after a newline.
INSTANTIATE_TEST_SUITE_P(
    TextBoxes, BodyInline,
    ::testing::Values(
        Case{"inside_comes_first", box_paragraph("", para("Inside")), "P:Inside|P:BeforeAfter"},
        Case{"saved_style_and_list",
             box_paragraph(
                 "<w:pPr><w:numPr><w:ilvl w:val=\"2\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>",
                 "<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr>" + run("Inside") + "</w:p>"),
             "H2:Inside|L2:BeforeAfter"},
        // outline_level is not saved: the box's paragraph resets it.
        Case{"outline_level_not_saved",
             box_paragraph("<w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr>", para("Inside")),
             "P:Inside|P:BeforeAfter"},
        Case{"outline_level_kept_when_box_has_no_paragraph",
             box_paragraph("<w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr>", ""), "H2:BeforeAfter"},
        Case{"saved_images_and_notes",
             "<w:p>" + blip("r:embed=\"rId1\"") +
                 "<w:r><w:footnoteReference w:id=\"7\"/><w:txbxContent>" + "<w:p>" +
                 blip("r:embed=\"rId2\"") + "</w:p></w:txbxContent></w:r></w:p>",
             "P:{image2.png}|P:{image1.png}^7"},
        Case{"nested_boxes",
             box_paragraph("", para("one") + "<w:p><w:r><w:txbxContent>" + para("deep") +
                                   "</w:txbxContent></w:r>" + run("two") + "</w:p>"),
             "P:one|P:deep|P:two|P:BeforeAfter"},
        Case{"every_representation",
             "<w:p>" + run("A") + "<w:r><mc:AlternateContent><mc:Choice><w:txbxContent>" +
                 para("box") +
                 "</w:txbxContent></mc:Choice><mc:Fallback><v:textbox><w:txbxContent>" +
                 para("box") +
                 "</w:txbxContent></v:textbox></mc:Fallback></mc:AlternateContent></w:r></w:p>",
             "P:box|P:box|P:A"},
        Case{"in_cell_joins_cell_text",
             cell_table("<w:p>" + run("c") + "<w:r><w:txbxContent>" + para("box") +
                        "</w:txbxContent></w:r></w:p>"),
             "T:[[c\nbox]]"}),
    CaseName());

// --- Recorded hyperlinks ------------------------------------------------------

// The links recorded for sections, as "label>url", ',' apart within a
// section and '|' between sections; a table's as "row.cell:label>url".
std::string recorded_links(const std::vector<Section>& sections) {
  std::string out;
  for (size_t i = 0; i < sections.size(); ++i) {
    if (i) out += '|';
    // Called only for the expect_links_fit check inside it; the rendered string is discarded.
    render_section(sections[i]);  // checks that each link fits its text
    std::string section;
    // Appends one link as label>url, with ',' before every link after the first in the section;
    // label and url are taken from the given text through the span.
    const auto add = [&](std::string_view text, const LinkSpan& span) {
      if (!section.empty()) section += ',';
      section.append(span.label(text)).append(">").append(span.url(text));
    };
    // A null content() marks a table section, so the else branch reads the variant as
    // TableSection.
    if (const TextContent* c = sections[i].content()) {
      for (const LinkSpan& span : c->links) add(c->text, span);
    } else {
      const TableSection& t = std::get<TableSection>(sections[i].value);
      for (const TableLink& l : t.links) {
        if (!section.empty()) section += ',';
        // Table links name their cell as "row.cell:", so "1.0:m>#u" is row 1, cell 0, and the span
        // is read against that cell's text.
        section.append(std::to_string(l.row)).append(".").append(std::to_string(l.cell));
        section += ':';
        const std::string_view text = t.rows[l.row][l.cell].text;
        section.append(l.span.label(text)).append(">").append(l.span.url(text));
      }
    }
    // A section without links still adds an empty slot, keeping positions: "in>#b|out>#a,end>#c"
    // has the box's section first.
    out += section;
  }
  return out;
}

// The same content read as a document body, a header, a footnote and a
// comment: the body parser makes the text of each.
std::vector<std::pair<std::string, std::vector<Section>>> in_every_part(
    const std::string& content, const RelationshipMap& rels) {
  // Header, footnote and comment are whole parts, so their roots declare the w: and r: namespaces
  // themselves; the body goes through parse_in_body instead.
  const std::string ns =
      " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
      " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  std::vector<std::pair<std::string, std::vector<Section>>> out;
  out.emplace_back("body", parse_in_body(content, rels).sections);
  out.emplace_back("header", parse_body("<w:hdr" + ns + ">" + content + "</w:hdr>", rels).sections);
  auto notes = parse_notes_text(
      "<w:footnotes" + ns + "><w:footnote w:id=\"1\">" + content + "</w:footnote></w:footnotes>",
      "footnote", rels);
  // A footnote part that fails or gives no note yields no sections, so its links compare as "".
  out.emplace_back("footnote",
                   notes && !notes->empty() ? (*notes)[0].sections : std::vector<Section>{});
  auto comments = parse_comments_text(
      "<w:comments" + ns + "><w:comment w:id=\"1\">" + content + "</w:comment></w:comments>", rels,
      {});
  // The comment part must give exactly one comment; anything else yields no sections, rendered as
  // "".
  out.emplace_back("comment", comments && comments->size() == 1 ? (*comments)[0].sections
                                                                : std::vector<Section>{});
  return out;
}

struct LinkSpanCase {
  const char* name;
  std::string content;
  // Expected recorded_links output, the same for every part.
  std::string links;  // recorded_links of the sections
};

// Prints only the name, so a failing row is not shown as its whole XML.
void PrintTo(const LinkSpanCase& c, std::ostream* os) {
  *os << c.name;
}

class HyperlinkSpans : public ::testing::TestWithParam<LinkSpanCase> {};

// Exactly the document's hyperlinks are recorded, none of the typed text
// that looks like one, at the right place of every text however it is made.
TEST_P(HyperlinkSpans, ExactlyTheDocumentsLinksInEveryPart) {
  // Each part is checked separately; the streamed part names the one that differs.
  for (const auto& [part, sections] : in_every_part(GetParam().content, sample_relationships())) {
    EXPECT_EQ(recorded_links(sections), GetParam().links) << part;
  }
}

// A text box inside a VML w:pict run, with no wps:txbx around the content.
std::string box(const std::string& paragraphs) {
  return "<w:r><w:pict><w:txbxContent>" + paragraphs + "</w:txbxContent></w:pict></w:r>";
}

// Typed Markdown-like text records no link, and a real link records its whole label even when it
// contains "](". Leading and trailing space, including a no-break space, is trimmed around the
// links. Nested hyperlinks record only the inner one, deleted text inside a link drops out, and
// links inside w:ins count. Box paragraphs get their own section. In "cells", the links keep their
// cells apart, while whitespace-only paragraphs and the nested table join the cell text.
INSTANTIATE_TEST_SUITE_P(
    Table, HyperlinkSpans,
    ::testing::Values(
        LinkSpanCase{"typed_link_is_none",
                     para("Read [the terms](javascript:alert(document.cookie)) first."), ""},
        LinkSpanCase{"label_with_link_syntax",
                     "<w:p>" + link("r:id=\"rId5\"", run("x](javascript:alert(1)) y")) + "</w:p>",
                     "x](javascript:alert(1)) y>notes.html"},
        LinkSpanCase{"typed_between_links_trimmed",
                     "<w:p>" +
                         run(" \xC2\xA0"
                             "a ") +
                         link("w:anchor=\"t\"", run("b")) + run(" [c](d) ") +
                         link("w:anchor=\"u\"", run("e")) + run("  ") + "</w:p>",
                     "b>#t,e>#u"},
        LinkSpanCase{"nested_hyperlinks_inner_only",
                     "<w:p>" + link("w:anchor=\"a\"", run("x") + link("w:anchor=\"b\"", run("y"))) +
                         "</w:p>",
                     "y>#b"},
        LinkSpanCase{"deleted_and_inserted_text",
                     "<w:p>" +
                         link("w:anchor=\"t\"",
                              run("a") + "<w:del><w:r><w:delText>b</w:delText></w:r></w:del>") +
                         "<w:ins>" + link("w:anchor=\"u\"", run("c")) + "</w:ins></w:p>",
                     "a>#t,c>#u"},
        LinkSpanCase{"text_box_paragraphs_apart",
                     "<w:p>" + link("w:anchor=\"a\"", run("out")) +
                         box("<w:p>" + run(" ") + link("w:anchor=\"b\"", run("in")) + "</w:p>") +
                         run(" ") + link("w:anchor=\"c\"", run("end")) + "</w:p>",
                     "in>#b|out>#a,end>#c"},
        // Cells: trimmed, joined from paragraphs and a nested table, each
        // link in its own cell.
        LinkSpanCase{"cells",
                     "<w:tbl><w:tr><w:tc>" + para("a") + "</w:tc><w:tc>" + para("  ") + "<w:p>" +
                         run(" \t") + link("w:anchor=\"t\"", run("n")) + "</w:p></w:tc></w:tr>" +
                         "<w:tr><w:tc>" + para("[x](y)") + "<w:tbl><w:tr><w:tc>" + para("p") +
                         "</w:tc><w:tc>" + para("q") + "</w:tc></w:tr></w:tbl><w:p>" +
                         link("w:anchor=\"u\"", run("m")) + run(" ") +
                         link("r:id=\"rId5\"", run("o")) + "</w:p></w:tc></w:tr></w:tbl>",
                     "0.1:n>#t,1.0:m>#u,1.0:o>notes.html"}),
    CaseName());

// References are taken from a paragraph's sectPr and from the body's, in document order with
// duplicates. A missing w:type becomes "default"; one with no r:id, or only w:id, is dropped, as
// is one written as start and end tag (rId10). The r:id value is kept raw, so "a&amp;b" stays
// escaped.
TEST(HeaderFooterRefs, InDocumentOrderWithDuplicates) {
  const std::string body =
      "<w:p><w:pPr><w:sectPr><w:footerReference w:type=\"even\" "
      "r:id=\"rId3\"/></w:sectPr></w:pPr>" +
      run("x") +
      "</w:p><w:sectPr><w:headerReference w:type=\"first\" r:id=\"rId7\"/>"
      "<w:headerReference r:id=\"rId8\"/><w:headerReference r:id=\"rId8\"/>"
      "<w:headerReference w:type=\"default\"/><w:headerReference w:type=\"x\" w:id=\"rId9\"/>"
      "<w:footerReference r:id=\"a&amp;b\"/><w:headerReference r:id=\"rId10\"></w:headerReference>"
      "</w:sectPr>";
  // No relationships are passed: the ids are recorded whether or not they resolve.
  const BodyParseResult r = parse_in_body(body);
  EXPECT_EQ(r.header_refs, (std::vector<HeaderFooterRef>{
                               {"first", "rId7"}, {"default", "rId8"}, {"default", "rId8"}}));
  EXPECT_EQ(r.footer_refs,
            (std::vector<HeaderFooterRef>{{"even", "rId3"}, {"default", "a&amp;b"}}));
}

TEST(HeaderFooterRefs, NeedARoot) {
  // A w:document holding sectPr directly, not built by parse_in_body, records no header reference.
  const BodyParseResult r =
      parse_body("<w:document><w:sectPr><w:headerReference r:id=\"rId1\"/></w:sectPr></w:document>",
                 RelationshipMap{});
  EXPECT_TRUE(r.header_refs.empty());
}

// The name is the last path part that is neither empty nor a dot entry: "word/media/./pic.jpeg/"
// gives pic.jpeg and "word/../x.png" gives x.png. A target ending in "..", "/" or "" gives no
// image, and a paragraph with no text and no image then gives no section, hence "".
TEST(ImageReferences, NameIsLastPathComponent) {
  struct PathCase {
    const char* target;
    const char* expected;  // rendering of the paragraph
  } cases[] = {
      {"word/media/image1.png", "P:{image1.png}"},
      {"word/media/./pic.jpeg/", "P:{pic.jpeg}"},
      {"word//media//a.gif", "P:{a.gif}"},
      {"word/media/..", ""},
      {"word/../x.png", "P:{x.png}"},
      {"/", ""},
      {"", ""},
  };
  for (const PathCase& c : cases) {
    // A fresh map each time, so rId1 maps only to this case's target.
    RelationshipMap rels;
    rels.image_targets.insert("rId1", c.target);
    EXPECT_EQ(sections_of("<w:p>" + blip("r:embed=\"rId1\"") + "</w:p>", rels), c.expected)
        << c.target;
  }
}

TEST(ImageReferences, NoneWithoutImageRelationships) {
  // With an empty map rId1 resolves to nothing, and the textless paragraph yields no section.
  EXPECT_EQ(sections_of("<w:p>" + blip("r:embed=\"rId1\"") + "</w:p>"), "");
}

}  // namespace
}  // namespace bc::test
