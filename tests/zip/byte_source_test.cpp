/*
 * Tests the byte sources that the ZIP reader reads from. A file source and a memory source over
 * the same bytes must agree on size, on the contiguous view and on read_at, including short reads
 * at and past the end. Failures to open or read are Io errors carrying the system's message and
 * errno. Inputs that are not regular files, such as a pipe or a FIFO, are read into memory up to a
 * byte limit.
 */
#include "zip/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/test_files.h"
#include "zip/zip_archive.h"

namespace bc::zip {
namespace {

// "ok", or the failure's message and where it was met.
std::string outcome(const Expected<Unit, ZipError>& r) {
  if (r) return "ok";
  // When the error has no offset, UINT64_MAX is printed in its place, so a missing offset still
  // gives a distinct string.
  return r.error().message() + " @" + std::to_string(r.error().offset.value_or(UINT64_MAX));
}

TEST(ByteSourceTest, FileAndMemorySourcesReadTheSameBytesAndStopAtTheEnd) {
  // A small file is read whole into memory; one larger than that is read
  // where it lies. Both read as the same bytes in memory do.
  std::string large(kWholeFileBytes + 1, 'x');
  // The large input ends in the same ten digits as the small one, so the same tail checks below,
  // expecting "6789", serve both sizes.
  large.replace(large.size() - 10, 10, "0123456789");
  for (const std::string& bytes : {std::string("0123456789"), large}) {
    SCOPED_TRACE(bytes.size());
    test::TempDir dir;
    auto file = open_file_source(dir.write("f", bytes));
    ASSERT_TRUE(file) << file.error().message();
    auto memory = memory_source(bytes);
    EXPECT_EQ(memory->contiguous(), bytes);
    // Above kWholeFileBytes the file source offers no contiguous view, which shows as a null data
    // pointer.
    if (bytes.size() <= kWholeFileBytes) {
      EXPECT_EQ((*file)->contiguous(), bytes);
    } else {
      EXPECT_EQ((*file)->contiguous().data(), nullptr);
    }
    const uint64_t end = bytes.size();
    for (ByteSource* src : {file->get(), memory.get()}) {
      EXPECT_EQ(src->size(), end);
      char buf[4] = {};
      EXPECT_EQ(outcome(src->read_at(end - 4, buf, 4)), "ok");
      EXPECT_EQ(std::string(buf, 4), "6789");
      // Asking for 4 bytes when only 3 remain fails, and the error's offset is the end of the
      // source, for example 10 for the ten-byte input.
      EXPECT_EQ(outcome(src->read_at(end - 3, buf, 4)),
                "failed to fill whole buffer @" + std::to_string(end));
      // An offset of 2^63 must be reported as a plain short read, without the offset plus length
      // wrapping around.
      EXPECT_EQ(outcome(src->read_at(uint64_t{1} << 63, buf, 1)),
                "failed to fill whole buffer @9223372036854775808");
      // A zero-length read exactly at the end succeeds.
      EXPECT_EQ(outcome(src->read_at(end, buf, 0)), "ok");
    }
  }
}

TEST(ByteSourceTest, OpenFailureIsAnIoErrorWithTheSystemsText) {
  test::TempDir dir;
  auto src = open_file_source(dir.path() + "/missing.docx");
  ASSERT_FALSE(src);
  EXPECT_EQ(src.error().kind, ZipError::Kind::Io);
  // The message is the system's error text followed by "(os error N)" with the errno value.
  EXPECT_EQ(src.error().message(), "No such file or directory (os error 2)");
}

TEST(ByteSourceTest, ReadFailureIsAnIoErrorWithTheSystemsText) {
  // A directory opens but cannot be read.
  test::TempDir dir;
  auto src = open_file_source(dir.path());
  ASSERT_TRUE(src);
  char c;
  // Skipped where a directory reports size 0, because then there is no byte to try reading.
  if ((*src)->size() == 0) GTEST_SKIP() << "this file system gives directories no size";
  EXPECT_EQ(outcome((*src)->read_at(0, &c, 1)), "Is a directory (os error 21) @0");
  // Archive::open passes the source's read failure on; text() prefixes "i/o error: " and shows no
  // offset.
  auto a = Archive::open(std::move(src).value());
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().text(), "i/o error: Is a directory (os error 21)");
}

// A pipe holding bytes whose writer is gone, named as a path.
struct FilledPipe {
  // The write end is closed once the bytes are in, so a reader meets end of file after them
  // instead of waiting for more.
  explicit FilledPipe(const std::string& bytes) {
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    if (write(fds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("write");
    close(fds[1]);
  }
  ~FilledPipe() { close(fds[0]); }
  // /dev/fd/N opens this process's read end by path, so open_file_source sees a pipe rather than a
  // regular file.
  std::string path() const { return "/dev/fd/" + std::to_string(fds[0]); }
  int fds[2];
};

TEST(ByteSourceTest, StreamIsReadIntoMemoryUpToItsLimit) {
  const std::string bytes(100, 'z');
  // A limit equal to the size (100) still succeeds; only a limit of 99, tried below, is too small.
  for (const uint64_t limit : {uint64_t{100}, uint64_t{1000}, kMaxStreamBytes}) {
    FilledPipe p(bytes);
    auto src = open_file_source(p.path(), limit);
    ASSERT_TRUE(src) << src.error().message();
    EXPECT_EQ((*src)->contiguous(), bytes);
    EXPECT_EQ((*src)->size(), 100u);
  }
  FilledPipe p(bytes);
  auto src = open_file_source(p.path(), 99);
  ASSERT_FALSE(src);
  EXPECT_EQ(src.error().kind, ZipError::Kind::Io);
  EXPECT_EQ(src.error().message(), "Input that is not a regular file is larger than 99 bytes");
}

TEST(ByteSourceTest, FifoWithoutWriterOpensAtOnceAndIsEmpty) {
  test::TempDir dir;
  const std::string fifo = dir.path() + "/f";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The test requires the open to return without waiting for a writer, and the FIFO to read as
  // empty.
  auto src = open_file_source(fifo);
  ASSERT_TRUE(src) << src.error().message();
  EXPECT_EQ((*src)->size(), 0u);
}

}  // namespace
}  // namespace bc::zip
