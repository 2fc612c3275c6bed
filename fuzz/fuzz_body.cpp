// Runs the body parser over the input with a few known relationships, and,
// when the input is UTF-8 as every part the pipeline parses is, the other
// parsers of part text too: notes, comments (with the body's anchors),
// relationships and core properties. Here mutations reach the markup
// directly, which in a whole package they rarely do through compression.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "output/json.h"
#include "package/core_properties.h"
#include "package/docx_package.h"
#include "package/relationships.h"
#include "parser/body_parser.h"
#include "parser/secondary_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bc::RelationshipMap relationships = [] {
    bc::RelationshipMap map;
    map.image_targets.insert("rId1", "word/media/image1.png");
    map.image_targets.insert("rId2", "word/..");
    map.hyperlink_targets.insert("rId3", "https://example.org/");
    map.header_targets.insert("rId4", "word/header1.xml");
    return map;
  }();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  bc::BodyParseResult result = bc::parse_body(input, relationships);
  bc::ExtractedDocument doc;
  doc.sections = std::move(result.sections);
  doc.revisions = std::move(result.revisions);

  if (bc::is_valid_utf8(input)) {
    if (auto notes = bc::parse_notes_text(input, "footnote", relationships))
      doc.footnotes = std::move(notes).value();
    if (auto comments = bc::parse_comments_text(input, relationships, result.comment_anchors))
      doc.comments = std::move(comments).value();
    if (auto metadata = bc::parse_core_properties(input))
      doc.metadata = std::move(metadata).value();
    if (auto rels = bc::parse_relationships(input)) {
      // A map built from the input resolves the input's own references.
      bc::BodyParseResult again = bc::parse_body(input, rels.value());
      doc.endnotes.push_back(bc::NoteRecord{1, std::move(again.sections)});
    }
  }
  (void)bc::encode_json(doc, bc::JsonLayout::Compact);
  return 0;
}
