// Compact renderings of body-parser results, so cases fit on one line:
// sections as "P:Hello|H2:Title|L0:item|T:[[a,b],[c,d]]", with images as
// "{a.png,b.png}" and note references as "^1,2" (footnotes) and "~3"
// (endnotes) after the text; list labels as "L0(1.):item" (ordered) or
// "L0[•]:item", a numbered heading's as "H1(1.):Intro"; merged cells as "a<2x1>" (columns x rows);
// revisions as
// "+A'big '@0:6-10" (insert) or "-'old '@0:6-6" (delete, no author).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "parser/body_parser.h"
#include "parser/secondary_parts.h"
#include "support/case_name.h"
#include "support/zip_writer.h"

namespace bc::test {

inline std::string render_images(const std::vector<std::string>& images) {
  if (images.empty()) return "";
  std::string out = "{";
  for (size_t i = 0; i < images.size(); ++i) {
    if (i) out += ',';
    out += images[i];
  }
  return out + "}";
}

inline std::string render_ids(char mark, const std::vector<uint32_t>& ids) {
  if (ids.empty()) return "";
  std::string out(1, mark);
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(ids[i]);
  }
  return out;
}

// Every recorded hyperlink must stand on its brackets, "[" LABEL "](" URL
// ")", in text order: checked on each rendering, so that every case of a
// text being made, moved or trimmed checks its links.
inline void expect_link_fits(std::string_view text, const LinkSpan& span, size_t& from) {
  const bool fits = span.start >= from && span.start < span.text_end &&
                    span.text_end + 3 <= span.end && span.end <= text.size() &&
                    text[span.start] == '[' && text.substr(span.text_end, 2) == "](" &&
                    text[span.end - 1] == ')';
  EXPECT_TRUE(fits) << "link " << span.start << "-" << span.text_end << "-" << span.end
                    << " is not one in " << text;
  from = span.end;
}

inline void expect_links_fit(const Section& s) {
  size_t from = 0;
  if (const TextContent* c = s.content()) {
    for (const LinkSpan& span : c->links) expect_link_fits(c->text, span, from);
    return;
  }
  const TableSection& t = std::get<TableSection>(s.value);
  const TableLink* before = nullptr;
  for (const TableLink& l : t.links) {
    ASSERT_TRUE(l.row < t.rows.size() && l.cell < t.rows[l.row].size());
    if (before == nullptr || before->row != l.row || before->cell != l.cell) {
      if (before) {
        EXPECT_TRUE(before->row < l.row || before->cell < l.cell) << "out of order";
      }
      from = 0;
    }
    expect_link_fits(t.rows[l.row][l.cell].text, l.span, from);
    before = &l;
  }
}

inline std::string render_section(const Section& s) {
  expect_links_fit(s);
  if (s.type() == SectionType::Table) {
    std::string out = "T:[";
    const auto& rows = std::get<TableSection>(s.value).rows;
    for (size_t r = 0; r < rows.size(); ++r) {
      out += r ? ",[" : "[";
      for (size_t c = 0; c < rows[r].size(); ++c) {
        if (c) out += ',';
        out += rows[r][c].text;
        out += render_images(rows[r][c].images);
        // Spans only when merged: "<2x3>" is two columns by three rows.
        if (rows[r][c].col_span != 1 || rows[r][c].row_span != 1) {
          out.push_back('<');
          out.append(std::to_string(rows[r][c].col_span));
          out.push_back('x');
          out.append(std::to_string(rows[r][c].row_span));
          out.push_back('>');
        }
      }
      out += "]";
    }
    return out + "]";
  }
  std::string out;
  switch (s.type()) {
    case SectionType::Heading: {
      out = "H" + std::to_string(*s.level());
      // A numbered heading's label as "(3.1.1)".
      const HeadingSection& heading = std::get<HeadingSection>(s.value);
      if (heading.label) out += "(" + *heading.label + ")";
      break;
    }
    case SectionType::ListItem: {
      out = "L" + std::to_string(*s.level());
      // A label as "(1.)" when ordered, "[•]" when not.
      const ListItemSection& item = std::get<ListItemSection>(s.value);
      if (item.label) {
        const bool ordered = item.ordered.value_or(true);
        out.push_back(ordered ? '(' : '[');
        out.append(*item.label);
        out.push_back(ordered ? ')' : ']');
      }
      break;
    }
    default:
      out = "P";
      break;
  }
  const TextContent& c = *s.content();
  return out + ":" + c.text + render_images(c.images) + render_ids('^', c.footnote_refs) +
         render_ids('~', c.endnote_refs);
}

inline std::string render(const std::vector<Section>& sections) {
  std::string out;
  for (size_t i = 0; i < sections.size(); ++i) {
    if (i) out += '|';
    out += render_section(sections[i]);
  }
  return out;
}

inline std::string render_anchor(const TextAnchor& a) {
  return std::to_string(a.section_index) + ":" + std::to_string(a.char_start) + "-" +
         std::to_string(a.char_end);
}

inline std::string render(const std::vector<RevisionRecord>& revisions) {
  std::string out;
  for (size_t i = 0; i < revisions.size(); ++i) {
    const RevisionRecord& r = revisions[i];
    if (i) out += '|';
    out += r.kind == RevisionKind::Insert ? "+" : "-";
    out += r.author.value_or("") + "'" + r.text + "'";
    if (r.anchor) out += "@" + render_anchor(*r.anchor);
  }
  return out;
}

// Comment anchors as "id=section:start-end", by id.
inline std::string render(const std::map<uint32_t, TextAnchor>& anchors) {
  std::string out;
  for (const auto& [id, a] : anchors) {
    if (!out.empty()) out += '|';
    out += std::to_string(id);
    out += '=';
    out += render_anchor(a);
  }
  return out;
}

// One table row: a body fragment and the rendering it must give.
struct BodyCase {
  const char* name;
  std::string body;
  std::string expected;
};

inline void PrintTo(const BodyCase& c, std::ostream* os) {
  *os << c.name;
}

// Parses body_xml as the content of a document's w:body.
inline BodyParseResult parse_in_body(const std::string& body_xml,
                                     const RelationshipMap& rels = RelationshipMap{}) {
  return parse_body(document_xml(body_xml), rels);
}

inline std::string sections_of(const std::string& body_xml,
                               const RelationshipMap& rels = RelationshipMap{}) {
  return render(parse_in_body(body_xml, rels).sections);
}

// The sections content gives in each other part the body parser reads, as
// "header:...", "footnote:..." and "comment:..." (the content of w:hdr, of
// footnote 1 and of comment 1). The same inline and property code reads
// them all, so each must match what the body gives.
inline std::vector<std::string> sections_in_other_parts(const std::string& content) {
  const std::string ns =
      " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
      " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  const RelationshipMap rels;
  std::vector<std::string> out;
  out.push_back("header:" +
                render(parse_body("<w:hdr" + ns + ">" + content + "</w:hdr>", rels).sections));
  // A note without sections is left out of the list.
  auto notes = parse_notes_text(
      "<w:footnotes" + ns + "><w:footnote w:id=\"1\">" + content + "</w:footnote></w:footnotes>",
      "footnote", rels);
  out.push_back("footnote:" + (!notes           ? "<error>"
                               : notes->empty() ? ""
                                                : render((*notes)[0].sections)));
  auto comments = parse_comments_text(
      "<w:comments" + ns + "><w:comment w:id=\"1\">" + content + "</w:comment></w:comments>", rels,
      {});
  out.push_back("comment:" +
                (comments && comments->size() == 1 ? render((*comments)[0].sections) : "<error>"));
  return out;
}

// Expects content to give the sections expected in every other part.
inline void expect_same_in_other_parts(const std::string& content, const std::string& expected) {
  for (const std::string& got : sections_in_other_parts(content)) {
    const std::string part = got.substr(0, got.find(':') + 1);
    EXPECT_EQ(got, part + expected) << content;
  }
}

// "<w:p><w:r><w:t>text</w:t></w:r></w:p>"
inline std::string para(std::string_view text) {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r></w:p>";
}
inline std::string run(std::string_view text) {
  return "<w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r>";
}

// A map with image relationships rId1 -> word/media/image1.png, rId2 ->
// word/media/image2.png, and hyperlink relationship rId5 -> notes.html.
inline RelationshipMap sample_relationships() {
  RelationshipMap rels;
  rels.image_targets.insert("rId1", "word/media/image1.png");
  rels.image_targets.insert("rId2", "word/media/image2.png");
  rels.hyperlink_targets.insert("rId5", "notes.html");
  return rels;
}

}  // namespace bc::test
