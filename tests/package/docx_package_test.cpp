#include "package/docx_package.h"

#include <gtest/gtest.h>

#include "support/zip_writer.h"

namespace bc {
namespace {

TEST(Utf8, ValidAndInvalidSequencesAtEveryAlignment) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain ascii", true},
      {"caf\xc3\xa9", true},                // é
      {"\xe2\x82\xac", true},               // €
      {"\xf0\x9f\x98\x80", true},           // U+1F600
      {"\xef\xbb\xbf<a/>", true},           // byte order mark
      {"\xf4\x8f\xbf\xbf", true},           // U+10FFFF
      {"\xe9", false},                      // Latin-1 é
      {"\xc3", false},                      // cut short
      {"\xe2\x82", false},                  // cut short
      {"\xc0\xaf", false},                  // overlong "/"
      {"\xe0\x80\xaf", false},              // overlong
      {"\xed\xa0\x80", false},              // surrogate U+D800
      {"\xf4\x90\x80\x80", false},          // above U+10FFFF
      {"\xf8\x88\x80\x80\x80", false},      // five-byte form
      {"\x80", false},                      // lone continuation byte
      {"\xc3\x28", false},                  // bad continuation
  };
  // Behind prefixes of every length up to past the block size, so the
  // ASCII fast paths hand over at every offset.
  for (size_t prefix = 0; prefix < 140; ++prefix) {
    for (const auto& [text, ok] : cases) {
      const std::string s = std::string(prefix, 'x') + text + std::string(prefix % 7, 'y');
      ASSERT_EQ(is_valid_utf8(s), ok) << "prefix " << prefix << ": " << testing::PrintToString(text);
    }
  }
}

TEST(DocxPackage, TextAndBytesReads) {
  const std::string archive = test::ZipWriter()
                                  .add("t.xml", "\xef\xbb\xbf<a>caf\xc3\xa9</a>")
                                  .add("b.bin", "caf\xe9", test::Method::Stored)
                                  .finish();
  auto package = DocxPackage::open_memory(archive);
  ASSERT_TRUE(package);
  auto text_part = package->open_part("t.xml");
  ASSERT_TRUE(text_part);
  auto text = package->read_part_text(text_part.value());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->view(), "\xef\xbb\xbf<a>caf\xc3\xa9</a>");  // the mark is kept

  auto bin_part = package->open_part("b.bin");
  ASSERT_TRUE(bin_part);
  EXPECT_EQ(bin_part->declared_size(), 4u);
  auto as_text = package->read_part_text(bin_part.value());
  ASSERT_FALSE(as_text);
  EXPECT_EQ(as_text.error().display(), "IO error: stream did not contain valid UTF-8");
  auto as_bytes = package->read_part_bytes(bin_part.value());
  ASSERT_TRUE(as_bytes);
  EXPECT_EQ(as_bytes->view(), "caf\xe9");

  auto missing = package->open_part("T.xml");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "specified file not found in archive");
}

}  // namespace
}  // namespace bc
