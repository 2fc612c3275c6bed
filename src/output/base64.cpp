#include "output/base64.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
// Twelve input bytes become sixteen characters per step: the bytes are
// spread into four 32-bit lanes, the four 6-bit indices of each lane are
// moved into separate bytes with two multiplies, and a 16-entry table gives
// each index's offset to its character. Reads 16 bytes per step, so it stops
// with at least 4 bytes left and returns how many it consumed.
__attribute__((target("ssse3"))) size_t encode_ssse3(const unsigned char* p, size_t n, char* out) {
  const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
  const __m128i mask_hi = _mm_set1_epi32(0x0fc0fc00);
  const __m128i mul_hi = _mm_set1_epi32(0x04000040);
  const __m128i mask_lo = _mm_set1_epi32(0x003f03f0);
  const __m128i mul_lo = _mm_set1_epi32(0x01000010);
  const __m128i offsets =
      _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                    '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  size_t done = 0;
  while (n - done >= 16) {
    __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + done));
    in = _mm_shuffle_epi8(in, spread);
    const __m128i hi = _mm_mulhi_epu16(_mm_and_si128(in, mask_hi), mul_hi);
    const __m128i lo = _mm_mullo_epi16(_mm_and_si128(in, mask_lo), mul_lo);
    const __m128i idx = _mm_or_si128(hi, lo);
    // Classify each index: 0..25 -> 13 ('A'), 26..51 -> 0 ('a'), 52..61 ->
    // 1..10 (digits), 62 -> 11 ('+'), 63 -> 12 ('/').
    __m128i cls = _mm_subs_epu8(idx, _mm_set1_epi8(51));
    const __m128i upper = _mm_cmpgt_epi8(_mm_set1_epi8(26), idx);
    cls = _mm_or_si128(cls, _mm_and_si128(upper, _mm_set1_epi8(13)));
    const __m128i chars = _mm_add_epi8(_mm_shuffle_epi8(offsets, cls), idx);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chars);
    done += 12;
    out += 16;
  }
  return done;
}

#endif

}  // namespace

void base64_encode(std::string_view in, char* out, [[maybe_unused]] cpu::Features features) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  size_t n = in.size();
#if defined(__x86_64__)
  if (features.has(cpu::kSsse3) && n >= 16) {
    const size_t done = encode_ssse3(p, n, out);
    p += done;
    n -= done;
    out += done / 3 * 4;
  }
#endif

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

std::string base64_encode(std::string_view in, cpu::Features features) {
  std::string out(base64_encoded_size(in.size()), '\0');
  base64_encode(in, out.data(), features);
  return out;
}

}  // namespace bc
