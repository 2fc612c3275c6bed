#include "base/utf8.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define BC_UTF8_AVX2 1
#endif

namespace bc {
namespace {

// One character at a time, with ASCII skipped a word at a time (and, with
// sse2, 64 bytes at a time): almost every part is mostly ASCII. Without
// sse2 this is the plain reference the vector paths are tested against.
bool valid_scalar(const unsigned char* p, const unsigned char* end, [[maybe_unused]] bool sse2) {
  while (p < end) {
#if defined(__SSE2__)
    while (sse2 && end - p >= 64) {
      const auto* v = reinterpret_cast<const __m128i*>(p);
      const __m128i any =
          _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                       _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
      if (_mm_movemask_epi8(any) != 0) break;
      p += 64;
    }
#endif
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p >= end) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    size_t need;
    uint32_t min;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      need = 1, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      need = 2, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      need = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    if (static_cast<size_t>(end - p) <= need) return false;
    for (size_t i = 1; i <= need; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += need + 1;
  }
  return true;
}

#ifdef BC_UTF8_AVX2

// 32 bytes at a time by table lookups on the nibbles of each byte and of the
// byte before it (Keiser and Lemire, "Validating UTF-8 in less than one
// instruction per byte", 2021). Each error kind is a bit; a byte pair is bad
// when a bit survives all three lookups.
constexpr uint8_t kTooShort = 1 << 0;      // lead byte not followed by a continuation
constexpr uint8_t kTooLong = 1 << 1;       // continuation after ASCII
constexpr uint8_t kOverlong3 = 1 << 2;     // E0 80..9F
constexpr uint8_t kTooLarge = 1 << 3;      // F4 90..BF and F5..FF
constexpr uint8_t kSurrogate = 1 << 4;     // ED A0..BF
constexpr uint8_t kOverlong2 = 1 << 5;     // C0, C1
constexpr uint8_t kTooLarge1000 = 1 << 6;  // F5..FF 80..8F
constexpr uint8_t kOverlong4 = 1 << 6;     // F0 80..8F
constexpr uint8_t kTwoConts = 1 << 7;      // continuation after continuation
constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

[[gnu::target("avx2")]] inline __m256i table(const uint8_t (&t)[16]) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
  return _mm256_broadcastsi128_si256(x);
}

constexpr uint8_t kByte1High[16] = {
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTooLong,
    kTwoConts,
    kTwoConts,
    kTwoConts,
    kTwoConts,
    kTooShort | kOverlong2,
    kTooShort,
    kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kTooLarge1000 | kOverlong4,
};
constexpr uint8_t kByte1Low[16] = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4,
    kCarry | kOverlong2,
    kCarry,
    kCarry,
    kCarry | kTooLarge,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
    kCarry | kTooLarge | kTooLarge1000,
    kCarry | kTooLarge | kTooLarge1000,
};
constexpr uint8_t kByte2High[16] = {
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
    kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
};

struct Avx2Checker {
  __m256i error;
  __m256i prev;             // the previous 32 bytes
  __m256i prev_incomplete;  // nonzero when they end inside a sequence
  __m256i byte1_high, byte1_low, byte2_high, nibble, max_tail;

  [[gnu::target("avx2")]] Avx2Checker() {
    error = _mm256_setzero_si256();
    prev = _mm256_setzero_si256();
    prev_incomplete = _mm256_setzero_si256();
    byte1_high = table(kByte1High);
    byte1_low = table(kByte1Low);
    byte2_high = table(kByte2High);
    nibble = _mm256_set1_epi8(0x0F);
    // Above these in the last three places, a sequence is unfinished.
    max_tail =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                         static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  }

  // ASCII: an error only if the bytes before left a sequence open.
  [[gnu::target("avx2")]] void add_ascii(__m256i in) {
    error = _mm256_or_si256(error, prev_incomplete);
    prev_incomplete = _mm256_setzero_si256();
    prev = in;
  }

  [[gnu::target("avx2")]] void add(__m256i in) {
    if (_mm256_movemask_epi8(in) == 0) return add_ascii(in);
    const __m256i straddle = _mm256_permute2x128_si256(prev, in, 0x21);
    const __m256i prev1 = _mm256_alignr_epi8(in, straddle, 15);
    const __m256i prev2 = _mm256_alignr_epi8(in, straddle, 14);
    const __m256i prev3 = _mm256_alignr_epi8(in, straddle, 13);
    const __m256i high1 = _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble);
    const __m256i low1 = _mm256_and_si256(prev1, nibble);
    const __m256i high2 = _mm256_and_si256(_mm256_srli_epi16(in, 4), nibble);
    const __m256i special =
        _mm256_and_si256(_mm256_and_si256(_mm256_shuffle_epi8(byte1_high, high1),
                                          _mm256_shuffle_epi8(byte1_low, low1)),
                         _mm256_shuffle_epi8(byte2_high, high2));
    // Third and fourth bytes of a sequence must be continuations (flagged
    // as kTwoConts above): set exactly where they are expected.
    const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m256i fourth =
        _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m256i must =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    error = _mm256_or_si256(error, _mm256_xor_si256(must, special));
    prev_incomplete = _mm256_subs_epu8(in, max_tail);
    prev = in;
  }

  [[gnu::target("avx2")]] bool ok() const { return _mm256_testz_si256(error, error) != 0; }
};

[[gnu::target("avx2")]] bool valid_avx2(const unsigned char* p, const unsigned char* end) {
  Avx2Checker check;
  // Mostly ASCII: 64 bytes take one test.
  for (; end - p >= 64; p += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0) {
      check.add_ascii(b);
      continue;
    }
    check.add(a);
    check.add(b);
  }
  for (; end - p >= 32; p += 32) {
    check.add(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
  // The tail and then a block of zeros: a sequence cut off by the end meets
  // a zero byte where its continuation should be.
  alignas(32) unsigned char tail[32] = {};
  std::memcpy(tail, p, static_cast<size_t>(end - p));
  check.add(_mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
  check.add(_mm256_setzero_si256());
  return check.ok();
}

#endif

}  // namespace

bool is_valid_utf8(std::string_view bytes, cpu::Features features) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
#ifdef BC_UTF8_AVX2
  if (features.has(cpu::kAvx2) && bytes.size() >= 64) return valid_avx2(p, end);
#endif
  return valid_scalar(p, end, features.has(cpu::kSse2));
}

size_t utf8_sequence_length(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
  const uint8_t lead = byte(0);
  size_t len = 0;
  uint8_t low = 0x80;  // bounds of the second byte
  uint8_t high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    len = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    len = 3;
    if (lead == 0xe0) low = 0xa0;   // overlong
    if (lead == 0xed) high = 0x9f;  // surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    len = 4;
    if (lead == 0xf0) low = 0x90;   // overlong
    if (lead == 0xf4) high = 0x8f;  // past U+10FFFF
  } else {
    return 0;
  }
  if (text.size() - at < len) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < len; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  return len;
}

size_t utf8_boundary_before(std::string_view text, size_t at) {
  if (at > text.size()) at = text.size();
  for (size_t back = 0; back < 3 && at > 0 && !is_utf8_boundary(text, at); ++back) --at;
  return at;
}

Utf8Char decode_utf8(std::string_view text, size_t at) {
  const auto lead = static_cast<uint8_t>(text[at]);
  if (lead < 0x80) return {lead, 1};
  const size_t len = utf8_sequence_length(text, at);
  if (len == 0) return {};
  uint32_t cp = lead & (0x7Fu >> len);
  for (size_t i = 1; i < len; ++i) cp = cp << 6 | (static_cast<uint8_t>(text[at + i]) & 0x3Fu);
  return {cp, len};
}

std::string repair_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    const size_t len = static_cast<uint8_t>(text[i]) < 0x80 ? 1 : utf8_sequence_length(text, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text, i, len);
      i += len;
    }
  }
  return out;
}

void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace bc
