#include "images/base64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace bc {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two output characters of every 12-bit value, laid out so that copying
// an entry's two bytes writes them in order.
struct PairTable {
  std::array<uint16_t, 4096> pairs{};
  constexpr PairTable() {
    for (unsigned v = 0; v < 4096; ++v) {
      const auto hi = static_cast<unsigned char>(kAlphabet[v >> 6]);
      const auto lo = static_cast<unsigned char>(kAlphabet[v & 63]);
      if constexpr (std::endian::native == std::endian::little) {
        pairs[v] = static_cast<uint16_t>(hi | (lo << 8));
      } else {
        pairs[v] = static_cast<uint16_t>((hi << 8) | lo);
      }
    }
  }
};

constexpr PairTable kPairs;

inline uint64_t load_be64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

inline void put_pair(char* out, unsigned v) {
  std::memcpy(out, &kPairs.pairs[v], 2);
}

}  // namespace

void base64_encode(std::string_view in, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  size_t n = in.size();

  // Six input bytes become eight characters; the 8-byte load needs two bytes
  // of slack past the six it uses, hence n >= 8.
  while (n >= 8) {
    const uint64_t v = load_be64(p);
    put_pair(out + 0, static_cast<unsigned>(v >> 52) & 0xfff);
    put_pair(out + 2, static_cast<unsigned>(v >> 40) & 0xfff);
    put_pair(out + 4, static_cast<unsigned>(v >> 28) & 0xfff);
    put_pair(out + 6, static_cast<unsigned>(v >> 16) & 0xfff);
    p += 6;
    n -= 6;
    out += 8;
  }
  while (n >= 3) {
    const unsigned v = (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
    put_pair(out, v >> 12);
    put_pair(out + 2, v & 0xfff);
    p += 3;
    n -= 3;
    out += 4;
  }
  if (n == 0) return;
  const unsigned b0 = p[0];
  const unsigned b1 = n == 2 ? p[1] : 0;
  out[0] = kAlphabet[b0 >> 2];
  out[1] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
  out[2] = n == 2 ? kAlphabet[(b1 & 15) << 2] : '=';
  out[3] = '=';
}

std::string base64_encode(std::string_view in) {
  std::string out(base64_encoded_size(in.size()), '\0');
  base64_encode(in, out.data());
  return out;
}

}  // namespace bc
