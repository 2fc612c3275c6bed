// ByteReader: little-endian reads over untrusted bytes, every one bounds
// checked. A read past the end fails softly: it yields zero, leaves the
// position at the end and clears ok(), so a caller can read a whole fixed
// record and test ok() once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace bc::zip {

class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  // False once any read or skip went past the end.
  bool ok() const { return ok_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return bytes_.size() - pos_; }
  bool has(size_t n) const { return n <= remaining(); }

  uint8_t u8() { return static_cast<uint8_t>(fixed<1>()); }
  uint16_t u16() { return static_cast<uint16_t>(fixed<2>()); }
  uint32_t u32() { return static_cast<uint32_t>(fixed<4>()); }
  uint64_t u64() { return fixed<8>(); }

  // The next n bytes as a view into the input; empty (and !ok()) when fewer
  // than n remain.
  std::string_view bytes(size_t n) {
    if (!take(n)) return {};
    return bytes_.substr(pos_ - n, n);
  }
  void skip(size_t n) { take(n); }

 private:
  bool take(size_t n) {
    if (!has(n)) {
      ok_ = false;
      pos_ = bytes_.size();
      return false;
    }
    pos_ += n;
    return true;
  }

  template <size_t N>
  uint64_t fixed() {
    if (!take(N)) return 0;
    unsigned char raw[N];
    std::memcpy(raw, bytes_.data() + pos_ - N, N);
    uint64_t v = 0;
    for (size_t i = N; i-- > 0;) v = (v << 8) | raw[i];
    return v;
  }

  std::string_view bytes_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace bc::zip
