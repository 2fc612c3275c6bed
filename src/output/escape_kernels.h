// The JSON escaper's kernels: finding, counting and writing the escapes of
// a string, with a vector path per instruction set and a plain one, all
// giving the same text. Kept apart from the encoder's logic, and included by
// that one file (json.cpp) only: as there before, the functions are local to
// it, so the compiler inlines them into the encoder as it did.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/ascii.h"
#include "base/cpu.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace bc::json_escape {
namespace {

// For each byte: 0 when it is copied as is, otherwise the character that
// follows the backslash of its escape ('u' for the \u00XX form).
constexpr std::array<char, 256> kEscape = [] {
  std::array<char, 256> t{};
  for (int b = 0; b < 0x20; ++b) t[b] = 'u';
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}();

// For each byte: how many bytes its escape adds to the text.
constexpr std::array<uint8_t, 256> kEscapeExtra = [] {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = kEscape[b] == 0 ? 0 : kEscape[b] == 'u' ? 5 : 1;
  return t;
}();

// The longest text one input byte can become.
constexpr size_t kMaxEscapeLength = 6;

inline char* write_escape(char* out, unsigned char b) {
  const char e = kEscape[b];
  out[0] = '\\';
  out[1] = e;
  if (e != 'u') return out + 2;
  out[2] = '0';
  out[3] = '0';
  out[4] = kHexDigits[b >> 4];
  out[5] = kHexDigits[b & 15];
  return out + 6;
}

#if defined(__SSE2__)
// One bit per byte of the 16 at p, set where the byte needs an escape.
inline unsigned escape_bits16(const char* p) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i top_control = _mm_set1_epi8(0x1f);
  // x <= 0x1f exactly when max(x, 0x1f) == 0x1f, comparing unsigned.
  const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(x, top_control), top_control);
  const __m128i quote = _mm_cmpeq_epi8(x, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))));
}
#endif

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

// A mask whose lowest set high bit marks the first byte of x (in memory
// order) that needs an escape. Bits above the lowest may be spurious
// (borrows run upward), so only the lowest is used.
inline uint64_t escape_mask8(uint64_t x) {
  const uint64_t below_space = (x - kOnes * 0x20) & ~x;
  const uint64_t q = x ^ (kOnes * '"');
  const uint64_t quote = (q - kOnes) & ~q;
  const uint64_t bs = x ^ (kOnes * '\\');
  const uint64_t backslash = (bs - kOnes) & ~bs;
  return (below_space | quote | backslash) & kHighs;
}

// The first byte in [p, end) that needs an escape, or end. Inlined into
// both its callers (the encoder's long-text path and json_plain_prefix): as
// an out-of-line function the encoder's instruction count (callgrind,
// bench_json) rose.
[[gnu::always_inline]] inline const char* find_escape(const char* p, const char* end,
                                                      [[maybe_unused]] cpu::Features features) {
#if defined(__SSE2__)
  if (features.has(cpu::kSse2)) {
    for (; end - p >= 16; p += 16) {
      if (const unsigned bits = escape_bits16(p)) return p + std::countr_zero(bits);
    }
  }
#endif
  for (; end - p >= 8; p += 8) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    if (const uint64_t m = escape_mask8(x)) {
      if constexpr (std::endian::native == std::endian::little) {
        return p + (std::countr_zero(m) >> 3);
      } else {
        return p + (std::countl_zero(m) >> 3);
      }
    }
  }
  while (p < end && kEscape[static_cast<unsigned char>(*p)] == 0) ++p;
  return p;
}

// How many bytes the escapes of s add.
size_t escape_extra(std::string_view s, [[maybe_unused]] cpu::Features features) {
  const char* p = s.data();
  const char* const end = p + s.size();
  size_t extra = 0;
#if defined(__SSE2__)
  if (features.has(cpu::kSse2)) {
    for (; end - p >= 16; p += 16) {
      for (unsigned bits = escape_bits16(p); bits != 0; bits &= bits - 1) {
        extra += kEscapeExtra[static_cast<unsigned char>(p[std::countr_zero(bits)])];
      }
    }
  }
#endif
  for (; p < end; ++p) extra += kEscapeExtra[static_cast<unsigned char>(*p)];
  return extra;
}

#if defined(__SSE2__)
// write_escaped's loop over 16-byte blocks; moves p past the blocks done.
char* write_escaped_sse2(char* out, const char*& p, const char* end) {
  while (end - p >= 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    const unsigned bits = escape_bits16(p);
    if (bits == 0) {
      p += 16;
      out += 16;
      continue;
    }
    const int plain = std::countr_zero(bits);
    p += plain;
    out = write_escape(out + plain, static_cast<unsigned char>(*p++));
  }
  return out;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define BC_JSON_AVX2 1
// write_escaped's loop over 32-byte blocks, with the same whole-block stores;
// moves p past the blocks done.
[[gnu::target("avx2")]] char* write_escaped_avx2(char* out, const char*& p, const char* end) {
  const __m256i top_control = _mm256_set1_epi8(0x1f);
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i backslash = _mm256_set1_epi8('\\');
  while (end - p >= 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), x);
    const __m256i control = _mm256_cmpeq_epi8(_mm256_max_epu8(x, top_control), top_control);
    const __m256i special =
        _mm256_or_si256(_mm256_cmpeq_epi8(x, quote), _mm256_cmpeq_epi8(x, backslash));
    const auto bits =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(control, special)));
    if (bits == 0) {
      p += 32;
      out += 32;
      continue;
    }
    const int plain = std::countr_zero(bits);
    p += plain;
    out = write_escape(out + plain, static_cast<unsigned char>(*p++));
  }
  return out;
}
#endif

// Writes the escaped text of s at out, which has room for it, and returns
// its end. The vector paths store each block whole before its first escape
// is known: the bytes past that point are overwritten later, and never land
// beyond the end of the text because every remaining input byte yields at
// least one byte.
char* write_escaped(char* out, std::string_view s, [[maybe_unused]] cpu::Features features) {
  const char* p = s.data();
  const char* const end = p + s.size();
#ifdef BC_JSON_AVX2
  if (features.has(cpu::kAvx2) && s.size() >= 32) out = write_escaped_avx2(out, p, end);
#endif
#if defined(__SSE2__)
  if (features.has(cpu::kSse2)) out = write_escaped_sse2(out, p, end);
#endif
  for (; p < end; ++p) {
    const auto b = static_cast<unsigned char>(*p);
    if (kEscape[b] == 0) {
      *out++ = static_cast<char>(b);
    } else {
      out = write_escape(out, b);
    }
  }
  return out;
}

}  // namespace
}  // namespace bc::json_escape
