/*
 * Checks that a package opened with open_memory or open finds parts with open_part by their exact
 * name, then reads them with read_part_text or read_part_bytes. The text read checks UTF-8 and
 * keeps a leading byte-order mark, while the byte read returns the stored data unchecked. The
 * second test opens a large file from disk, then changes the file under the open package, and
 * checks that the later read either fails with a fixed IO message or returns the whole text.
 */
#include "package/docx_package.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "support/test_files.h"

#include "support/zip_writer.h"

namespace bc {
namespace {

TEST(DocxPackage, TextAndBytesReads) {
  // t.xml uses ZipWriter's default method and b.bin is stored, so b.bin's declared size is its raw
  // four bytes.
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
  // The lone 0xE9 byte is not valid UTF-8, so the text read fails, while the byte read of the same
  // part below succeeds.
  ASSERT_FALSE(as_text);
  EXPECT_EQ(as_text.error().display(), "IO error: stream did not contain valid UTF-8");
  auto as_bytes = package->read_part_bytes(bin_part.value());
  ASSERT_TRUE(as_bytes);
  EXPECT_EQ(as_bytes->view(), "caf\xe9");

  // Lookup is case-sensitive: T.xml differs from t.xml only in case and is not found.
  auto missing = package->open_part("T.xml");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "specified file not found in archive");
}

// A large file is read where it lies, part by part: one that another program
// cuts short, rewrites or removes after it was opened fails the part it can
// no longer read, cleanly, or reads what the file now holds.
TEST(DocxPackage, FileChangedAfterOpeningFailsItsReadsCleanly) {
  // 3 << 20 is 3,145,728 bytes of 'x', stored uncompressed, so the part is large enough to be read
  // in place from the file.
  const std::string text = std::string(3 << 20, 'x');
  const std::string archive = test::ZipWriter()
                                  .add("a.xml", text, test::Method::Stored)
                                  .add("b.xml", "<b/>", test::Method::Stored)
                                  .finish();
  test::TempDir dir;
  const struct {
    const char* what;
    std::function<void(const std::string&)> change;
    std::string error;  // empty: the read succeeds
  } cases[] = {
      {"cut short", [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 1000), 0); },
       "IO error: failed to fill whole buffer"},
      {"emptied", [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 0), 0); },
       "IO error: failed to fill whole buffer"},
      {"overwritten",
       [&](const std::string& p) {
         // The file keeps its length but every byte becomes 'y', so the part's data no longer
         // matches its CRC and the read reports a checksum error.
         std::ofstream(p, std::ios::binary | std::ios::trunc) << std::string(archive.size(), 'y');
       },
       "IO error: Invalid checksum"},
      {"removed", [](const std::string& p) { ASSERT_EQ(unlink(p.c_str()), 0); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The archive is written again on each pass because the previous case cut, overwrote or
    // removed the file.
    const std::string path = dir.write("big.docx", archive);
    auto package = DocxPackage::open(path);
    ASSERT_TRUE(package) << package.error().display();
    auto part = package->open_part("a.xml");
    ASSERT_TRUE(part);
    // The change comes after open_part, so only the data read below sees it.
    c.change(path);
    auto read = package->read_part_text(part.value());
    // Only the removed case succeeds: on POSIX systems, unlinking a path leaves an already-open
    // file readable, so the whole text is still there.
    if (c.error.empty()) {
      ASSERT_TRUE(read) << read.error().display();
      EXPECT_EQ(read->size(), text.size());
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().display(), c.error);
    }
  }
}

}  // namespace
}  // namespace bc
