// Tracked insertions and deletions, comment ranges, and the correction of
// their offsets when the paragraph they wait for is emitted.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "package/xml_text.h"
#include "parser/body_state.h"
#include "xml/xml_text.h"

namespace bc::body {

namespace {

std::optional<std::string> attribute_string(std::string_view attributes, std::string_view local) {
  if (std::optional<std::string_view> value = xml::find_attribute(attributes, local)) {
    return std::string(*value);
  }
  return std::nullopt;
}

RevisionRecord make_revision(RevisionKind kind, std::string_view attributes, TextAnchor anchor,
                             std::string text) {
  return RevisionRecord{kind, attribute_string(attributes, "author"),
                        attribute_string(attributes, "date"), anchor, std::move(text)};
}

uint64_t saturating_sub(uint64_t a, uint64_t b) {
  return a > b ? a - b : 0;
}

std::optional<uint32_t> id_attribute(std::string_view attributes) {
  if (std::optional<std::string_view> id = xml::find_attribute(attributes, "id"))
    return parse_u32(*id);
  return std::nullopt;
}

}  // namespace

void BodyParser::insertion_start(std::string_view attributes) {
  open_.stack.push(ContextKind::Insertion);
  const bool table = in_table();
  open_.insertions.push_back(OpenInsertion{attributes, active_length(table), table});
}

void BodyParser::insertion_end() {
  if (!open_.insertions.empty()) {
    const OpenInsertion ins = open_.insertions.back();
    open_.insertions.pop_back();
    const std::string_view buffer = ins.in_table ? table_.cell_text : open_.paragraph.content.text;
    // A start left stale by malformed nesting (an insertion spanning a
    // paragraph, which resets the text) makes no record rather than cutting
    // outside the buffer or inside a character.
    if (is_char_boundary(buffer, ins.start) && ins.start < buffer.size()) {
      const TextAnchor anchor{result_.sections.size(), ins.start, buffer.size()};
      charge(buffer.size() - ins.start);
      result_.revisions.push_back(make_revision(RevisionKind::Insert, ins.attributes, anchor,
                                                std::string(buffer.substr(ins.start))));
      if (!ins.in_table) open_.pending_revisions.push_back(result_.revisions.size() - 1);
    }
  }
  open_.stack.remove_most_recent(ContextKind::Insertion);
}

void BodyParser::deletion_start(std::string_view attributes) {
  open_.stack.push(ContextKind::Deletion);
  open_.deletions.push_back(OpenDeletion{attributes, open_.deleted_text.size(), in_table()});
}

void BodyParser::deletion_end() {
  if (!open_.deletions.empty()) {
    const OpenDeletion del = open_.deletions.back();
    open_.deletions.pop_back();
    if (del.text_start < open_.deleted_text.size()) {
      // The deleted text stood where the remaining text now ends.
      const uint64_t at = active_length(del.in_table);
      charge(open_.deleted_text.size() - del.text_start);
      result_.revisions.push_back(make_revision(RevisionKind::Delete, del.attributes,
                                                TextAnchor{result_.sections.size(), at, at},
                                                open_.deleted_text.substr(del.text_start)));
      if (!del.in_table) open_.pending_revisions.push_back(result_.revisions.size() - 1);
    }
    open_.deleted_text.resize(del.text_start);
  }
  open_.stack.remove_most_recent(ContextKind::Deletion);
}

void BodyParser::comment_range_start(std::string_view attributes) {
  const std::optional<uint32_t> id = id_attribute(attributes);
  if (!id) return;
  const bool table = in_table();
  open_.comment_ranges[*id] =
      OpenCommentRange{std::nullopt, result_.sections.size(), active_length(table), table};
  if (!table) open_.pending_comment_ids.push_back(*id);
}

void BodyParser::comment_range_end(std::string_view attributes) {
  const std::optional<uint32_t> id = id_attribute(attributes);
  if (!id) return;
  const auto it = open_.comment_ranges.find(*id);
  if (it == open_.comment_ranges.end()) return;
  const OpenCommentRange range = it->second;
  open_.comment_ranges.erase(it);
  const uint64_t end = range.end_override.value_or(active_length(range.in_table));
  // A range that starts in a table cell and ends where the active text is
  // shorter (after the table, say) would end before it starts: it ends at
  // its start instead, so no anchor is inverted.
  result_.comment_anchors[*id] =
      TextAnchor{range.section_index, range.start, std::max(range.start, end)};
}

// Offsets recorded in a paragraph's untrimmed text are moved to its trimmed
// text once the paragraph is emitted. A comment range still open then ends
// with that paragraph.
void BodyParser::correct_pending(size_t lead, size_t rest) {
  for (size_t index : open_.pending_revisions) {
    if (std::optional<TextAnchor>& anchor = result_.revisions[index].anchor) {
      anchor->char_start = saturating_sub(anchor->char_start, lead);
      anchor->char_end = saturating_sub(anchor->char_end, lead);
    }
  }
  open_.pending_revisions.clear();
  for (uint32_t id : open_.pending_comment_ids) {
    const auto it = open_.comment_ranges.find(id);
    if (it == open_.comment_ranges.end() || it->second.end_override) continue;
    it->second.end_override = rest;
    it->second.start = saturating_sub(it->second.start, lead);
  }
  open_.pending_comment_ids.clear();
}

}  // namespace bc::body
