/*
 * Checks decode_cp437, which turns code page 437 bytes into UTF-8. Each of the 256 byte values is
 * compared with glibc's iconv, and one file name mixing ASCII with high bytes is checked directly.
 */
#include "zip/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace bc::zip {
namespace {

// glibc's converter is an independent source for the whole table.
std::string iconv_cp437(const std::string& in) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "iconv_open failed";
  // Four output bytes per input byte is always enough, because one UTF-8 character takes at most
  // four.
  std::string out(in.size() * 4, '\0');
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  // Failures return marker strings, so the comparison fails with a readable message.
  if (r == static_cast<size_t>(-1)) return "iconv failed";
  out.resize(out.size() - dst_left);
  return out;
}

TEST(Cp437Test, EveryByteDecodesAsGlibcDecodesIt) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(decode_cp437(byte), iconv_cp437(byte)) << "byte " << b;
  }
}

TEST(Cp437Test, NamesKeepTheirOrderAndAscii) {
  // Bytes 0x82, 0xE1 and 0xFE become é, ß and ■; ASCII and the order of the characters are
  // unchanged.
  EXPECT_EQ(decode_cp437("word/caf\x82 \xe1\xfe.xml"), "word/café ß■.xml");
  EXPECT_EQ(decode_cp437(""), "");
}

}  // namespace
}  // namespace bc::zip
