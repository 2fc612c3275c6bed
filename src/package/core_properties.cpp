/*
 * Pulls the five metadata fields out of a core-properties XML part by streaming reader events: a
 * start tag whose local name maps to a field makes it the target, any end tag clears it, and text
 * read while a target is set is decoded, trimmed and stored. Prefixes play no part, since only
 * local names are compared. The package-level entry opens the part by its resolved name and hands
 * its text to the same parser.
 */
#include "package/core_properties.h"

#include <string>

#include "package/docx_package.h"
#include "package/xml_text.h"
#include "xml/xml_reader.h"
#include "xml/xml_text.h"

namespace bc {
namespace {

// "creator" fills author; any other local name gives nullptr, so its text is ignored.
std::optional<std::string>* field_for(std::string_view local, DocumentMetadata& meta) {
  if (local == "title") return &meta.title;
  if (local == "creator") return &meta.author;
  if (local == "lastModifiedBy") return &meta.last_modified_by;
  if (local == "created") return &meta.created;
  if (local == "modified") return &meta.modified;
  return nullptr;
}

}  // namespace

Result<std::optional<DocumentMetadata>> parse_core_properties(std::string_view xml_text) {
  DocumentMetadata meta;
  std::optional<std::string>* current = nullptr;
  std::string scratch;
  xml::Reader reader(xml_text);
  xml::Event ev;
  xml::Error err;
  for (;;) {
    if (!reader.next(ev, err))
      return unexpected(ExtractError::xml(std::move(err.message), err.position));
    switch (ev.kind) {
      case xml::EventKind::StartTag:
        // Every start tag resets the target, so the text of an unknown element nested inside a
        // field is not taken for that field.
        current = field_for(xml::local_name(ev.name), meta);
        break;
      case xml::EventKind::EndTag:
        current = nullptr;
        break;
      case xml::EventKind::Text:
        if (current) {
          // When decoding yields nothing, the value below is empty and the field is not touched.
          const std::optional<std::string_view> decoded = xml::decode_text(ev.text, scratch);
          const std::string_view value =
              decoded ? trim_unicode_whitespace(*decoded) : std::string_view();
          // Text that is only whitespace leaves the field unset; a later nonempty text for the
          // same field replaces the earlier value.
          if (!value.empty()) current->emplace(value);
        }
        break;
      case xml::EventKind::Eof:
        // With no field found, nullopt is returned rather than an empty record.
        if (meta.empty()) return std::optional<DocumentMetadata>();
        return std::optional<DocumentMetadata>(std::move(meta));
      default:
        break;
    }
  }
}

Result<std::optional<DocumentMetadata>> read_core_properties(DocxPackage& package) {
  return package.parse_optional_part<std::optional<DocumentMetadata>>(
      package.part_names().core_properties, parse_core_properties);
}

}  // namespace bc
