/*
 * Runs make_dirs over one temporary folder, case after case, so later cases see what earlier ones
 * made: fresh paths, the same path again, an existing folder, a path through a folder link,
 * doubled and trailing slashes, and paths that meet a regular file.
 */
#include "system/make_dirs.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_files.h"

namespace bc {
namespace {

namespace fs = std::filesystem;

TEST(MakeDirs, MakesWhatIsMissingAndKeepsWhatIsThere) {
  test::TempDir dir;
  dir.write("file", "x");
  fs::create_directory(dir.path() + "/there");
  fs::create_directory_symlink("there", dir.path() + "/link");
  const struct {
    const char* path;
    const char* error;  // "" when it succeeds
  } cases[] = {
      {"a/b/c", ""},
      {"a/b/c", ""},  // a second time: all there
      {"there", ""},
      {"link/d", ""},  // through a link to a folder
      {"a//e/", ""},
      {"file", "Not a directory (os error 20)"},
      {"file/below", "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto made = make_dirs(dir.path() + "/" + c.path);
    // An empty error marks success, which is checked on disk as well as by the result.
    if (*c.error == '\0') {
      EXPECT_TRUE(made) << made.error();
      EXPECT_TRUE(fs::is_directory(dir.path() + "/" + c.path));
    } else {
      ASSERT_FALSE(made);
      EXPECT_EQ(made.error(), c.error);
    }
  }
  // The link/d case made d inside the folder the link points to.
  EXPECT_TRUE(fs::is_directory(dir.path() + "/there/d"));
}

}  // namespace
}  // namespace bc
