// Global allocation for the brindlecut program: large blocks get a mapping
// of their own with transparent huge pages requested.
//
// Fresh memory is expensive here: every first write to a 4 KiB page costs a
// page fault, and a run that reads a 50 MB part or holds 100 MB of Base64
// text faults tens of thousands of times. A 2 MiB huge page costs one fault
// instead of 512. Small blocks stay with malloc, whose heap gets huge pages
// too once it has grown past its first few megabytes (see HeapSetup).
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

constexpr size_t kLargeBlock = size_t{1} << 21;  // 2 MiB: blocks this size and up
constexpr size_t kHugePage = size_t{1} << 21;
constexpr size_t kMaxTracked = 1024;

size_t round_to_pages(size_t n) {
  return (n + kHugePage - 1) & ~(kHugePage - 1);
}

// The mapped blocks, sorted by address, so that delete (sized or not) can
// tell them from malloc's. Guarded by g_lock: a second thread reads parts
// beside the body parse. Sized deletes of small blocks never take it.
struct Tracked {
  void* ptr;
  size_t length;
};
Tracked g_blocks[kMaxTracked];
size_t g_count = 0;
std::mutex g_lock;

Tracked* find_block(void* p) {
  Tracked* end = g_blocks + g_count;
  Tracked* it =
      std::lower_bound(g_blocks, end, p, [](const Tracked& t, void* q) { return t.ptr < q; });
  return it != end && it->ptr == p ? it : nullptr;
}

void* map_large(size_t n) {
  if (n > SIZE_MAX - 2 * kHugePage) return nullptr;
  const size_t length = round_to_pages(n);
  void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  // Align to a huge page so the whole block can be backed by them, and give
  // back the slack on either side.
  const auto base = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (base + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > base) munmap(raw, aligned - base);
  const uintptr_t tail = aligned + length;
  const uintptr_t map_end = base + length + kHugePage;
  if (map_end > tail) munmap(reinterpret_cast<void*>(tail), map_end - tail);
  void* p = reinterpret_cast<void*>(aligned);
  madvise(p, length, MADV_HUGEPAGE);

  const std::lock_guard<std::mutex> hold(g_lock);
  if (g_count == kMaxTracked) {
    munmap(p, length);
    return nullptr;
  }
  Tracked* end = g_blocks + g_count;
  Tracked* at =
      std::lower_bound(g_blocks, end, p, [](const Tracked& t, void* q) { return t.ptr < q; });
  std::move_backward(at, end, end + 1);
  *at = Tracked{p, length};
  ++g_count;
  return p;
}

bool unmap_if_large(void* p) {
  if (p == nullptr) return false;
  Tracked block;
  {
    const std::lock_guard<std::mutex> hold(g_lock);
    Tracked* t = find_block(p);
    if (!t) return false;
    block = *t;
    std::move(t + 1, g_blocks + g_count, t);
    --g_count;
  }
  munmap(block.ptr, block.length);
  return true;
}

void* allocate(size_t n) {
  if (n >= kLargeBlock) {
    if (void* p = map_large(n)) return p;
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

void release(void* p) noexcept {
  if (!unmap_if_large(p)) std::free(p);
}

// A large document leaves tens of megabytes of small blocks on malloc's heap
// (its text, records and maps), which would fault in 4 KiB at a time. The
// heap is reserved 64 MiB ahead once, never trimmed (the process is short-lived),
// and everything past its first 2 MiB is marked for huge pages: a small
// document never reaches that far, so it pays nothing for a 2 MiB page.
struct HeapSetup {
  HeapSetup() {
    constexpr size_t kReserve = size_t{64} << 20;
    constexpr size_t kSmallHeap = size_t{2} << 20;
    constexpr size_t kDefaultTopPad = size_t{128} << 10;
    mallopt(M_TOP_PAD, static_cast<int>(kReserve));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kReserve * 2));
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlock));
    const auto start = reinterpret_cast<uintptr_t>(sbrk(0));
    // Makes malloc take the reserve now; volatile, or the pair is elided.
    void* volatile first = std::malloc(1);
    std::free(first);
    mallopt(M_TOP_PAD, static_cast<int>(kDefaultTopPad));
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
    const uintptr_t from = (start + kSmallHeap + kHugePage - 1) & ~(kHugePage - 1);
    if (end > from) madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
  }
};
const HeapSetup g_heap_setup;

}  // namespace

void* operator new(size_t n) {
  return allocate(n);
}
void* operator new[](size_t n) {
  return allocate(n);
}
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete[](void* p) noexcept {
  release(p);
}
void operator delete(void* p, size_t n) noexcept {
  if (n >= kLargeBlock) {
    release(p);
  } else {
    std::free(p);
  }
}
void operator delete[](void* p, size_t n) noexcept {
  if (n >= kLargeBlock) {
    release(p);
  } else {
    std::free(p);
  }
}
