// Headers and footers: the main document's references are followed through
// the relationships to their parts, each relationship id once per call.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "package/docx_package.h"
#include "parser/secondary_parts.h"

namespace bc {

Result<std::vector<HeaderFooterRecord>> parse_headers_footers(
    DocxPackage& package, const RelationshipMap& relationships,
    const std::vector<HeaderFooterRef>& refs, std::string_view kind) {
  const OrderedTargets& targets =
      kind == "hdr" ? relationships.header_targets : relationships.footer_targets;
  std::vector<HeaderFooterRecord> records;
  // Views into refs, which outlive the call.
  std::unordered_set<std::string_view> seen;
  // One buffer for every part: its pages are touched once, not once per part.
  ByteBuffer text;

  for (const HeaderFooterRef& ref : refs) {
    // An id counts as seen before it is resolved, so a reference to a missing
    // part still stops later references with the same id.
    if (!seen.insert(ref.relationship_id).second) continue;
    const std::string* path = targets.find(ref.relationship_id);
    if (path == nullptr) continue;
    auto found = package.read_optional_part_text(*path, text);
    if (!found) return unexpected(std::move(found).error());
    if (!*found) continue;
    BodyParseResult body = parse_body(text, relationships);
    if (body.sections.empty()) continue;
    records.push_back(HeaderFooterRecord{ref.type, std::move(body.sections)});
  }
  return records;
}

}  // namespace bc
