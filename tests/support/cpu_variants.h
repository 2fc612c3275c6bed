// The CPU feature sets that tests run each vector path under.
#pragma once

#include <algorithm>
#include <vector>

#include "base/cpu.h"

namespace bc::test {

// What the program would use here, then with the widest paths taken away
// step by step (AVX2 and PCLMUL, then SSSE3), down to no feature at all: the
// plain code, last, which the others are compared with. Sets that coincide
// on this machine (or under BRINDLECUT_CPU_DISABLE) appear once.
inline std::vector<cpu::Features> cpu_variants() {
  const cpu::Features used = cpu::features();
  std::vector<cpu::Features> sets;
  for (const cpu::Features f :
       {used, used.without(cpu::kAvx2 | cpu::kPclmul),
        used.without(cpu::kAvx2 | cpu::kPclmul | cpu::kSsse3), cpu::Features{}}) {
    if (std::find(sets.begin(), sets.end(), f) == sets.end()) sets.push_back(f);
  }
  return sets;
}

}  // namespace bc::test
