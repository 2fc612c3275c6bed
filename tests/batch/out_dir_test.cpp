// --out-dir files go through the programs' output writer: a file-size limit
// leaves no half-written JSON, and links and permission bits are kept.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_files.h"
#include "support/zip_writer.h"

namespace bc::batch {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;

// The batch program path goes in as argv[0], and the optional limits apply to the child process.
test::RunResult run_batch(std::vector<std::string> args, const test::RunOptions& options = {}) {
  args.insert(args.begin(), BRINDLECUT_BATCH_BINARY);
  return test::run_program(args, options);
}

// Every path below dir, relative, sorted; links are listed, not followed.
std::vector<std::string> tree(const std::string& dir) {
  std::vector<std::string> paths;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    paths.push_back(e.path().lexically_relative(dir).string());
  // Sorting makes the comparison independent of directory iteration order.
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(BatchOutDir, FileSizeLimitFailsTheDocumentAndLeavesItsOldFile) {
  TempDir dir;
  fs::create_directories(dir.path() + "/in");
  fs::create_directories(dir.path() + "/out");
  dir.write("in/big.docx", test::text_docx(std::string(300000, 'x')));
  dir.write("in/small.docx", test::text_docx("Hi"));
  dir.write("out/big.docx.json", "an earlier result");
  test::RunOptions limited;
  // A 64 KiB file-size limit is too small for the JSON of 300000 characters but large enough for
  // "Hi", so only big.docx fails, with EFBIG (os error 27).
  limited.file_size_limit = 64 << 10;
  limited.kill_after_seconds = 120;

  const auto r = run_batch({"--out-dir", dir.path() + "/out", dir.path() + "/in"}, limited);
  // Status 1 reports that a document failed while the run itself completed.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("big.docx: io: Failed to write output file: File too large (os error 27)\n"),
            std::string::npos)
      << r.err;
  // The failed write leaves the earlier output untouched rather than a truncated file.
  EXPECT_EQ(read_file(dir.path() + "/out/big.docx.json"), "an earlier result");
  EXPECT_TRUE(read_file(dir.path() + "/out/small.docx.json").starts_with("{\"source\":"));
  // Without -o the records stay beside the files.
  EXPECT_EQ(
      tree(dir.path() + "/out"),
      (std::vector<std::string>{"big.docx.json", "brindlecut-batch.jsonl", "small.docx.json"}));
}

TEST(BatchOutDir, LinksAndPermissionBitsAreKept) {
  TempDir dir;
  fs::create_directories(dir.path() + "/in");
  fs::create_directories(dir.path() + "/out");
  fs::create_directories(dir.path() + "/real");
  dir.write("in/linked.docx", test::text_docx("A"));
  dir.write("in/private.docx", test::text_docx("B"));
  dir.write("real/a.json", "old");
  // The output file is a relative link that points outside the output folder.
  fs::create_symlink("../real/a.json", dir.path() + "/out/linked.docx.json");
  const std::string priv = dir.write("out/private.docx.json", "old");
  ASSERT_EQ(chmod(priv.c_str(), 0640), 0);

  const auto r = run_batch({"--out-dir", dir.path() + "/out", dir.path() + "/in"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The link stays a link and its target receives the new JSON.
  EXPECT_EQ(fs::read_symlink(dir.path() + "/out/linked.docx.json"), "../real/a.json");
  EXPECT_NE(read_file(dir.path() + "/real/a.json").find("\"text\":\"A\""), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(priv.c_str(), &st), 0);
  // Only the permission bits are compared, masked with 07777.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(read_file(priv).find("\"text\":\"B\""), std::string::npos);
  // No temporary files are left in the output folder, and the records file sits beside the
  // outputs.
  EXPECT_EQ(tree(dir.path() + "/out"),
            (std::vector<std::string>{"brindlecut-batch.jsonl", "linked.docx.json",
                                      "private.docx.json"}));
  EXPECT_EQ(tree(dir.path() + "/real"), std::vector<std::string>{"a.json"});
}

}  // namespace
}  // namespace bc::batch
