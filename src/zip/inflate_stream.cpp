#include "zip/inflate_stream.h"

#include "base/utf8.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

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
  // The decoder's state is some tens of kilobytes: not for the stack of a
  // thread that may have been given a small one.
  std::unique_ptr<inflate_state> state(new (std::nothrow) inflate_state);
  if (!state) {
    publish(0, true);
    return false;
  }
  isal_inflate_init(state.get());
  // Raw deflate data, with the CRC-32 of what comes out kept on the way,
  // while it is still in the cache.
  state->crc_flag = ISAL_GZIP_NO_HDR;
  const auto* in = reinterpret_cast<const uint8_t*>(in_.data());
  size_t fed = 0;
  size_t pos = 0;
  size_t checked = 0;  // bytes out whose UTF-8 is checked
  bool ok = false;
  for (;;) {
    // The decoder counts in 32 bits: input is given in pieces.
    if (state->avail_in == 0 && fed < in_.size()) {
      const size_t n = std::min<size_t>(in_.size() - fed, UINT32_MAX);
      state->next_in = const_cast<uint8_t*>(in + fed);
      state->avail_in = static_cast<uint32_t>(n);
      fed += n;
    }
    const size_t room = std::min(block_, capacity_ - pos);
    state->next_out = reinterpret_cast<uint8_t*>(out_ + pos);
    state->avail_out = static_cast<uint32_t>(room);
    const int ret = isal_inflate(state.get());
    pos += room - state->avail_out;
    if (ret != ISAL_DECOMP_OK) break;
    if (state->block_state == ISAL_BLOCK_FINISH) {
      crc32_ = state->crc;
      ok = true;
      break;
    }
    // Still going with no room left: longer than capacity. Stopped with room
    // to spare: the input ran out before the end of the data.
    if (pos == capacity_ || state->avail_out != 0) break;
    publish(pos, false);
    // Checked while the block is still in the cache.
    const size_t cut = utf8_cut(out_, pos);
    if (valid_utf8_ && cut > checked) {
      valid_utf8_ = is_valid_utf8(std::string_view(out_ + checked, cut - checked));
      checked = cut;
    }
  }
  if (ok && valid_utf8_)
    valid_utf8_ = is_valid_utf8(std::string_view(out_ + checked, pos - checked));
  publish(pos, true);
  return ok;
}

}  // namespace bc::zip
