// ByteBuffer: capacity reuse, growth that keeps content, and sizes that
// cannot be had.
#include "base/byte_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace bc {
namespace {

TEST(ByteBuffer, ShrinkingAndRegrowingWithinCapacityKeepsTheBlock) {
  ByteBuffer b;
  ASSERT_TRUE(b.size_for_overwrite(1000));
  const char* block = b.data();
  std::fill(b.data(), b.data() + b.size(), 'x');
  for (uint64_t n : {10u, 0u, 1000u, 999u}) {
    ASSERT_TRUE(b.size_for_overwrite(n));
    EXPECT_EQ(b.size(), n);
    EXPECT_EQ(b.data(), block) << n;
  }
  b.clear();
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.capacity(), 1000u);

  // Past the capacity: at least twice as much, so parts of rising sizes do
  // not take a fresh block each.
  ASSERT_TRUE(b.size_for_overwrite(1001));
  EXPECT_GE(b.capacity(), 2000u);
  std::fill(b.data(), b.data() + b.size(), 'y');
  EXPECT_EQ(b.view(), std::string(1001, 'y'));
}

TEST(ByteBuffer, GrowKeepingKeepsTheContentWithinAndPastTheCapacity) {
  ByteBuffer b;
  ASSERT_TRUE(b.grow_keeping(3));
  b.data()[0] = 'a', b.data()[1] = 'b', b.data()[2] = 'c';
  ASSERT_TRUE(b.grow_keeping(5000));
  EXPECT_EQ(b.view().substr(0, 3), "abc");
  b.data()[4999] = 'z';
  ASSERT_TRUE(b.grow_keeping(20000));
  EXPECT_EQ(b.view().substr(0, 3), "abc");
  EXPECT_EQ(b.view()[4999], 'z');
  b.truncate(2);
  EXPECT_EQ(b.view(), "ab");
  b.truncate(10);  // never lengthens
  EXPECT_EQ(b.view(), "ab");
}

TEST(ByteBuffer, SizesBeyondTheAddressSpaceFailAndLeaveAUsableBuffer) {
  ByteBuffer b;
  ASSERT_TRUE(b.size_for_overwrite(4));
  std::copy_n("keep", 4, b.data());
  EXPECT_FALSE(b.grow_keeping(UINT64_MAX));
  EXPECT_EQ(b.view(), "keep");
  EXPECT_FALSE(b.size_for_overwrite(uint64_t{1} << 63));
  EXPECT_TRUE(b.empty());
  ASSERT_TRUE(b.size_for_overwrite(2));
  EXPECT_EQ(b.size(), 2u);

  ByteBuffer moved = std::move(b);
  EXPECT_EQ(moved.size(), 2u);
  EXPECT_EQ(b.size(), 0u);  // a moved-from buffer is empty
}

}  // namespace
}  // namespace bc
