// Inline content: hyperlinks, image references, footnote and endnote
// references, header and footer references, and text boxes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/path.h"
#include "package/xml_text.h"
#include "parser/body_state.h"
#include "xml/xml_reader.h"
#include "xml/xml_text.h"

namespace bc::body {

namespace {

// The marks after a hyperlink's start stand after the whole link, which its
// text cannot hold without breaking the link apart.
void move_marks_past_link(std::vector<uint32_t>& places, size_t start, size_t end) {
  for (uint32_t& at : places) {
    if (at > start) at = static_cast<uint32_t>(end);
  }
}

void trim_places(std::vector<uint32_t>& places, size_t lead, size_t size,
                 std::vector<uint32_t>& out) {
  out.reserve(places.size());
  for (const uint32_t at : places) {
    const size_t inside = at < lead ? 0 : at - lead;
    out.push_back(static_cast<uint32_t>(inside < size ? inside : size));
  }
  places.clear();
}

}  // namespace

// Without styles the first attribute that yields a url wins, so attribute
// order decides between a resolvable r:id and an anchor; with styles an
// r:id that resolves wins, its anchor the address's fragment.
void BodyParser::hyperlink_start(std::string_view attributes) {
  const OrderedTargets& targets = rels_.hyperlink_targets;
  xml::AttributeScanner scan(attributes);
  xml::Attribute attr;
  while (scan.next(attr)) {
    if (attr.name == "r:id") {
      if (const std::string* target = targets.find(attr.value)) {
        open_.link = OpenLink{*target, false, active_length(in_table())};
        // Word keeps an external address's fragment apart, in w:anchor.
        if (styles_) open_.link_fragment = xml::find_attribute(attributes, "anchor").value_or("");
        return;
      }
    } else if (xml::local_name(attr.name) == "anchor") {
      open_.link = OpenLink{attr.value, true, active_length(in_table())};
      if (!styles_) return;
      open_.link_fragment = {};
    }
  }
}

namespace {

// With styles, an address reads as Word reads it: decoded, with the
// fragment Word keeps apart. A piece that fails to decode stays as written.
// Out of line, so that a link without styles costs no room for it.
[[gnu::noinline]] std::string word_view_url(const OpenLink& link, std::string_view fragment) {
  std::string url;
  std::string scratch;
  if (link.is_anchor) url.push_back('#');
  url.append(xml::decode_text(link.target, scratch).value_or(link.target));
  if (!fragment.empty()) {
    url.push_back('#');
    url.append(xml::decode_text(fragment, scratch).value_or(fragment));
  }
  return url;
}

}  // namespace

void BodyParser::hyperlink_end() {
  if (!open_.link) return;
  if (styles_) [[unlikely]] {
    const std::string url = word_view_url(*open_.link, open_.link_fragment);
    const size_t start = open_.link->start;
    open_.link.reset();
    open_.link_fragment = {};
    write_link(start, false, url);
    return;
  }
  const OpenLink& link = *open_.link;
  const size_t start = link.start;
  const bool anchor = link.is_anchor;
  const std::string_view target = link.target;
  open_.link.reset();
  write_link(start, anchor, target);
}

void BodyParser::write_link(size_t start, bool fragment, std::string_view url) {
  const bool table = in_table();
  std::string& buffer = table ? table_.cell_text : open_.paragraph.content.text;
  // The start can be stale when the link spans a paragraph or cell boundary;
  // never cut outside the buffer or inside a character.
  if (!is_char_boundary(buffer, start) || start == buffer.size()) return;
  buffer.insert(start, 1, '[');
  const size_t text_end = buffer.size();
  buffer.append("](");
  if (fragment) buffer.push_back('#');
  buffer.append(url);
  buffer.push_back(')');
  charge(url.size());
  // A link recorded before that the '[' just cut into (a stale start can
  // point anywhere) is no link any more: its text stays as it is.
  std::vector<LinkSpan>& links = table ? table_.cell_links : open_.paragraph.content.links;
  while (!links.empty() && links.back().end > start) links.pop_back();
  if (buffer.size() <= UINT32_MAX) {
    links.push_back(LinkSpan{static_cast<uint32_t>(start), static_cast<uint32_t>(text_end),
                             static_cast<uint32_t>(buffer.size())});
    NotePlaces& places = table ? table_.cell_notes.places : open_.paragraph.content.notes.places;
    if (!places.empty()) [[unlikely]] {
      move_marks_past_link(places.footnotes, start, buffer.size());
      move_marks_past_link(places.endnotes, start, buffer.size());
    }
  }
}

namespace {

// A link of a text moved to the text trimmed to its [lead, lead + size)
// bytes; false when it is not inside. Trimming takes only white space, and a
// link begins with '[' and ends with ')', so every link is inside.
bool trim_link(LinkSpan& span, size_t lead, size_t size) {
  if (span.start < lead || span.end - lead > size) return false;
  const auto shift = static_cast<uint32_t>(lead);
  span = LinkSpan{span.start - shift, span.text_end - shift, span.end - shift};
  return true;
}

}  // namespace

std::vector<LinkSpan> take_links(std::vector<LinkSpan>& links, size_t lead, size_t size) {
  std::vector<LinkSpan> out;
  out.reserve(links.size());
  for (LinkSpan span : links) {
    if (trim_link(span, lead, size)) out.push_back(span);
  }
  links.clear();
  return out;
}

void take_cell_links(std::vector<LinkSpan>& links, size_t lead, size_t size, uint32_t row,
                     uint32_t cell, std::vector<TableLink>& out) {
  for (LinkSpan span : links) {
    if (trim_link(span, lead, size)) out.push_back(TableLink{row, cell, span});
  }
  links.clear();
}

void BodyParser::image_reference(std::string_view attributes) {
  const OrderedTargets& targets = rels_.image_targets;
  if (targets.empty()) return;
  xml::AttributeScanner scan(attributes);
  xml::Attribute attr;
  while (scan.next(attr)) {
    if (attr.name != "r:embed" && attr.name != "r:id") continue;
    const std::string* path = targets.find(attr.value);
    if (path == nullptr) continue;
    const std::optional<std::string_view> name = last_path_component(*path);
    if (!name) return;
    ImageNames* images = nullptr;
    std::vector<std::string>* alts = nullptr;
    if (open_.stack.table_depth() == 0) {
      images = &open_.paragraph.content.images;
      alts = &open_.paragraph.content.image_alts;
    } else if (open_.stack.contains(ContextKind::Cell)) {
      images = &table_.cell_images;
      alts = &table_.cell_image_alts;
    }
    if (images == nullptr) return;
    // A name met again keeps the alt text it was first met with.
    if (images->add(*name) && styles_) alts->emplace_back(open_.picture_alt);
    charge(name->size());
    return;
  }
}

void BodyParser::note_reference(Tag tag, std::string_view attributes) {
  const std::optional<std::string_view> id = xml::find_attribute(attributes, "id");
  if (!id) return;
  const std::optional<uint32_t> number = parse_u32(*id);
  if (!number) return;
  NoteRefs* notes = nullptr;
  const std::string* text = nullptr;
  const size_t depth = open_.stack.table_depth();
  if (depth == 0) {
    notes = &open_.paragraph.content.notes;
    text = &open_.paragraph.content.text;
  } else if (depth == 1 && open_.stack.contains(ContextKind::Cell)) {
    notes = &table_.cell_notes;
    text = &table_.cell_text;
  }
  if (notes == nullptr) return;
  const bool footnote = tag == Tag::FootnoteReference;
  (footnote ? notes->footnotes : notes->endnotes).push_back(*number);
  // The mark stands where the reference's run does: after the text so far.
  if (styles_) {
    const auto at = static_cast<uint32_t>(std::min<size_t>(text->size(), UINT32_MAX));
    (footnote ? notes->places.footnotes : notes->places.endnotes).push_back(at);
  }
}

NotePlaces take_note_places(NotePlaces& places, size_t lead, size_t size) {
  NotePlaces out;
  trim_places(places.footnotes, lead, size, out.footnotes);
  trim_places(places.endnotes, lead, size, out.endnotes);
  return out;
}

void BodyParser::header_footer_reference(Tag tag, std::string_view attributes) {
  const std::optional<std::string_view> rel_id = xml::find_attribute_qualified(attributes, "r:id");
  if (!rel_id) return;
  const std::optional<std::string_view> type = xml::find_attribute(attributes, "type");
  HeaderFooterRef ref{std::string(type.value_or("default")), std::string(*rel_id)};
  (tag == Tag::HeaderReference ? result_.header_refs : result_.footer_refs)
      .push_back(std::move(ref));
}

// The outer paragraph is set aside while the outermost text box is open, so
// the box's paragraphs become sections of their own, ahead of it.
void BodyParser::text_box_start() {
  if (open_.text_box_depth > 0) {
    ++open_.text_box_depth;
    return;
  }
  // outline_level is neither saved nor reset.
  open_.saved_paragraph = std::move(open_.paragraph.content);
  open_.paragraph.content = ParagraphContent{};
  open_.text_box_depth = 1;
}

void BodyParser::text_box_end() {
  if (open_.text_box_depth == 1 && open_.saved_paragraph) {
    open_.paragraph.content = std::move(*open_.saved_paragraph);
    open_.saved_paragraph.reset();
  }
  if (open_.text_box_depth > 0) --open_.text_box_depth;
}

}  // namespace bc::body
