/*
 * Gives the section model its lookups: the JSON name of a section type, uniform access to the text
 * fields and level of whichever alternative a Section holds, and a byte count of section text used
 * as a floor on output size.
 */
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
      // Table breaks out so that it, and any value outside the four, gets "table" from the return
      // below the switch.
      break;
  }
  return "table";
}

const TextContent* Section::content() const {
  // The non-const form only returns an address and writes nothing, so the const form reuses it.
  return const_cast<Section*>(this)->content();
}

TextContent* Section::content() {
  // Indices 0 to 2 each hold a content member; index 3, the table, has none.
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

uint64_t text_size(const std::vector<Section>& sections) {
  uint64_t total = 0;
  const auto names = [](const std::vector<std::string>& images) {
    uint64_t n = 0;
    for (const std::string& name : images) n += name.size();
    return n;
  };
  // A paragraph "abc" with image "x.png" adds 3 + 5 = 8; a table adds the same for each cell of
  // each row.
  for (const Section& section : sections) {
    if (const TextContent* content = section.content()) {
      total += content->text.size() + names(content->images);
    } else if (const auto* table = std::get_if<TableSection>(&section.value)) {
      for (const TableRow& row : table->rows)
        for (const TableCell& cell : row) total += cell.text.size() + names(cell.images);
    }
  }
  return total;
}

}  // namespace bc
