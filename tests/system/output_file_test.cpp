// The output writer called directly: a content writer that fails part way,
// a folder that takes no new file, and what is left beside the target.
#include "system/output_file.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/write.h"
#include "support/test_files.h"

namespace bc {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

ino_t inode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// Runs body in a child process that may not write where only the owner may
// (as user nobody when this process is root), and returns its exit status.
int as_unprivileged(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                           setresuid(65534, 65534, 65534) != 0)) {
      _exit(100);
    }
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(OutputFile, ContentWriterFailingPartWayLeavesTheOldFileOrNone) {
  TempDir dir;
  const std::string old = dir.write("out.json", "the earlier result");
  const std::string fresh = dir.path() + "/new.json";
  const ContentWriter half_then_fail = [](int fd) -> Expected<Unit, std::string> {
    (void)write_all(fd, "{\"half\":");
    return unexpected(std::string("No space left on device (os error 28)"));
  };
  for (const std::string& target : {old, fresh}) {
    SCOPED_TRACE(target);
    auto written = write_output_file(target, half_then_fail);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().stage, OutputFileError::Stage::Write);
    EXPECT_EQ(written.error().text, "No space left on device (os error 28)");
    EXPECT_EQ(read_file(old), "the earlier result");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.json"});
  }
  // Whole bytes go in one call, replacing the file.
  ASSERT_TRUE(write_output_file(old, std::string_view("{}")));
  EXPECT_EQ(read_file(old), "{}");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.json"});
}

TEST(OutputFile, FolderThatTakesNoNewFile) {
  TempDir dir;
  const std::string folder = dir.path() + "/locked";
  ASSERT_TRUE(fs::create_directory(folder));
  const std::string existing = folder + "/out.json";
  {
    const int fd = open(existing.c_str(), O_WRONLY | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "old and longer", 14), 14);
    close(fd);
  }
  ASSERT_EQ(chmod(existing.c_str(), 0666), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const ino_t before = inode_of(existing);

  // An existing file that may be written is written where it is; a new one
  // cannot be made, and says so as opening it would.
  const int status = as_unprivileged([&] {
    if (!write_output_file(existing, std::string_view("new"))) return 1;
    auto refused = write_output_file(folder + "/new.json", std::string_view("x"));
    if (refused) return 2;
    if (refused.error().stage != OutputFileError::Stage::Create) return 3;
    if (refused.error().text != "Permission denied (os error 13)") return 4;
    return 0;
  });
  ASSERT_NE(status, 100) << "could not drop to user nobody";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(existing), "new");
  EXPECT_EQ(inode_of(existing), before);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.json"});
  chmod(folder.c_str(), 0755);
}

}  // namespace
}  // namespace bc
