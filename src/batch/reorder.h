// Hands finished results from the workers to the one thread that writes
// them: in input order, each as soon as all earlier ones are written, or in
// the order they finish.
#pragma once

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
  // index only while fewer than window results wait to be written ahead of
  // it, which bounds the memory that a slow early document makes the later
  // ones hold.
  Reorder(size_t count, bool ordered, size_t window)
      : ordered_(ordered), window_(window < 1 ? 1 : window), slots_(ordered ? count : 0) {}

  // Worker: waits until index may start; false when the run is stopping.
  bool wait_turn(size_t index) {
    std::unique_lock lock(mutex_);
    if (ordered_) room_.wait(lock, [&] { return stopped_ || index < written_ + window_; });
    return !stopped_;
  }

  // Worker: the result of index.
  void put(size_t index, T value) {
    {
      std::lock_guard lock(mutex_);
      if (ordered_) {
        slots_[index] = std::move(value);
      } else {
        finished_.emplace_back(index, std::move(value));
      }
    }
    ready_.notify_one();
  }

  // Writer: the next result to write, waiting at most wait for it; nullopt
  // when none is ready by then.
  std::optional<std::pair<size_t, T>> take(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    const auto available = [&] {
      return ordered_ ? written_ < slots_.size() && slots_[written_].has_value()
                      : !finished_.empty();
    };
    if (!ready_.wait_for(lock, wait, available)) return std::nullopt;
    std::optional<std::pair<size_t, T>> next;
    if (ordered_) {
      next.emplace(written_, std::move(*slots_[written_]));
      slots_[written_].reset();
    } else {
      next.emplace(std::move(finished_.front()));
      finished_.pop_front();
    }
    ++written_;
    lock.unlock();
    room_.notify_all();
    return next;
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
  const bool ordered_;
  const size_t window_;
  std::mutex mutex_;
  std::condition_variable ready_;  // a result arrived
  std::condition_variable room_;   // a result was taken, or stop
  std::vector<std::optional<T>> slots_;
  std::deque<std::pair<size_t, T>> finished_;
  size_t written_ = 0;  // results taken so far
  bool stopped_ = false;
};

}  // namespace bc::batch
