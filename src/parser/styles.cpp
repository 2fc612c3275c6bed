#include "parser/styles.h"

#include <string.h>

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

bool is_xml_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The offset of the next 'y' at or after from; npos when there is none.
// Both names the cutting below looks for, "style" and "latentStyles", hold
// a 'y', a letter rare in the markup around them: memchr for it is far
// cheaper than a substring search, which stops at every '<'.
size_t next_y(std::string_view xml, size_t from) {
  if (from >= xml.size()) return std::string_view::npos;
  const void* at = memchr(xml.data() + from, 'y', xml.size() - from);
  return at == nullptr ? std::string_view::npos
                       : static_cast<size_t>(static_cast<const char*>(at) - xml.data());
}

// Whether xml holds text at offset at (which may lie outside it).
bool text_at(std::string_view xml, size_t at, std::string_view text) {
  return at <= xml.size() && xml.substr(at, text.size()) == text;
}

// Offset of the first opener (a byte mark preceded by '<') at or after from.
size_t find_opener(std::string_view xml, char mark, size_t from) {
  for (;;) {
    if (from >= xml.size()) return std::string_view::npos;
    const void* found = memchr(xml.data() + from, mark, xml.size() - from);
    if (found == nullptr) return std::string_view::npos;
    const size_t at = static_cast<size_t>(static_cast<const char*>(found) - xml.data());
    if (at > 0 && xml[at - 1] == '<') return at - 1;
    from = at + 1;
  }
}

// The end of the start tag that begins at lt (the offset of its '>'), with
// quoted values skipped whole; npos when the text ends first.
size_t start_tag_end(std::string_view xml, size_t lt) {
  char quote = 0;
  for (size_t i = lt + 1; i < xml.size(); ++i) {
    const char c = xml[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// The offset just past the end tag </qname> (white space allowed before its
// '>') that closes an element whose start tag ends before `from`; npos when
// there is none. Elements of the same name opened on the way are closed
// first: well-formed text may nest styles where no schema allows it, and the
// XML reader pairs the tags so. qname ends in the local name whose 'y' is at
// y_in_local.
size_t end_tag_after(std::string_view xml, std::string_view qname, size_t y_in_local, size_t from) {
  const size_t colon = qname.rfind(':');
  const size_t prefix = colon == std::string_view::npos ? 0 : colon + 1;
  // Offsets of the 'y' from the '<' of an end tag and of a start tag.
  const size_t y_in_end = 2 + prefix + y_in_local;
  const size_t y_in_start = 1 + prefix + y_in_local;
  size_t open = 0;
  for (size_t y = next_y(xml, from); y != std::string_view::npos; y = next_y(xml, y + 1)) {
    if (y >= from + y_in_end) {
      const size_t lt = y - y_in_end;
      if (text_at(xml, lt, "</") && text_at(xml, lt + 2, qname)) {
        size_t i = lt + 2 + qname.size();
        while (i < xml.size() && is_xml_space(xml[i])) ++i;
        if (i < xml.size() && xml[i] == '>') {
          if (open == 0) return i + 1;
          --open;
          y = i;
          continue;
        }
      }
    }
    if (y >= from + y_in_start) {
      const size_t lt = y - y_in_start;
      const size_t after = lt + 1 + qname.size();
      if (xml[lt] == '<' && text_at(xml, lt + 1, qname) && after < xml.size() &&
          (is_xml_space(xml[after]) || xml[after] == '>' || xml[after] == '/')) {
        const size_t gt = start_tag_end(xml, lt);
        if (gt == std::string_view::npos) return std::string_view::npos;
        if (xml[gt - 1] != '/') ++open;
        y = gt;
      }
    }
  }
  return std::string_view::npos;
}

// The '<' that opens the tag whose local name starts at `local`, when that
// name is an element's (after '<' or '<prefix:'); npos otherwise.
size_t tag_open_before(std::string_view xml, size_t local) {
  if (local == 0) return std::string_view::npos;
  if (xml[local - 1] == '<') return local - 1;
  if (xml[local - 1] != ':') return std::string_view::npos;
  size_t i = local - 1;
  while (i > 0 && xml[i - 1] != '<' && xml[i - 1] != ':' && xml[i - 1] != '/' &&
         !is_xml_space(xml[i - 1]) && xml[i - 1] != '>' && xml[i - 1] != '"' && xml[i - 1] != '\'')
    --i;
  return i > 0 && i < local - 1 && xml[i - 1] == '<' ? i - 1 : std::string_view::npos;
}

// Comments, CDATA sections and processing instructions, which may hold
// text that looks like markup: where the next one starts and ends.
class Opaque {
 public:
  explicit Opaque(std::string_view xml) : xml_(xml) {}
  // Moves past every such span that starts before `at`; false when one is
  // not closed. Then `end()` is where the last one passed ends (or 0).
  bool pass_before(size_t at) {
    for (;;) {
      if (next_ == kUnknown || next_ < from_) find_next();
      if (next_ == std::string_view::npos || next_ >= at) return true;
      const void* found =
          memmem(xml_.data() + next_ + 2, xml_.size() - next_ - 2, close_.data(), close_.size());
      if (found == nullptr) return false;
      const size_t close = static_cast<size_t>(static_cast<const char*>(found) - xml_.data());
      from_ = close + close_.size();
      next_ = kUnknown;
    }
  }
  size_t end() const { return from_; }

 private:
  static constexpr size_t kUnknown = std::string_view::npos - 1;
  void find_next() {
    next_ = find_opener(xml_, '?', from_);
    if (next_ != std::string_view::npos) close_ = "?>";
    for (size_t bang = find_opener(xml_, '!', from_); bang < next_;
         bang = find_opener(xml_, '!', bang + 2)) {
      if (text_at(xml_, bang, "<!--")) {
        next_ = bang;
        close_ = "-->";
      } else if (text_at(xml_, bang, "<![CDATA[")) {
        next_ = bang;
        close_ = "]]>";
      }
    }
  }
  std::string_view xml_;
  size_t from_ = 0;
  size_t next_ = kUnknown;
  std::string_view close_;
};

// Table and character styles and the latent-style list are never read here,
// and in a typical part they are most of its text (a template's hundred
// table styles alone are several hundred kilobytes). They are cut out of the
// text before the XML reader sees it, with searches for the names alone.
// The end tag of a cut element is found by searching for it, counting any
// element of the same name inside; comments, CDATA sections and processing
// instructions are stepped over whole, and one inside a cut element stops
// the cutting. When an end tag or the end of a comment is missing, the rest
// of the text is kept as it is, so that a damaged part still fails to read.
// Returns the kept text in `kept`, or false when nothing was cut and the
// text can be read as it is.
bool cut_unused_styles(std::string_view xml, std::string& kept) {
  Opaque opaque(xml);
  size_t keep_from = 0;
  bool cut = false;
  for (size_t y = next_y(xml, 0); y != std::string_view::npos; y = next_y(xml, y + 1)) {
    // The name around this 'y', if it is one of the two.
    size_t y_in_local;
    if (y >= 2 && text_at(xml, y - 2, "style")) {
      y_in_local = 2;
    } else if (y >= 8 && text_at(xml, y - 8, "latentStyles")) {
      y_in_local = 8;
    } else {
      continue;
    }
    const bool latent = y_in_local == 8;
    const size_t local = y - y_in_local;
    const size_t after = local + (latent ? 12 : 5);
    const size_t lt = tag_open_before(xml, local);
    if (lt == std::string_view::npos || after >= xml.size() ||
        !(is_xml_space(xml[after]) || xml[after] == '>' || xml[after] == '/'))
      continue;
    if (!opaque.pass_before(lt)) break;
    if (lt < opaque.end()) {  // inside a comment or the like
      y = opaque.end() - 1;
      continue;
    }
    const size_t gt = start_tag_end(xml, lt);
    if (gt == std::string_view::npos) break;
    y = gt;
    if (xml[gt - 1] == '/') continue;  // empty: nothing worth cutting
    if (!latent) {
      std::string_view type = "paragraph";
      xml::AttributeScanner scan(xml.substr(after, gt - after));
      xml::Attribute attr;
      while (scan.next(attr)) {
        if (xml::local_name(attr.name) == "type") type = attr.value;
      }
      if (type != "table" && type != "character") continue;
    }
    const size_t end = end_tag_after(xml, xml.substr(lt + 1, after - lt - 1), y_in_local, gt + 1);
    if (end == std::string_view::npos || !opaque.pass_before(end)) break;
    // A comment or the like inside the element may hold text that looks
    // like its tags, which the search above counted: keep the rest as it is.
    if (opaque.end() > lt) break;
    if (!cut) kept.reserve(xml.size() / 4);
    kept.append(xml.substr(keep_from, lt - keep_from));
    keep_from = end;
    y = end - 1;
    cut = true;
  }
  if (cut) kept.append(xml.substr(keep_from));
  return cut;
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
  if (cut_unused_styles(xml, kept)) xml = kept;
  return parse_styles_uncut(xml);
}

StyleSheet parse_styles_uncut(std::string_view xml) {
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
