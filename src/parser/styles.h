// The paragraph styles of word/styles.xml, reduced to what decides a
// paragraph's structure: a heading level and list numbering, each resolved
// once through the chain of w:basedOn.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace bc {

// A list reference: a w:num id and a level.
struct NumberingRef {
  uint32_t num_id = 0;  // 0 switches numbering off
  uint8_t level = 0;    // 0..8
  bool operator==(const NumberingRef&) const = default;
};

// What a style gives a paragraph, its own settings and those it inherits.
struct ParagraphStyle {
  // 1..9, from an outline level 0-8 or a built-in "heading N" name.
  std::optional<uint8_t> heading_level;
  // Title and Subtitle, which stay paragraphs whatever their outline.
  bool is_title = false;
  // Numbering of the style; a num_id of 0 is numbering switched off.
  std::optional<NumberingRef> numbering;
  bool operator==(const ParagraphStyle&) const = default;
};

class StyleSheet {
 public:
  // The paragraph style with this id, or nullptr.
  const ParagraphStyle* find(std::string_view id) const;
  // The style of paragraphs that name none (w:default="1"), or nullptr.
  const ParagraphStyle* default_paragraph() const {
    return default_ ? &styles_[*default_] : nullptr;
  }
  // The w:num id of the numbering style with this id (w:type="numbering"),
  // which abstract numberings link to by name.
  std::optional<uint32_t> numbering_style_num_id(std::string_view id) const;
  bool empty() const { return styles_.empty() && numbering_styles_.empty(); }
  bool operator==(const StyleSheet&) const = default;

 private:
  friend std::optional<StyleSheet> read_style_sheet(std::string_view xml);
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<ParagraphStyle> styles_;
  std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> index_;
  std::optional<uint32_t> default_;
  std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> numbering_styles_;
};

// Chains of w:basedOn longer than this are cut there: Word itself stops
// long before, and a cut bounds the work on any input.
inline constexpr size_t kMaxStyleChain = 64;

// Reads the text of a styles part. Never fails: malformed XML gives an empty
// sheet, as if the part were absent. Text the reader takes gives what
// parse_styles_uncut gives; damaged text may give the styles the cut kept. Linear in the part's
// size whatever its chains of w:basedOn, cycles included.
StyleSheet parse_styles(std::string_view xml);
// parse_styles without first cutting the unused styles out of the text: the
// slower reading that the cut agrees with wherever the reader takes the
// text. Malformed XML gives an empty sheet.
StyleSheet parse_styles_uncut(std::string_view xml);
// The same, or nullopt when the XML reader refuses the text.
std::optional<StyleSheet> read_style_sheet(std::string_view xml);

// The level (1..9) of a built-in heading style name, "heading 1" ..
// "heading 9" in any case; nullopt for any other name.
std::optional<uint8_t> heading_level_from_name(std::string_view name);

// The heading level (1..9) a paragraph style id names, e.g. "Heading 2" -> 2,
// as read without the styles part; nullopt for any other id.
std::optional<uint8_t> heading_level_from_style(std::string_view style_id);

}  // namespace bc
