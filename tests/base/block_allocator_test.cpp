// Large blocks: whole huge pages, aligned and advised for them; small blocks
// from the heap; every block under the sanitizers' eyes.
#include "base/block_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "base/byte_buffer.h"

namespace bc {
namespace {

constexpr size_t kMiB = size_t{1} << 20;

TEST(BlockSize, LargeBlocksAreWholeHugePages) {
  const struct {
    size_t n;
    size_t size;
  } cases[] = {
      {0, 0},
      {1, 1},
      {kHugePageSize - 1, kHugePageSize - 1},
      {kHugePageSize, kHugePageSize},
      {kHugePageSize + 1, 2 * kHugePageSize},
      {5 * kMiB, 6 * kMiB},
      {SIZE_MAX - kHugePageSize + 2, 0},  // would not fit
      {SIZE_MAX, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(block_size(c.n), c.size) << c.n;
}

// The VmFlags line of the mapping that holds p, from /proc/self/smaps; empty
// when none is found.
std::string vm_flags_of(const void* p) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<uintptr_t>(p);
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long long from = 0;
    unsigned long long to = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &from, &to) == 2 && line.find(':') > 8) {
      inside = from <= at && at < to;
    } else if (inside && line.starts_with("VmFlags:")) {
      return line;
    }
  }
  return "";
}

TEST(LargeBlock, IsAlignedAdvisedAndWritableThroughout) {
  for (const size_t n : {kHugePageSize, 5 * kMiB}) {
    const size_t size = block_size(n);
    char* block = allocate_block(size);
    ASSERT_NE(block, nullptr) << n;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kHugePageSize, 0u) << n;
    // " hg" is the huge page advice on the mapping.
    EXPECT_NE(vm_flags_of(block).find(" hg"), std::string::npos) << vm_flags_of(block);
    std::memset(block, 0x5a, size);
    EXPECT_EQ(block[size - 1], 0x5a);
    free_block(block, size);
  }
}

TEST(SmallBlock, ComesFromTheHeap) {
  char* block = allocate_block(100);
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, 100);
  free_block(block, 100);
  free_block(nullptr, 100);  // ignored
}

#if defined(BRINDLECUT_SANITIZED)
// The blocks are the sanitizer's own, so a write past the end is caught,
// large or small.
TEST(BlockDeathTest, WritePastTheEndIsCaughtBySanitizer) {
  for (const size_t size : {size_t{100}, 2 * kHugePageSize}) {
    EXPECT_DEATH(
        {
          char* volatile block = allocate_block(size);
          block[size] = 1;
          free_block(block, size);
        },
        "AddressSanitizer")
        << size;
  }
}
#endif

TEST(ByteBufferBlocks, LargeBuffersTakeWholeHugePagesAndKeepTheirContent) {
  ByteBuffer b;
  ASSERT_TRUE(b.grow_keeping(kMiB));
  EXPECT_EQ(b.capacity(), kMiB);
  std::memset(b.data(), 'a', kMiB);
  // Past the capacity: twice as much, rounded up to whole huge pages.
  ASSERT_TRUE(b.grow_keeping(kMiB + 1));
  EXPECT_EQ(b.capacity(), kHugePageSize);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % kHugePageSize, 0u);
  EXPECT_EQ(b.view().substr(0, kMiB), std::string(kMiB, 'a'));
  ASSERT_TRUE(b.size_for_overwrite(5 * kMiB));
  EXPECT_EQ(b.size(), 5 * kMiB);
  EXPECT_EQ(b.capacity(), 6 * kMiB);
  std::memset(b.data(), 'b', b.capacity());
  ASSERT_TRUE(b.size_for_overwrite(6 * kMiB));  // within the block
  EXPECT_EQ(b.capacity(), 6 * kMiB);
}

}  // namespace
}  // namespace bc
