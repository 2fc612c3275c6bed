/*
 * Checks base64_encode against the RFC 4648 vectors, high-bit and padding cases, and a
 * bit-at-a-time reference encoder. The reference comparison runs over every feature set
 * test::cpu_variants yields. It also checks that the buffer-writing form writes exactly
 * base64_encoded_size bytes and nothing past them.
 */
#include "output/base64.h"

#include <gtest/gtest.h>

#include <string>

#include "support/cpu_variants.h"

namespace bc {
namespace {

// Bit-at-a-time encoder to compare against.
std::string reference_base64(const std::string& in) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  for (unsigned char c : in) {
    // Older bits shift out of the top of acc and are lost, which does no harm: only the low bits
    // still pending are ever read, masked to six.
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(acc >> bits) & 63];
    }
  }
  // Two or four leftover bits are padded with zeros on the right. For "f" (0x66) the first digit
  // takes 011001 (25, 'Z') and the leftover 10 becomes 100000 (32, 'g'), giving "Zg" and then
  // "==".
  if (bits > 0) out += kAlphabet[(acc << (6 - bits)) & 63];
  while (out.size() % 4 != 0) out += '=';
  return out;
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(in), out) << in;
}

TEST(Base64, HighBitsAndPadding) {
  EXPECT_EQ(base64_encode(std::string("\xff", 1)), "/w==");
  EXPECT_EQ(base64_encode(std::string("\xff\xff", 2)), "//8=");
  EXPECT_EQ(base64_encode(std::string("\xfb\xff\xbf", 3)), "+/+/");
  EXPECT_EQ(base64_encode(std::string(3, '\0')), "AAAA");
}

// Every byte value at every offset, and every length across the 12-byte
// vector steps, the 6-byte main loop and its 3-byte and padded tails, on
// every path.
TEST(Base64, MatchesReferenceForAllBytesAndLengths) {
  std::string all;
  for (int round = 0; round < 3; ++round) {
    // Because 7 is odd, b * 7 runs over all 256 byte values in each round; adding round makes the
    // three 256-byte runs differ in order.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b * 7 + round);
  }
  for (const cpu::Features f : test::cpu_variants()) {
    for (size_t len = 0; len <= 64; ++len) {
      // Starts 0 to 5 put each byte at every position within a 6-byte step and within a 3-byte
      // group.
      for (size_t start = 0; start < 6; ++start) {
        const std::string in = all.substr(start, len);
        EXPECT_EQ(base64_encode(in, f), reference_base64(in))
            << len << " at " << start << " with " << cpu::describe(f);
      }
    }
    EXPECT_EQ(base64_encode(all, f), reference_base64(all)) << cpu::describe(f);
  }
}

TEST(Base64, WritesExactlyTheEncodedSize) {
  for (const cpu::Features f : test::cpu_variants()) {
    for (size_t len = 0; len <= 40; ++len) {
      const std::string in(len, '\x5a');
      // Eight '#' guard bytes after the encoded size reveal any write past it.
      std::string out(base64_encoded_size(len) + 8, '#');
      base64_encode(in, out.data(), f);
      EXPECT_EQ(out.substr(base64_encoded_size(len)), std::string(8, '#'))
          << len << " with " << cpu::describe(f);
      EXPECT_EQ(out.substr(0, base64_encoded_size(len)), reference_base64(in));
    }
  }
  EXPECT_EQ(base64_encoded_size(0), 0u);
  EXPECT_EQ(base64_encoded_size(1), 4u);
  // The size is four characters per started 3-byte group: 1 and 3 bytes give 4, and 4 bytes give
  // 8.
  EXPECT_EQ(base64_encoded_size(3), 4u);
  EXPECT_EQ(base64_encoded_size(4), 8u);
}

}  // namespace
}  // namespace bc
