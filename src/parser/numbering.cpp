/*
 * Parses the numbering part into abstract numberings and w:num instances, and turns each list
 * paragraph into its label. parse_numbering walks XML events, tracking by depth which abstractNum,
 * num, lvlOverride and lvl is open, and hands each tag to the innermost one; LazyNumbering defers
 * that parse to the first get(). ListCounters::next resolves a num to its abstract numbering
 * through style links, advances counters kept per abstract, restarts deeper levels, and expands
 * the level's %N template with append_number and append_bullet_text.
 */
#include "parser/numbering.h"

#include <limits>

#include "base/utf8.h"
#include "package/xml_text.h"
#include "xml/xml_reader.h"
#include "xml/xml_text.h"

namespace bc {

namespace {

std::optional<std::string_view> value_of(std::string_view attributes) {
  return xml::find_attribute(attributes, "val");
}

// ilvl must parse as a byte below kListLevels; anything else gives nullopt, which callers treat as
// a level to read and then drop.
std::optional<uint8_t> level_index(std::string_view attributes) {
  const std::optional<std::string_view> v = xml::find_attribute(attributes, "ilvl");
  if (!v) return std::nullopt;
  const std::optional<uint8_t> level = parse_u8(*v);
  if (!level || *level >= kListLevels) return std::nullopt;
  return level;
}

// Cuts text to at most max bytes without splitting a character.
void cut_at_char(std::string& text, size_t max) {
  if (text.size() <= max) return;
  text.resize(utf8_boundary_before(text, max));
}

// The first bytes of an attribute's raw text, about max of them, cut where
// neither a character nor a reference is split: either would leave the
// decoded text ending in a stray byte, or failing to decode at all.
std::string_view raw_prefix(std::string_view raw, size_t max) {
  // If the cut leaves "x&amp;y&am", the last '&' has no ';' after it, so the text becomes
  // "x&amp;y".
  if (raw.size() <= max) return raw;
  raw = raw.substr(0, utf8_boundary_before(raw, max));
  const size_t amp = raw.rfind('&');
  if (amp != std::string_view::npos && raw.find(';', amp) == std::string_view::npos)
    raw = raw.substr(0, amp);
  return raw;
}

// Reads the children of one w:lvl, at any depth (Word wraps numFmt in
// mc:AlternateContent for formats older readers lack).
void read_level_child(std::string_view name, std::string_view attributes, ListLevel& level,
                      std::string& scratch) {
  if (name == "start") {
    if (auto v = value_of(attributes)) {
      if (auto n = parse_i64(*v)) level.start = *n;
    }
  } else if (name == "numFmt") {
    const std::string_view v = value_of(attributes).value_or("decimal");
    if (v == "custom") {
      // Word reads w:format only with "custom", and writes a named fallback
      // beside it for older readers: a pattern written here wins over that
      // fallback, before it or after; any other leaves it.
      const std::optional<NumberFormat> custom =
          number_format_from_custom(xml::find_attribute(attributes, "format").value_or(""));
      if (custom) {
        level.format = *custom;
        level.custom_format = true;
      }
    } else if (!level.custom_format) {
      level.format = number_format_from_name(v);
    }
  } else if (name == "lvlText") {
    const std::optional<std::string_view> raw = value_of(attributes);
    if (!raw) return;
    // Only about the kept length is decoded: references only shorten text.
    const std::optional<std::string_view> text =
        xml::decode_text(raw_prefix(*raw, kMaxLevelText + 16), scratch);
    level.text.assign(text.value_or(std::string_view{}));
    cut_at_char(level.text, kMaxLevelText);
  } else if (name == "lvlRestart") {
    if (auto v = value_of(attributes)) {
      if (auto n = parse_u8(*v)) level.restart_after = *n;
    }
  } else if (name == "isLgl") {
    // A bare isLgl turns legal numbering on; only "0", "false" and "off" turn it off.
    const std::string_view v = value_of(attributes).value_or("1");
    level.legal = !(v == "0" || v == "false" || v == "off");
  }
}

}  // namespace

NumberingDefinitions parse_numbering(std::string_view xml) {
  NumberingDefinitions defs;
  xml::Reader reader(xml);
  xml::Event ev;
  xml::Error err;
  std::string scratch;
  // The open elements that matter, by depth (0: not open).
  size_t abstract_depth = 0, num_depth = 0, override_depth = 0, level_depth = 0;
  // These pointers into defs' maps stay valid while later entries are inserted, because
  // unordered_map keeps element references across rehashing.
  AbstractNumbering* abstract = nullptr;
  NumberingInstance* num = nullptr;
  uint8_t override_level = 0;
  bool override_valid = false;
  ListLevel* level = nullptr;
  // Levels and nums whose ids repeat are read into these and dropped: the
  // first definition of an id counts.
  AbstractNumbering ignored_abstract;
  NumberingInstance ignored_num;
  ListLevel ignored_level;

  while (reader.next(ev, err)) {
    // Only a clean end of input returns what was read; a reader error leaves the loop and returns
    // no definitions at all.
    if (ev.kind == xml::EventKind::Eof) return defs;
    if (ev.kind == xml::EventKind::EndTag) {
      // An end tag at the depth recorded for a tracked element closes that element and clears its
      // pointer, so later siblings go to the enclosing element.
      const size_t depth = reader.depth() + 1;
      if (depth == level_depth) level_depth = 0, level = nullptr;
      if (depth == override_depth) override_depth = 0;
      if (depth == num_depth) num_depth = 0, num = nullptr;
      if (depth == abstract_depth) abstract_depth = 0, abstract = nullptr;
      continue;
    }
    if (ev.kind != xml::EventKind::StartTag && ev.kind != xml::EventKind::EmptyTag) continue;
    const bool empty = ev.kind == xml::EventKind::EmptyTag;
    const size_t depth = reader.depth() + (empty ? 1 : 0);
    const std::string_view name = xml::local_name(ev.name);

    // The innermost open element decides where a tag goes. Inside a level, every descendant goes
    // to read_level_child, so nothing there is read as a new abstractNum, num or lvl.
    if (level) {
      read_level_child(name, ev.text, *level, scratch);
    } else if (abstract) {
      if (name == "lvl" && !empty) {
        level_depth = depth;
        const std::optional<uint8_t> index = level_index(ev.text);
        // A level whose ilvl is missing, out of range or already defined in this abstract is read
        // into ignored_level and discarded, so the first lvl for an index counts.
        if (index && !abstract->levels[*index]) {
          level = &abstract->levels[*index].emplace();
        } else {
          ignored_level = ListLevel{};
          level = &ignored_level;
        }
      } else if (name == "numStyleLink") {
        abstract->style_link.assign(value_of(ev.text).value_or(std::string_view{}));
      }
    } else if (num) {
      if (override_depth != 0) {
        if (!override_valid) continue;
        if (name == "startOverride") {
          if (auto v = value_of(ev.text)) {
            if (auto n = parse_i64(*v)) num->start_override[override_level] = *n;
          }
        } else if (name == "lvl" && !empty) {
          level_depth = depth;
          // emplace replaces any earlier override level for this index, so within one num the last
          // such lvl read counts.
          level = &num->level_override[override_level].emplace();
        }
      } else if (name == "abstractNumId") {
        if (auto v = value_of(ev.text)) {
          if (auto n = parse_u32(*v)) num->abstract_id = *n;
        }
      } else if (name == "lvlOverride" && !empty) {
        override_depth = depth;
        const std::optional<uint8_t> index = level_index(ev.text);
        override_valid = index.has_value();
        if (index) {
          override_level = *index;
          num->has_override = true;
        }
      }
    } else if (name == "abstractNum" && !empty) {
      abstract_depth = depth;
      const std::optional<uint32_t> id =
          parse_u32(xml::find_attribute(ev.text, "abstractNumId").value_or(std::string_view{}));
      // A missing or unparseable id, or one already taken, sends the element to ignored_abstract.
      // It is reset first, so nothing from an earlier ignored element carries over.
      auto [it, fresh] =
          id ? defs.abstracts.try_emplace(*id) : std::pair{defs.abstracts.end(), false};
      if (fresh) {
        abstract = &it->second;
      } else {
        ignored_abstract = AbstractNumbering{};
        abstract = &ignored_abstract;
      }
    } else if (name == "num" && !empty) {
      num_depth = depth;
      const std::optional<uint32_t> id =
          parse_u32(xml::find_attribute(ev.text, "numId").value_or(std::string_view{}));
      auto [it, fresh] =
          id ? defs.instances.try_emplace(*id) : std::pair{defs.instances.end(), false};
      if (fresh) {
        num = &it->second;
      } else {
        ignored_num = NumberingInstance{};
        num = &ignored_num;
      }
    }
  }
  return NumberingDefinitions{};
}

LazyNumbering::LazyNumbering(NumberingDefinitions definitions) : state_(std::make_unique<State>()) {
  state_->parsed = true;
  state_->definitions = std::move(definitions);
}

LazyNumbering::LazyNumbering(ByteBuffer text) : state_(std::make_unique<State>()) {
  state_->text = std::move(text);
}

const NumberingDefinitions& LazyNumbering::get() const {
  static const NumberingDefinitions kNone;
  if (!state_) return kNone;
  // std::call_once runs the parse once even when several threads call get() together; every caller
  // then reads the same definitions.
  std::call_once(state_->once, [this] {
    if (!state_->parsed) state_->definitions = parse_numbering(state_->text.view());
  });
  return state_->definitions;
}

const AbstractNumbering* ListCounters::abstract_of(const NumberingInstance& num,
                                                   uint32_t& abstract_id) const {
  // A numbering style's list is reached through the style's own w:num; a
  // link that leads back to itself ends after a few steps.
  constexpr int kMaxLinks = 8;
  // Suppose abstract 5 links to a numbering style whose num 3 uses abstract 7, and abstract 7 has
  // no link: the result is abstract 7 with abstract_id 7. Any step that finds no style num, num or
  // abstract stops at the last abstract reached.
  abstract_id = num.abstract_id;
  auto it = numbering_->abstracts.find(abstract_id);
  if (it == numbering_->abstracts.end()) return nullptr;
  for (int hop = 0; hop < kMaxLinks && !it->second.style_link.empty(); ++hop) {
    const std::optional<uint32_t> linked = styles_.numbering_style_num_id(it->second.style_link);
    if (!linked) break;
    const auto linked_num = numbering_->instances.find(*linked);
    if (linked_num == numbering_->instances.end()) break;
    const auto next = numbering_->abstracts.find(linked_num->second.abstract_id);
    if (next == numbering_->abstracts.end()) break;
    abstract_id = linked_num->second.abstract_id;
    it = next;
  }
  return &it->second;
}

std::optional<ListLabel> ListCounters::next(NumberingRef ref) {
  if (ref.level >= kListLevels) return std::nullopt;
  if (!numbering_) numbering_ = &lazy_.get();
  const auto num_it = numbering_->instances.find(ref.num_id);
  if (num_it == numbering_->instances.end()) return std::nullopt;
  const NumberingInstance& num = num_it->second;
  uint32_t abstract_id = 0;
  const AbstractNumbering* abstract = abstract_of(num, abstract_id);
  if (abstract == nullptr) return std::nullopt;

  const auto level_def = [&](size_t l) -> const ListLevel* {
    if (num.level_override[l]) return &*num.level_override[l];
    return abstract->levels[l] ? &*abstract->levels[l] : nullptr;
  };
  const auto start_of = [&](size_t l) -> int64_t {
    if (num.start_override[l]) return *num.start_override[l];
    const ListLevel* d = level_def(l);
    return d ? d->start : 0;
  };
  const ListLevel* def = level_def(ref.level);
  if (def == nullptr) return std::nullopt;

  // Counters are keyed by the resolved abstract id, so two nums over one abstract continue the
  // same count unless an override restarts it.
  Counters& c = counters_[abstract_id];
  // A w:num that overrides levels restarts them where it is first used.
  if (num.has_override && overrides_applied_.insert(ref.num_id).second) {
    for (size_t l = 0; l < kListLevels; ++l) {
      if (num.start_override[l] || num.level_override[l]) c.started[l] = false;
    }
  }

  const size_t level = ref.level;
  if (c.started[level]) {
    // The counter saturates at the int64_t maximum instead of overflowing.
    if (c.value[level] != std::numeric_limits<int64_t>::max()) ++c.value[level];
  } else {
    c.value[level] = start_of(level);
    c.started[level] = true;
  }
  // Advancing a level restarts deeper ones. Without lvlRestart, any deeper level restarts, and
  // lvlRestart 0 never does. Otherwise the 1-based value N restarts a level only when the
  // advancing 0-based level is below N: lvlRestart 1 restarts it when level 0 advances, not level
  // 1.
  for (size_t deeper = level + 1; deeper < kListLevels; ++deeper) {
    const ListLevel* d = level_def(deeper);
    const std::optional<uint8_t> after = d ? d->restart_after : std::nullopt;
    if (!after || (*after != 0 && level < *after)) c.started[deeper] = false;
  }

  ListLabel label;
  label.ordered = is_ordered(def->format);
  const std::string_view text = def->text;
  // Pieces stop being added once the label passes kMaxLabel, and the cut at the end brings it back
  // to kMaxLabel at a character boundary.
  for (size_t i = 0; i < text.size() && label.text.size() <= kMaxLabel; ++i) {
    // %1 to %9 name levels 0 to 8, deeper levels included; a '%' followed by anything else stays
    // literal. "%1.%2." with level 0 at 2 and level 1 at 3, both decimal, gives "2.3.".
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const size_t l = static_cast<size_t>(text[i + 1] - '1');
      // A level not yet used shows the number it would start at.
      const int64_t value = c.started[l] ? c.value[l] : start_of(l);
      const ListLevel* shown = level_def(l);
      NumberFormat format = shown ? shown->format : NumberFormat::Decimal;
      // Legal numbering writes ordered formats in decimal; Bullet and None keep their format, so
      // None still writes nothing.
      if (def->legal && is_ordered(format)) format = NumberFormat::Decimal;
      append_number(format, value, label.text);
      ++i;
      continue;
    }
    // Literal text up to the next '%'.
    size_t end = text.find('%', i + 1);
    if (end == std::string_view::npos) end = text.size();
    append_bullet_text(text.substr(i, end - i), label.text);
    i = end - 1;
  }
  cut_at_char(label.text, kMaxLabel);
  return label;
}

}  // namespace bc
