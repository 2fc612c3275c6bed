/*
 * Tests for how batch inputs are chosen and named. selected() filters a file by include and
 * exclude globs. collect() appends Input entries to a shared vector: folders are walked, named
 * files and "-" are taken as given, and an unreadable folder becomes an entry that carries its
 * error. split_list() splits a --files-from list, and output_names() turns the collected inputs,
 * in order, into unique .json names.
 */
#include "batch/inputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace bc::batch {
namespace {

// "path" for an input, "path!" for a lock file, "path?error" for a folder
// that could not be read.
std::vector<std::string> render(const std::vector<Input>& inputs) {
  std::vector<std::string> out;
  for (const Input& input : inputs) {
    std::string s = input.path;
    if (input.lock_file) s += "!";
    // The error goes after "?" so expected strings can hold the OS message word for word.
    if (!input.error.empty()) s += "?" + input.error;
    if (input.from_stdin) s += "<stdin>";
    out.push_back(s);
  }
  return out;
}

// Rows show that an include list replaces the default extension set rather than adding to it. A
// pattern with a slash is matched against the relative path and one without is matched against the
// file name. Matching ignores case: "draft*" excludes "Draft 1.docx" and "A.DOCX" is taken.
TEST(Selected, DefaultsIncludesAndExcludes) {
  const struct {
    const char* name;
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    const char* file;
    const char* relative;
    bool taken;
  } cases[] = {
      {"docx", {}, {}, "a.docx", "a.docx", true},
      {"upper case extension", {}, {}, "A.DOCX", "x/A.DOCX", true},
      {"macro and templates", {}, {}, "t.dotm", "t.dotm", true},
      {"legacy doc not by default", {}, {}, "old.doc", "old.doc", false},
      {"no extension", {}, {}, "docx", "docx", false},
      {"include replaces defaults", {"*.doc"}, {}, "a.docx", "a.docx", false},
      {"include by name", {"*.doc"}, {}, "old.doc", "x/old.doc", true},
      {"include with a slash matches the path", {"x/*"}, {}, "a.txt", "x/a.txt", true},
      {"star crosses folders", {"*/deep/*.docx"}, {}, "a.docx", "x/y/deep/a.docx", true},
      {"exclude by name", {}, {"draft*"}, "Draft 1.docx", "Draft 1.docx", false},
      {"exclude by folder", {}, {"old/*"}, "a.docx", "old/2019/a.docx", false},
      {"exclude of another folder", {}, {"old/*"}, "a.docx", "new/a.docx", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(selected({c.include, c.exclude}, c.file, c.relative), c.taken) << c.name;
  }
}

TEST(Collect, WalksFoldersSortedAndTakesNamedFilesAsTheyAre) {
  test::TempDir dir;
  namespace fs = std::filesystem;
  const std::string root = dir.path() + "/in";
  fs::create_directories(root + "/b/nested");
  fs::create_directories(root + "/a");
  // The fixture mixes names that differ only in case, a non-Word file, a "~$" lock file and nested
  // folders so that sorting, filtering and lock marking are all checked in one walk.
  for (const char* name : {"z.docx", "Sample.DOCX", "Sample.docx", "notes.txt", "~$Sample.docx",
                           "b/nested/deep.docm", "a/one.docx", "b/two.dotx"}) {
    dir.write("in/" + std::string(name), "x");
  }
  // The expected list shows that a file link (link-to-z.docx) is taken, but the folder link is not
  // walked: a/one.docx appears once. The fifo pipe.docx is left out although its name matches.
  fs::create_directory_symlink(root + "/a", root + "/link-to-a");
  fs::create_symlink(root + "/z.docx", root + "/link-to-z.docx");
  ASSERT_EQ(::mkfifo((root + "/pipe.docx").c_str(), 0600), 0);

  std::vector<Input> inputs;
  collect(root + "/", {}, inputs);
  // A named file is taken even though its extension is not a default. A missing file is also
  // taken, so collect() does not check that it exists. The "-" entry becomes the stdin input.
  collect(dir.path() + "/in/notes.txt", {}, inputs);
  collect("-", {}, inputs);
  collect(dir.path() + "/missing.docx", {}, inputs);
  collect(dir.path() + "/~$named.docx", {}, inputs);
  const std::string in = root + "/";
  // The order follows byte order: "Sample.DOCX" comes before "Sample.docx", and "~$" names sort
  // after letters. Each walked folder's entries stay together ahead of later arguments.
  EXPECT_EQ(render(inputs), (std::vector<std::string>{
                                in + "Sample.DOCX",
                                in + "Sample.docx",
                                in + "a/one.docx",
                                in + "b/nested/deep.docm",
                                in + "b/two.dotx",
                                in + "link-to-z.docx",
                                in + "z.docx",
                                in + "~$Sample.docx!",
                                root + "/notes.txt",
                                "-<stdin>",
                                dir.path() + "/missing.docx",
                                dir.path() + "/~$named.docx!",
                            }));
  // The relative path is measured from the walked root and keeps the folders below it.
  EXPECT_EQ(inputs[3].relative, "b/nested/deep.docm");
}

TEST(Collect, AnUnreadableFolderBecomesAnErrorInput) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  test::TempDir dir;
  const std::string locked = dir.path() + "/locked";
  // A folder with mode 0 cannot be listed by a non-root user, which produces the error entry.
  ASSERT_EQ(::mkdir(locked.c_str(), 0), 0);
  std::vector<Input> inputs;
  collect(dir.path(), {}, inputs);
  ::chmod(locked.c_str(), 0700);
  EXPECT_EQ(render(inputs),
            (std::vector<std::string>{locked + "?IO error: Permission denied (os error 13)"}));
}

TEST(SplitList, NulOrLineSeparated) {
  using V = std::vector<std::string_view>;
  // Without a NUL, lines split on "\n", a trailing "\r" is dropped, empty lines are skipped and
  // spaces stay in names.
  EXPECT_EQ(split_list("a.docx\nb c.docx\r\n\n./d\n"), (V{"a.docx", "b c.docx", "./d"}));
  // Once a NUL appears, NUL alone separates entries and newlines become part of names. The length
  // 7 is needed because the literal holds NULs.
  EXPECT_EQ(split_list(std::string_view("a\nb\0c\0\0", 7)), (V{"a\nb", "c"}));
  EXPECT_EQ(split_list("last"), (V{"last"}));
  EXPECT_EQ(split_list(""), V{});
}

TEST(OutputNames, MirrorTheTreeAndNeverCollide) {
  const auto input = [](std::string relative) {
    Input i;
    i.path = "root/";
    i.path += relative;
    i.relative = std::move(relative);
    return i;
  };
  // Expected names: case-only duplicates get ~2 and ~3 in input order, a leading "/" is dropped,
  // ".." becomes "__", "." segments vanish and a bare "." becomes document.json. Because
  // "x.docx.json" is already a folder, "x.docx" gets "x.docx~2.json".
  std::vector<Input> inputs = {
      input("Sample.docx"),  input("Sample.DOCX"), input("sample.docx"),
      input("a/b.docx"),     input("/abs/x.docx"), input("../up/y.docx"),
      input("./a/./c.docx"), input("a"),           input("x.docx.json/y.docx"),
      input("x.docx"),       input("."),
  };
  Input stdin_input = input("-");
  stdin_input.from_stdin = true;
  inputs.push_back(stdin_input);
  EXPECT_EQ(output_names(inputs), (std::vector<std::string>{
                                      "Sample.docx.json",
                                      "Sample.DOCX~2.json",
                                      "sample.docx~3.json",
                                      "a/b.docx.json",
                                      "abs/x.docx.json",
                                      "__/up/y.docx.json",
                                      "a/c.docx.json",
                                      "a.json",
                                      "x.docx.json/y.docx.json",
                                      "x.docx~2.json",
                                      "document.json",
                                      "standard-input.json",
                                  }));
}

}  // namespace
}  // namespace bc::batch
