// Inline content: hyperlinks, image references, footnote and endnote
// references, header and footer references, and text boxes.
#include <string>
#include <string_view>
#include <utility>

#include "base/path.h"
#include "package/xml_text.h"
#include "parser/body_state.h"
#include "xml/xml_reader.h"
#include "xml/xml_text.h"

namespace bc::body {

// The first attribute that yields a url wins, so attribute order decides
// between a resolvable r:id and an anchor.
void BodyParser::hyperlink_start(std::string_view attributes) {
  const OrderedTargets& targets = rels_.hyperlink_targets;
  xml::AttributeScanner scan(attributes);
  xml::Attribute attr;
  while (scan.next(attr)) {
    if (attr.name == "r:id") {
      if (const std::string* target = targets.find(attr.value)) {
        open_.link = OpenLink{*target, false, active_length(in_table())};
        return;
      }
    } else if (xml::local_name(attr.name) == "anchor") {
      open_.link = OpenLink{attr.value, true, active_length(in_table())};
      return;
    }
  }
}

void BodyParser::hyperlink_end() {
  if (!open_.link) return;
  const OpenLink link = *open_.link;
  open_.link.reset();
  std::string& buffer = in_table() ? table_.cell_text : open_.paragraph.content.text;
  // The start can be stale when the link spans a paragraph or cell boundary;
  // never cut outside the buffer or inside a character.
  if (!is_char_boundary(buffer, link.start) || link.start == buffer.size()) return;
  buffer.insert(link.start, 1, '[');
  buffer.append("](");
  if (link.is_anchor) buffer.push_back('#');
  buffer.append(link.target);
  buffer.push_back(')');
  charge(link.target.size());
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
    if (open_.stack.table_depth() == 0) {
      open_.paragraph.content.images.add(*name);
      charge(name->size());
    } else if (open_.stack.contains(ContextKind::Cell)) {
      table_.cell_images.add(*name);
      charge(name->size());
    }
    return;
  }
}

void BodyParser::note_reference(Tag tag, std::string_view attributes) {
  const std::optional<std::string_view> id = xml::find_attribute(attributes, "id");
  if (!id) return;
  const std::optional<uint32_t> number = parse_u32(*id);
  if (!number) return;
  (tag == Tag::FootnoteReference ? open_.paragraph.content.footnote_refs
                                 : open_.paragraph.content.endnote_refs)
      .push_back(*number);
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
