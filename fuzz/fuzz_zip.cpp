// Opens the input as a ZIP archive and reads every entry; what reads is no
// longer than its entry records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zip/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto archive = bc::zip::Archive::open(bc::zip::memory_source(bytes));
  if (!archive) return 0;
  bc::ByteBuffer out;
  for (const bc::zip::Entry& entry : archive.value()->entries()) {
    auto open = archive.value()->open_entry(entry.name);
    if (!open) continue;
    // Whatever the method, no content is longer than its recorded size.
    if (archive.value()->read(open.value(), out) && out.size() > entry.declared_size)
      __builtin_trap();
  }
  return 0;
}
