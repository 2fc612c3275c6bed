// The word view's inline reading: note references where their marks stand,
// in paragraphs and cells. Each case is a body read with styles (the word
// view), rendered with the references written into the text at their
// places.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "body_render.h"
#include "parser/document_styles.h"

namespace bc::test {
namespace {

// The text with "[^N]" (footnotes) and "[^eN]" (endnotes) at the places
// recorded; "!" when the places are not one per reference, or past the text.
std::string with_marks(const std::string& text, const std::vector<uint32_t>& footnotes,
                       const std::vector<uint32_t>& endnotes, const NotePlaces& places) {
  // Tests the word view, meaning a body parsed with a DocumentStyles, by writing each note
  // reference into the text at its recorded offset and each picture with its alt text. with_marks
  // and images_with_alts turn a paragraph or cell into "P:text[^1]{name=alt}". word_table and
  // word_cell recurse into nested tables kept in the cell's word view. Cases cover where note
  // marks land, alt text, and mc:AlternateContent choosing one copy of a text box. The last test
  // checks that a parse without styles leaves the word view null. A mismatch between the number of
  // places and the number of references gives the text plus "!".
  if (places.footnotes.size() != footnotes.size() || places.endnotes.size() != endnotes.size())
    return text + "!";
  struct Mark {
    uint32_t at;
    std::string label;
  };
  std::vector<Mark> marks;
  // Builds a label such as "[^e3]" from the prefix and id, and stores it with its character
  // offset.
  const auto add = [&](uint32_t at, std::string_view prefix, uint32_t id) {
    std::string label(prefix);
    label.append(std::to_string(id));
    label.push_back(']');
    marks.push_back({at, std::move(label)});
  };
  // Footnotes are added before endnotes, and the sort below is stable, so a footnote and an
  // endnote at the same offset render footnote first.
  for (size_t i = 0; i < footnotes.size(); ++i) add(places.footnotes[i], "[^", footnotes[i]);
  for (size_t i = 0; i < endnotes.size(); ++i) add(places.endnotes[i], "[^e", endnotes[i]);
  // Sorting by offset lets one left-to-right pass copy the text between marks. For example, "Rain
  // fell." with footnote 1 at offset 4 copies "Rain", adds "[^1]", then appends " fell.".
  std::stable_sort(marks.begin(), marks.end(),
                   [](const Mark& a, const Mark& b) { return a.at < b.at; });
  std::string out;
  size_t pos = 0;
  for (const Mark& m : marks) {
    // An offset past the end of the text is reported as "!" rather than clipped, so a misplaced
    // mark fails the comparison.
    if (m.at > text.size()) return text + "!";
    // Copies the text from the previous mark up to this one. For equal offsets the length is zero,
    // so marks at one place sit side by side, as in "a[^1][^2]".
    out.append(text, pos, m.at - pos);
    out += m.label;
    pos = m.at;
  }
  return out + text.substr(pos);
}

// A picture list as "{name=alt,...}"; "=alt" left out where there is no
// alt list.
std::string images_with_alts(const std::vector<std::string>& names,
                             const std::vector<std::string>& alts) {
  // With no pictures, alt text alone is shown as "{!alts}" so a stray alt list is visible in the
  // result.
  if (names.empty()) return alts.empty() ? "" : "{!alts}";
  std::string out = "{";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ',';
    out += names[i];
    // Alt text is paired with names only when the two lists have the same length. Otherwise the
    // names are listed bare.
    if (alts.size() == names.size()) out += "=" + alts[i];
  }
  return out + "}";
}

std::string word_table(const TableSection& t);

std::string word_cell(const TableCell& c) {
  // A cell without a word view renders as an empty view: no marks, no alt text, no nested tables.
  const CellWordView w = c.word.get() ? *c.word.get() : CellWordView{};
  // For cells, both the note references and their places come from the word view. Paragraph
  // sections instead keep their references on the content itself.
  std::string out = with_marks(c.text, w.footnote_refs, w.endnote_refs, w.note_places) +
                    images_with_alts(c.images, w.image_alts);
  // Each nested table held in the word view is appended after the cell's text and pictures,
  // wrapped in slashes.
  for (const TableSection& nested : w.tables) {
    out.push_back('/');
    out.append(word_table(nested));
    out.push_back('/');
  }
  return out;
}

// Tables as "T:[[a,b],[c]]", nested ones in their cell as "/T:[...]/".
std::string word_table(const TableSection& t) {
  std::string out = "T:[";
  for (size_t r = 0; r < t.rows.size(); ++r) {
    out += r ? ",[" : "[";
    for (size_t c = 0; c < t.rows[r].size(); ++c) {
      if (c) out += ',';
      out += word_cell(t.rows[r][c]);
    }
    out += "]";
  }
  return out + "]";
}

std::string word_sections(const std::vector<Section>& sections) {
  std::string out;
  for (const Section& s : sections) {
    expect_links_fit(s);
    if (!out.empty()) out += '|';
    if (const auto* t = std::get_if<TableSection>(&s.value)) {
      out += word_table(*t);
      continue;
    }
    // Every non-table section is read as text content here, and its kind is shown as H, L or P
    // before the colon.
    const TextContent& c = *s.content();
    out.push_back(s.type() == SectionType::Heading    ? 'H'
                  : s.type() == SectionType::ListItem ? 'L'
                                                      : 'P');
    out.push_back(':');
    const TextWordView w = c.word.get() ? *c.word.get() : TextWordView{};
    // The references come from the TextContent, and only their places and the alt text come from
    // the word view. Without a view, the places are empty, so any reference yields "!".
    out += with_marks(c.text, c.footnote_refs, c.endnote_refs, w.note_places) +
           images_with_alts(c.images, w.image_alts);
  }
  return out;
}

std::string word_view(const std::string& body, const RelationshipMap& rels = {}) {
  // Passing a styles object, even a default one, is what makes parse_body fill the word views.
  // WordViewOff below shows that parse_in_body leaves them null.
  const DocumentStyles styles;
  return word_sections(parse_body(document_xml(body), rels, nullptr, &styles)->sections);
}

const std::string kFootnote1 = "<w:r><w:footnoteReference w:id=\"1\"/></w:r>";
const std::string kFootnote2 = "<w:r><w:footnoteReference w:id=\"2\"/></w:r>";
const std::string kEndnote3 = "<w:r><w:endnoteReference w:id=\"3\"/></w:r>";

std::string cell(const std::string& content) {
  return "<w:tc>" + content + "</w:tc>";
}
// Unlike the table builder in the tables test, this one adds no grid element. Each inner string
// becomes one cell.
std::string table(const std::vector<std::vector<std::string>>& rows) {
  std::string out = "<w:tbl>";
  for (const auto& row : rows) {
    out += "<w:tr>";
    for (const std::string& c : row) out += cell(c);
    out += "</w:tr>";
  }
  return out + "</w:tbl>";
}

class WordView : public ::testing::TestWithParam<BodyCase> {};
TEST_P(WordView, Sections) {
  EXPECT_EQ(word_view(GetParam().body, sample_relationships()), GetParam().expected)
      << GetParam().body;
}

// Marks inside trimmed spaces move to the trimmed text's ends, so "  [^1]  a  [^e3]  " renders
// "[^1]a[^e3]". A mark inside a hyperlink is placed after the link's rendered form, and a mark
// before a link stays before it. A vertically merged-away cell's marks join the cell above it,
// whose text they follow.
INSTANTIATE_TEST_SUITE_P(
    NotesInPlace, WordView,
    ::testing::Values(
        BodyCase{"mid_paragraph", "<w:p>" + run("Rain") + kFootnote1 + run(" fell.") + "</w:p>",
                 "P:Rain[^1] fell."},
        BodyCase{"start_and_end_of_paragraph",
                 "<w:p>" + kFootnote1 + run("Rain") + kEndnote3 + "</w:p>", "P:[^1]Rain[^e3]"},
        BodyCase{"two_at_one_place", "<w:p>" + run("a") + kFootnote1 + kFootnote2 + "</w:p>",
                 "P:a[^1][^2]"},
        BodyCase{"marks_in_trimmed_space_move_to_the_ends",
                 "<w:p>" + run("  ") + kFootnote1 + run("  a  ") + kEndnote3 + run("  ") + "</w:p>",
                 "P:[^1]a[^e3]"},
        BodyCase{"paragraph_of_only_a_mark_is_kept", "<w:p>" + kFootnote1 + "</w:p>" + para("b"),
                 "P:[^1]|P:b"},
        BodyCase{"mark_inside_a_link_stands_after_it",
                 "<w:p>" + run("See ") + "<w:hyperlink r:id=\"rId5\">" + run("notes") + kFootnote1 +
                     "</w:hyperlink>" + run(" now") + "</w:p>",
                 "P:See [notes](notes.html)[^1] now"},
        BodyCase{"mark_before_a_link_stays_before_it",
                 "<w:p>" + run("See") + kFootnote1 + "<w:hyperlink r:id=\"rId5\">" + run("notes") +
                     "</w:hyperlink></w:p>",
                 "P:See[^1][notes](notes.html)"},
        BodyCase{
            "text_box_keeps_its_own_marks",
            "<w:p>" + run("out") + kFootnote1 + "<w:r><w:pict><v:shape><v:textbox><w:txbxContent>" +
                "<w:p>" + run("in") + kFootnote2 + "</w:p>" +
                "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>" + run("side") + "</w:p>",
            "P:in[^2]|P:out[^1]side"},
        BodyCase{"cell_keeps_its_marks",
                 table({{para("a") + "<w:p>" + run("b") + kFootnote1 + run("c") + "</w:p>",
                         "<w:p>" + kEndnote3 + "</w:p>"}}),
                 "T:[[a\nb[^1]c,[^e3]]]"},
        BodyCase{"cell_mark_in_trimmed_space",
                 table({{"<w:p>" + run(" ") + kFootnote1 + run(" x ") + kFootnote2 + run(" ") +
                         "</w:p>"}}),
                 "T:[[[^1]x[^2]]]"},
        BodyCase{"cell_mark_inside_a_link",
                 table({{"<w:p><w:hyperlink r:id=\"rId5\">" + run("n") + kFootnote1 +
                         "</w:hyperlink></w:p>"}}),
                 "T:[[[n](notes.html)[^1]]]"},
        BodyCase{"merged_away_cell_gives_its_marks_to_the_cell_above",
                 "<w:tbl><w:tr><w:tc><w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr>" + para("top") +
                     "</w:tc></w:tr><w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p>" + kFootnote2 +
                     "</w:p></w:tc></w:tr></w:tbl>",
                 "T:[[top[^2]]]"}),
    CaseName());

// A DrawingML picture: its wp:docPr attributes and its relationship id.
std::string drawing(const std::string& doc_pr, const std::string& rel) {
  // doc_pr is spliced inside the wp:docPr start tag, so it must be empty or begin with a space.
  return "<w:r><w:drawing><wp:inline><wp:docPr id=\"1\" name=\"Picture 1\"" + doc_pr +
         "/><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"" + rel +
         "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}
std::string vml_picture(const std::string& shape_attrs, const std::string& rel) {
  return "<w:r><w:pict><v:shape" + shape_attrs + "><v:imagedata r:id=\"" + rel +
         "\"/></v:shape></w:pict></w:r>";
}

// The description is used when present, and the title when the description is empty. With neither,
// the entry is "name=". In each_picture_its_own, the VML picture reusing rId1 adds no third entry,
// so the list has two.
INSTANTIATE_TEST_SUITE_P(
    AltText, WordView,
    ::testing::Values(
        BodyCase{"description",
                 "<w:p>" + drawing(" descr=\"A cat &amp; a dog\"", "rId1") + "</w:p>",
                 "P:{image1.png=A cat & a dog}"},
        BodyCase{"title_when_no_description",
                 "<w:p>" + drawing(" descr=\"\" title=\"Cat\"", "rId1") + "</w:p>",
                 "P:{image1.png=Cat}"},
        BodyCase{"none", "<w:p>" + run("x") + drawing("", "rId1") + "</w:p>", "P:x{image1.png=}"},
        BodyCase{"each_picture_its_own",
                 "<w:p>" + drawing(" descr=\"one\"", "rId1") + drawing("", "rId2") +
                     vml_picture(" alt=\"three\"", "rId1") + "</w:p>",
                 "P:{image1.png=one,image2.png=}"},
        BodyCase{"vml_alt", "<w:p>" + vml_picture(" alt=\"old\"", "rId2") + "</w:p>",
                 "P:{image2.png=old}"},
        BodyCase{"in_a_cell", table({{"<w:p>" + drawing(" title=\"t\"", "rId1") + "</w:p>"}}),
                 "T:[[{image1.png=t}]]"}),
    CaseName());

// mc:AlternateContent around a text box, as Word saves one: the drawing's
// copy in a choice, the VML copy in the fallback.
std::string alternate(const std::string& requires_ns, const std::string& choice,
                      const std::string& fallback) {
  // Wraps one choice and one fallback in a run. requires_ns is copied into Requires as it stands,
  // so a space-separated list names several namespaces.
  return "<w:r><mc:AlternateContent><mc:Choice Requires=\"" + requires_ns + "\">" + choice +
         "</mc:Choice><mc:Fallback>" + fallback + "</mc:Fallback></mc:AlternateContent></w:r>";
}
std::string drawing_box(const std::string& content) {
  return "<w:drawing><wp:anchor><wp:docPr id=\"2\" name=\"Text Box 2\"/><a:graphic>"
         "<a:graphicData><wps:wsp><wps:txbx><w:txbxContent>" +
         content +
         "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor>"
         "</w:drawing>";
}
std::string vml_box(const std::string& content) {
  return "<w:pict><v:rect><v:textbox><w:txbxContent>" + content +
         "</w:txbxContent></v:textbox></v:rect></w:pict>";
}

// Only one copy of a text box is read: the first choice whose required namespaces are all
// understood, otherwise the fallback. The box's paragraphs come before the paragraph holding it,
// as "P:box|P:out" shows. Notes in the unread copy are not counted, so footnote 1 appears once.
INSTANTIATE_TEST_SUITE_P(
    TextBoxesOnce, WordView,
    ::testing::Values(
        BodyCase{"drawing_read_vml_copy_not",
                 "<w:p>" + run("out") +
                     alternate("wps", drawing_box(para("box")), vml_box(para("box"))) + "</w:p>",
                 "P:box|P:out"},
        BodyCase{"fallback_when_the_choice_is_not_understood",
                 "<w:p>" + alternate("cx1", drawing_box(para("chart")), vml_box(para("picture"))) +
                     "</w:p>",
                 "P:picture"},
        BodyCase{
            "every_required_namespace_must_be_understood",
            "<w:p>" + alternate("wps cx1", drawing_box(para("a")), vml_box(para("b"))) + "</w:p>",
            "P:b"},
        BodyCase{"first_understood_choice_of_several",
                 "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"cx\">" +
                     drawing_box(para("a")) + "</mc:Choice><mc:Choice Requires=\"wpg\">" +
                     drawing_box(para("b")) + "</mc:Choice><mc:Choice Requires=\"wps\">" +
                     drawing_box(para("c")) + "</mc:Choice><mc:Fallback>" + vml_box(para("d")) +
                     "</mc:Fallback></mc:AlternateContent></w:r></w:p>",
                 "P:b"},
        BodyCase{"symbol_extension_keeps_the_fallbacks_character",
                 "<w:p>" + run("a:") +
                     "<w:r><mc:AlternateContent><mc:Choice Requires=\"w16se\"><w16se:symEx "
                     "w16se:font=\"Segoe UI Emoji\" w16se:char=\"2764\"/></mc:Choice>"
                     "<mc:Fallback><w:t>\u2764</w:t></mc:Fallback></mc:AlternateContent></w:r>"
                     "</w:p>",
                 "P:a:\u2764"},
        BodyCase{"vml_box_without_a_drawing_is_read",
                 "<w:p><w:r>" + vml_box(para("legacy")) + "</w:r></w:p>", "P:legacy"},
        BodyCase{"nested_alternates_each_choose",
                 "<w:p>" +
                     alternate("wps",
                               drawing_box("<w:p>" +
                                           alternate("wps", drawing_box(para("inner")),
                                                     vml_box(para("inner"))) +
                                           "</w:p>"),
                               vml_box(para("outer copy"))) +
                     "</w:p>",
                 "P:inner"},
        BodyCase{"fallback_notes_and_pictures_not_counted_twice",
                 "<w:p>" +
                     alternate("wps", drawing_box("<w:p>" + run("n") + kFootnote1 + "</w:p>"),
                               vml_box("<w:p>" + run("n") + kFootnote1 + "</w:p>")) +
                     "</w:p>",
                 "P:n[^1]"}),
    CaseName());

// The markup view keeps its reading: references after the text, none in
// cells, no places.
TEST(WordViewOff, NotesWithoutPlaces) {
  // The same footnote layout as mid_paragraph, plus a table whose cell holds footnote 2, parsed
  // without styles.
  const std::string body = "<w:p>" + run("Rain") + kFootnote1 + run(" fell.") + "</w:p>" +
                           table({{"<w:p>" + run("a") + kFootnote2 + "</w:p>"}});
  const BodyParseResult result = parse_in_body(body);
  ASSERT_EQ(result.sections.size(), 2u);
  const TextContent& c = *result.sections[0].content();
  EXPECT_EQ(c.footnote_refs, std::vector<uint32_t>{1});
  // Without styles the paragraph keeps its footnote ids but has no word view, so no places exist.
  EXPECT_EQ(c.word.get(), nullptr);
  const TableCell& cell = std::get<TableSection>(result.sections[1].value).rows[0][0];
  // The cell also has no word view, so footnote 2 is not recorded anywhere checked here.
  EXPECT_EQ(cell.word.get(), nullptr);
}

}  // namespace
}  // namespace bc::test
