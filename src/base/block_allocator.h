// Memory for large byte blocks (decompressed parts, pictures).
//
// The first write to a fresh 4 KiB page costs a page fault, so a 50 MB part
// faults tens of thousands of times; a transparent huge page costs one fault
// for 2 MiB. Blocks from 2 MiB up therefore get a mapping of their own,
// aligned to a huge page, rounded up to whole huge pages and advised for
// them. They are kept out of malloc's heap on purpose: malloc serves even a
// large request from the free top of its heap when there is room, so large
// blocks would use up the reserve that the program sets aside for small
// ones (see cli/process.h) and push those onto ordinary pages. Smaller
// blocks come from the heap through the C++ allocation functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bc {

inline constexpr size_t kHugePageSize = size_t{2} << 20;

// The size of the block that holds n bytes: from kHugePageSize up, n rounded
// up to whole huge pages (room past n costs nothing until written); below,
// n. 0 when the rounded size would not fit in a size_t.
constexpr size_t block_size(size_t n) {
  if (n < kHugePageSize) return n;
  if (n > SIZE_MAX - (kHugePageSize - 1)) return 0;
  return (n + kHugePageSize - 1) & ~(kHugePageSize - 1);
}

// A block of size bytes, a size that block_size returned; null when the
// memory cannot be had. The bytes are uninitialised.
char* allocate_block(size_t size) noexcept;

// Gives back a block from allocate_block(size); null is ignored.
void free_block(char* block, size_t size) noexcept;

}  // namespace bc
