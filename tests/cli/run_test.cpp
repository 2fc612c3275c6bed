// End-to-end runs of the built binary: statuses, messages and what lands on
// standard output or in the output file.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/cpu.h"
#include "base/exit_status.h"
#include "cli/process.h"
#include "support/test_files.h"
#include "support/zip_writer.h"

namespace bc {
namespace {

// The statuses are part of the interface: the README and the manual page
// give these numbers.
static_assert(kExitSuccess == 0 && kExitFailure == 1 && kExitUsage == 2 && kExitStdoutFailed == 3);

namespace fs = std::filesystem;
using test::read_file;
using test::run_brindlecut;
using test::TempDir;

// The exact compact JSON for a one-paragraph document named d.docx holding "Hi". Tests that build
// their input with text_docx("Hi") under that name compare against it: on standard output with one
// newline added, and in an output file as it is.
const std::string kHiJson =
    R"({"source":"d.docx","sections":[{"type":"paragraph","text":"Hi"}],"images":[]})";

// Runs the binary with standard output on stdout_fd.
test::RunResult run_with_stdout(const std::vector<std::string>& args, int stdout_fd) {
  // Only the standard output descriptor is overridden; every other RunOptions field keeps its
  // default.
  test::RunOptions options;
  options.stdout_fd = stdout_fd;
  return run_brindlecut(args, options);
}

// 300 relationships naming one 10 MiB picture (a file of a few kilobytes)
// give one record, and the run never holds more than that picture once.
TEST(RunCommandLine, OnePictureNamedManyTimesIsHeldOnce) {
#if defined(BRINDLECUT_SANITIZED)
  GTEST_SKIP() << "the sanitizers' own memory hides the program's";
#else
  std::string body, rels;
  // Each of the 300 runs uses its own relationship id, rId1 to rId300, and every relationship
  // points at the same target. The extraction therefore meets one picture under 300 different
  // names.
  for (int i = 1; i <= 300; ++i) {
    const std::string id = "rId" + std::to_string(i);
    body += "<w:r><w:drawing><a:blip r:embed=\"" + id + "\"/></w:drawing></w:r>";
    rels += "<Relationship Id=\"" + id + "\" Type=\"image\" Target=\"media/big.png\"/>";
  }
  // 10 << 20 is 10,485,760 bytes of one repeated letter. The test expects exactly one base64
  // record, so the default image bound must admit a picture of this size.
  const size_t picture = size_t{10} << 20;
  TempDir dir;
  const std::string docx = test::make_docx({
      {"word/document.xml", test::document_xml("<w:p>" + body + "</w:p>")},
      {"word/_rels/document.xml.rels", test::rels_xml(rels)},
      {"word/media/big.png", std::string(picture, 'A')},
  });
  // The repeated byte compresses well, and this bound confirms that the archive is small. A high
  // memory peak can then come only from the extraction, not from holding the input.
  ASSERT_LT(docx.size(), size_t{100} << 10);
  // GNU time measures the program alone: a child started from this process
  // would count this process's memory as its own until it runs the program.
  const auto r = test::run_program({"/usr/bin/time", "-f", "%M", BRINDLECUT_BINARY,
                                    dir.write("many.docx", docx), "-o", dir.path() + "/out.json"});
  // GNU time exits with the program's status and writes its report to standard error, after
  // anything the program wrote there. On failure the assertion prints all of it.
  ASSERT_EQ(r.status, 0) << r.err;
  // The -f %M report is the last line of standard error: the peak resident size in KiB, then a
  // newline. Searching for '\n' from size - 2 skips that trailing newline and finds the one before
  // the report. If there is none, npos + 1 wraps to 0 and the whole text is parsed. stoul stops at
  // the final newline.
  const size_t peak_kib = std::stoul(r.err.substr(r.err.find_last_of('\n', r.err.size() - 2) + 1));
  const std::string json = read_file(dir.path() + "/out.json");
  // Base64 turns each started group of 3 bytes into 4 characters. (10,485,760 + 2) / 3 = 3,495,254
  // groups, and times 4 that is 13,981,016 characters.
  const size_t base64 = (picture + 2) / 3 * 4;
  const size_t first = json.find("\"base64\":\"");
  ASSERT_NE(first, std::string::npos);
  // A second "base64" key anywhere after the first would mean the picture was emitted more than
  // once.
  EXPECT_EQ(json.find("\"base64\":\"", first + 1), std::string::npos);
  // first + 10 skips the ten characters of the key, its colon and the opening quote. The closing
  // quote and brace must then follow exactly one encoded copy of the picture.
  EXPECT_EQ(json.find("\"}", first), first + 10 + base64);
  // The whole run's peak must stay under two encoded copies, 27,962,032 bytes here (about 26.7
  // MiB). Neither the picture nor its encoding can be kept once per relationship.
  EXPECT_LT(peak_kib * 1024, 2 * base64);
#endif
}

// Each case is a command line the parser rejects. All must end with status 2 and an empty standard
// output, and standard error must match byte for byte. The value error for --max-image-bytes has
// no Usage line, unlike the other three.
TEST(RunCommandLine, UsageErrorsEndWithStatusTwoAndNoOutput) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{},
       "error: the following required arguments were not provided:\n  <PATH>\n\n"
       "Usage: brindlecut [OPTIONS] <PATH>\n\nFor more information, try '--help'.\n"},
      {{"--pretty", "x.docx", "--pretty"},
       "error: the argument '--pretty' cannot be used multiple times\n\n"
       "Usage: brindlecut [OPTIONS] <PATH>\n\nFor more information, try '--help'.\n"},
      {{"\xff.docx"},
       "error: invalid UTF-8 was detected in one or more arguments\n\n"
       "Usage: brindlecut [OPTIONS] <PATH>\n\nFor more information, try '--help'.\n"},
      {{"x.docx", "--max-image-bytes", "abc"},
       "error: invalid value 'abc' for '--max-image-bytes <BYTES>': invalid digit found in "
       "string\n\nFor more information, try '--help'.\n"},
  };
  for (const auto& c : cases) {
    const auto r = run_brindlecut(c.args);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(RunCommandLine, HelpAndVersionGoToStdout) {
  const auto help = run_brindlecut({"--help"});
  EXPECT_EQ(help.status, kExitSuccess);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(
      help.out.starts_with("Extract text and images from DOCX files as JSON\n\n"
                           "Usage: brindlecut [OPTIONS] <PATH>\n"))
      << help.out;
  // The short flag must print the same help text as the long one.
  EXPECT_EQ(run_brindlecut({"-h"}).out, help.out);

  const auto version = run_brindlecut({"-V"});
  EXPECT_EQ(version.status, kExitSuccess);
  // BRINDLECUT_VERSION is a string macro joined to the literal at compile time, so the expected
  // text follows whatever version the build defines.
  EXPECT_EQ(version.out, "brindlecut " BRINDLECUT_VERSION "\n");
}

TEST(RunExtractionFailure, MissingInputCreatesNothing) {
  TempDir dir;
  const std::string out = dir.path() + "/out.json";
  // The output path is passed so the test can show that a failed read of the input leaves no empty
  // output file behind.
  const auto r = run_brindlecut({dir.path() + "/missing.docx", "-o", out});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.out, "");
  // "(os error 2)" carries the raw errno, here ENOENT.
  EXPECT_EQ(r.err, "Error: IO error: No such file or directory (os error 2)\n");
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(RunExtractionFailure, ExistingOutputFileIsLeftUntouched) {
  TempDir dir;
  const std::string input = dir.write("not.docx", "this is no zip archive");
  const std::string out = dir.write("out.json", "previous content");
  const auto r = run_brindlecut({input, "--output", out});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: ZIP error: invalid Zip archive: Could not find EOCD\n");
  // The failed extraction must not truncate or rewrite an existing output file: its old content
  // reads back unchanged.
  EXPECT_EQ(read_file(out), "previous content");
}

TEST(RunExtractionFailure, PackageWithoutMainDocument) {
  TempDir dir;
  const std::string input = dir.write("d.docx", test::make_docx({{"word/other.xml", "<x/>"}}));
  // The archive opens as a ZIP but fails as a DOCX, with status 1 and a message naming the missing
  // part.
  const auto r = run_brindlecut({input});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: Not a valid DOCX file (missing word/document.xml)\n");
}

TEST(RunOutput, StdoutGetsJsonAndOneNewline) {
  TempDir dir;
  const std::string input = dir.write("d.docx", test::text_docx("Hi"));
  const auto compact = run_brindlecut({input});
  EXPECT_EQ(compact.status, kExitSuccess);
  EXPECT_EQ(compact.err, "");
  // Compact JSON on standard output ends with exactly one newline, and standard error stays empty
  // on success.
  EXPECT_EQ(compact.out, kHiJson + "\n");

  // -p gives two-space indentation with each key on its own line, and the same single trailing
  // newline.
  const auto pretty = run_brindlecut({"-p", input});
  EXPECT_EQ(pretty.status, kExitSuccess);
  EXPECT_EQ(pretty.out,
            "{\n  \"source\": \"d.docx\",\n  \"sections\": [\n    {\n"
            "      \"type\": \"paragraph\",\n      \"text\": \"Hi\"\n    }\n  ],\n"
            "  \"images\": []\n}\n");
}

TEST(RunOutput, LargeOutputArrivesWhole) {
  // Several encoder chunks' worth of text, with escapes spread through it.
  std::string text;
  std::string escaped;
  // Each round adds 10 characters of text (a quote, eight letters, a tab) and 12 of escaped JSON,
  // since the quote and the tab each gain a backslash. 300,000 rounds give 3,000,000 and 3,600,000
  // characters, before "end" is added.
  for (int i = 0; i < 300000; ++i) {
    text += "\"abcdefgh\t";
    escaped += "\\\"abcdefgh\\t";
  }
  text += "end";
  escaped += "end";
  TempDir dir;
  const std::string input = dir.write(
      "big.docx",
      test::make_docx({{"word/document.xml",
                        test::document_xml("<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>")}}));
  const std::string expected = R"({"source":"big.docx","sections":[{"type":"paragraph","text":")" +
                               escaped + R"("}],"images":[]})";
  const auto r = run_brindlecut({input});
  EXPECT_EQ(r.status, kExitSuccess);
  // Comparing sizes first gives a readable failure. EXPECT_TRUE on == keeps gtest from printing
  // megabytes of output when the contents differ.
  EXPECT_EQ(r.out.size(), expected.size() + 1);
  EXPECT_TRUE(r.out == expected + "\n");

  const std::string out = dir.path() + "/big.json";
  EXPECT_EQ(run_brindlecut({input, "-o", out}).status, kExitSuccess);
  // The same JSON written with -o has no trailing newline.
  EXPECT_TRUE(read_file(out) == expected);
}

TEST(RunOutput, OutputFileHasNoNewlineAndReplacesOldContent) {
  TempDir dir;
  const std::string input = dir.write("d.docx", test::text_docx("Hi"));
  // The old file is 1000 bytes, longer than the new JSON. Reading back exactly kHiJson shows the
  // file was truncated, not just overwritten from its start.
  const std::string out = dir.write("out.json", std::string(1000, 'x'));
  const auto r = run_brindlecut({input, "--output=" + out});
  EXPECT_EQ(r.status, kExitSuccess);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(out), kHiJson);
}

TEST(RunOutput, NewFileTakesModeFromUmask) {
  TempDir dir;
  const std::string input = dir.write("d.docx", test::text_docx("Hi"));
  const std::string out = dir.path() + "/new.json";
  // The umask can only be read by setting it, so it is set to 0 and put straight back. For
  // example, a mask of 022 makes the expected mode 0666 & ~022 = 0644.
  const mode_t mask = umask(0);
  umask(mask);
  ASSERT_EQ(run_brindlecut({input, "-o", out}).status, kExitSuccess);
  struct stat st {};
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  // Only the permission bits are compared: a new output file gets 0666 with the process umask
  // applied.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(RunOutput, DashIsAnOrdinaryFileName) {
  TempDir dir;
  dir.write("d.docx", test::text_docx("Hi"));
  // The second argument runs the program in the temporary directory, so both "-" and "d.docx"
  // resolve there. -o - writes a file named "-", not standard output.
  const auto r = run_brindlecut({"-o", "-", "d.docx"}, dir.path());
  EXPECT_EQ(r.status, kExitSuccess);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(dir.path() + "/-"), kHiJson);
}

TEST(RunOutput, ImageOptionsReachTheExtraction) {
  TempDir dir;
  const std::string input = dir.write(
      "d.docx",
      test::make_docx(
          {{"word/document.xml", test::document_xml("<w:p><w:r><w:t>Hi</w:t></w:r></w:p>")},
           {"word/_rels/document.xml.rels",
            test::rels_xml("<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                           "officeDocument/2006/relationships/image\" "
                           "Target=\"media/image1.png\"/>")},
           {"word/media/image1.png", "abcd"}}));
  // The prefix shared by every expected JSON below; only the images array differs between runs.
  const std::string sections =
      R"({"source":"d.docx","sections":[{"type":"paragraph","text":"Hi"}],)";

  const auto all = run_brindlecut({input});
  EXPECT_EQ(all.status, kExitSuccess);
  EXPECT_EQ(all.err, "");
  // The four bytes "abcd" encode to YWJjZA== in base64. The id is the file name, and the MIME type
  // follows the .png extension.
  EXPECT_EQ(all.out, sections + R"("images":[{"id":"image1.png","mime_type":"image/png",)" +
                         R"("base64":"YWJjZA=="}]})" + "\n");

  const auto none = run_brindlecut({"--no-images", input});
  EXPECT_EQ(none.status, kExitSuccess);
  EXPECT_EQ(none.err, "");
  // --no-images leaves the images array empty and prints no warning.
  EXPECT_EQ(none.out, sections + R"("images":[]})" + "\n");

  // The 4-byte picture is over the 3-byte bound. It is skipped with a warning naming its part and
  // size, and the run still succeeds.
  const auto limited = run_brindlecut({"--max-image-bytes", "3", input});
  EXPECT_EQ(limited.status, kExitSuccess);
  EXPECT_EQ(limited.err,
            "warning: skipping image larger than 3 bytes: word/media/image1.png (4 bytes)\n");
  EXPECT_EQ(limited.out, sections + R"("images":[]})" + "\n");

  // A bound equal to the picture's 4 bytes admits it, so only a larger picture is skipped. The
  // --name=value form works like the separate form.
  EXPECT_EQ(run_brindlecut({"--max-image-bytes=4", input}).out, all.out);
}

// Markdown names the picture but reads none of its data, so no picture
// warning; --no-images drops the name, --pretty changes nothing, and the
// file holds the same text as standard output (its own newline included).
TEST(RunOutput, MarkdownFormat) {
  TempDir dir;
  const std::string input = dir.write(
      "d.docx",
      test::make_docx(
          {{"word/document.xml",
            test::document_xml("<w:p><w:r><w:t>*Hi*</w:t></w:r><w:r><w:drawing><a:blip "
                               "r:embed=\"rId1\"/></w:drawing></w:r></w:p>")},
           {"word/_rels/document.xml.rels",
            test::rels_xml("<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                           "officeDocument/2006/relationships/image\" "
                           "Target=\"media/image1.png\"/>")},
           {"word/media/image1.png", "abcd"}}));
  // The bound of 3 would skip the 4-byte picture in JSON, yet Markdown prints no warning. The
  // asterisks in the text are escaped, and the picture becomes an image link to its file name.
  const auto md = run_brindlecut({"--format", "markdown", "--max-image-bytes", "3", input});
  EXPECT_EQ(md.status, kExitSuccess);
  EXPECT_EQ(md.err, "");
  EXPECT_EQ(md.out, "\\*Hi\\*![](image1.png)\n");
  EXPECT_EQ(run_brindlecut({"--format=markdown", "--pretty", input}).out, md.out);
  // With --no-images the image link goes, leaving the escaped text and one newline.
  EXPECT_EQ(run_brindlecut({"--format=markdown", "--no-images", input}).out, "\\*Hi\\*\n");

  const std::string out = dir.path() + "/d.md";
  const auto to_file = run_brindlecut({"--format", "markdown", input, "-o", out});
  EXPECT_EQ(to_file.status, kExitSuccess);
  EXPECT_EQ(to_file.out, "");
  // Unlike a JSON output file, the Markdown file keeps the final newline, so it equals standard
  // output byte for byte.
  EXPECT_EQ(read_file(out), md.out);
}

// Markdown reads the word view unless told otherwise: --format markdown is
// --format markdown --view word (and --styles), where a styled heading is a
// heading; --view markup gives the markup's plain paragraph. JSON's own view
// is the markup.
TEST(RunOutput, MarkdownReadsTheWordView) {
  TempDir dir;
  const std::string input = dir.write(
      "d.docx",
      test::make_docx(
          {{"word/document.xml",
            test::document_xml("<w:p><w:pPr><w:pStyle w:val=\"T\"/></w:pPr><w:r><w:t>Title"
                               "</w:t></w:r></w:p><w:p><w:r><w:t>Body</w:t></w:r></w:p>")},
           {"word/_rels/document.xml.rels",
            test::rels_xml("<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                           "officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>")},
           {"word/styles.xml",
            "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
            "<w:style w:type=\"paragraph\" w:styleId=\"T\"><w:name w:val=\"heading 1\"/>"
            "</w:style></w:styles>"}}));
  // Style T is named "heading 1" in styles.xml, so the word view turns the first paragraph into a
  // level-one Markdown heading.
  const auto md = run_brindlecut({"--format", "markdown", input});
  EXPECT_EQ(md.status, kExitSuccess) << md.err;
  EXPECT_EQ(md.out, "# Title\n\nBody\n");
  EXPECT_EQ(run_brindlecut({"--format", "markdown", "--view", "word", input}).out, md.out);
  EXPECT_EQ(run_brindlecut({"--styles", "--format", "markdown", input}).out, md.out);
  EXPECT_EQ(run_brindlecut({"--format", "markdown", "--view=markup", input}).out,
            "Title\n\nBody\n");

  const auto json = run_brindlecut({input});
  // JSON without --view matches --view markup exactly; only --view word reports the heading type.
  EXPECT_EQ(run_brindlecut({"--view", "markup", input}).out, json.out);
  EXPECT_NE(json.out.find(R"({"type":"paragraph","text":"Title"})"), std::string::npos);
  EXPECT_NE(run_brindlecut({"--view", "word", input}).out.find(R"("type":"heading")"),
            std::string::npos);
}

TEST(RunOutputFailure, OutputFileCannotBeCreated) {
  TempDir dir;
  const std::string input = dir.write("d.docx", test::text_docx("Hi"));
  // The parent directories do not exist, so creating the output fails with ENOENT and status 1,
  // and nothing reaches standard output.
  const auto r = run_brindlecut({input, "-o", dir.path() + "/no/such/dir/out.json"});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Failed to create output file: No such file or directory (os error 2)\n");
}

TEST(RunOutputFailure, OutputFileCannotBeWritten) {
  TempDir dir;
  const std::string input = dir.write("d.docx", test::text_docx("Hi"));
  // /dev/full accepts the open but fails every write with ENOSPC. This tests the write-error
  // message apart from the create-error one.
  const auto r = run_brindlecut({input, "-o", "/dev/full"});
  EXPECT_EQ(r.status, kExitFailure);
  EXPECT_EQ(r.err, "Failed to write output file: No space left on device (os error 28)\n");
}

TEST(RunOutputFailure, ClosedPipeOnStdoutIsAnErrorNotASignal) {
  TempDir dir;
  const std::string input = dir.write("d.docx", test::text_docx("Hi"));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // With the read end closed before the run, the program's first write to standard output fails
  // with EPIPE. The program must turn that into status 3 and a message instead of dying from
  // SIGPIPE.
  close(fds[0]);
  const auto r = run_with_stdout({input}, fds[1]);
  close(fds[1]);
  EXPECT_EQ(r.status, kExitStdoutFailed);
  EXPECT_EQ(r.err, "Failed to write to stdout: Broken pipe (os error 32)\n");
}

TEST(RunOutputFailure, FullDeviceOnStdout) {
  TempDir dir;
  const std::string input = dir.write("d.docx", test::text_docx("Hi"));
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  // Standard output goes to /dev/full, so the JSON write fails with ENOSPC and ends with status 3,
  // the status kept for standard output failures.
  const auto r = run_with_stdout({input}, fd);
  close(fd);
  EXPECT_EQ(r.status, kExitStdoutFailed);
  EXPECT_EQ(r.err, "Failed to write to stdout: No space left on device (os error 28)\n");
}

// Sets an environment variable for the programs started while it lives, and
// puts the old value back.
class ScopedEnv {
 public:
  // getenv returns a pointer into the environment that the setenv below may invalidate, so the old
  // value is copied into old_ first. name is kept only as a pointer, so its string must outlive
  // the object.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  // An empty old_ means the variable was unset, so it is removed again rather than set to an empty
  // string.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // Copying is deleted so the old value is restored exactly once.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The plain process (no heap tuning, the document taken apart at the end)
// and the tuned one (heap reserved and advised, the process ended around the
// document), and the vector paths turned off in part or whole: the same
// bytes, messages, statuses and output file as the run in this environment.
TEST(RunPaths, ProcessAndCpuSwitchesChangeNothingVisible) {
  TempDir dir;
  const std::string sample = BRINDLECUT_SOURCE_DIR "/samples/sample.docx";
  const std::string out = dir.path() + "/out.json";
  // Five command lines: compact stdout, pretty output with an image bound, a file written with -o,
  // a missing input and an unknown flag. Successes, extraction errors and usage errors are all
  // compared.
  const std::vector<std::vector<std::string>> runs = {
      {sample},
      {"--pretty", "--max-image-bytes", "100000", sample},
      {"--no-images", sample, "-o", out},
      {dir.path() + "/missing.docx"},
      {"--bogus"},
  };
  // Two settings of the plain-process variable and three of the CPU-disable variable: one turns
  // off everything, and two name feature sets. Each is set alone for one run.
  const struct {
    const char* name;
    const char* value;
  } switches[] = {
      {kPlainProcessVariable, "1"},          {kPlainProcessVariable, "0"},
      {cpu::kDisableVariable, "all"},        {cpu::kDisableVariable, "avx2"},
      {cpu::kDisableVariable, "ssse3,sse2"},
  };
  for (const auto& args : runs) {
    // The output is removed before the baseline and before each switched run, so a file left by an
    // earlier run cannot pass for this one's.
    std::filesystem::remove(out);
    const auto want = run_brindlecut(args);
    // A run that writes no file records "", the same value the comparison below uses when the file
    // is absent.
    const std::string want_file = std::filesystem::exists(out) ? read_file(out) : "";
    for (const auto& s : switches) {
      // The trace names the variable, its value and the last argument, which identifies the
      // failing run.
      SCOPED_TRACE(std::string(s.name) + "=" + s.value + " " + args.back());
      std::filesystem::remove(out);
      // The variable is set only for the run below and restored when the iteration ends, so each
      // switch is compared alone against the unswitched baseline.
      const ScopedEnv set(s.name, s.value);
      const auto got = run_brindlecut(args);
      EXPECT_EQ(got.status, want.status);
      EXPECT_TRUE(got.out == want.out);
      EXPECT_EQ(got.err, want.err);
      EXPECT_TRUE((std::filesystem::exists(out) ? read_file(out) : "") == want_file);
    }
  }
}

// Writes bytes to fd from a thread of its own, then closes fd; a reader
// that goes away early ends the writing (SIGPIPE is ignored here).
std::thread feed(int fd, std::string bytes) {
  // Ignoring SIGPIPE affects the whole test process. A write to a pipe or socket whose reader is
  // gone then returns an error and ends the loop instead of killing the test.
  signal(SIGPIPE, SIG_IGN);
  // The thread takes ownership of fd and the bytes. The caller must not close fd itself and must
  // join the returned thread.
  return std::thread([fd, bytes = std::move(bytes)] {
    std::string_view rest = bytes;
    while (!rest.empty()) {
      const ssize_t n = write(fd, rest.data(), rest.size());
      // A failed or zero-length write stops the loop; a partial write advances the view by the
      // count written.
      if (n <= 0) break;
      rest.remove_prefix(static_cast<size_t>(n));
    }
    // Closing the write end gives the reader end of file, which marks the document as complete.
    close(fd);
  });
}

// A document larger than a pipe holds at once, so that it arrives in pieces.
std::string stored_docx_of(size_t text_size) {
  // The Stored method keeps the text uncompressed, so the archive is at least text_size bytes:
  // 300,000 in the tests below.
  return test::ZipWriter()
      .add("word/document.xml",
           test::document_xml("<w:p><w:r><w:t>" + std::string(text_size, 'x') +
                              "</w:t></w:r></w:p>"),
           test::Method::Stored)
      .finish();
}

TEST(RunInput, DocumentPipedThroughDevStdinGivesTheSameJsonAsTheFile) {
  TempDir dir;
  const std::string doc = stored_docx_of(300000);
  // Named as /dev/stdin is, so that `source` is the same.
  const auto from_file = run_brindlecut({dir.write("stdin", doc)});
  // The file run is the reference, so it must succeed before the piped run is compared with it.
  ASSERT_EQ(from_file.status, 0) << from_file.err;

  int fds[2];
  // O_CLOEXEC keeps both pipe ends out of the started program except where one is passed as its
  // standard input. An inherited write end would keep the pipe from ever reaching end of file.
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  std::thread writer = feed(fds[1], doc);
  test::RunOptions options;
  options.stdin_fd = fds[0];
  // A reader that never sees end of file would hang. After 60 seconds the child is killed and the
  // status check fails.
  options.kill_after_seconds = 60;
  const auto piped = run_brindlecut({"/dev/stdin"}, options);
  // The read end is closed after the run, so a writer still blocked on a full pipe gets an error
  // and the join below returns.
  close(fds[0]);
  writer.join();
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err, "");
  EXPECT_TRUE(piped.out == from_file.out);
}

// "-" is standard input, whatever it is: a pipe, a regular file, a socket
// (which /dev/stdin cannot reopen); the output names it "stdin". A file
// named "-" is still there as "./-".
TEST(RunInput, DashIsStandardInput) {
  TempDir dir;
  const std::string doc = stored_docx_of(300000);
  const auto from_file = run_brindlecut({dir.write("stdin", doc)});
  ASSERT_EQ(from_file.status, 0) << from_file.err;

  // Each run gets fd as standard input and the temporary directory as working directory, so "./-"
  // below names the file written there.
  const auto run_with = [&](int fd, std::string argument = "-") {
    test::RunOptions options;
    options.stdin_fd = fd;
    options.cwd = dir.path();
    options.kill_after_seconds = 60;
    return run_brindlecut({std::move(argument)}, options);
  };
  const struct {
    const char* name;
    // connect fills fds[0] and fds[1] and returns 0 on success, as pipe2 and socketpair do. fds[0]
    // becomes the program's input, and the feeder writes to fds[1].
    int (*connect)(int fds[2]);
  } streams[] = {
      {"pipe", [](int fds[2]) { return pipe2(fds, O_CLOEXEC); }},
      {"socket",
       [](int fds[2]) { return socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds); }},
  };
  for (const auto& stream : streams) {
    SCOPED_TRACE(stream.name);
    int fds[2];
    ASSERT_EQ(stream.connect(fds), 0);
    std::thread writer = feed(fds[1], doc);
    const auto r = run_with(fds[0]);
    close(fds[0]);
    writer.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == from_file.out);
  }
  {
    SCOPED_TRACE("regular file, read from its start wherever it stands");
    const int fd = open(dir.write("in.docx", doc).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The descriptor's offset is moved 100 bytes in before the run, so the program must read the
    // file from its start, not from the current offset.
    ASSERT_EQ(lseek(fd, 100, SEEK_SET), 100);
    const auto r = run_with(fd);
    close(fd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == from_file.out);
  }
  {
    SCOPED_TRACE("a file named -");
    dir.write("-", doc);
    // "./-" is an ordinary path, so the file named "-" is read, and the output names its source
    // "-".
    const auto r = run_with(-1, "./-");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("{\"source\":\"-\",")) << r.out.substr(0, 40);
  }
  {
    SCOPED_TRACE("empty standard input");
    // As the trace says, standard input holds no bytes here. That fails like any input that is not
    // an archive: status 1 and the ZIP message.
    const auto r = run_with(-1);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: ZIP error: invalid Zip archive: Could not find EOCD\n");
  }
}

TEST(RunInput, FifoIsReadWhole) {
  TempDir dir;
  const std::string doc = stored_docx_of(300000);
  // The file and the FIFO are both named in.docx, in different directories, so the source field,
  // taken from the name, is the same in both outputs.
  fs::create_directories(dir.path() + "/file");
  fs::create_directories(dir.path() + "/fifo");
  const auto from_file = run_brindlecut({dir.write("file/in.docx", doc)});
  ASSERT_EQ(from_file.status, 0) << from_file.err;
  const std::string fifo = dir.path() + "/fifo/in.docx";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A writer that is there before the program opens the FIFO. Opening the
  // write end needs a reader, and writing needs one too until the program
  // has opened the FIFO: one that never reads is held for the run.
  const int held = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // Opening for writing without O_NONBLOCK blocks until a reader exists; the held reader above
  // lets it return at once.
  const int write_end = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(write_end, 0);
  std::thread writer = feed(write_end, doc);
  test::RunOptions options;
  options.kill_after_seconds = 60;
  // The program opens the FIFO as another reader and must keep reading, piece by piece, until the
  // feeder closes its end.
  const auto r = run_brindlecut({fifo}, options);
  close(held);  // a writer still writing now fails, and stops
  writer.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == from_file.out);
}

TEST(RunInput, InputsWithoutBytesEndAtOnceAsNoArchive) {
  TempDir dir;
  const std::string fifo = dir.path() + "/no-writer.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO that nobody writes to, and a character device.
  for (const std::string& input : {fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(input);
    test::RunOptions options;
    options.kill_after_seconds = 60;
    // Neither input ever yields a byte, so the run must end without waiting. The 60-second kill
    // turns a run that waits forever into a failed check rather than a hung test.
    const auto r = run_brindlecut({input}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: ZIP error: invalid Zip archive: Could not find EOCD\n");
  }
}

// Builds an image relationship with id and target inserted verbatim, without XML escaping, so a
// target can carry the raw control characters the warning test needs.
std::string image_rel(const std::string& id, const std::string& target) {
  return "<Relationship Id=\"" + id +
         "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
         "Target=\"" +
         target + "\"/>";
}

TEST(RunWarnings, ControlCharactersInATargetStayInOneEscapedLine) {
  // A line feed that would forge an error line, terminal sequences that set
  // the title and clear the screen, a bell, DEL and the one-character CSI.
  const std::string target =
      "media/x\nError: forged\r\t\x1b]0;owned\x07\x1b[2J\x7f\xc2\x9b"
      "2J";
  TempDir dir;
  // The .emf target gives the unsupported-format warning, and the .png one, absent from the
  // archive, gives the not-found warning. Both targets are resolved under word/.
  const std::string input =
      dir.write("d.docx", test::make_docx({{"word/document.xml", test::document_xml("<w:p/>")},
                                           {"word/_rels/document.xml.rels",
                                            test::rels_xml(image_rel("rId1", target + ".emf") +
                                                           image_rel("rId2", target + ".png"))}}));
  const auto r = run_brindlecut({input});
  // Warnings never fail the run; status stays 0 with an empty main document.
  EXPECT_EQ(r.status, 0);
  // Each control character appears as a printable escape, so each warning stays on one line and no
  // raw terminal sequence reaches standard error.
  const std::string shown =
      "word/media/x\\nError: forged\\r\\t\\x1b]0;owned\\x07\\x1b[2J\\x7f\\u009b2J";
  EXPECT_EQ(r.err, "warning: skipping unsupported image format: " + shown +
                       ".emf\n"
                       "warning: image not found in archive: " +
                       shown + ".png\n");
}

TEST(RunImages, StoredPictureLongerThanItsRecordedSizeIsNeverEmitted) {
  TempDir dir;
  // The picture is stored uncompressed with 2 MiB of data but a recorded size of 1, so reading the
  // entry produces more than the archive claims.
  const std::string input = dir.write(
      "d.docx",
      test::ZipWriter()
          .add("word/document.xml", test::document_xml("<w:p/>"))
          .add("word/_rels/document.xml.rels", test::rels_xml(image_rel("rId1", "media/big.png")))
          .add({.name = "word/media/big.png",
                .data = std::string(2 << 20, 'p'),
                .method = test::Method::Stored,
                .declared_size = 1})
          .finish());
  // Three image bounds: one below the data, the default, and 18446744073709551615, which is 2^64 -
  // 1. Each must fail the same way, so the size check does not depend on the image bound.
  for (const std::vector<std::string>& limit :
       {std::vector<std::string>{"--max-image-bytes", "100"}, std::vector<std::string>{},
        std::vector<std::string>{"--max-image-bytes", "18446744073709551615"}}) {
    std::vector<std::string> args = limit;
    args.push_back(input);
    const auto r = run_brindlecut(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The whole run fails with status 1 and no output, instead of emitting the picture.
    EXPECT_EQ(r.err, "Error: IO error: Decompressed data is longer than the recorded size\n");
  }
}

}  // namespace
}  // namespace bc
