// The scan for the bytes of inline Markdown text that need a look: a nibble
// lookup over 32 or 16 bytes at a time, and the byte loop it must agree
// with.
#include "output/markdown_scan.h"

#include <array>
#include <bit>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "output/markdown_chars.h"

namespace bc {

namespace {

constexpr const std::array<bool, 256>& kSpecial = markdown::kInlineSet;

// The same set as two 16-entry tables for a nibble lookup: a byte is special
// when kLowNibble[b & 15] & kHighNibble[b >> 4] is not zero. Each bit stands
// for a group of high nibbles whose special bytes share their low nibbles:
// 1 for 0x0_, 2 for 0x2_, 4 for 0x3_ and 0x7_, 8 for 0x5_, 16 for 0x6_.
constexpr std::array<uint8_t, 16> kHighNibble = {1, 0, 2, 4, 0, 8, 16, 4, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr std::array<uint8_t, 16> kLowNibble = {16, 0, 0, 2, 0, 0, 2, 0, 0, 0, 3, 8, 12, 9, 4, 8};

static_assert([] {
  for (int b = 0; b < 256; ++b) {
    const bool nibbles = (kLowNibble[b & 15] & kHighNibble[b >> 4]) != 0;
    if (nibbles != kSpecial[b]) return false;
  }
  return true;
}());

#if defined(__x86_64__) && defined(__GNUC__)
#define BC_MARKDOWN_VECTOR 1

// One bit per byte of the 16 at p, set where the byte is special.
[[gnu::target("ssse3"), gnu::always_inline]] inline unsigned special_bits16(const char* p) {
  const __m128i low_table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLowNibble.data()));
  const __m128i high_table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHighNibble.data()));
  const __m128i nibble = _mm_set1_epi8(0x0f);
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i low = _mm_shuffle_epi8(low_table, _mm_and_si128(x, nibble));
  const __m128i high = _mm_shuffle_epi8(high_table, _mm_and_si128(_mm_srli_epi16(x, 4), nibble));
  const __m128i none = _mm_cmpeq_epi8(_mm_and_si128(low, high), _mm_setzero_si128());
  return ~static_cast<unsigned>(_mm_movemask_epi8(none)) & 0xffffu;
}

// The 16-byte blocks from p, then the last 16 bytes of [begin, end) again
// for the bytes past the last whole block, so that short texts need no
// byte-by-byte tail. Returns p unchanged only when [begin, end) is shorter
// than 16 bytes.
[[gnu::target("ssse3"), gnu::always_inline]] inline const char* find_special16(const char* begin,
                                                                               const char* p,
                                                                               const char* end) {
  for (; end - p >= 16; p += 16) {
    if (const unsigned bits = special_bits16(p)) return p + std::countr_zero(bits);
  }
  if (p == end || end - begin < 16) return p;
  const char* last = end - 16;
  const unsigned bits = special_bits16(last) >> (p - last);
  return bits != 0 ? p + std::countr_zero(bits) : end;
}

[[gnu::target("ssse3")]] const char* find_special_ssse3(const char* begin, const char* p,
                                                        const char* end) {
  return find_special16(begin, p, end);
}

[[gnu::target("avx2")]] const char* find_special_avx2(const char* begin, const char* p,
                                                      const char* end) {
  const __m256i low_table = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLowNibble.data())));
  const __m256i high_table = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHighNibble.data())));
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  for (; end - p >= 32; p += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i low = _mm256_shuffle_epi8(low_table, _mm256_and_si256(x, nibble));
    const __m256i high =
        _mm256_shuffle_epi8(high_table, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble));
    const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(low, high), _mm256_setzero_si256());
    const auto bits = ~static_cast<uint32_t>(_mm256_movemask_epi8(none));
    if (bits != 0) return p + std::countr_zero(bits);
  }
  return find_special16(begin, p, end);
}
#endif

}  // namespace

const char* find_markdown_special(const char* begin, const char* p, const char* end,
                                  [[maybe_unused]] cpu::Features features) {
#ifdef BC_MARKDOWN_VECTOR
  if (features.has(cpu::kAvx2)) {
    p = find_special_avx2(begin, p, end);
  } else if (features.has(cpu::kSsse3)) {
    p = find_special_ssse3(begin, p, end);
  }
#endif
  while (p < end && !kSpecial[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

}  // namespace bc
