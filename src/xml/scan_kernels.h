// The window scan of the XML reader: bit masks of the bytes it looks for in
// 64 bytes of input, made by vector kernels (scan_kernels.cpp) apart from
// the reader's logic.
#pragma once

#include <cstdint>

#include "base/cpu.h"

namespace bc::xml {

// Bit masks of 64 bytes of the input: bit i stands for byte i. The reader
// tests these bits instead of the bytes, so each byte is compared once however
// many scans pass over it.
struct ScanBlock {
  uint64_t gt = 0;    // '>'
  uint64_t dq = 0;    // '"'
  uint64_t sq = 0;    // '\''
  uint64_t stop = 0;  // white space, '/' and '>': where a name ends
  // Bit i set when an odd number of '"' lie at or before byte i: the prefix
  // XOR of dq, from which the quoted spans after any bit follow.
  uint64_t dq_parity = 0;
};

// Fills b with the masks of the 64 bytes at p.
using ScanKernel = void (*)(const char* p, ScanBlock& b);

// The kernel that features select (AVX2 with PCLMUL, SSE2, or a byte loop);
// every kernel gives the same masks. A reader chooses once, so each window
// costs one call and no test of the features.
ScanKernel scan_kernel(cpu::Features features);

// The masks of the 64 bytes at p, by the kernel that features select.
ScanBlock scan_window(const char* p, cpu::Features features);

namespace detail {

// Bit i = XOR of bits 0..i: set from an opening quote up to, not including,
// its closing quote.
inline uint64_t prefix_xor(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

}  // namespace detail

}  // namespace bc::xml
