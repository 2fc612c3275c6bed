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
#include "parser/secondary_parts.h"
#include "xml/xml_reader.h"

namespace bc {
namespace {

bool is_separator_type(std::string_view type) {
  return type == "separator" || type == "continuationSeparator";
}

// Reads the type and id attributes of a note's start tag. A later invalid id
// leaves an earlier valid one in place.
void read_note_attributes(std::string_view region, bool& separator, bool& id_valid, uint32_t& id) {
  xml::AttributeScanner scanner(region);
  xml::Attribute attr;
  while (scanner.next(attr)) {
    const std::string_view name = local_name(attr.name);
    if (name == "type") {
      if (is_separator_type(attr.value)) separator = true;
    } else if (name == "id") {
      const std::optional<int64_t> n = parse_i64(attr.value);
      if (n && *n >= 1) {
        id_valid = true;
        id = static_cast<uint32_t>(static_cast<uint64_t>(*n) & 0xffffffffu);
      }
    }
  }
}

}  // namespace

Result<std::vector<NoteRecord>> parse_notes_text(std::string_view xml_text,
                                                 std::string_view element,
                                                 const RelationshipMap& relationships) {
  std::vector<NoteRecord> notes;
  xml::Reader reader(xml_text);
  xml::Event ev;
  xml::Error err;

  // Counts the open elements named like a note inside a note that is skipped
  // (a separator, or one without a valid id), so that a note nested in it
  // stays part of it. A note that is kept is parsed whole where it starts.
  size_t skipped_depth = 0;
  for (;;) {
    if (!reader.next(ev, err)) return unexpected(ExtractError::xml(std::move(err.message)));
    if (ev.kind == xml::EventKind::Eof) break;
    if (ev.kind == xml::EventKind::StartTag && local_name(ev.name) == element) {
      if (skipped_depth == 0) {
        bool id_valid = false;
        bool separator = false;
        uint32_t id = 0;
        read_note_attributes(ev.text, separator, id_valid, id);
        if (id_valid && !separator) {
          BodyParseResult body;
          const ElementParse parsed = parse_body_element(reader, ev, relationships, body, err);
          if (parsed == ElementParse::Failed) {
            return unexpected(ExtractError::xml(std::move(err.message)));
          }
          if (parsed == ElementParse::Complete && !body.sections.empty()) {
            notes.push_back(NoteRecord{id, std::move(body.sections)});
          }
          continue;
        }
      }
      ++skipped_depth;
    } else if (ev.kind == xml::EventKind::EndTag && skipped_depth > 0 &&
               local_name(ev.name) == element) {
      --skipped_depth;
    }
  }
  return notes;
}

Result<std::vector<NoteRecord>> parse_notes(DocxPackage& package, std::string_view part_name,
                                            std::string_view element, PartImageTargets& images) {
  auto part = package.open_part(part_name);
  if (!part) return std::vector<NoteRecord>{};  // an absent notes part means no notes
  ByteBuffer text;
  if (auto read = package.read_part_text(part.value(), text); !read)
    return unexpected(std::move(read).error());
  RelationshipMap own = read_part_relationships(package, part_name);
  auto notes = parse_notes_text(text, element, own);
  if (notes) images.push_back(std::move(own.image_targets));
  return notes;
}

}  // namespace bc
