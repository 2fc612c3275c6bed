/*
 * Tests the progress line and the final summary, both built from a Counts tally and the elapsed
 * whole seconds.
 */
#include "batch/progress.h"

#include <gtest/gtest.h>

namespace bc::batch {
namespace {

TEST(Progress, LineShowsRatesAndTimeLeftOnceKnown) {
  Counts counts;
  counts.total = 2000;
  EXPECT_EQ(progress_line(counts, 0), "0/2000  0 errors");
  counts.done = 120;
  counts.failed = 1;
  counts.bytes = 6'000'000;
  // 120 docs in 2 s is 60.0 docs/s, and 6000000 bytes is 3.0 MB/s. The 1880 remaining docs at 60
  // per second take about 31 s, shown as 0:31.
  EXPECT_EQ(progress_line(counts, 2), "120/2000  60.0 docs/s  3.0 MB/s  1 error  0:31 left");
  counts.done = 2000;
  counts.failed = 3;
  // When every document is done, the line shows no time left.
  EXPECT_EQ(progress_line(counts, 4000), "2000/2000  0.5 docs/s  0.0 MB/s  3 errors");
  counts.done = 1;
  // The 1999 remaining docs at 0.5 docs/s take 3998 s, which is 1:06:38, so hours appear once
  // needed.
  EXPECT_EQ(progress_line(counts, 2), "1/2000  0.5 docs/s  3.0 MB/s  3 errors  1:06:38 left");
}

TEST(Progress, SummaryCountsEveryOutcome) {
  Counts counts;
  counts.done = 10;
  counts.ok = 7;
  counts.failed = 2;
  counts.skipped = 1;
  counts.resumed = 5;
  // 10 documents in 4 s is 2.5 docs/s. The skipped and resumed parts appear only when nonzero, and
  // no rate is shown at 0 seconds.
  EXPECT_EQ(summary(counts, 4),
            "10 documents: 7 ok, 2 failed, 1 skipped (lock files), "
            "5 done before in 0:04 (2.5 docs/s)\n");
  Counts one;
  one.done = one.ok = 1;
  EXPECT_EQ(summary(one, 0), "1 document: 1 ok, 0 failed in 0:00\n");
}

}  // namespace
}  // namespace bc::batch
