// Headings and list items: the paragraph properties the parser reads, and the
// type and level of an emitted paragraph.
#include <optional>
#include <string_view>

#include "package/xml_text.h"
#include "parser/body_parser.h"
#include "parser/body_state.h"
#include "parser/document_styles.h"
#include "parser/styles.h"
#include "xml/xml_text.h"

namespace bc {
namespace body {

void BodyParser::set_paragraph_style(std::string_view attributes) {
  open_.paragraph.content.style_id = xml::find_attribute(attributes, "val");
}

void BodyParser::set_outline_level(std::string_view attributes) {
  const std::optional<std::string_view> val = xml::find_attribute(attributes, "val");
  if (!val) return;
  const std::optional<uint8_t> level = parse_u8(*val);
  if (level && *level < 9) {
    open_.paragraph.outline_level = level;
  } else {
    open_.paragraph.outline_level.reset();
  }
  open_.paragraph.content.styled.outline_body = level == 9;
}

// Only an explicit "0" switches numbering off, and it never clears a list
// already set in the same paragraph.
void BodyParser::set_numbering_id(std::string_view attributes) {
  const std::optional<std::string_view> val = xml::find_attribute(attributes, "val");
  if (!val || *val != "0") open_.paragraph.content.is_list = true;
  if (!styles_ || !val) return;
  const std::optional<uint32_t> id = parse_u32(*val);
  if (id == 0u) {
    open_.paragraph.content.styled.numbering_off = true;
  } else if (id) {
    open_.paragraph.content.styled.num_id = id;
  }
}

void BodyParser::set_list_level(std::string_view attributes) {
  const std::optional<std::string_view> val = xml::find_attribute(attributes, "val");
  if (!val) return;
  open_.paragraph.content.list_level = parse_u8(*val).value_or(0);
  open_.paragraph.content.styled.has_list_level = true;
}

// Numbering beats a heading style, which beats an outline level.
Section BodyParser::make_paragraph_section(TextContent content) const {
  if (open_.paragraph.content.is_list)
    return Section::list_item(open_.paragraph.content.list_level, std::move(content));
  if (open_.paragraph.content.style_id) {
    if (std::optional<uint8_t> level =
            heading_level_from_style(*open_.paragraph.content.style_id)) {
      return Section::heading(*level, std::move(content));
    }
  }
  if (open_.paragraph.outline_level) {
    return Section::heading(static_cast<uint8_t>(*open_.paragraph.outline_level + 1),
                            std::move(content));
  }
  return Section::paragraph(std::move(content));
}

// Word's reading: a heading by the paragraph's own outline level (9 being
// body text), else by style, through basedOn, or by style id as without
// styles; a numbered heading stays a heading and shows its number, as Word
// draws it. Otherwise numbering written on the paragraph, then numbering of
// the style, makes a list item. Every numbered paragraph advances its list's
// counters, heading or not.
BodyParser::StyledParagraph BodyParser::resolve_styled_paragraph() {
  const StyleSheet& sheet = styles_->styles;
  const ParagraphContent& p = open_.paragraph.content;
  const std::optional<uint8_t>& outline_level = open_.paragraph.outline_level;
  const StyleProperties& own = p.styled;
  const ParagraphStyle* style = p.style_id ? sheet.find(*p.style_id) : nullptr;
  if (!style) style = sheet.default_paragraph();

  std::optional<NumberingRef> numbering;
  bool numbering_is_own = false;
  if (p.is_list) {
    numbering_is_own = true;
    if (own.num_id) {
      NumberingRef ref{*own.num_id, p.list_level};
      if (!own.has_list_level && style && style->numbering) ref.level = style->numbering->level;
      numbering = ref;
    }
  } else if (!own.numbering_off && style && style->numbering && style->numbering->num_id != 0) {
    numbering = *style->numbering;
    if (own.has_list_level) numbering->level = p.list_level;
  }
  StyledParagraph out;
  if (numbering) out.label = counters_->next(*numbering);

  std::optional<uint8_t> heading;
  if (outline_level) {
    heading = static_cast<uint8_t>(*outline_level + 1);
  } else if (!own.outline_body) {
    if (style && !style->is_title) heading = style->heading_level;
    if (!heading && p.style_id) heading = heading_level_from_style(*p.style_id);
  }
  if (heading) {
    out.type = SectionType::Heading;
    out.level = *heading;
  } else if (numbering_is_own) {
    out.type = SectionType::ListItem;
    out.level = p.list_level;
  } else if (numbering) {
    out.type = SectionType::ListItem;
    out.level = numbering->level;
  }
  return out;
}

Section BodyParser::make_styled_section(StyledParagraph styled, TextContent content) {
  switch (styled.type) {
    case SectionType::Heading: {
      Section section = Section::heading(styled.level, std::move(content));
      // A level whose text is empty draws nothing: no label.
      if (styled.label && !styled.label->text.empty()) {
        charge(styled.label->text.size());
        std::get<HeadingSection>(section.value).label = std::move(styled.label->text);
      }
      return section;
    }
    case SectionType::ListItem: {
      Section section = Section::list_item(styled.level, std::move(content));
      if (styled.label) {
        auto& item = std::get<ListItemSection>(section.value);
        charge(styled.label->text.size());
        item.ordered = styled.label->ordered;
        item.label = std::move(styled.label->text);
      }
      return section;
    }
    default:
      return Section::paragraph(std::move(content));
  }
}

}  // namespace body
}  // namespace bc
