// The ZIP compression method numbers this reader knows, shared with the code
// that writes archives for the tests.
#pragma once

#include <cstdint>

namespace bc::zip {

enum class Method : uint16_t {
  Stored = 0,
  Deflate = 8,
  Deflate64 = 9,
  Bzip2 = 12,
  Lzma = 14,
  Zstd = 93,
  Xz = 95,
  // Not a compression method: the data is AES-encrypted, and the real method
  // is in the entry's AES extra field.
  Aes = 99,
};

}  // namespace bc::zip
