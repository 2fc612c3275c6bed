#include "cli/process.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/block_allocator.h"

namespace bc {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

}  // namespace

bool plain_process() {
  const char* value = std::getenv(kPlainProcessVariable);
  if (value == nullptr || *value == '\0') return kSanitized;
  return std::string_view(value) != "0";
}

// A large document leaves tens of megabytes of small blocks on malloc's heap
// (its text, records and maps), which would fault in 4 KiB at a time. The
// heap is reserved 64 MiB ahead once, never trimmed (the process is
// short-lived), and everything past its first 2 MiB is marked for huge
// pages: a small document never reaches that far, so it pays nothing for a
// 2 MiB page. Blocks from 2 MiB up get mappings of their own, which
// allocate_block advises for huge pages. The one extraction's second thread
// allocates from this heap too (the tail of a large body, the notes): an
// arena of its own would be faulted in 4 KiB at a time, which cost more
// than the two threads meeting at malloc's lock.
void prepare_heap() {
  mallopt(M_ARENA_MAX, 1);
  constexpr size_t kReserve = size_t{64} << 20;
  constexpr size_t kSmallHeap = size_t{2} << 20;
  constexpr size_t kDefaultTopPad = size_t{128} << 10;
  mallopt(M_TOP_PAD, static_cast<int>(kReserve));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kReserve * 2));
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHugePageSize));
  const auto start = reinterpret_cast<uintptr_t>(sbrk(0));
  // Makes malloc take the reserve now: the C++ runtime has allocated before
  // main, so the heap exists, and only a request larger than its free top
  // makes it grow. Volatile, or the pair is elided.
  void* volatile first = std::malloc(mallinfo2().keepcost + 1);
  std::free(first);
  mallopt(M_TOP_PAD, static_cast<int>(kDefaultTopPad));
  const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
  const uintptr_t from = (start + kSmallHeap + kHugePageSize - 1) & ~(kHugePageSize - 1);
  if (end > from) madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
}

void end_process(int status) {
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace bc
