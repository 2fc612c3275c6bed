#include "parser/styles.h"

#include "base/ascii.h"
#include "package/xml_text.h"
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
  std::vector<RawStyle> raw;
  StyleSheet sheet;
  if (!read_raw_styles(xml, raw)) return sheet;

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

  // Resolution through basedOn, memoised: each style is resolved once,
  // walking up to the first resolved base, the end of the chain, a cycle or
  // the length bound, then back down the path. The state is 0 unvisited,
  // 1 on the current path, 2 resolved.
  std::vector<uint8_t> state(raw.size(), 0);
  std::vector<ParagraphStyle> resolved(raw.size());
  std::vector<uint32_t> path;
  for (const auto& [id, start] : by_id) {
    if (state[start] == 2) continue;
    path.clear();
    uint32_t at = start;
    std::optional<uint32_t> base;  // resolved style the path ends on
    for (;;) {
      state[at] = 1;
      path.push_back(at);
      if (path.size() >= kMaxStyleChain) break;
      const auto next = by_id.find(raw[at].based_on);
      if (raw[at].based_on.empty() || next == by_id.end()) break;
      if (state[next->second] == 2) {
        base = next->second;
        break;
      }
      if (state[next->second] == 1) break;  // a cycle: the chain ends here
      at = next->second;
    }
    for (size_t i = path.size(); i-- > 0;) {
      const uint32_t s = path[i];
      const RawStyle& r = raw[s];
      ParagraphStyle p;
      std::optional<uint32_t> inherit;
      if (i + 1 < path.size()) {
        inherit = path[i + 1];
      } else if (base) {
        inherit = base;
      }
      const ParagraphStyle* parent = inherit ? &resolved[*inherit] : nullptr;
      // The nearest style that says anything about outline decides: its
      // outline level (9 being body text), else its heading name.
      if (r.outline_level) {
        if (*r.outline_level < 9) p.heading_level = static_cast<uint8_t>(*r.outline_level + 1);
      } else if (r.name_level) {
        p.heading_level = r.name_level;
      } else if (parent) {
        p.heading_level = parent->heading_level;
      }
      p.is_title = r.is_title;
      std::optional<NumberingRef> inherited = parent ? parent->numbering : std::nullopt;
      if (r.num_id || r.list_level) {
        NumberingRef n = inherited.value_or(NumberingRef{});
        if (r.num_id) n.num_id = *r.num_id;
        if (r.list_level) n.level = *r.list_level < 9 ? *r.list_level : 8;
        p.numbering = n;
      } else {
        p.numbering = inherited;
      }
      resolved[s] = p;
      state[s] = 2;
    }
  }

  sheet.styles_.reserve(by_id.size());
  sheet.index_.reserve(by_id.size());
  for (uint32_t i = 0; i < raw.size(); ++i) {
    if (!raw[i].paragraph || state[i] != 2) continue;
    const uint32_t index = static_cast<uint32_t>(sheet.styles_.size());
    if (!sheet.index_.try_emplace(std::string(raw[i].id), index).second) continue;
    sheet.styles_.push_back(resolved[i]);
    if (raw[i].is_default && !sheet.default_) sheet.default_ = index;
  }
  return sheet;
}

}  // namespace bc
