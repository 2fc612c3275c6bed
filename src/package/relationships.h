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
  OrderedTargets image_targets;      // id -> "word/" + Target
  OrderedTargets hyperlink_targets;  // id -> Target as written
  OrderedTargets header_targets;     // id -> "word/" + Target
  OrderedTargets footer_targets;     // id -> "word/" + Target
  // "word/" + Target of the first styles and numbering relationships; empty
  // when there is none.
  std::string styles_target;
  std::string numbering_target;
};

// Parses the text of a relationships part. Fails with Xml on a reader error.
Result<RelationshipMap> parse_relationships(std::string_view xml);

// Opens and parses "word/_rels/document.xml.rels": an empty map when the part
// cannot be opened; Io when it cannot be read; Xml when it is malformed.
Result<RelationshipMap> read_relationships(DocxPackage& package);

// The name of the relationships part of part_name: its folder, "_rels/", its
// file name and ".rels" ("word/header1.xml" -> "word/_rels/header1.xml.rels").
std::string relationships_part_name(std::string_view part_name);

// The relationships of a part other than the main document (a header, a
// footer, the notes, the comments), with targets taken as read_relationships
// takes them. Never fails: a relationships part that cannot be opened, read
// or parsed counts as empty, since a damaged one must not cost the run more
// than that part's links and picture names.
RelationshipMap read_part_relationships(DocxPackage& package, std::string_view part_name);

}  // namespace bc
