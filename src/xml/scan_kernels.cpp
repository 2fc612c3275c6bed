// The reader's vector kernels: each fills the masks of one 64-byte window,
// one per instruction set, all giving the same masks. The logic that walks
// the masks is in xml_reader.cpp.
#include "xml/scan_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace bc::xml {
namespace {

// The bytes that end an element name, by low nibble: each nibble has at most
// one, so a byte ends a name exactly when it equals the entry of its own low
// nibble. Nibbles without one hold 0, which only a byte of nibble 0 could
// equal, and nibble 0 holds ' '.
constexpr unsigned char kNameEndByNibble[16] = {' ', 0,    0,    0, 0, 0,    0,   0,
                                                0,   '\t', '\n', 0, 0, '\r', '>', '/'};

// One byte at a time: the plain path, and the reference the others are
// tested against.
void scan_block_scalar(const char* p, ScanBlock& b) {
  b = ScanBlock{};
  for (size_t i = 0; i < 64; ++i) {
    const uint64_t bit = uint64_t{1} << i;
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == '>') b.gt |= bit;
    if (c == '"') b.dq |= bit;
    if (c == '\'') b.sq |= bit;
    if (kNameEndByNibble[c & 15] == c) b.stop |= bit;
  }
  b.dq_parity = detail::prefix_xor(b.dq);
}

#if defined(__SSE2__)
void scan_block_sse2(const char* p, ScanBlock& b) {
  __m128i v[4];
  for (int i = 0; i < 4; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
  const auto bits = [&](auto match) {
    uint64_t m = 0;
    for (int i = 0; i < 4; ++i) {
      m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(match(v[i])))) << (16 * i);
    }
    return m;
  };
  const auto eq = [](char c) {
    return [k = _mm_set1_epi8(c)](__m128i x) { return _mm_cmpeq_epi8(x, k); };
  };
  b.gt = bits(eq('>'));
  b.dq = bits(eq('"'));
  b.sq = bits(eq('\''));
  b.stop = bits([](__m128i x) {
    const auto is = [&](char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
    return is(' ') | is('\t') | is('\n') | is('\r') | is('/') | is('>');
  });
  b.dq_parity = detail::prefix_xor(b.dq);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define BC_XML_AVX2 1

struct alignas(32) Lanes {
  unsigned char b[32];
};
constexpr Lanes splat(unsigned char c) {
  Lanes l{};
  for (unsigned char& x : l.b) x = c;
  return l;
}
constexpr Lanes name_end_table() {
  Lanes l{};
  for (int i = 0; i < 32; ++i) l.b[i] = kNameEndByNibble[i & 15];
  return l;
}
struct ScanConstants {
  Lanes gt = splat('>');
  Lanes dq = splat('"');
  Lanes sq = splat('\'');
  Lanes low_nibble = splat(0x0f);
  Lanes name_ends = name_end_table();
};
constexpr ScanConstants kScanConstants;

// The constants through a pointer the compiler cannot see through, so each
// is read from memory rather than built again as a broadcast on every call.
inline const ScanConstants* opaque_constants() {
  const ScanConstants* p = &kScanConstants;
  asm("" : "+r"(p));
  return p;
}

[[gnu::target("avx2,pclmul")]] inline __m256i lanes(const Lanes& l) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(l.b));
}

// The 64 bits of two 32-byte compare results, kept in a general register:
// left alone, the compiler gathers the four masks in vector registers, which
// takes more instructions than it saves.
[[gnu::target("avx2,pclmul")]] inline uint64_t avx2_bits(__m256i lo, __m256i hi) {
  uint64_t m = static_cast<uint32_t>(_mm256_movemask_epi8(lo)) |
               static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hi))) << 32;
  asm("" : "+r"(m));
  return m;
}

[[gnu::target("avx2,pclmul")]] inline uint64_t avx2_eq(__m256i lo, __m256i hi, const Lanes& c) {
  const __m256i k = lanes(c);
  return avx2_bits(_mm256_cmpeq_epi8(lo, k), _mm256_cmpeq_epi8(hi, k));
}

[[gnu::target("avx2,pclmul")]] inline __m256i avx2_name_ends(__m256i x, __m256i table,
                                                             __m256i nibble) {
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, x & nibble), x);
}

[[gnu::target("avx2,pclmul")]] void scan_block_avx2(const char* p, ScanBlock& b) {
  const ScanConstants& k = *opaque_constants();
  const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  b.gt = avx2_eq(lo, hi, k.gt);
  b.dq = avx2_eq(lo, hi, k.dq);
  b.sq = avx2_eq(lo, hi, k.sq);
  const __m256i table = lanes(k.name_ends);
  const __m256i nibble = lanes(k.low_nibble);
  b.stop = avx2_bits(avx2_name_ends(lo, table, nibble), avx2_name_ends(hi, table, nibble));
  // A carry-less product with all ones is the prefix XOR.
  const __m128i parity =
      _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<int64_t>(b.dq)), _mm_set1_epi8(-1), 0);
  b.dq_parity = static_cast<uint64_t>(_mm_cvtsi128_si64(parity));
}

#endif

}  // namespace

ScanKernel scan_kernel(cpu::Features features) {
#ifdef BC_XML_AVX2
  if (features.has(cpu::kAvx2 | cpu::kPclmul)) return scan_block_avx2;
#endif
#if defined(__SSE2__)
  if (features.has(cpu::kSse2)) return scan_block_sse2;
#endif
  return scan_block_scalar;
}

ScanBlock scan_window(const char* p, cpu::Features features) {
  ScanBlock b;
  scan_kernel(features)(p, b);
  return b;
}

}  // namespace bc::xml
