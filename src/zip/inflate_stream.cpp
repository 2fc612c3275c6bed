#include "zip/inflate_stream.h"

#include "base/utf8.h"

#include <libdeflate.h>

#include <algorithm>
#include <climits>

namespace bc::zip {

InflateStream::InflateStream(std::string_view in, char* out, size_t capacity, size_t block)
    : in_(in), out_(out), capacity_(capacity), block_(std::clamp<size_t>(block, 1, UINT32_MAX)) {}

void InflateStream::publish(size_t out, bool ended) {
  state_.store(static_cast<uint64_t>(out) << 1 | (ended ? 1 : 0), std::memory_order_release);
  state_.notify_all();
}

InflateStream::Progress InflateStream::wait_beyond(size_t have) const {
  for (;;) {
    const uint64_t s = state_.load(std::memory_order_acquire);
    const Progress p{static_cast<size_t>(s >> 1), (s & 1) != 0};
    if (p.out > have || p.ended) return p;
    state_.wait(s, std::memory_order_acquire);
  }
}

namespace {

// Where text may be cut for checking its UTF-8 a piece at a time: before
// the last byte that is not a continuation byte, within the last four.
// Well-formed text is well-formed on either side of such a cut, and four
// continuation bytes in a row are never well-formed, so the pieces are
// well-formed exactly when the whole is.
size_t utf8_cut(const char* text, size_t size) {
  return size == 0 ? 0 : utf8_boundary_before(std::string_view(text, size), size - 1);
}

}  // namespace

bool InflateStream::run() {
  // The one-thread reader's decoder, whole: the stream takes and refuses
  // exactly what that reader does. Streaming decoders were tried and cost
  // more than the overlap they buy (bench/README.md): ISA-L takes incomplete
  // Huffman codes that libdeflate refuses, and checking its block headers
  // takes a second walk of the data, while zlib's inflate() decodes at about
  // half ISA-L's rate, which the body parser then waits on.
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  if (!d) {
    publish(0, true);
    return false;
  }
  size_t n = 0;
  const bool ok = libdeflate_deflate_decompress(d, in_.data(), in_.size(), out_, capacity_, &n) ==
                  LIBDEFLATE_SUCCESS;
  libdeflate_free_decompressor(d);
  if (!ok) {
    publish(0, true);
    return false;
  }
  // The text goes to the reader before the checks, which run beside its
  // parse a block at a time, both on a block while it is in the cache.
  publish(n, false);
  uint32_t crc = 0;
  size_t checked = 0;  // bytes whose UTF-8 is checked
  for (size_t at = 0; at < n; at += block_) {
    const size_t end = at + std::min(block_, n - at);
    crc = libdeflate_crc32(crc, out_ + at, end - at);
    const size_t cut = end == n ? n : utf8_cut(out_, end);
    if (valid_utf8_ && cut > checked) {
      valid_utf8_ = is_valid_utf8(std::string_view(out_ + checked, cut - checked));
      checked = cut;
    }
  }
  crc32_ = crc;
  publish(n, true);
  return true;
}

}  // namespace bc::zip
