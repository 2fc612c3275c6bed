// The feature switch: names in the disable list, and the features in use.
#include "base/cpu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace bc::cpu {
namespace {

TEST(CpuDisableList, NamesTurnFeaturesOff) {
  const struct {
    const char* list;
    uint32_t off;
  } cases[] = {
      {"", 0},
      {"avx2", kAvx2},
      {"sse2,ssse3", kSse2 | kSsse3},
      {" AVX2 , pclmul ", kAvx2 | kPclmul},
      {"all", kAllFeatures},
      {"avx2,ALL", kAllFeatures},
      {"avx512bw,avx2", kAvx2},  // unknown names are passed over
      {"avx2x,xavx2,av", 0},     // whole names only
      {",,sse2,", kSse2},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_disabled(c.list), c.off) << '"' << c.list << '"';
}

TEST(CpuFeatures, SelectTakesTheListedOnesAway) {
  const Features every{kAllFeatures};
  EXPECT_EQ(select(every, nullptr), every);
  EXPECT_EQ(select(every, "avx2"), Features{kSse2 | kSsse3 | kPclmul});
  EXPECT_EQ(select(Features{kSse2}, "avx2"), Features{kSse2});
  EXPECT_EQ(select(every, "all"), Features{});
  EXPECT_EQ(describe(every), "sse2,ssse3,avx2,pclmul");
  EXPECT_EQ(describe(Features{kSse2 | kAvx2}), "sse2,avx2");
  EXPECT_EQ(describe(Features{}), "none");
}

// What the process uses is what the processor has less what the environment
// names; the test command runs the suites once more with everything off.
TEST(CpuFeatures, InUseAreDetectedLessTheEnvironmentsList) {
  const char* list = std::getenv(kDisableVariable);
  EXPECT_EQ(features(), select(detect(), list)) << describe(features());
#if defined(__x86_64__)
  // Every x86-64 processor has SSE2.
  EXPECT_TRUE(detect().has(kSse2));
#else
  EXPECT_EQ(detect(), Features{});
#endif
}

}  // namespace
}  // namespace bc::cpu
