/*
 * Builds budgets and carries out their part charges and failure lookups. The main constructor
 * turns deadline_ms into an absolute time on the steady clock. A child copies its parent's limits
 * and deadline and keeps a pointer to the parent, so failure consults both sets of stop flags.
 * charge_part checks the deadline and cancel state first, then the per-part bound, and only then
 * adds to the shared total.
 */
#include "base/budget.h"

namespace bc {

Budget::Budget(const Limits& limits, Clock::time_point start) : limits_(limits) {
  // A zero deadline leaves timed_ false, so on_time checks only the cancel flag.
  if (limits.deadline_ms == 0) return;
  // The clock counts nanoseconds in 64 bits, about 292 years: a deadline
  // further off than the clock reaches is no deadline.
  const Clock::duration room = start.time_since_epoch() < Clock::duration::zero()
                                   ? Clock::duration::max()
                                   : Clock::time_point::max() - start;
  const auto room_ms = std::chrono::duration_cast<std::chrono::milliseconds>(room).count();
  if (limits.deadline_ms > static_cast<uint64_t>(room_ms)) return;
  timed_ = true;
  deadline_ = start + std::chrono::milliseconds(static_cast<int64_t>(limits.deadline_ms));
}

// The child's counters start at zero. Only its flags and output are its own, and failure also
// reads parent's flags one level up.
Budget::Budget(Child child)
    : limits_(child.parent.limits_),
      parent_(&child.parent),
      timed_(child.parent.timed_),
      deadline_(child.parent.deadline_) {}

Result<Unit> Budget::charge_part(std::string_view name, uint64_t bytes) {
  // on_time sets cancelled_ or late_ before returning false, so failure() has a value here.
  if (!on_time()) return unexpected(*failure());
  if (limits_.part_bytes != 0 && bytes > limits_.part_bytes)
    return unexpected(ExtractError::limit(part_message(name, limits_.part_bytes)));
  if (limits_.total_bytes != 0) {
    const uint64_t used = parts_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    // The bytes stay counted even when the charge fails. used < bytes catches wrap-around: a total
    // of 2^64 - 10 plus 20 wraps to 10.
    if (used > limits_.total_bytes || used < bytes)
      return unexpected(ExtractError::limit(total_message(limits_.total_bytes)));
  }
  return Unit{};
}

std::optional<ExtractError> Budget::failure() const {
  // The order is cancel, then deadline, then output. The messages use this budget's limits, which
  // a child copies from its parent.
  if (cancelled_.load(std::memory_order_relaxed) ||
      (parent_ && parent_->cancelled_.load(std::memory_order_relaxed)))
    return ExtractError::limit(std::string(kCancelled));
  if (late_.load(std::memory_order_relaxed) ||
      (parent_ && parent_->late_.load(std::memory_order_relaxed)))
    return ExtractError::limit(deadline_message(limits_.deadline_ms));
  if (exceeded_.load(std::memory_order_relaxed) ||
      (parent_ && parent_->exceeded_.load(std::memory_order_relaxed)))
    return ExtractError::limit(output_message(limits_.json_bytes));
  return std::nullopt;
}

std::string Budget::part_message(std::string_view name, uint64_t limit) {
  return "Limit exceeded: part " + std::string(name) + " is larger than the part limit of " +
         std::to_string(limit) + " bytes";
}

std::string Budget::total_message(uint64_t limit) {
  return "Limit exceeded: the parts read are larger than the total limit of " +
         std::to_string(limit) + " bytes";
}

std::string Budget::output_message(uint64_t limit) {
  return "Limit exceeded: the JSON would be larger than the JSON limit of " +
         std::to_string(limit) + " bytes";
}

std::string Budget::deadline_message(uint64_t limit_ms) {
  return "Limit exceeded: the extraction took longer than the deadline of " +
         std::to_string(limit_ms) + " ms";
}

}  // namespace bc
