// The list definitions of word/numbering.xml (abstract numberings and the
// w:num instances that refer to them), and the counters that turn a list
// paragraph into the label Word draws before it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/byte_buffer.h"
#include "parser/number_format.h"
#include "parser/styles.h"

namespace bc {

inline constexpr size_t kListLevels = 9;

// Label templates longer than this are cut (at a character boundary): real
// ones are a few characters, and the cut bounds every label.
inline constexpr size_t kMaxLevelText = 1024;

// Labels longer than this are cut (at a character boundary). Word's own are
// a few dozen characters; without the cut, a template that repeats a long
// number hundreds of times makes a label of a hundred kilobytes for every
// paragraph of its list.
inline constexpr size_t kMaxLabel = 256;

// One level of a list (w:lvl).
struct ListLevel {
  int64_t start = 0;
  NumberFormat format = NumberFormat::Decimal;
  std::string text;  // w:lvlText, decoded
  // The 1-based level whose advance restarts this one: by default any
  // shallower level; 0 never.
  std::optional<uint8_t> restart_after;
  bool legal = false;          // w:isLgl: every number of the label in decimal
  bool custom_format = false;  // format came from a custom pattern (w:format)
};

struct AbstractNumbering {
  std::array<std::optional<ListLevel>, kListLevels> levels;
  // w:numStyleLink: the levels are those of a numbering style's list.
  std::string style_link;
};

struct NumberingInstance {
  uint32_t abstract_id = 0;
  std::array<std::optional<int64_t>, kListLevels> start_override;
  std::array<std::optional<ListLevel>, kListLevels> level_override;
  bool has_override = false;
};

struct NumberingDefinitions {
  std::unordered_map<uint32_t, AbstractNumbering> abstracts;
  std::unordered_map<uint32_t, NumberingInstance> instances;
  bool empty() const { return instances.empty(); }
};

// Reads the text of a numbering part. Never fails: malformed XML gives no
// definitions, as if the part were absent.
NumberingDefinitions parse_numbering(std::string_view xml);

// Numbering definitions parsed on first use: most documents carry a
// numbering part, far fewer number a paragraph. Safe to share between
// threads.
class LazyNumbering {
 public:
  // No definitions.
  LazyNumbering() = default;
  // Definitions already parsed.
  explicit LazyNumbering(NumberingDefinitions definitions);
  // The text of a numbering part, parsed by the first get().
  explicit LazyNumbering(ByteBuffer text);

  const NumberingDefinitions& get() const;

 private:
  struct State {
    std::once_flag once;
    bool parsed = false;
    ByteBuffer text;
    NumberingDefinitions definitions;
  };
  std::unique_ptr<State> state_;
};

// A label and whether its list is numbered.
struct ListLabel {
  std::string text;
  bool ordered = true;
};

// Word's counters over one story (the body, a header, a note): one set per
// abstract numbering, shared by every w:num that refers to it.
class ListCounters {
 public:
  // Both must outlive the counters.
  ListCounters(const LazyNumbering& numbering, const StyleSheet& styles)
      : lazy_(numbering), styles_(styles) {}

  // Advances the counter of ref's level and returns the label it gives, at
  // most kMaxLabel bytes of well-formed UTF-8; nullopt when ref names no
  // list or a level the list does not define.
  std::optional<ListLabel> next(NumberingRef ref);

 private:
  struct Counters {
    std::array<int64_t, kListLevels> value{};
    std::array<bool, kListLevels> started{};
  };
  // The abstract numbering a w:num uses, through numbering-style links.
  const AbstractNumbering* abstract_of(const NumberingInstance& num, uint32_t& abstract_id) const;

  const LazyNumbering& lazy_;
  const NumberingDefinitions* numbering_ = nullptr;  // lazy_'s, from the first next()
  const StyleSheet& styles_;
  std::unordered_map<uint32_t, Counters> counters_;  // by abstract id
  std::unordered_set<uint32_t> overrides_applied_;   // w:num ids
};

}  // namespace bc
