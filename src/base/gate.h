// Gate: a one-shot latch one thread opens or closes and others wait on.
#pragma once

#include <atomic>

namespace bc {

// Starts Waiting; set() moves it to Open or Closed once and wakes every
// waiter. Closed tells a waiter that what it waited for will never come.
class Gate {
 public:
  enum State : int { Waiting, Open, Closed };

  void set(State s) {
    state_.store(s, std::memory_order_release);
    state_.notify_all();
  }
  // Blocks while the gate is Waiting; what set() published before is
  // visible after.
  State wait() const {
    state_.wait(Waiting, std::memory_order_acquire);
    return state();
  }
  State state() const { return static_cast<State>(state_.load(std::memory_order_acquire)); }

 private:
  std::atomic<int> state_{Waiting};
};

// Closes a gate still Waiting when it goes, so that whoever waits on it is
// told however the work that was to open it ends (an early return, an
// exception).
class CloseOnExit {
 public:
  explicit CloseOnExit(Gate& gate) : gate_(gate) {}
  CloseOnExit(const CloseOnExit&) = delete;
  CloseOnExit& operator=(const CloseOnExit&) = delete;
  ~CloseOnExit() {
    if (gate_.state() == Gate::Waiting) gate_.set(Gate::Closed);
  }

 private:
  Gate& gate_;
};

}  // namespace bc
