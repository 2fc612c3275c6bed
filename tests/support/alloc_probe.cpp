#include "support/alloc_probe.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace bc::test {
namespace {
std::atomic<size_t> largest{0};
// While armed, the request that takes the countdown from 0 fails.
std::atomic<bool> fail_armed{false};
std::atomic<long> fail_countdown{0};
std::atomic<bool> failed_one{false};

bool fail_this_one() {
  if (!fail_armed.load(std::memory_order_relaxed) ||
      fail_countdown.fetch_sub(1, std::memory_order_relaxed) != 0)
    return false;
  failed_one = true;
  return true;
}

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

void fail_allocation_number(long n) {
  failed_one = false;
  fail_countdown = n;
  fail_armed = true;
}

bool stop_failing_allocations() {
  fail_armed = false;
  return failed_one.load();
}

}  // namespace bc::test

// Kept out of line: inlined into a caller, the compiler would see blocks from
// malloc reach free() through operator delete and warn of mismatched pairs.
[[gnu::noinline]] void* operator new(size_t n) {
  if (bc::test::fail_this_one()) throw std::bad_alloc();
  bc::test::note(n);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](size_t n) {
  return operator new(n);
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}
// std::stable_sort takes its buffer through these.
[[gnu::noinline]] void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return operator new(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
[[gnu::noinline]] void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  return operator new(n, std::nothrow);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

// Byte buffers of 2 MiB and up are mappings of their own: the program's calls
// to mmap come here. malloc's own mappings do not (the C library calls its
// internal entry), nor do the sanitizers'.
extern "C" void* mmap(void* addr, size_t length, int prot, int flags, int fd,
                      off_t offset) noexcept {
  if ((flags & MAP_ANONYMOUS) != 0) bc::test::note(length);
  return reinterpret_cast<void*>(::syscall(SYS_mmap, addr, length, prot, flags, fd, offset));
}
