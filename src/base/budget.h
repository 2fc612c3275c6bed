// Budget: the bounds one extraction runs under (sizes and a deadline), and
// what it has used of them so far. Readers and parsers charge it as they go
// and stop with a Limit error at the first bound exceeded. A budget with no
// bounds costs a branch per charge.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace bc {

// Bounds on the work one document may cause; 0 switches a bound off.
struct Limits {
  uint64_t part_bytes = 0;   // decompressed bytes of any one part
  uint64_t total_bytes = 0;  // decompressed bytes of all parts read
  uint64_t json_bytes = 0;   // bytes of the JSON text
  uint64_t deadline_ms = 0;  // milliseconds from the start of the extraction
  // The caller's stop: once another thread sets it, the extraction ends at
  // its next deadline check (Budget::on_time), with the Limit error of
  // Budget::kCancelled. Not owned; must outlive the extraction.
  const std::atomic<bool>* cancel = nullptr;

  bool any() const {
    return part_bytes || total_bytes || json_bytes || deadline_ms || cancel != nullptr;
  }

  // No bounds: the command line's behaviour.
  static constexpr Limits none() { return {}; }
  // Bounds that no real document reaches, for input from strangers.
  static constexpr Limits untrusted() {
    return {uint64_t{256} << 20, uint64_t{1} << 30, uint64_t{1} << 30, 0, nullptr};
  }
};

// Shared by the threads of one extraction: every charge is atomic, and the
// first bound exceeded is the one reported.
class Budget {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Budget(const Limits& limits, Clock::time_point start = Clock::now());
  // A budget for work whose result may yet be dropped (the tail of a body
  // split between two threads): parent's bounds and deadline, its output
  // counted apart, a charge failing once that and parent's output together
  // exceed the JSON bound. Nothing reaches parent until the work is kept
  // and its output_charged() charged there. Stopped once parent is. For
  // output and the deadline only: parts are charged to parent.
  struct Child {
    Budget& parent;
  };
  explicit Budget(Child child);
  Budget(const Budget&) = delete;
  Budget& operator=(const Budget&) = delete;

  const Limits& limits() const { return limits_; }

  // A part of `bytes` decompressed bytes is about to be read.
  Result<Unit> charge_part(std::string_view name, uint64_t bytes);

  // `bytes` more bytes of output text were made. False once the JSON bound is
  // exceeded (the text already made is then at most one charge past it).
  bool charge_output(uint64_t bytes) {
    if (limits_.json_bytes == 0) return true;
    uint64_t used = output_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (parent_) used += parent_->output_.load(std::memory_order_relaxed);
    if (used <= limits_.json_bytes) return true;
    exceeded_.store(true, std::memory_order_relaxed);
    return false;
  }

  // What charge_output has counted here (a child's own output).
  uint64_t output_charged() const { return output_.load(std::memory_order_relaxed); }

  // charge_output for a caller that ends its work at the bound: the Limit
  // error of failure() once a bound is exceeded.
  Result<Unit> charge_output_or_fail(uint64_t bytes) {
    if (charge_output(bytes)) return Unit{};
    return unexpected(*failure());
  }

  // False once the deadline has passed or the caller cancelled. Reads the
  // clock: call it every few thousand steps, not on each.
  bool on_time() {
    if (limits_.cancel && limits_.cancel->load(std::memory_order_relaxed)) {
      cancelled_.store(true, std::memory_order_relaxed);
      return false;
    }
    if (!timed_) return true;
    if (Clock::now() < deadline_) return true;
    late_.store(true, std::memory_order_relaxed);
    return false;
  }

  // Whether a parse that stopped early stopped for this budget.
  bool stopped() const {
    return exceeded_.load(std::memory_order_relaxed) || late_.load(std::memory_order_relaxed) ||
           cancelled_.load(std::memory_order_relaxed) || (parent_ && parent_->stopped());
  }

  // The Limit error of the bound that was exceeded, if any; a cancel comes
  // first, then the deadline, as the ones that end every other check.
  std::optional<ExtractError> failure() const;

  // Message texts, one per bound.
  static std::string part_message(std::string_view name, uint64_t limit);
  static std::string total_message(uint64_t limit);
  static std::string output_message(uint64_t limit);
  static std::string deadline_message(uint64_t limit_ms);
  // The message of a cancelled extraction, which its caller asked for.
  static constexpr std::string_view kCancelled = "Cancelled: the caller stopped the extraction";

 private:
  Limits limits_;
  Budget* parent_ = nullptr;  // a child's
  // Off for no deadline, and for one past the clock's range: a document
  // cannot take that long, and the sum would overflow.
  bool timed_ = false;
  Clock::time_point deadline_;
  std::atomic<uint64_t> parts_{0};
  std::atomic<uint64_t> output_{0};
  std::atomic<bool> exceeded_{false};
  std::atomic<bool> late_{false};
  std::atomic<bool> cancelled_{false};
};

}  // namespace bc
