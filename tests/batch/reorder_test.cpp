#include "batch/reorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace bc::batch {
namespace {

using std::chrono::milliseconds;

std::string tag(size_t i) {
  std::string s = "r";
  s += std::to_string(i);
  return s;
}

std::vector<size_t> drain(Reorder<std::string>& queue, size_t count) {
  std::vector<size_t> order;
  while (order.size() < count) {
    auto next = queue.take(milliseconds(1000));
    if (!next) break;
    EXPECT_EQ(next->second, tag(next->first));
    order.push_back(next->first);
  }
  return order;
}

TEST(Reorder, InOrderWaitsForTheEarliest) {
  Reorder<std::string> queue(4, true, 8, 1000);
  for (size_t i : {2, 3, 1}) queue.put(i, tag(i));
  EXPECT_FALSE(queue.take(milliseconds(0)));  // 0 is not done yet
  queue.put(0, "r0");
  EXPECT_EQ(drain(queue, 4), (std::vector<size_t>{0, 1, 2, 3}));
}

TEST(Reorder, UnorderedAsTheyFinish) {
  Reorder<std::string> queue(3, false, 1, 1000);
  for (size_t i : {2, 0, 1}) queue.put(i, tag(i));
  EXPECT_EQ(drain(queue, 3), (std::vector<size_t>{2, 0, 1}));
}

TEST(Reorder, WindowHoldsWorkersBackUntilTheEarliestIsTaken) {
  Reorder<std::string> queue(5, true, 2, 1000);
  EXPECT_TRUE(queue.wait_turn(0));
  EXPECT_TRUE(queue.wait_turn(1));
  std::atomic<bool> started{false};
  std::thread late([&] {
    started = queue.wait_turn(2);
    queue.put(2, "r2");
  });
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_FALSE(started);  // two results are outstanding
  queue.put(1, "r1");
  queue.put(0, "r0");
  EXPECT_EQ(drain(queue, 3), (std::vector<size_t>{0, 1, 2}));
  late.join();
  EXPECT_TRUE(started);

  // Waiting bytes hold workers back too, but never the earliest.
  Reorder<std::string> heavy(4, true, 8, 100);
  heavy.put(1, tag(1), 100);
  std::atomic<bool> third{false};
  std::thread held_by_bytes([&] { third = heavy.wait_turn(2); });
  EXPECT_TRUE(heavy.wait_turn(0));
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_FALSE(third);
  heavy.put(0, tag(0), 10);
  EXPECT_EQ(drain(heavy, 2), (std::vector<size_t>{0, 1}));
  held_by_bytes.join();
  EXPECT_TRUE(third);

  // stop lets a held worker go, refused.
  Reorder<std::string> stopping(3, true, 1, 1000);
  std::thread held([&] { EXPECT_FALSE(stopping.wait_turn(2)); });
  stopping.stop();
  held.join();
}

// With one worker a result wakes the waiting writer only when the worker
// would be held back next or has put its last; the others are found at the
// end of the writer's wait.
TEST(Reorder, OneWorkerWakesTheWriterOnlyWhenItMust) {
  using Clock = std::chrono::steady_clock;
  // How long take(wait) waits for the result index that a worker puts soon
  // after the writer starts waiting; the writer takes the earliest result.
  const auto taken_after = [](Reorder<std::string>& queue, size_t index, milliseconds wait,
                              size_t earliest) {
    std::thread worker([&] {
      std::this_thread::sleep_for(milliseconds(20));
      queue.put(index, tag(index));
    });
    const auto start = Clock::now();
    auto next = queue.take(wait);
    const auto waited = Clock::now() - start;
    worker.join();
    EXPECT_TRUE(next && next->first == earliest);
    return waited;
  };
  for (const bool ordered : {true, false}) {
    SCOPED_TRACE(ordered);
    Reorder<std::string> queue(3, ordered, 2, 1000, true);
    EXPECT_GE(taken_after(queue, 0, milliseconds(300), 0), milliseconds(300));  // not woken
    queue.put(1, tag(1));
    EXPECT_EQ(drain(queue, 1), std::vector<size_t>{1});
    EXPECT_LT(taken_after(queue, 2, milliseconds(20000), 2), milliseconds(10000));  // the last
  }
  // A full window wakes the writer, whose taking lets the worker go on.
  Reorder<std::string> windowed(4, true, 2, 1000, true);
  windowed.put(0, tag(0));
  EXPECT_LT(taken_after(windowed, 1, milliseconds(20000), 0), milliseconds(10000));
}

}  // namespace
}  // namespace bc::batch
