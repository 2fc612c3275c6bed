// Decompressor: turns one entry's compressed bytes into its content, by ZIP
// method number, into a buffer the caller reuses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "base/byte_buffer.h"

struct libdeflate_decompressor;
struct ZSTD_DCtx_s;

namespace bc::zip {

// The message of a read whose data decompresses to more bytes than the entry
// records. Decoding stops one byte past the recorded size.
inline constexpr const char* kLongerThanRecorded =
    "Decompressed data is longer than the recorded size";

// True for the methods read() understands: 0 stored, 8 deflate, 9 Deflate64,
// 12 bzip2, 14 LZMA, 93 Zstandard, 95 XZ.
bool method_supported(uint16_t method);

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
  // shorter than declared (the caller's CRC check decides), never longer: one
  // byte more fails with kLongerThanRecorded. `flags` are the entry's
  // general-purpose flags (bit 1: the LZMA data ends with an end marker).
  // Other failures carry the decompressor's message ("Corrupt deflate
  // stream", ...). out's content is unspecified after a failure.
  Expected<Unit, std::string> run(uint16_t method, uint16_t flags, std::string_view in,
                                  uint64_t declared, ByteBuffer& out);

 private:
  ::libdeflate_decompressor* deflate_ = nullptr;
  ::ZSTD_DCtx_s* zstd_ = nullptr;
};

}  // namespace bc::zip
