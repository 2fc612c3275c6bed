// Comments: the body parser reads each comment element of word/comments.xml in
// place; the result is stably sorted by id.

#include <algorithm>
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

// Attributes of one comment element's start tag; author and date are views into the part's XML
// text, so they stay valid only while that text lives.
struct PendingComment {
  std::optional<std::string_view> author;
  std::optional<std::string_view> date;
  uint32_t id = 0;
  bool id_valid = false;
};

// Of repeated attributes (under different prefixes) the last one decides,
// and an invalid id clears an earlier valid one.
PendingComment read_comment_attributes(std::string_view region) {
  PendingComment c;
  xml::AttributeScanner scanner(region);
  xml::Attribute attr;
  while (scanner.next(attr)) {
    // Matching on the local name lets the same attribute under any prefix count, so a later
    // prefixed copy overwrites an earlier one.
    const std::string_view name = xml::local_name(attr.name);
    if (name == "author") {
      c.author = attr.value;
    } else if (name == "date") {
      c.date = attr.value;
    } else if (name == "id") {
      const std::optional<uint32_t> n = parse_u32(attr.value);
      c.id_valid = n.has_value();
      if (n) c.id = *n;
    }
  }
  return c;
}

// Copies a view into an owned string so the record outlives the XML text; an absent attribute
// stays absent rather than becoming empty.
std::optional<std::string> to_text(std::optional<std::string_view> v) {
  if (!v) return std::nullopt;
  return std::string(*v);
}

}  // namespace

Result<std::vector<CommentRecord>> parse_comments_text(
    std::string_view xml_text, const RelationshipMap& relationships,
    const std::map<uint32_t, TextAnchor>& comment_anchors, Budget* budget,
    const DocumentStyles* styles) {
  std::vector<CommentRecord> comments;
  // A comment is kept when it has a valid id.
  const auto kept = [](std::string_view region) {
    PendingComment c = read_comment_attributes(region);
    return c.id_valid ? std::optional<PendingComment>(c) : std::nullopt;
  };
  auto walked = walk_part_elements(
      xml_text, "comment", relationships, kept,
      [&](PendingComment c, BodyParseResult& body) {
        CommentRecord record;
        record.id = c.id;
        record.author = to_text(c.author);
        record.date = to_text(c.date);
        record.sections = std::move(body.sections);
        comments.push_back(std::move(record));
      },
      budget, styles);
  // Any walk error fails the whole call, and the comments gathered so far are discarded.
  if (!walked) return unexpected(std::move(walked).error());

  // The stable sort keeps document order among equal ids: ids 5, 2, 5 become 2, then the first 5,
  // then the second.
  std::stable_sort(comments.begin(), comments.end(),
                   [](const CommentRecord& a, const CommentRecord& b) { return a.id < b.id; });
  // Anchors are attached after sorting, which does not change the outcome, since matching is by
  // id.
  attach_comment_anchors(comments, comment_anchors);
  return comments;
}

void attach_comment_anchors(std::vector<CommentRecord>& comments,
                            const std::map<uint32_t, TextAnchor>& anchors) {
  for (CommentRecord& comment : comments) {
    // Every comment sharing an id gets a copy of the same anchor; a comment whose id is not in the
    // map keeps its anchor unchanged.
    if (auto it = anchors.find(comment.id); it != anchors.end()) comment.anchor = it->second;
  }
}

Result<std::vector<CommentRecord>> parse_comments(
    DocxPackage& package, const std::map<uint32_t, TextAnchor>& comment_anchors,
    PartImageTargets& images, const DocumentStyles* styles) {
  const std::string& part_name = package.part_names().comments;
  // No comments part, no comments.
  return package.parse_optional_part<std::vector<CommentRecord>>(
      part_name, [&](std::string_view text) -> Result<std::vector<CommentRecord>> {
        // The comments part's own relationships resolve the image ids used inside comments.
        RelationshipMap own = read_part_relationships(package, part_name);
        auto comments = parse_comments_text(text, own, comment_anchors, package.budget(), styles);
        // The image targets are kept only when parsing succeeds, so a failed part adds none.
        if (comments) images.push_back(std::move(own.image_targets));
        return comments;
      });
}

}  // namespace bc
