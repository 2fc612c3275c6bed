#include "base/block_allocator.h"

#include <sys/mman.h>

#include <new>

namespace bc {

namespace {

// A mapping of size bytes (whole huge pages) starting on a huge page. One
// huge page more is mapped so that an aligned start lies inside, and the
// slack on either side is given back at once.
char* map_huge_pages(size_t size) noexcept {
  if (size > SIZE_MAX - kHugePageSize) return nullptr;
  void* raw = mmap(nullptr, size + kHugePageSize, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto base = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (base + kHugePageSize - 1) & ~(kHugePageSize - 1);
  if (aligned > base) munmap(raw, aligned - base);
  const uintptr_t end = aligned + size;
  const uintptr_t map_end = base + size + kHugePageSize;
  if (map_end > end) munmap(reinterpret_cast<void*>(end), map_end - end);
  void* block = reinterpret_cast<void*>(aligned);
  // Advice only: without it the block still works, on small pages.
  (void)madvise(block, size, MADV_HUGEPAGE);
  return static_cast<char*>(block);
}

}  // namespace

char* allocate_block(size_t size) noexcept {
  if (size < kHugePageSize) return static_cast<char*>(::operator new(size, std::nothrow));
  return map_huge_pages(size);
}

void free_block(char* block, size_t size) noexcept {
  if (!block) return;
  if (size < kHugePageSize) {
    ::operator delete(block);
  } else {
    munmap(block, size);
  }
}

}  // namespace bc
