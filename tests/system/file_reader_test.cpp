// FileReader and read_whole_file over regular files, a FIFO, and paths that
// are no file to read.
#include "system/file_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "support/test_files.h"

namespace bc {
namespace {

using test::TempDir;

std::string pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i * 7 % 26);
  return s;
}

TEST(FileReader, ReadsFilesOfEverySizeThroughOneBuffer) {
  TempDir dir;
  FileReader reader;
  // Larger, then smaller again: the buffer is reused and the view is the
  // file's own size.
  for (const size_t size : {size_t{0}, size_t{10}, FileReader::kKeptCapacity + 3, size_t{5}}) {
    SCOPED_TRACE(size);
    const std::string bytes = pattern(size);
    const std::string path = dir.write(std::to_string(size) + ".bin", bytes);
    auto got = reader.read(path);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->size(), size);
    EXPECT_TRUE(*got == bytes);
  }
}

TEST(FileReader, FifoIsReadToItsEnd) {
  TempDir dir;
  const std::string fifo = dir.path() + "/in.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string bytes = pattern(300000);
  // A reader that found no writer yet closes again, and a writer that came
  // in between then meets a closed pipe: it starts over with the next one.
  const auto old_pipe = signal(SIGPIPE, SIG_IGN);
  std::thread writer([&] {
    for (;;) {
      FILE* f = fopen(fifo.c_str(), "wb");
      const bool whole = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
      if (fclose(f) == 0 && whole) break;
    }
  });
  // Opened before the writer may have come: the read waits for the data.
  while (true) {
    FileReader reader;
    auto got = reader.read(fifo);
    ASSERT_TRUE(got) << got.error();
    if (got->empty()) continue;  // opened before the writer: nothing yet
    EXPECT_TRUE(*got == bytes);
    break;
  }
  writer.join();
  signal(SIGPIPE, old_pipe);
}

TEST(FileReader, PathsThatAreNoFile) {
  TempDir dir;
  FileReader reader;
  const struct {
    std::string path;
    const char* error;
  } cases[] = {
      {dir.path() + "/missing", "IO error: No such file or directory (os error 2)"},
      {dir.path(), "IO error: Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    auto got = reader.read(c.path);
    ASSERT_FALSE(got) << c.path;
    EXPECT_EQ(got.error(), c.error);
  }
  auto list = read_whole_file(dir.path() + "/missing");
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), "No such file or directory (os error 2)");
}

TEST(ReadWholeFile, ReadsPastOneChunk) {
  TempDir dir;
  const std::string bytes = pattern(200000);
  auto got = read_whole_file(dir.write("list", bytes));
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, bytes);
}

}  // namespace
}  // namespace bc
