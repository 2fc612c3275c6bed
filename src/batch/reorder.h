// Hands finished results from the workers to the one thread that writes
// them: in input order, each as soon as all earlier ones are written, or in
// the order they finish.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace bc::batch {

template <class T>
class Reorder {
 public:
  // count results, numbered 0 to count - 1. In order, a worker may start
  // index only while fewer than window results, and fewer than byte_limit
  // bytes of them, wait to be written; the earliest result not yet written
  // may always start. That bounds the memory a slow early document makes the
  // later ones hold.
  //
  // A result wakes a waiting writer only when half a window of results waits
  // for it, a worker is held back, or it is the last: the writer otherwise
  // finds the results at the end of its wait, many at a time, rather than
  // the threads trading a wake-up per result (each costs a worker its core
  // for a moment, and on two cores that is most of what a second worker
  // gains on small documents).
  Reorder(size_t count, bool ordered, size_t window, size_t byte_limit)
      : ordered_(ordered),
        count_(count),
        window_(window < 1 ? 1 : window),
        batch_((window_ + 1) / 2),
        byte_limit_(byte_limit),
        slots_(ordered ? count : 0) {}

  // Worker: waits until index may start; false when the run is stopping.
  bool wait_turn(size_t index) {
    std::unique_lock lock(mutex_);
    if (!ordered_) return !stopped_;
    const auto may_start = [&] {
      return stopped_ || index == written_ ||
             (index < written_ + window_ && pending_bytes_ < byte_limit_);
    };
    if (!may_start()) {
      // Held back by results the writer may be sleeping on.
      ++held_;
      if (available()) ready_.notify_one();
      room_.wait(lock, may_start);
      --held_;
    }
    return !stopped_;
  }

  // Worker: the result of index, holding about bytes of memory.
  void put(size_t index, T value, size_t bytes = 0) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      pending_bytes_ += bytes;
      if (ordered_) {
        slots_[index] = Slot{std::move(value), bytes};
      } else {
        finished_.push_back({index, Slot{std::move(value), bytes}});
      }
      ++put_;
      wake = available() && (put_ == count_ || put_ - written_ >= batch_ || held_ > 0 ||
                             pending_bytes_ >= byte_limit_);
    }
    if (wake) ready_.notify_one();
  }

  // Writer: the next result to write, waiting at most wait for it; nullopt
  // when none is ready by then.
  std::optional<std::pair<size_t, T>> take(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_for(lock, wait, [&] { return available(); })) return std::nullopt;
    std::optional<std::pair<size_t, T>> next;
    if (ordered_) {
      pending_bytes_ -= slots_[written_]->bytes;
      next.emplace(written_, std::move(slots_[written_]->value));
      slots_[written_].reset();
    } else {
      pending_bytes_ -= finished_.front().second.bytes;
      next.emplace(finished_.front().first, std::move(finished_.front().second.value));
      finished_.pop_front();
    }
    ++written_;
    lock.unlock();
    room_.notify_all();
    return next;
  }

  // Writer, once the run is stopping: every result put and not yet taken,
  // in index order, however early a result still missing before them. A
  // result put later is not among them.
  std::vector<std::pair<size_t, T>> take_finished() {
    std::vector<std::pair<size_t, T>> out;
    std::lock_guard lock(mutex_);
    if (ordered_) {
      for (size_t i = written_; i < slots_.size(); ++i) {
        if (!slots_[i]) continue;
        pending_bytes_ -= slots_[i]->bytes;
        out.emplace_back(i, std::move(slots_[i]->value));
        slots_[i].reset();
      }
    } else {
      for (auto& [index, slot] : finished_) {
        pending_bytes_ -= slot.bytes;
        out.emplace_back(index, std::move(slot.value));
      }
      finished_.clear();
      std::sort(out.begin(), out.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    written_ += out.size();
    return out;
  }

  // Lets every waiting worker go, and no new one start.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    room_.notify_all();
  }

 private:
  struct Slot {
    T value;
    size_t bytes;
  };

  // Whether the writer has a result to take; with mutex_ held.
  bool available() const {
    return ordered_ ? written_ < slots_.size() && slots_[written_].has_value() : !finished_.empty();
  }

  const bool ordered_;
  const size_t count_;
  const size_t window_;
  const size_t batch_;  // results waiting that wake the writer
  const size_t byte_limit_;
  std::mutex mutex_;
  std::condition_variable ready_;  // a result arrived
  std::condition_variable room_;   // a result was taken, or stop
  std::vector<std::optional<Slot>> slots_;
  std::deque<std::pair<size_t, Slot>> finished_;
  size_t put_ = 0;            // results put so far
  size_t written_ = 0;        // results taken so far
  size_t pending_bytes_ = 0;  // of the results put and not yet taken
  size_t held_ = 0;           // workers waiting in wait_turn
  bool stopped_ = false;
};

}  // namespace bc::batch
