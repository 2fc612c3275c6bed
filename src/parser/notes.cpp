// Footnotes and endnotes: the body parser reads each note element in place,
// with the note element as its root.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/docx_package.h"
#include "package/relationships.h"
#include "package/xml_text.h"
#include "parser/part_elements.h"
#include "parser/secondary_parts.h"
#include "xml/xml_reader.h"
#include "xml/xml_text.h"

namespace bc {
namespace {

bool is_separator_type(std::string_view type) {
  return type == "separator" || type == "continuationSeparator";
}

// The id of a note that is kept: one with a valid id that is no separator.
// A later invalid id leaves an earlier valid one in place.
std::optional<uint32_t> kept_note_id(std::string_view region) {
  bool separator = false;
  std::optional<uint32_t> id;
  xml::AttributeScanner scanner(region);
  xml::Attribute attr;
  while (scanner.next(attr)) {
    const std::string_view name = xml::local_name(attr.name);
    if (name == "type") {
      if (is_separator_type(attr.value)) separator = true;
    } else if (name == "id") {
      const std::optional<int64_t> n = parse_i64(attr.value);
      if (n && *n >= 1) id = static_cast<uint32_t>(static_cast<uint64_t>(*n) & 0xffffffffu);
    }
  }
  if (separator) return std::nullopt;
  return id;
}

}  // namespace

Result<std::vector<NoteRecord>> parse_notes_text(std::string_view xml_text,
                                                 std::string_view element,
                                                 const RelationshipMap& relationships,
                                                 Budget* budget, const DocumentStyles* styles) {
  std::vector<NoteRecord> notes;
  auto walked = walk_part_elements(
      xml_text, element, relationships, kept_note_id,
      [&](uint32_t id, BodyParseResult& body) {
        if (!body.sections.empty()) notes.push_back(NoteRecord{id, std::move(body.sections)});
      },
      budget, styles);
  if (!walked) return unexpected(std::move(walked).error());
  return notes;
}

Result<std::vector<NoteRecord>> parse_notes(DocxPackage& package, std::string_view part_name,
                                            std::string_view element, PartImageTargets& images,
                                            const DocumentStyles* styles) {
  // An absent notes part means no notes.
  return package.parse_optional_part<std::vector<NoteRecord>>(
      part_name, [&](std::string_view text) -> Result<std::vector<NoteRecord>> {
        RelationshipMap own = read_part_relationships(package, part_name);
        auto notes = parse_notes_text(text, element, own, package.budget(), styles);
        if (notes) images.push_back(std::move(own.image_targets));
        return notes;
      });
}

}  // namespace bc
