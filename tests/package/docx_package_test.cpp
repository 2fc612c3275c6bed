#include "package/docx_package.h"

#include <gtest/gtest.h>

#include "support/zip_writer.h"

namespace bc {
namespace {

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
