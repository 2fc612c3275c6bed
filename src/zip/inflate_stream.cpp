#include "zip/inflate_stream.h"

#include "base/utf8.h"

#include <libdeflate.h>
#include <zlib.h>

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
  size_t cut = size;
  for (size_t back = 0; back < 4 && cut > 0; ++back) {
    --cut;
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80) return cut;
  }
  return cut;
}

}  // namespace

bool InflateStream::run() {
  // zlib's inflate(), the reference decoder: what it refuses, the stream
  // refuses, so the stream never takes data the whole-buffer reader turns
  // down (a stream that fails is read again that way, whose verdict counts).
  // Its state lives on the heap, not on a thread's stack that may be small.
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    publish(0, true);
    return false;
  }
  size_t fed = 0;
  size_t pos = 0;
  size_t checked = 0;  // bytes out whose UTF-8 is checked
  uint32_t crc = 0;
  bool ok = false;
  // zlib takes no null output, which an empty room may be.
  Bytef none = 0;
  for (;;) {
    // zlib counts in unsigned int: input is given in pieces.
    if (z.avail_in == 0 && fed < in_.size()) {
      const size_t n = std::min<size_t>(in_.size() - fed, UINT_MAX);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in_.data() + fed));
      z.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    const size_t room = std::min(block_, capacity_ - pos);
    z.next_out = out_ ? reinterpret_cast<Bytef*>(out_ + pos) : &none;
    z.avail_out = static_cast<uInt>(room);
    // Z_BUF_ERROR: no progress was possible, the input having ended early
    // or the room being spent; either way the data does not fit.
    const int ret = inflate(&z, Z_NO_FLUSH);
    const size_t wrote = room - z.avail_out;
    // Counted while the block is still in the cache.
    crc = libdeflate_crc32(crc, out_ + pos, wrote);
    pos += wrote;
    if (ret == Z_STREAM_END) {
      ok = true;
      break;
    }
    if (ret != Z_OK) break;
    if (wrote == 0) continue;
    publish(pos, false);
    const size_t cut = utf8_cut(out_, pos);
    if (valid_utf8_ && cut > checked) {
      valid_utf8_ = is_valid_utf8(std::string_view(out_ + checked, cut - checked));
      checked = cut;
    }
  }
  inflateEnd(&z);
  crc32_ = crc;
  if (ok && valid_utf8_)
    valid_utf8_ = is_valid_utf8(std::string_view(out_ + checked, pos - checked));
  publish(pos, true);
  return ok;
}

}  // namespace bc::zip
