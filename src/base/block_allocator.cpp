#include "base/block_allocator.h"

#include <sys/mman.h>

#include <new>

namespace bc {

namespace {

constexpr std::align_val_t kHugePageAlignment{kHugePageSize};

}  // namespace

char* allocate_block(size_t size) noexcept {
  if (size < kHugePageSize) return static_cast<char*>(::operator new(size, std::nothrow));
  void* block = ::operator new(size, kHugePageAlignment, std::nothrow);
  // Advice only: without it the block still works, on small pages.
  if (block) (void)madvise(block, size, MADV_HUGEPAGE);
  return static_cast<char*>(block);
}

void free_block(char* block, size_t size) noexcept {
  if (!block) return;
  if (size < kHugePageSize) {
    ::operator delete(block, size);
  } else {
    ::operator delete(block, size, kHugePageAlignment);
  }
}

}  // namespace bc
