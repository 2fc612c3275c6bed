#include "zip/byte_source.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/test_files.h"
#include "zip/zip_archive.h"

namespace bc::zip {
namespace {

TEST(ByteSourceTest, FileAndMemorySourcesReadTheSameBytesAndStopAtTheEnd) {
  const std::string bytes = "0123456789";
  test::TempDir dir;
  int err = 0;
  auto file = open_file_source(dir.write("f", bytes), &err);
  ASSERT_TRUE(file);
  auto memory = memory_source(bytes);
  EXPECT_EQ(memory->contiguous(), bytes);
  EXPECT_EQ(file->contiguous().data(), nullptr);
  for (ByteSource* src : {file.get(), memory.get()}) {
    EXPECT_EQ(src->size(), 10u);
    char buf[4] = {};
    EXPECT_EQ(src->read_at(6, buf, 4), "");
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(src->read_at(7, buf, 4), "failed to fill whole buffer");
    EXPECT_EQ(src->read_at(uint64_t{1} << 63, buf, 1), "failed to fill whole buffer");
    EXPECT_EQ(src->read_at(10, buf, 0), "");
  }
}

TEST(ByteSourceTest, OpenFailureReportsTheErrorNumber) {
  test::TempDir dir;
  int err = 0;
  EXPECT_EQ(open_file_source(dir.path() + "/missing.docx", &err), nullptr);
  EXPECT_EQ(err, ENOENT);
}

TEST(ByteSourceTest, ReadFailureIsAnIoErrorWithTheSystemsText) {
  // A directory opens but cannot be read.
  test::TempDir dir;
  int err = 0;
  auto src = open_file_source(dir.path(), &err);
  ASSERT_TRUE(src);
  char c;
  if (src->size() == 0) GTEST_SKIP() << "this file system gives directories no size";
  EXPECT_EQ(src->read_at(0, &c, 1), "Is a directory (os error 21)");
  auto a = Archive::open(std::move(src));
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().text(), "i/o error: Is a directory (os error 21)");
}

}  // namespace
}  // namespace bc::zip
