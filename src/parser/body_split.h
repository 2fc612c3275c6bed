// A body parsed by two threads at once: the head from the start of the
// text, the tail from a paragraph boundary of the body on. The head stops
// at that offset only when it stands there exactly as a fresh parse of the
// tail starts (at body level, the same elements open, nothing open or
// pending in between), and the two results joined are then the one parse's
// (join_body_tail); otherwise it reads on, and the tail is dropped.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <string_view>

#include "base/budget.h"
#include "parser/body_parser.h"
#include "xml/xml_reader.h"

namespace bc {

// What the head and the tail tell each other, each from its own thread.
class BodySplit {
 public:
  enum class Head { Running, Stopped, Passed };
  // How often the parsers look at the split, in events; tests make it 1.
  size_t events_between_looks = 4096;

  // Head: about where it is (it tells every few thousand events), and the
  // elements open in the body, once it has entered it.
  size_t head_position() const { return head_position_.load(std::memory_order_relaxed); }
  bool body_roots(std::array<std::string_view, 2>& roots) const {
    if (roots_.load(std::memory_order_acquire) != kRootsSet) return false;
    roots = root_names_;
    return true;
  }
  // body_roots once the head has entered the body or ended without.
  bool wait_for_body_roots(std::array<std::string_view, 2>& roots) const {
    roots_.wait(kRootsNotYet, std::memory_order_acquire);
    return body_roots(roots);
  }
  // Tail: asks the head to stop at offset, which must lie ahead of it.
  void propose(size_t offset) { offset_.store(offset, std::memory_order_release); }
  size_t proposed() const { return offset_.load(std::memory_order_acquire); }
  // Stopped and Passed are final.
  Head head() const { return static_cast<Head>(head_.load(std::memory_order_acquire)); }

  // For the parsers.
  void set_head_position(size_t at) { head_position_.store(at, std::memory_order_relaxed); }
  void set_roots(std::string_view outer, std::string_view body) {
    if (roots_.load(std::memory_order_relaxed) != kRootsNotYet) return;
    root_names_ = {outer, body};
    roots_.store(kRootsSet, std::memory_order_release);
    roots_.notify_all();
  }
  void set_head(Head h) {
    int running = static_cast<int>(Head::Running);
    head_.compare_exchange_strong(running, static_cast<int>(h), std::memory_order_acq_rel);
    int not_yet = kRootsNotYet;
    if (roots_.compare_exchange_strong(not_yet, kRootsNever, std::memory_order_acq_rel))
      roots_.notify_all();
  }

 private:
  // head_position_: written by the head, read by the tail's thread to pick
  // the offset. offset_: written once by the tail's thread. head_: the
  // head's, final once not Running. root_names_: written by the head before
  // roots_ releases it, read only after roots_ says kRootsSet.
  std::atomic<size_t> head_position_{0};
  std::atomic<size_t> offset_{0};  // 0: none proposed
  std::atomic<int> head_{static_cast<int>(Head::Running)};
  enum : int { kRootsNotYet, kRootsSet, kRootsNever };
  std::atomic<int> roots_{kRootsNotYet};
  std::array<std::string_view, 2> root_names_;
};

// The head of a split body: parse_body over feed that stops where split
// says, if it can. Without styles only, whose counters run through the
// whole body.
Result<BodyParseResult> parse_body_head(xml::Feed& xml, const RelationshipMap& relationships,
                                        Budget* budget, BodySplit& split);
// A tail's result, and the output it charged to a count of its own.
struct BodyTail {
  BodyParseResult body;
  uint64_t output = 0;
};

// The tail of a split body: text (complete) from split.proposed() on, read
// as the head would go on there if it stops; ends early once the head has
// passed the offset. Needs split.body_roots. The output it makes is counted
// apart from budget (a Budget::Child), so that a tail dropped charges
// nothing: fails with the Limit error when budget's deadline passes, or when
// that output and budget's together exceed the JSON bound.
Result<BodyTail> parse_body_tail(std::string_view text, const RelationshipMap& relationships,
                                 Budget* budget, const BodySplit& split);
// Appends tail to head: the tail's sections come after the head's, and its
// anchors count them. Charges budget (none when nullptr) the tail's output
// first: fails with the Limit error, head unchanged, when that exceeds it.
Result<Unit> join_body_tail(BodyParseResult& head, BodyTail&& tail, Budget* budget = nullptr);

}  // namespace bc
