// Runs the body parser over the input with a few known relationships.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "output/json.h"
#include "parser/body_parser.h"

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
  (void)bc::encode_json(doc, bc::JsonLayout::Compact);
  return 0;
}
