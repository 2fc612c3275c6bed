#include "package/part_names.h"

#include <string_view>

#include "package/docx_package.h"
#include "package/relationships.h"

namespace bc {
namespace {

// Reads the relationships part rels_name and calls on_relationship for each
// relationship that names a part, with that part's name. False when the
// part cannot be opened, read or parsed.
template <class F>
bool scan_part_targets(DocxPackage& package, const std::string& rels_name,
                       std::string_view source_part, F&& on_target) {
  auto read = package.parse_optional_part<bool>(
      rels_name,
      [&](std::string_view text) -> Result<bool> {
        auto scanned = scan_relationships(text, [&](const Relationship& r) {
          if (!r.external) on_target(r.kind, resolve_target(source_part, r.target));
        });
        if (!scanned) return unexpected(std::move(scanned).error());
        return true;
      },
      false);
  return read && *read;
}

}  // namespace

std::optional<PartNames> find_part_names(DocxPackage& package) {
  PartNames names;
  names.main.clear();
  names.core_properties.clear();
  names.resolve_targets = true;
  const bool read =
      scan_part_targets(package, "_rels/.rels", "", [&](std::string_view kind, std::string part) {
        if (kind == "officeDocument" && names.main.empty()) {
          names.main = std::move(part);
        } else if (kind == "core-properties" && names.core_properties.empty()) {
          names.core_properties = std::move(part);
        }
      });
  if (!read || names.main.empty()) return std::nullopt;

  names.main_relationships = relationships_part_name(names.main);
  names.footnotes.clear();
  names.endnotes.clear();
  names.comments.clear();
  // A damaged relationships part of the main document fails the run later,
  // when it is read for the body; here it only names no parts.
  scan_part_targets(package, names.main_relationships, names.main,
                    [&](std::string_view kind, std::string part) {
                      std::string* slot = kind == "footnotes"  ? &names.footnotes
                                          : kind == "endnotes" ? &names.endnotes
                                          : kind == "comments" ? &names.comments
                                                               : nullptr;
                      if (slot && slot->empty()) *slot = std::move(part);
                    });
  return names;
}

}  // namespace bc
