/*
 * Tests Budget, which charges part sizes and output bytes against Limits, a deadline and a
 * caller's cancel flag, and remembers why it failed. A bound of zero means no bound: a deadline_ms
 * of 0 never expires, and a part_bytes of 0 lets any part through. Once the deadline or a cancel
 * has hit, every later charge fails, even one of zero bytes. An output overrun or a cancel sets
 * stopped(), but a part that is too large does not.
 */
#include "base/budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace bc {
namespace {

TEST(Budget, NoLimitsAcceptEverything) {
  Budget budget(Limits::none());
  EXPECT_TRUE(budget.charge_part("word/document.xml", UINT64_MAX).ok());
  EXPECT_TRUE(budget.charge_output(UINT64_MAX));
  EXPECT_TRUE(budget.on_time());
  EXPECT_FALSE(budget.stopped());
  EXPECT_FALSE(budget.failure());
}

TEST(Budget, EachBoundFailsWithAMessageNamingIt) {
  // Each bound is inclusive. A 100-byte part passes and a 101-byte one fails. A 51-byte part fails
  // because 100 + 51 = 151 exceeds the 150 total. Ten output bytes pass, and the eleventh fails.
  const Limits limits{.part_bytes = 100, .total_bytes = 150, .json_bytes = 10, .deadline_ms = 0};
  Budget budget(limits);
  EXPECT_TRUE(budget.charge_part("a.xml", 100).ok());
  auto too_big = budget.charge_part("word/big.xml", 101);
  ASSERT_FALSE(too_big.ok());
  EXPECT_EQ(too_big.error().kind, ErrorKind::Limit);
  EXPECT_EQ(too_big.error().display(),
            "Limit exceeded: part word/big.xml is larger than the part limit of 100 bytes");
  auto total = budget.charge_part("b.xml", 51);
  ASSERT_FALSE(total.ok());
  EXPECT_EQ(total.error().display(),
            "Limit exceeded: the parts read are larger than the total limit of 150 bytes");

  EXPECT_TRUE(budget.charge_output(10));
  // Part overruns so far have failed only their own charge and have not stopped the budget.
  EXPECT_FALSE(budget.stopped());
  EXPECT_FALSE(budget.charge_output(1));
  EXPECT_TRUE(budget.stopped());
  ASSERT_TRUE(budget.failure());
  EXPECT_EQ(budget.failure()->display(),
            "Limit exceeded: the JSON would be larger than the JSON limit of 10 bytes");
}

TEST(Budget, TheDeadlineWinsOverTheOtherBounds) {
  const Limits limits{.part_bytes = 0, .total_bytes = 0, .json_bytes = 1, .deadline_ms = 5};
  // The budget starts 6 ms ago against a 5 ms deadline, so the 2-byte charge breaks both the JSON
  // bound of 1 and the deadline. The failure that is recorded is the deadline's.
  Budget budget(limits, Budget::Clock::now() - std::chrono::milliseconds(6));
  EXPECT_FALSE(budget.charge_output(2));
  EXPECT_FALSE(budget.on_time());
  EXPECT_EQ(budget.failure()->display(),
            "Limit exceeded: the extraction took longer than the deadline of 5 ms");
  EXPECT_FALSE(budget.charge_part("x", 0).ok());
}

// A deadline past the clock's range (about 292 years of nanoseconds) is none
// at all; the nearest ones still count.
TEST(Budget, ADeadlinePastTheClocksRangeIsNoDeadline) {
  // Each budget starts 2 ms ago. A 1 ms deadline has passed. 10'000'000'000'000 ms is about 317
  // years, and INT64_MAX ms overflows nanoseconds as well, so both fall past the clock's range and
  // count as no deadline.
  const auto now = Budget::Clock::now();
  const struct {
    uint64_t ms;
    bool on_time;
  } cases[] = {
      {UINT64_MAX, true},
      {uint64_t{10'000'000'000'000}, true},
      {uint64_t{INT64_MAX}, true},
      {1, false},
  };
  for (const auto& c : cases) {
    Budget budget({.part_bytes = 0, .total_bytes = 0, .json_bytes = 0, .deadline_ms = c.ms},
                  now - std::chrono::milliseconds(2));
    EXPECT_EQ(budget.on_time(), c.on_time) << c.ms;
    EXPECT_EQ(budget.failure().has_value(), !c.on_time) << c.ms;
  }
  // The furthest deadline the clock holds is kept.
  const auto room =
      std::chrono::duration_cast<std::chrono::milliseconds>(Budget::Clock::time_point::max() - now);
  const Limits far{.part_bytes = 0,
                   .total_bytes = 0,
                   .json_bytes = 0,
                   .deadline_ms = static_cast<uint64_t>(room.count())};
  Budget furthest(far, now);
  EXPECT_TRUE(furthest.on_time());
}

// Set from another thread, the caller's stop ends the work at the next
// deadline check, without a deadline, and is the error reported.
TEST(Budget, ACancelStopsAtTheNextCheckAndComesFirst) {
  std::atomic<bool> cancel{false};
  // Only the JSON bound and the cancel flag are set, so the cancel is the sole reason a check can
  // report late.
  Budget budget(Limits{.json_bytes = 1, .cancel = &cancel});
  EXPECT_TRUE(budget.on_time());
  EXPECT_FALSE(budget.stopped());
  // Joining the thread orders its store before the checks that follow, so the next check must see
  // the cancel.
  std::thread([&] { cancel.store(true); }).join();
  EXPECT_FALSE(budget.charge_output(2));
  EXPECT_FALSE(budget.on_time());
  EXPECT_TRUE(budget.stopped());
  ASSERT_TRUE(budget.failure());
  EXPECT_EQ(budget.failure()->kind, ErrorKind::Limit);
  EXPECT_EQ(budget.failure()->display(), Budget::kCancelled);
  EXPECT_FALSE(budget.charge_part("x", 0).ok());
}

TEST(Budget, ChargesFromManyThreadsAddUp) {
  // Four threads each charge 1000 single bytes, exactly 4000 in total, which meets both bounds
  // without passing them. Nothing may fail, and one more byte must then fail, which shows that no
  // concurrent charge was lost.
  const Limits limits{.part_bytes = 0, .total_bytes = 4000, .json_bytes = 4000, .deadline_ms = 0};
  Budget budget(limits);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        (void)budget.charge_part("p", 1);
        budget.charge_output(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(budget.stopped());
  EXPECT_FALSE(budget.charge_output(1));
  EXPECT_FALSE(budget.charge_part("p", 1).ok());
}

}  // namespace
}  // namespace bc
