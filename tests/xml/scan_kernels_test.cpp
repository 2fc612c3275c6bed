// The window kernels against the byte rules their masks stand for.
#include "xml/scan_kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>

#include "support/cpu_variants.h"

namespace bc::xml {
namespace {

// The byte rules the window masks stand for, one byte at a time.
ScanBlock scan_bytes(const unsigned char* p) {
  ScanBlock b;
  for (int i = 0; i < 64; ++i) {
    const uint64_t bit = uint64_t{1} << i;
    const unsigned char c = p[i];
    if (c == '>') b.gt |= bit;
    if (c == '"') b.dq |= bit;
    if (c == '\'') b.sq |= bit;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>') b.stop |= bit;
    if (std::popcount(b.dq) % 2 == 1) b.dq_parity |= bit;
  }
  return b;
}

void expect_masks(const unsigned char* p, const char* what) {
  const ScanBlock want = scan_bytes(p);
  const char* bytes = reinterpret_cast<const char*>(p);
  for (const cpu::Features f : test::cpu_variants()) {
    const ScanBlock got = scan_window(bytes, f);
    EXPECT_EQ(got.gt, want.gt) << what << " with " << cpu::describe(f);
    EXPECT_EQ(got.dq, want.dq) << what << " with " << cpu::describe(f);
    EXPECT_EQ(got.sq, want.sq) << what << " with " << cpu::describe(f);
    EXPECT_EQ(got.stop, want.stop) << what << " with " << cpu::describe(f);
    EXPECT_EQ(got.dq_parity, want.dq_parity) << what << " with " << cpu::describe(f);
  }
}

TEST(ScanWindow, EveryPathMatchesTheByteRules) {
  // Every byte value at every position, so each lane of each vector sees
  // each value (bytes that share a low nibble with a name end included).
  unsigned char block[64];
  for (int v = 0; v < 256; ++v) {
    for (int i = 0; i < 64; ++i) block[i] = static_cast<unsigned char>(v + i * 7);
    expect_masks(block, "pattern");
  }
  std::mt19937 rng(7);
  const std::string alphabet = "<>\"'/ \t\r\n=a:\x0b\x0c\x2e\x3f\x8e\xaf\xff";
  for (int round = 0; round < 2000; ++round) {
    for (unsigned char& c : block) {
      c = static_cast<unsigned char>(round % 2 ? alphabet[rng() % alphabet.size()] : rng());
    }
    expect_masks(block, "random");
  }
}

}  // namespace
}  // namespace bc::xml
