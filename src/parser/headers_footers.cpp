// Headers and footers: the main document's references are followed through
// its relationships to their parts, each relationship id once per call and
// each part read once per run.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "package/docx_package.h"
#include "package/relationships.h"
#include "parser/secondary_parts.h"

namespace bc {

Result<std::vector<HeaderFooterRecord>> HeaderFooterParser::parse(
    const std::vector<HeaderFooterRef>& refs, std::string_view kind, PartImageTargets& images) {
  const OrderedTargets& targets = kind == "hdr" ? main_.header_targets : main_.footer_targets;
  std::vector<HeaderFooterRecord> records;
  // Views into refs, which outlive the call.
  std::unordered_set<std::string_view> seen;

  for (const HeaderFooterRef& ref : refs) {
    // An id counts as seen before it is resolved, so a reference to a missing
    // part still stops later references with the same id.
    if (!seen.insert(ref.relationship_id).second) continue;
    const std::string* path = targets.find(ref.relationship_id);
    if (path == nullptr) continue;

    // Thousands of ids may name one large part: it is parsed the first time
    // only, and the later references copy its sections.
    auto known = parts_.find(*path);
    if (known == parts_.end()) {
      std::optional<std::vector<Section>> sections;
      auto found = package_.read_optional_part_text(*path, text_);
      if (!found) return unexpected(std::move(found).error());
      if (*found) {
        RelationshipMap own = read_part_relationships(package_, *path);
        auto body = parse_body(text_, own, package_.budget());
        if (!body) return unexpected(std::move(body).error());
        sections = std::move(body->sections);
        images.push_back(std::move(own.image_targets));
      }
      known = parts_.emplace(*path, std::move(sections)).first;
    }
    if (!known->second || known->second->empty()) continue;
    // Every copy is text of its own in the output.
    if (Budget* budget = package_.budget()) {
      if (auto charged = budget->charge_output_or_fail(text_size(*known->second)); !charged)
        return unexpected(std::move(charged).error());
    }
    records.push_back(HeaderFooterRecord{ref.type, *known->second});
  }
  return records;
}

}  // namespace bc
