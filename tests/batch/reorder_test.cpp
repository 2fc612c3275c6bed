#include "batch/reorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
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

// A result wakes the waiting writer only when half a window of results
// waits, a worker is held back, or it is the last; the others are found at
// the end of the writer's wait.
TEST(Reorder, ResultsWakeTheWriterOnlyWhenTheyMust) {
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
  const milliseconds woken(10000);
  for (const bool ordered : {true, false}) {
    SCOPED_TRACE(ordered);
    // A window of 4: two waiting results wake the writer.
    Reorder<std::string> queue(4, ordered, 4, 1000);
    EXPECT_GE(taken_after(queue, 0, milliseconds(300), 0), milliseconds(300));  // one waits
    queue.put(1, tag(1));
    EXPECT_LT(taken_after(queue, 2, woken, 1), woken);  // two wait
    EXPECT_EQ(drain(queue, 1), std::vector<size_t>{2});
    EXPECT_LT(taken_after(queue, 3, woken, 3), woken);  // the last
  }
  // In order, while a worker is held back by the window, the earliest
  // result wakes the writer at once, whose taking lets the worker go on.
  Reorder<std::string> windowed(8, true, 4, 1000);
  std::atomic<bool> started{false};
  std::thread held([&] { started = windowed.wait_turn(4); });
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_LT(taken_after(windowed, 0, woken, 0), woken);
  held.join();
  EXPECT_TRUE(started);
}

// Many workers through the whole protocol, with tiny windows and byte
// limits, each result of its own size: every result arrives exactly once, in
// order when ordered, and nothing hangs (a writer that waited out its whole
// wait would stop the drain).
TEST(Reorder, ManyWorkersLoseAndReorderNothing) {
  const struct {
    size_t workers;
    bool ordered;
    size_t window;
    size_t byte_limit;
  } cases[] = {
      {2, true, 2, 1000}, {3, true, 5, 1000},  {8, true, 3, 1000},   {8, true, 36, 1000},
      {4, true, 40, 64},  {2, false, 2, 1000}, {8, false, 36, 1000}, {5, false, 40, 64},
  };
  constexpr size_t kCount = 3000;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.workers << " workers, ordered " << c.ordered << ", window "
                                    << c.window << ", byte limit " << c.byte_limit);
    Reorder<std::string> queue(kCount, c.ordered, c.window, c.byte_limit);
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (size_t w = 0; w < c.workers; ++w) {
      workers.emplace_back([&] {
        for (size_t i; (i = next++) < kCount && queue.wait_turn(i);) {
          if (i % 97 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
          queue.put(i, tag(i), i % 50);
        }
      });
    }
    const std::vector<size_t> order = drain(queue, kCount);
    queue.stop();  // lets a worker go that a failed drain left held back
    for (std::thread& t : workers) t.join();
    std::vector<size_t> every(kCount);
    std::iota(every.begin(), every.end(), size_t{0});
    if (c.ordered) {
      EXPECT_EQ(order, every);
    } else {
      std::vector<size_t> sorted = order;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, every);
    }
  }
}

}  // namespace
}  // namespace bc::batch
