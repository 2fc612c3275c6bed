#include "alloc_probe.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace bc::zip::testing {
namespace {
std::atomic<size_t> largest{0};

void note(size_t n) {
  size_t seen = largest.load(std::memory_order_relaxed);
  while (n > seen && !largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
  }
}
}  // namespace

void reset_largest_allocation() {
  largest.store(0);
}
size_t largest_allocation() {
  return largest.load();
}

}  // namespace bc::zip::testing

// Replaces the global allocation functions of the test program; everything
// else in them is the ordinary malloc behaviour.
void* operator new(size_t n) {
  bc::zip::testing::note(n);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) {
  return operator new(n);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}
// The sanitizers' runtime answers the nothrow forms itself, without passing
// through the ones above, so they are replaced too.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
// Blocks from 2 MiB up are mappings of their own (base/block_allocator.h):
// the program's calls to mmap come here. malloc's own mappings do not (the C
// library calls its internal entry), nor do the sanitizers'.
extern "C" void* mmap(void* addr, size_t length, int prot, int flags, int fd,
                      off_t offset) noexcept {
  if ((flags & MAP_ANONYMOUS) != 0) bc::zip::testing::note(length);
  return reinterpret_cast<void*>(::syscall(SYS_mmap, addr, length, prot, flags, fd, offset));
}
