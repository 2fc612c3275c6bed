// A whole-buffer decoder for raw Deflate64 streams (ZIP method 9), the
// "enhanced deflate" of some archivers: deflate with a 64 KiB window, length
// code 285 meaning 3 plus 16 extra bits, and distance codes 30 and 31. The
// plain deflate variant is decoded by the same code, which lets the two be
// checked against each other.
#pragma once

#include <cstddef>
#include <string_view>

namespace bc::zip {

enum class InflateVariant { Deflate, Deflate64 };

enum class InflateStatus {
  Ok,                 // the final block ended; out_len bytes were written
  BadData,            // the stream is malformed or ends before its final block
  InsufficientSpace,  // the content is longer than out_cap
};

struct InflateResult {
  InflateStatus status;
  size_t out_len;  // bytes written (meaningful for Ok)
};

// Decodes the stream in `in` into out[0, out_cap). Never writes past
// out_cap and never reads past the end of `in`; bytes after the final block
// are ignored.
InflateResult inflate_whole(std::string_view in, char* out, size_t out_cap,
                            InflateVariant variant = InflateVariant::Deflate64);

}  // namespace bc::zip
