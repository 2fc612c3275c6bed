// A part's relationships (word/_rels/document.xml.rels for the main
// document): images, headers, footers and hyperlinks by relationship id.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"

namespace bc {

class DocxPackage;

// A map from id to value that remembers the order in which ids were first
// inserted; inserting an existing id replaces its value in place. Iteration
// follows first-insertion order, so outputs that iterate it are
// deterministic.
class OrderedTargets {
 public:
  void insert(std::string id, std::string value);
  // The value for id, or nullptr.
  const std::string* find(std::string_view id) const;
  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }
  const std::vector<std::pair<std::string, std::string>>& items() const { return items_; }

 private:
  // Lookups by string_view without building a key.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<std::pair<std::string, std::string>> items_;
  std::unordered_map<std::string, size_t, Hash, std::equal_to<>> index_;
};

struct RelationshipMap {
  // Parts by id: "word/" + Target, or resolved (parse_relationships).
  OrderedTargets image_targets;
  OrderedTargets hyperlink_targets;  // id -> Target as written
  OrderedTargets header_targets;
  OrderedTargets footer_targets;
  // The part names of the first styles and numbering relationships; empty
  // when there is none.
  std::string styles_target;
  std::string numbering_target;
};

// One Relationship element as written; views into the part's text.
struct Relationship {
  std::string_view id;
  // The type's last "/" segment ("image", "officeDocument"), so the
  // transitional and the strict type names read alike.
  std::string_view kind;
  std::string_view target;
  bool external = false;  // TargetMode="External": a URL, not a part
};

// Calls on_relationship for each Relationship element with an Id and a
// Target, in document order (later attributes with the same local name
// replace earlier ones). Fails with Xml on a reader error.
Result<Unit> scan_relationships(std::string_view xml,
                                const std::function<void(const Relationship&)>& on_relationship);

// Parses the text of a relationships part. Targets of parts become
// "word/" + Target as written, the layout Word writes; with resolve_against,
// they resolve against the folder of that part instead (resolve_target).
// Fails with Xml on a reader error.
Result<RelationshipMap> parse_relationships(
    std::string_view xml, std::optional<std::string_view> resolve_against = std::nullopt);

// Opens and parses the main document's relationships (package.part_names()):
// an empty map when the part cannot be opened; Io when it cannot be read;
// Xml when it is malformed.
Result<RelationshipMap> read_relationships(DocxPackage& package);

// The part a target names, seen from source_part: a target starting with "/"
// from the package's root, any other from source_part's folder; "." and
// empty segments are dropped and ".." climbs a folder (never above the root).
// ("word/document2.xml", "media/a.png") -> "word/media/a.png";
// ("", "/word/document2.xml") -> "word/document2.xml".
std::string resolve_target(std::string_view source_part, std::string_view target);

// The name of the relationships part of part_name: its folder, "_rels/", its
// file name and ".rels" ("word/header1.xml" -> "word/_rels/header1.xml.rels").
std::string relationships_part_name(std::string_view part_name);

// The relationships of a part other than the main document (a header, a
// footer, the notes, the comments), with targets taken as read_relationships
// takes them (resolved against part_name when the package's part names say
// so). Never fails: a relationships part that cannot be opened, read
// or parsed counts as empty, since a damaged one must not cost the run more
// than that part's links and picture names.
RelationshipMap read_part_relationships(DocxPackage& package, std::string_view part_name);

}  // namespace bc
