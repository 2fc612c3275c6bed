#include "output/model.h"

namespace bc {

const char* section_type_name(SectionType type) {
  switch (type) {
    case SectionType::Heading:
      return "heading";
    case SectionType::Paragraph:
      return "paragraph";
    case SectionType::ListItem:
      return "list_item";
    case SectionType::Table:
      break;
  }
  return "table";
}

const TextContent* Section::content() const {
  return const_cast<Section*>(this)->content();
}

TextContent* Section::content() {
  switch (value.index()) {
    case 0:
      return &std::get<0>(value).content;
    case 1:
      return &std::get<1>(value).content;
    case 2:
      return &std::get<2>(value).content;
    default:
      return nullptr;
  }
}

std::optional<uint8_t> Section::level() const {
  if (auto* h = std::get_if<HeadingSection>(&value)) return h->level;
  if (auto* l = std::get_if<ListItemSection>(&value)) return l->level;
  return std::nullopt;
}

}  // namespace bc
