#include "parser/styles.h"

#include "base/ascii.h"
#include "package/xml_text.h"
#include "parser/styles_cutter.h"
#include "xml/xml_reader.h"
#include "xml/xml_text.h"

namespace bc {

std::optional<uint8_t> heading_level_from_name(std::string_view name) {
  constexpr std::string_view kPrefix = "heading ";
  if (name.size() != kPrefix.size() + 1) return std::nullopt;
  if (!equals_ascii_folded(name.substr(0, kPrefix.size()), kPrefix)) return std::nullopt;
  const char digit = name.back();
  if (digit < '1' || digit > '9') return std::nullopt;
  return static_cast<uint8_t>(digit - '0');
}

namespace {

bool ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// The rule is stated on the fully lower-cased text, but only two things of
// that text matter: whether it begins with the seven ASCII letters "heading",
// and the run of ASCII digits that ends it. No non-ASCII character lower-cases
// to a single ASCII letter of "heading": U+212A KELVIN SIGN gives "k", which
// is not one of them, and U+0130 gives "i" followed by U+0307, whose combining
// dot breaks the prefix. Lower-casing also never makes or unmakes an ASCII
// digit. So ASCII case folding of the prefix on the original bytes gives the
// same answer without building the lower-cased text.
std::optional<uint8_t> heading_level_from_style(std::string_view style_id) {
  constexpr std::string_view kPrefix = "heading";
  const std::string_view id = trim_unicode_whitespace(style_id);
  if (!equals_ascii_folded(id.substr(0, kPrefix.size()), kPrefix)) return std::nullopt;
  std::string_view rest = id.substr(kPrefix.size());
  size_t first_digit = 0;
  while (first_digit < rest.size() && !ascii_digit(rest[first_digit])) ++first_digit;
  if (first_digit == rest.size()) return std::nullopt;
  rest.remove_prefix(first_digit);

  // Leading zeros are allowed in any number, so the value saturates instead
  // of failing on length.
  unsigned value = 0;
  for (char c : rest) {
    if (!ascii_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 255) return std::nullopt;
  }
  if (value < 1 || value > 9) return std::nullopt;
  return static_cast<uint8_t>(value);
}

const ParagraphStyle* StyleSheet::find(std::string_view id) const {
  const auto it = index_.find(id);
  return it == index_.end() ? nullptr : &styles_[it->second];
}

std::optional<uint32_t> StyleSheet::numbering_style_num_id(std::string_view id) const {
  const auto it = numbering_styles_.find(id);
  if (it == numbering_styles_.end()) return std::nullopt;
  return it->second;
}

namespace {

// One w:style as written; views into the part's text.
struct RawStyle {
  std::string_view id;
  std::string_view based_on;
  std::optional<uint8_t> outline_level;  // 0..9
  std::optional<uint8_t> name_level;     // from "heading N"
  bool is_title = false;
  std::optional<uint32_t> num_id;
  std::optional<uint8_t> list_level;
  bool paragraph = true;
  bool numbering_type = false;
  bool is_default = false;
};

std::string_view value_of(std::string_view attributes) {
  return xml::find_attribute(attributes, "val").value_or(std::string_view{});
}

bool is_true(std::optional<std::string_view> v) {
  return v && (*v == "1" || *v == "true" || *v == "on");
}

// Reads the w:style elements; false on a reader error.
bool read_raw_styles(std::string_view xml, std::vector<RawStyle>& out) {
  xml::Reader reader(xml);
  xml::Event ev;
  xml::Error err;
  // Depth of the open w:style (0: none), and of its direct w:pPr and the
  // w:numPr in that.
  size_t style_depth = 0, ppr_depth = 0, numpr_depth = 0;
  RawStyle current;
  while (reader.next(ev, err)) {
    switch (ev.kind) {
      case xml::EventKind::Eof:
        return true;
      case xml::EventKind::StartTag:
      case xml::EventKind::EmptyTag: {
        const std::string_view name = xml::local_name(ev.name);
        const bool empty = ev.kind == xml::EventKind::EmptyTag;
        // The depth this element has while open.
        const size_t depth = reader.depth() + (empty ? 1 : 0);
        if (style_depth == 0) {
          if (name == "style" && !empty) {
            style_depth = depth;
            current = RawStyle{};
            // One pass over the attributes: a part holds hundreds of styles.
            std::string_view type = "paragraph";
            xml::AttributeScanner scan(ev.text);
            xml::Attribute attr;
            while (scan.next(attr)) {
              const std::string_view local = xml::local_name(attr.name);
              if (local == "styleId" && current.id.empty()) {
                current.id = attr.value;
              } else if (local == "type") {
                type = attr.value;
              } else if (local == "default") {
                current.is_default = is_true(attr.value);
              }
            }
            current.paragraph = type == "paragraph";
            current.numbering_type = type == "numbering";
          }
          break;
        }
        if (depth == style_depth + 1) {
          if (name == "name") {
            const std::string_view n = value_of(ev.text);
            current.name_level = heading_level_from_name(n);
            current.is_title =
                equals_ascii_folded(n, "title") || equals_ascii_folded(n, "subtitle");
          } else if (name == "basedOn") {
            current.based_on = value_of(ev.text);
          } else if (name == "pPr" && !empty) {
            ppr_depth = depth;
          }
        } else if (ppr_depth != 0 && depth == ppr_depth + 1) {
          if (name == "outlineLvl") {
            current.outline_level = parse_u8(value_of(ev.text));
            if (current.outline_level && *current.outline_level > 9) current.outline_level = 9;
          } else if (name == "numPr" && !empty) {
            numpr_depth = depth;
          }
        } else if (numpr_depth != 0 && depth == numpr_depth + 1) {
          if (name == "numId") {
            current.num_id = parse_u32(value_of(ev.text));
          } else if (name == "ilvl") {
            current.list_level = parse_u8(value_of(ev.text));
          }
        }
        break;
      }
      case xml::EventKind::EndTag: {
        const size_t depth = reader.depth() + 1;
        if (depth == numpr_depth) numpr_depth = 0;
        if (depth == ppr_depth) ppr_depth = 0;
        if (depth == style_depth) {
          style_depth = 0;
          if (!current.id.empty()) out.push_back(current);
        }
        break;
      }
      default:
        break;
    }
  }
  return false;
}

}  // namespace

StyleSheet parse_styles(std::string_view xml) {
  std::string kept;
  if (!cut_unused_styles(xml, kept)) return parse_styles_uncut(xml);
  // The cutter finds end tags by their names: one the reader takes as part
  // of a quoted value leaves a cut text it refuses, and the whole text
  // decides.
  std::optional<StyleSheet> cut = read_style_sheet(kept);
  return cut ? std::move(*cut) : parse_styles_uncut(xml);
}

StyleSheet parse_styles_uncut(std::string_view xml) {
  return read_style_sheet(xml).value_or(StyleSheet{});
}

std::optional<StyleSheet> read_style_sheet(std::string_view xml) {
  std::vector<RawStyle> raw;
  StyleSheet sheet;
  if (!read_raw_styles(xml, raw)) return std::nullopt;

  // Ids first, so basedOn resolves to an index. A repeated id: the first
  // style keeps it, as Word reads it.
  std::unordered_map<std::string_view, uint32_t> by_id;
  by_id.reserve(raw.size());
  for (uint32_t i = 0; i < raw.size(); ++i) {
    if (raw[i].numbering_type) {
      if (raw[i].num_id)
        sheet.numbering_styles_.try_emplace(std::string(raw[i].id), *raw[i].num_id);
      continue;
    }
    if (raw[i].paragraph) by_id.try_emplace(raw[i].id, i);
  }

  // Each style is resolved through its own chain of w:basedOn: itself and
  // its bases, up to a missing base, a style already on the chain (a cycle)
  // or kMaxStyleChain styles. A style's result depends on its chain alone,
  // not on which style of a long chain or cycle is resolved first; the bound
  // keeps the work linear.
  constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> base_of(raw.size(), kNone);
  for (const auto& [id, at] : by_id) {
    const auto next = raw[at].based_on.empty() ? by_id.end() : by_id.find(raw[at].based_on);
    if (next != by_id.end()) base_of[at] = next->second;
  }
  std::vector<bool> is_resolved(raw.size(), false);
  std::vector<ParagraphStyle> resolved(raw.size());
  // The walk that last passed each style, to see a cycle close.
  std::vector<uint32_t> seen_in(raw.size(), kNone);
  for (const auto& [id, start] : by_id) {
    ParagraphStyle p;
    p.is_title = raw[start].is_title;
    // The nearest style that says anything about outline decides: its
    // outline level (9 being body text), else its heading name. A list's id
    // and level each come from the nearest style that sets them.
    bool heading_decided = false;
    std::optional<uint32_t> num_id;
    std::optional<uint8_t> list_level;
    uint32_t at = start;
    for (size_t steps = 0; at != kNone && steps < kMaxStyleChain && seen_in[at] != start;
         ++steps, at = base_of[at]) {
      seen_in[at] = start;
      const RawStyle& r = raw[at];
      if (!heading_decided && (r.outline_level || r.name_level)) {
        heading_decided = true;
        if (r.outline_level) {
          if (*r.outline_level < 9) p.heading_level = static_cast<uint8_t>(*r.outline_level + 1);
        } else {
          p.heading_level = r.name_level;
        }
      }
      if (!num_id) num_id = r.num_id;
      if (!list_level && r.list_level) list_level = *r.list_level < 9 ? *r.list_level : 8;
    }
    if (num_id || list_level)
      p.numbering = NumberingRef{num_id.value_or(0), list_level.value_or(0)};
    resolved[start] = p;
    is_resolved[start] = true;
  }

  sheet.styles_.reserve(by_id.size());
  sheet.index_.reserve(by_id.size());
  for (uint32_t i = 0; i < raw.size(); ++i) {
    if (!raw[i].paragraph || !is_resolved[i]) continue;
    const uint32_t index = static_cast<uint32_t>(sheet.styles_.size());
    if (!sheet.index_.try_emplace(std::string(raw[i].id), index).second) continue;
    sheet.styles_.push_back(resolved[i]);
    if (raw[i].is_default && !sheet.default_) sheet.default_ = index;
  }
  return sheet;
}

}  // namespace bc
