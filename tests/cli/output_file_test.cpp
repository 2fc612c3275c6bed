// The --output file through the program: a failed write leaves what was
// there and nothing beside it; links, FIFOs, descriptors and permission bits.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_files.h"
#include "support/zip_writer.h"

namespace bc {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run_brindlecut;
using test::TempDir;

const std::string kHiJson =
    R"({"source":"d.docx","sections":[{"type":"paragraph","text":"Hi"}],"images":[]})";

// The names in a folder, sorted: shows that nothing was left beside the
// output file.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

TEST(OutputFile, FileSizeLimitLeavesTheOldFileOrNoneAndNothingBeside) {
  TempDir dir;
  const std::string input = dir.write("d.docx", test::text_docx(std::string(300000, 'x')));
  const std::string old = dir.write("out.json", "{\"a good earlier result\":1}");
  test::RunOptions limited;
  limited.file_size_limit = 64 << 10;

  for (const std::string& target : {old, dir.path() + "/new.json"}) {
    SCOPED_TRACE(target);
    const auto r = run_brindlecut({input, "-o", target}, limited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Failed to write output file: File too large (os error 27)\n");
    EXPECT_EQ(read_file(old), "{\"a good earlier result\":1}");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"d.docx", "out.json"}));
  }

  // The same limit on standard output is a failure of standard output.
  const auto r = run_brindlecut({input}, limited);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "Failed to write to stdout: File too large (os error 27)\n");
}

TEST(OutputFile, ExistingFileKeepsItsPermissionBits) {
  TempDir dir;
  const std::string input = dir.write("d.docx", test::text_docx("Hi"));
  // None of these is what 0666 less a usual umask gives.
  for (const mode_t mode : {0600, 0640, 0604, 0750}) {
    SCOPED_TRACE(mode);
    const std::string out = dir.write("out.json", "old");
    ASSERT_EQ(chmod(out.c_str(), mode), 0);
    const auto r = run_brindlecut({input, "-o", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(out), kHiJson);
    EXPECT_EQ(mode_of(out) & 07777, mode);
  }
}

TEST(OutputFile, SymbolicLinksKeepPointingWhereTheyDid) {
  TempDir dir;
  const std::string input = dir.write("d.docx", test::text_docx("Hi"));
  fs::create_directories(dir.path() + "/real");
  fs::create_directories(dir.path() + "/links");
  dir.write("real/out.json", "old");
  // A relative link is read from its own folder; a chain is followed to its
  // end; a link to nothing gets its file made.
  fs::create_symlink("../real/out.json", dir.path() + "/links/out.json");
  fs::create_symlink("links/out.json", dir.path() + "/chain.json");
  fs::create_symlink("real/new.json", dir.path() + "/dangling.json");

  for (const char* link : {"links/out.json", "chain.json", "dangling.json"}) {
    SCOPED_TRACE(link);
    const auto r = run_brindlecut({input, "-o", link}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir.path() + "/" + link));
    EXPECT_EQ(read_file(dir.path() + "/" + link), kHiJson);
  }
  EXPECT_EQ(fs::read_symlink(dir.path() + "/links/out.json"), "../real/out.json");
  EXPECT_EQ(fs::read_symlink(dir.path() + "/chain.json"), "links/out.json");
  EXPECT_EQ(fs::read_symlink(dir.path() + "/dangling.json"), "real/new.json");
  EXPECT_EQ(read_file(dir.path() + "/real/out.json"), kHiJson);
  EXPECT_EQ(names_in(dir.path() + "/real"), (std::vector<std::string>{"new.json", "out.json"}));
  EXPECT_EQ(names_in(dir.path() + "/links"), (std::vector<std::string>{"out.json"}));
}

TEST(OutputFile, FifoIsWrittenInPlace) {
  TempDir dir;
  const std::string input = dir.write("d.docx", test::text_docx("Hi"));
  const std::string fifo = dir.path() + "/out.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> done{false};
  std::string got;
  std::thread reader([&] {
    got = read_file(fifo);
    done = true;
  });
  test::RunOptions options;
  options.kill_after_seconds = 60;
  const auto r = run_brindlecut({input, "-o", fifo}, options);
  // Should the program not have opened the FIFO, the reader still waits for
  // a writer: one that writes nothing lets it go.
  while (!done) {
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
    std::this_thread::yield();
  }
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(got, kHiJson);
  EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"d.docx", "out.fifo"}));
}

TEST(OutputFile, DevStdoutIsTheOpenFileItself) {
  // Renamed over, the file would be another one than the descriptor the
  // program was given: written in place, it is the same.
  TempDir dir;
  const std::string input = dir.write("d.docx", test::text_docx("Hi"));
  const std::string out = dir.write("captured.json", "old content, longer than the new one......");
  struct stat before {};
  ASSERT_EQ(stat(out.c_str(), &before), 0);
  const int fd = open(out.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  test::RunOptions options;
  options.stdout_fd = fd;
  const auto r = run_brindlecut({input, "-o", "/dev/stdout"}, options);
  close(fd);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(out), kHiJson);
  struct stat after {};
  ASSERT_EQ(stat(out.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"captured.json", "d.docx"}));
}

}  // namespace
}  // namespace bc
