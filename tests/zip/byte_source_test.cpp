#include "zip/byte_source.h"

#include <gtest/gtest.h>

#include "support/test_files.h"
#include "zip/zip_archive.h"

namespace bc::zip {
namespace {

// "ok", or the failure's message and where it was met.
std::string outcome(const Expected<Unit, ZipError>& r) {
  if (r) return "ok";
  return r.error().message() + " @" + std::to_string(r.error().offset.value_or(UINT64_MAX));
}

TEST(ByteSourceTest, FileAndMemorySourcesReadTheSameBytesAndStopAtTheEnd) {
  const std::string bytes = "0123456789";
  test::TempDir dir;
  auto file = open_file_source(dir.write("f", bytes));
  ASSERT_TRUE(file) << file.error().message();
  auto memory = memory_source(bytes);
  EXPECT_EQ(memory->contiguous(), bytes);
  EXPECT_EQ((*file)->contiguous().data(), nullptr);
  for (ByteSource* src : {file->get(), memory.get()}) {
    EXPECT_EQ(src->size(), 10u);
    char buf[4] = {};
    EXPECT_EQ(outcome(src->read_at(6, buf, 4)), "ok");
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(outcome(src->read_at(7, buf, 4)), "failed to fill whole buffer @10");
    EXPECT_EQ(outcome(src->read_at(uint64_t{1} << 63, buf, 1)),
              "failed to fill whole buffer @9223372036854775808");
    EXPECT_EQ(outcome(src->read_at(10, buf, 0)), "ok");
  }
}

TEST(ByteSourceTest, OpenFailureIsAnIoErrorWithTheSystemsText) {
  test::TempDir dir;
  auto src = open_file_source(dir.path() + "/missing.docx");
  ASSERT_FALSE(src);
  EXPECT_EQ(src.error().kind, ZipError::Kind::Io);
  EXPECT_EQ(src.error().message(), "No such file or directory (os error 2)");
}

TEST(ByteSourceTest, ReadFailureIsAnIoErrorWithTheSystemsText) {
  // A directory opens but cannot be read.
  test::TempDir dir;
  auto src = open_file_source(dir.path());
  ASSERT_TRUE(src);
  char c;
  if ((*src)->size() == 0) GTEST_SKIP() << "this file system gives directories no size";
  EXPECT_EQ(outcome((*src)->read_at(0, &c, 1)), "Is a directory (os error 21) @0");
  auto a = Archive::open(std::move(src).value());
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().text(), "i/o error: Is a directory (os error 21)");
}

}  // namespace
}  // namespace bc::zip
