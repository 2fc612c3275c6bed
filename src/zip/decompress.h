// Decompressor: turns one entry's compressed bytes into its content, by ZIP
// method number, into a buffer the caller reuses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/byte_buffer.h"
#include "base/expected.h"
#include "zip/zip_error.h"

struct libdeflate_decompressor;
struct ZSTD_DCtx_s;

namespace bc::zip {

// True for the methods (see Method) that run() decodes: stored, deflate,
// Deflate64, bzip2, LZMA, Zstandard and XZ.
bool method_supported(uint16_t method);

// The largest buffer run() gives deflate data of in_len bytes before it has
// seen any output: an entry that records no more than this is decoded into
// one buffer of its recorded size, which never grows.
uint64_t deflate_first_capacity(uint64_t in_len);

class Decompressor {
 public:
  Decompressor() = default;
  ~Decompressor();
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  // Decodes `in` by `method` into out, replacing its content and reusing its
  // capacity; the output is written once, never zero-filled first. `declared`
  // is the entry's recorded size and is trusted for nothing but a limit: the
  // buffer starts no larger than the data can plausibly give and grows as
  // real output arrives. The content may come out
  // shorter than declared (the caller's CRC check decides), never longer:
  // decoding stops one byte past it with LongerThanRecorded. `flags` are the
  // entry's general-purpose flags (bit 1: the LZMA data ends with an end
  // marker). Other failures are OutOfMemory, or Decompress with the
  // decompressor's message ("Corrupt deflate stream", ...). out's content is
  // unspecified after a failure.
  Expected<Unit, ZipError> run(uint16_t method, uint16_t flags, std::string_view in,
                               uint64_t declared, ByteBuffer& out);

 private:
  ::libdeflate_decompressor* deflate_ = nullptr;
  ::ZSTD_DCtx_s* zstd_ = nullptr;
};

}  // namespace bc::zip
