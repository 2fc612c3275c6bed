// End-to-end runs of the built brindlecut-batch over generated folders:
// records, their order, documents byte for byte as brindlecut writes them,
// non-Word files, lock files, --out-dir, standard input, --timeout, a
// killed and resumed run, an interrupted one, an input truncated while it is
// read, and the command line's refusals.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/utf8.h"
#include "batch/record.h"
#include "batch/sha256.h"
#include "output/base64.h"
#include "support/test_files.h"
#include "support/zip_writer.h"

extern char** environ;

namespace bc::batch {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::RunResult;
using test::TempDir;

// Starts brindlecut-batch with args, stdin from stdin_path (or /dev/null),
// stdout and stderr to files in capture; returns the process id. SIGINT and
// SIGTERM start at their default actions, even when this process was
// started with them ignored (as a background job is).
pid_t spawn_batch(const std::vector<std::string>& args, const std::string& capture,
                  const std::string& stdin_path = "/dev/null") {
  std::vector<std::string> store{BRINDLECUT_BATCH_BINARY};
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (capture + "/stdout").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (capture + "/stderr").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, store[0].c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) throw std::runtime_error("posix_spawn failed");
  return pid;
}

int wait_status(pid_t pid) {
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// Returns once the process pid has path open or mapped, or has ended.
void wait_until_open(pid_t pid, const std::string& path) {
  const std::string proc = "/proc/" + std::to_string(pid);
  for (;;) {
    // A run that already ended (its /proc entry no longer names the
    // program) has nothing left to wait for.
    siginfo_t ended{};
    if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        ended.si_pid != 0) {
      return;
    }
    std::error_code ec;
    // Until the program runs, the process is a copy of this one, with its
    // descriptors.
    if (fs::read_symlink(proc + "/exe", ec) != fs::path(BRINDLECUT_BATCH_BINARY)) continue;
    if (read_file(proc + "/maps").find(path) != std::string::npos) return;
    for (const auto& fd : fs::directory_iterator(proc + "/fd", ec)) {
      if (fs::read_symlink(fd.path(), ec) == path) return;
    }
  }
}

RunResult run_batch(const std::vector<std::string>& args, const std::string& stdin_bytes = "") {
  TempDir capture;
  const std::string in = capture.write("stdin", stdin_bytes);
  const pid_t pid = spawn_batch(args, capture.path(), in);
  RunResult r;
  r.status = wait_status(pid);
  r.out = read_file(capture.path() + "/stdout");
  r.err = read_file(capture.path() + "/stderr");
  return r;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    out.push_back(text.substr(start, nl - start));
  }
  EXPECT_EQ(start, text.size()) << "text after the last newline";
  return out;
}

// What brindlecut -o writes for path, or "" when it fails.
std::string direct(const std::string& path) {
  TempDir dir;
  const std::string out = dir.path() + "/out.json";
  if (test::run_brindlecut({path, "-o", out}).status != 0) return "";
  return read_file(out);
}

std::string docx(const std::string& text) {
  return test::make_docx(
      {{"word/document.xml", test::document_xml("<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>")}});
}

// A document whose body is about mb megabytes of paragraphs: slow to parse,
// small to store.
std::string big_docx(size_t mb) {
  const std::string paragraph = "<w:p><w:r><w:t>Slow going</w:t></w:r></w:p>";
  std::string body;
  body.reserve(mb << 20);
  while (body.size() < (mb << 20)) body += paragraph;
  return test::ZipWriter()
      .add("word/document.xml", test::document_xml(body), test::Method::Zstd)
      .finish();
}

const std::string kOle2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// A compound file whose directory (at offset 512) names one stream.
std::string compound_file(const std::u16string& stream) {
  std::string file = kOle2 + std::string(1024 - kOle2.size(), '\0');
  for (size_t i = 0; i < stream.size(); ++i) file[640 + 2 * i] = static_cast<char>(stream[i]);
  file[640 + 64] = static_cast<char>(2 * (stream.size() + 1));
  file[640 + 66] = 2;
  return file;
}

// The record's "key":"value" pair for a string value, as it is written.
std::string pair(const std::string& key, const std::string& value) {
  std::string out = "\"" + key + "\":";
  append_lossy_json_string(out, value);
  return out;
}

// A folder with every kind of input; returns the input folder.
std::string make_tree(const TempDir& dir) {
  fs::create_directories(dir.path() + "/in/Nested/deeper");
  dir.write("in/Sample.docx", docx("lower"));
  dir.write("in/Sample.DOCX", docx("upper"));
  dir.write("in/~$Sample.docx", std::string("\x05Owner", 6));
  dir.write("in/Nested/deeper/note.docm", docx("deep"));
  dir.write("in/Nested/broken.docx", "this is no zip archive");
  dir.write("in/Nested/empty.docx", "");
  dir.write("in/legacy.docx", compound_file(u"WordDocument"));
  dir.write("in/locked.docx", compound_file(u"EncryptedPackage"));
  dir.write("in/paper.docx", "%PDF-1.7\n");
  dir.write("in/letter.docx", "{\\rtf1\\ansi hello}");
  dir.write("in/page.docx", "\xEF\xBB\xBF<!DOCTYPE html><p>");
  dir.write("in/sheet.docx", test::make_docx({{"xl/workbook.xml", "<workbook/>"}}));
  dir.write("in/notes.txt", "not taken");
  return dir.path() + "/in";
}

TEST(BatchRun, EveryInputGetsOneRecordInOrder) {
  TempDir dir;
  const std::string in = make_tree(dir);
  const auto r = run_batch({in, "-j", "2"});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> records = lines(r.out);

  const std::string not_docx = R"("error":{"kind":"not_a_docx","message":")";
  const struct {
    std::string rel;
    std::string expect;         // a part of the record after the head
    std::string detected = "";  // the error's detected_type, when it ends the error
  } expected[] = {
      {"Nested/broken.docx",
       R"("status":"error","error":{"kind":"zip","message":"ZIP error: invalid Zip archive: )"},
      {"Nested/deeper/note.docm", R"("status":"ok","document":)"},
      {"Nested/empty.docx", not_docx + "an empty file (0 bytes), not a Word document\"," +
                                R"("detected_type":"empty"}})"},
      {"Sample.DOCX", R"("status":"ok","document":)"},
      {"Sample.docx", R"("status":"ok","document":)"},
      {"legacy.docx", not_docx + "a Word 97-2003 document", "doc"},
      {"letter.docx", not_docx + "an RTF document", "rtf"},
      {"locked.docx", not_docx + "an encrypted (password-protected) Office document",
       "encrypted_office"},
      {"page.docx", not_docx + "an HTML page", "html"},
      {"paper.docx", not_docx + "a PDF file, not a Word document\",\"detected_type\":\"pdf\"}"},
      {"sheet.docx",
       R"x("error":{"kind":"not_a_docx","message":"Not a valid DOCX file (missing word/document.xml)"}})x"},
      {"~$Sample.docx", R"({"path":")" + in +
                            R"(/~$Sample.docx","status":"skipped",)"
                            R"("error":{"kind":"lock_file","message":")"},
  };
  ASSERT_EQ(records.size(), std::size(expected)) << r.out;
  for (size_t i = 0; i < records.size(); ++i) {
    const std::string path = in + "/" + expected[i].rel;
    const std::string& record = records[i];
    EXPECT_TRUE(record.starts_with("{" + pair("path", path) + ",")) << record;
    EXPECT_NE(record.find(expected[i].expect), std::string::npos) << record;
    if (!expected[i].detected.empty()) {
      EXPECT_NE(record.find(R"(","detected_type":")" + expected[i].detected + R"("})"),
                std::string::npos)
          << record;
    }
    if (expected[i].rel.starts_with("~$")) continue;
    const std::string bytes = read_file(path);
    EXPECT_NE(record.find(",\"size\":" + std::to_string(bytes.size()) + "," +
                          pair("sha256", sha256_hex(bytes)) + ","),
              std::string::npos)
        << record;
    const size_t at = record.find(",\"document\":");
    if (at != std::string::npos) {
      EXPECT_EQ(record.substr(at + 12), direct(path) + "}") << path;
    }
  }
  EXPECT_TRUE(r.err.starts_with("12 documents: 3 ok, 8 failed, 1 skipped (lock files) in "))
      << r.err;
  EXPECT_NE(r.err.find("\n  " + in + "/paper.docx: not_a_docx: a PDF file, not a Word document\n"),
            std::string::npos)
      << r.err;

  // One thread, or the records as they finish: the same records.
  EXPECT_EQ(run_batch({in, "-j1"}).out, r.out);
  auto unordered = lines(run_batch({"--unordered", in}).out);
  std::sort(unordered.begin(), unordered.end());
  auto sorted = records;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(unordered, sorted);
}

// Many small inputs, good and bad mixed, a few slow ones among them: every
// number of threads writes the same records in the same order as one
// thread, and --unordered the same records in some order.
TEST(BatchRun, ManyThreadsWriteEveryRecordOnceInOrder) {
  TempDir dir;
  std::string list;
  for (int i = 0; i < 300; ++i) {
    const std::string name = std::to_string(1000 + i) + ".docx";
    if (i % 7 == 3) {
      dir.write(name, std::to_string(i) + " is no zip archive");
    } else if (i % 101 == 50) {
      dir.write(name, big_docx(2));
    } else {
      dir.write(name, docx("doc " + std::to_string(i)));
    }
    list += dir.path() + "/" + name + "\n";
  }
  const std::string from = dir.write("list", list);
  const auto one = run_batch({"--files-from", from, "-j1"});
  ASSERT_EQ(lines(one.out).size(), 300u);
  for (const char* jobs : {"-j2", "-j3", "-j8"}) {
    SCOPED_TRACE(jobs);
    const auto r = run_batch({"--files-from", from, jobs});
    EXPECT_EQ(r.status, one.status);
    EXPECT_EQ(r.out, one.out);
    auto unordered = lines(run_batch({"--files-from", from, jobs, "--unordered"}).out);
    auto expected = lines(one.out);
    std::sort(unordered.begin(), unordered.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(unordered, expected);
  }
}

TEST(BatchRun, ErrorRecordSaysWhereTheFaultLies) {
  TempDir dir;
  dir.write("bad.docx", test::make_docx({{"word/document.xml", test::document_xml("")},
                                         {"word/footnotes.xml", "<w:footnotes><a></b>"}}));
  const auto r = run_batch({dir.path() + "/bad.docx"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(R"(,"part":"word/footnotes.xml","offset":16}})"), std::string::npos)
      << r.out;
}

TEST(BatchRun, OutDirMirrorsTheTreeWithoutCollisions) {
  TempDir dir;
  const std::string in = make_tree(dir);
  const std::string out = dir.path() + "/out";
  const std::string log = dir.path() + "/records.jsonl";
  const auto r = run_batch({"--out-dir", out, "-o", log, "--pretty", in, "-q"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  const struct {
    std::string input;
    std::string file;
  } written[] = {
      {"Sample.DOCX", "Sample.DOCX.json"},
      {"Sample.docx", "Sample.docx~2.json"},
      {"Nested/deeper/note.docm", "Nested/deeper/note.docm.json"},
  };
  for (const auto& w : written) {
    const std::string json = read_file(out + "/" + w.file);
    EXPECT_TRUE(json.starts_with("{\n  \"source\": ")) << w.file;
    EXPECT_NE(read_file(log).find(pair("output", w.file) + "}\n"), std::string::npos) << w.file;
    TempDir scratch;
    const std::string pretty = scratch.path() + "/p.json";
    test::run_brindlecut({"-p", in + "/" + w.input, "-o", pretty});
    EXPECT_EQ(json, read_file(pretty)) << w.file;
  }
  // Failed documents leave no file, and nothing temporary stays.
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(out)) files += e.is_regular_file();
  EXPECT_EQ(files, std::size(written));
  EXPECT_EQ(lines(read_file(log)).size(), 12u);
}

// A file name that is no UTF-8 reaches the record's "path" and the
// document's "source" as UTF-8, each stray byte as U+FFFD, in a record and
// in an --out-dir file alike.
TEST(BatchRun, NamesThatAreNoUtf8GiveUtf8Output) {
  TempDir dir;
  const std::string in = dir.path() + "/in";
  fs::create_directories(in);
  dir.write("in/bad\xff\xc3.docx", docx("odd name"));
  const std::string source = "\"source\":\"bad\xEF\xBF\xBD\xEF\xBF\xBD.docx\"";
  const auto r = run_batch({in, "-q"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(is_valid_utf8(r.out));
  EXPECT_NE(r.out.find(source), std::string::npos) << r.out;
  const std::string out = dir.path() + "/out";
  ASSERT_EQ(run_batch({in, "-q", "--out-dir", out, "-o", dir.path() + "/log"}).status, 0);
  const std::string file = read_file(out + "/bad\xff\xc3.docx.json");
  EXPECT_TRUE(is_valid_utf8(file));
  EXPECT_NE(file.find(source), std::string::npos) << file;
}

// With --format markdown a record holds brindlecut's Markdown as the string
// "markdown", and --out-dir writes it to NAME.md.
TEST(BatchRun, MarkdownRecordsAndFiles) {
  TempDir dir;
  fs::create_directories(dir.path() + "/in");
  const std::string doc = dir.write("in/a.docx", test::text_docx("Hi *there*"));
  const std::string markdown = test::run_brindlecut({"--format", "markdown", doc}).out;
  ASSERT_EQ(markdown, "Hi \\*there\\*\n");

  const auto r = run_batch({"--format", "markdown", doc, "-q"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> records = lines(r.out);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].ends_with(R"(,"status":"ok","markdown":"Hi \\*there\\*\n"})"))
      << records[0];
  EXPECT_EQ(records[0].find("\"document\""), std::string::npos);

  const std::string out = dir.path() + "/out";
  const std::string log = dir.path() + "/records.jsonl";
  const auto to_dir =
      run_batch({"--format=markdown", "--out-dir", out, "-o", log, dir.path() + "/in", "-q"});
  EXPECT_EQ(to_dir.status, 0) << to_dir.err;
  EXPECT_EQ(read_file(out + "/a.docx.md"), markdown);
  EXPECT_NE(read_file(log).find(pair("output", "a.docx.md") + "}\n"), std::string::npos);
}

// The view reaches every document: the file written is what brindlecut
// writes with the same options; in the word view (--view word, --styles, or
// Markdown's own) the styled paragraph is a heading.
TEST(BatchRun, ViewReachesTheDocuments) {
  TempDir dir;
  fs::create_directories(dir.path() + "/in");
  const std::string doc = dir.write(
      "in/styled.docx",
      test::make_docx(
          {{"word/document.xml",
            test::document_xml("<w:p><w:pPr><w:pStyle w:val=\"K\"/></w:pPr><w:r><w:t>Top"
                               "</w:t></w:r></w:p>")},
           {"word/_rels/document.xml.rels",
            test::rels_xml("<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats."
                           "org/officeDocument/2006/relationships/styles\" "
                           "Target=\"styles.xml\"/>")},
           {"word/styles.xml",
            "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
            "main\"><w:style w:type=\"paragraph\" w:styleId=\"K\"><w:name w:val=\"heading "
            "3\"/></w:style></w:styles>"}}));
  const std::string heading = R"("type":"heading","level":3,"text":"Top")";
  const struct {
    std::vector<std::string> args;
    std::string extension;
    std::string holds;  // what the file holds
  } cases[] = {
      {{"--styles"}, ".json", heading},
      {{"--view", "word"}, ".json", heading},
      {{}, ".json", R"("type":"paragraph","text":"Top")"},
      {{"--format", "markdown"}, ".md", "### Top\n"},
      {{"--format", "markdown", "--view=markup"}, ".md", "Top\n"},
  };
  int run = 0;
  for (const auto& c : cases) {
    const std::string out = dir.path() + "/out" + std::to_string(run++);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--out-dir", out, dir.path() + "/in", "-q"});
    const auto r = run_batch(args);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string written = read_file(out + "/styled.docx" + c.extension);
    EXPECT_NE(written.find(c.holds), std::string::npos) << written;
    const std::string single = out + "/single";
    args = c.args;
    args.insert(args.end(), {doc, "-o", single});
    ASSERT_EQ(test::run_brindlecut(args).status, 0);
    EXPECT_EQ(read_file(single), written);
  }
}

TEST(BatchRun, StandardInputAsDocumentOrAsList) {
  TempDir dir;
  const std::string a = dir.write("a.docx", docx("A"));
  const std::string b = dir.write("b c.docx", docx("B"));
  const auto piped = run_batch({"-"}, docx("A"));
  EXPECT_EQ(piped.status, 0) << piped.err;
  const std::string sha = sha256_hex(docx("A"));
  EXPECT_EQ(piped.out, R"({"path":"-","size":)" + std::to_string(docx("A").size()) +
                           R"(,"sha256":")" + sha + R"(","status":"ok","document":)" +
                           R"({"source":"stdin","sections":[{"type":"paragraph","text":"A"}],)"
                           R"("images":[]}})"
                           "\n");

  const std::string list = b + std::string(1, '\0') + a + std::string(1, '\0');
  const auto listed = run_batch({"--files-from", "-"}, list);
  EXPECT_EQ(listed.status, 0) << listed.err;
  const auto records = lines(listed.out);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(records[0].starts_with("{" + pair("path", b))) << records[0];
  EXPECT_TRUE(records[1].starts_with("{" + pair("path", a))) << records[1];
  // The summary comes whether or not stderr is a terminal; -q keeps an
  // all-ok run silent.
  EXPECT_TRUE(listed.err.starts_with("2 documents: 2 ok, 0 failed in 0:0")) << listed.err;
  EXPECT_EQ(lines(listed.err).size(), 1u);
  const auto quiet = run_batch({"-q", "--files-from", "-"}, list);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

TEST(BatchRun, TimeoutFailsTheSlowDocumentAlone) {
  TempDir dir;
  fs::create_directory(dir.path() + "/in");
  dir.write("in/a.docx", docx("before"));
  dir.write("in/b-slow.docx", big_docx(48));
  dir.write("in/c.docx", docx("after"));
  const auto r = run_batch({dir.path() + "/in", "--timeout", "0.05", "--no-limits", "-j2"});
  EXPECT_EQ(r.status, 1);
  const auto records = lines(r.out);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_NE(records[0].find(R"("status":"ok")"), std::string::npos);
  EXPECT_NE(records[1].find(R"("status":"error","error":{"kind":"limit",)"), std::string::npos)
      << records[1].substr(0, 400);
  EXPECT_NE(records[2].find(R"("status":"ok")"), std::string::npos);
}

// A one-thread run over count documents in dir whose sixth input is a FIFO
// held open without writing: started, and waited on until the five records
// before the FIFO are in the records file log. The caller ends the run and
// closes held.
struct StuckRun {
  std::vector<std::string> paths;  // the inputs, in order
  std::vector<std::string> args;   // the run's arguments
  int held = -1;                   // the FIFO's writing end
  pid_t pid = -1;
};

void start_stuck_run(TempDir& dir, int count, const std::string& log, const std::string& capture,
                     StuckRun& run, const std::string& jobs = "-j1") {
  for (int i = 0; i < count; ++i) {
    const std::string path = dir.path() + "/d" + std::to_string(10 + i) + ".docx";
    if (i == 5) {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else {
      dir.write(fs::path(path).filename(), docx("doc " + std::to_string(i)));
    }
    run.paths.push_back(path);
  }
  run.held = open(run.paths[5].c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(run.held, 0);
  run.args = run.paths;
  run.args.insert(run.args.end(), {jobs, "-o", log});
  run.pid = spawn_batch(run.args, capture);
  for (int waited = 0; lines(read_file(log)).size() < 5 && waited < 60000; waited += 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(BatchRun, KilledRunResumesWithoutLossOrDuplicates) {
  TempDir dir;
  TempDir capture;
  // Stuck on the FIFO, its first five records written, when it is killed.
  const std::string log = dir.path() + "/records.jsonl";
  StuckRun run;
  start_stuck_run(dir, 12, log, capture.path(), run);
  if (HasFatalFailure()) return;
  const std::vector<std::string>& paths = run.paths;
  std::vector<std::string>& args = run.args;
  kill(run.pid, SIGKILL);
  EXPECT_EQ(wait_status(run.pid), 128 + SIGKILL);
  close(run.held);
  const std::string before = read_file(log);
  ASSERT_EQ(lines(before).size(), 5u);
  // As if the kill had come in the middle of a write.
  std::ofstream(log, std::ios::app) << "{" << pair("path", paths[5]) << ",\"size";
  // The document is there now.
  fs::remove(paths[5]);
  dir.write(fs::path(paths[5]).filename(), docx("doc 5"));

  args.push_back("--resume");
  args[args.size() - 4] = "-j2";
  const auto resumed = run_batch(args);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  const std::string after = read_file(log);
  EXPECT_TRUE(after.starts_with(before));
  const auto records = lines(after);
  ASSERT_EQ(records.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_TRUE(records[i].starts_with("{" + pair("path", paths[i]))) << records[i];
    EXPECT_NE(records[i].find(R"("status":"ok")"), std::string::npos) << records[i];
  }
  // Resuming a finished run adds nothing.
  EXPECT_EQ(run_batch(args).status, 0);
  EXPECT_EQ(read_file(log), after);
}

// Two names alike but for a stray byte, which "path" shows as the same
// U+FFFD: the one that failed is done again, the one recorded ok is not.
TEST(BatchRun, ResumeTellsApartNamesThatLookAlike) {
  TempDir dir;
  fs::create_directories(dir.path() + "/in");
  const std::string failed = dir.write("in/a\xfe.docx", "no zip yet");
  dir.write("in/a\xff.docx", docx("done"));
  const std::string log = dir.path() + "/records.jsonl";
  const std::vector<std::string> args{dir.path() + "/in", "-q", "-o", log};
  EXPECT_EQ(run_batch(args).status, 1);
  const auto first = lines(read_file(log));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].substr(0, first[0].find(",\"path_base64\"")),
            first[1].substr(0, first[1].find(",\"path_base64\"")));

  dir.write("in/a\xfe.docx", docx("fixed"));
  std::vector<std::string> resume = args;
  resume.push_back("--resume");
  const auto resumed = run_batch(resume);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  const auto after = lines(read_file(log));
  ASSERT_EQ(after.size(), 3u);
  std::string key;
  key += "\"path_base64\":\"" + base64_encode(failed) + "\"";
  EXPECT_NE(after[2].find(key), std::string::npos) << after[2];
  EXPECT_NE(after[2].find(R"("status":"ok")"), std::string::npos) << after[2];
}

TEST(BatchRun, ClosedStdoutStopsTheRun) {
  TempDir dir;
  for (int i = 0; i < 50; ++i) dir.write(std::to_string(i) + ".docx", docx("x"));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  TempDir capture;
  std::vector<std::string> store{BRINDLECUT_BATCH_BINARY, dir.path()};
  std::vector<char*> argv;
  for (auto& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, (capture.path() + "/err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, store[0].c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  EXPECT_EQ(wait_status(pid), 3);
  EXPECT_EQ(read_file(capture.path() + "/err"),
            "Failed to write to stdout: Broken pipe (os error 32)\n");
}

TEST(BatchRun, InterruptedRunSaysWhatIsLeftAndHowToContinue) {
  const struct {
    int signal;
    const char* jobs;  // with more threads, later records wait unwritten
  } cases[] = {{SIGINT, "-j1"}, {SIGTERM, "-j1"}, {SIGINT, "-j3"}};
  for (const auto& [signal, jobs] : cases) {
    SCOPED_TRACE(testing::Message() << signal << " " << jobs);
    TempDir dir;
    TempDir capture;
    // Waiting on the FIFO, five records written, when the signal comes; a
    // records file name the command has to quote for the shell.
    const std::string log = dir.path() + "/it's records.jsonl";
    StuckRun run;
    start_stuck_run(dir, 8, log, capture.path(), run, jobs);
    if (HasFatalFailure()) return;
    const std::vector<std::string>& paths = run.paths;
    const std::vector<std::string>& args = run.args;
    kill(run.pid, signal);
    EXPECT_EQ(wait_status(run.pid), 128 + signal);
    close(run.held);
    // With more threads, the documents done behind the stuck one get their
    // records as the run stops.
    const size_t done = lines(read_file(log)).size();
    if (std::string_view(jobs) == "-j1") {
      EXPECT_EQ(done, 5u);
    } else {
      EXPECT_TRUE(done >= 5 && done <= 7) << done;
    }
    const std::string n = std::to_string(done);
    const std::string left = std::to_string(paths.size() - done);

    const std::string err = read_file(capture.path() + "/stderr");
    const std::string name = signal == SIGINT ? "SIGINT" : "SIGTERM";
    std::string command = BRINDLECUT_BATCH_BINARY;
    for (const std::string& a : args)
      command += " " + (a == log ? "'" + dir.path() + "/it'\\''s records.jsonl'" : a);
    command += " --resume";
    EXPECT_TRUE(err.starts_with(n + " documents: " + n + " ok, 0 failed in 0:0")) << err;
    EXPECT_TRUE(err.ends_with("\nInterrupted by " + name + ": " + left + " left; to continue:\n  " +
                              command + "\n"))
        << err;

    // The command it gives finishes the run.
    fs::remove(paths[5]);
    dir.write(fs::path(paths[5]).filename(), docx("doc 5"));
    const auto resumed = test::run_program({"/bin/sh", "-c", command});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_TRUE(resumed.err.starts_with(left + " document" + (left == "1" ? "" : "s") + ": " +
                                        left + " ok, 0 failed, " + n + " done before in "))
        << resumed.err;
    EXPECT_EQ(lines(read_file(log)).size(), paths.size());
  }
}

// --out-dir without -o keeps the records below the folder, where --resume
// finds them; stopped while the first input is stuck, the run counts the
// files the others already got, and its command continues it.
TEST(BatchRun, InterruptedOutDirRunCountsItsFilesAndResumes) {
  TempDir dir;
  TempDir capture;
  const std::string fifo = dir.path() + "/a-slow.docx";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int held = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  std::vector<std::string> args{fifo};
  for (int i = 0; i < 6; ++i) {
    args.push_back(dir.write("b" + std::to_string(i) + ".docx", docx("doc " + std::to_string(i))));
  }
  const std::string out = dir.path() + "/out";
  args.insert(args.end(), {"-j2", "--out-dir", out});
  const pid_t pid = spawn_batch(args, capture.path());
  const auto written = [&] {
    size_t files = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(out, ec)) {
      files += e.path().extension() == ".json";
    }
    return files;
  };
  for (int waited = 0; written() < 6 && waited < 60000; waited += 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(written(), 6u);
  kill(pid, SIGINT);
  EXPECT_EQ(wait_status(pid), 128 + SIGINT);
  close(held);
  const std::string err = read_file(capture.path() + "/stderr");
  EXPECT_TRUE(err.starts_with("6 documents: 6 ok, 0 failed in 0:0")) << err;
  std::string command = BRINDLECUT_BATCH_BINARY;
  for (const std::string& a : args) command += " " + a;
  command += " --resume";
  EXPECT_TRUE(err.ends_with("\nInterrupted by SIGINT: 1 left; to continue:\n  " + command + "\n"))
      << err;
  const std::string records = out + "/brindlecut-batch.jsonl";
  EXPECT_EQ(lines(read_file(records)).size(), 6u);

  fs::remove(fifo);
  dir.write("a-slow.docx", docx("slow"));
  const auto resumed = test::run_program({"/bin/sh", "-c", command});
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_TRUE(resumed.err.starts_with("1 document: 1 ok, 0 failed, 6 done before in "))
      << resumed.err;
  EXPECT_EQ(lines(read_file(records)).size(), 7u);
  // A file named directly goes to its path below the folder.
  EXPECT_TRUE(fs::exists(out + fifo + ".json"));
}

TEST(BatchRun, InterruptedRunWithoutRecordsFileHasNothingToResume) {
  TempDir dir;
  const std::string fifo = dir.path() + "/slow.docx";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int held = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  TempDir capture;
  const pid_t pid = spawn_batch({fifo}, capture.path());
  wait_until_open(pid, fifo);
  kill(pid, SIGINT);
  EXPECT_EQ(wait_status(pid), 128 + SIGINT);
  close(held);
  const std::string err = read_file(capture.path() + "/stderr");
  EXPECT_TRUE(err.starts_with("0 documents: 0 ok, 0 failed in 0:0")) << err;
  EXPECT_TRUE(
      err.ends_with("\nInterrupted by SIGINT: 1 left (without --output there is nothing to "
                    "resume)\n"))
      << err;
}

// Another process truncates a large input while the run reads it: that
// document's record says what came of it, and the run goes on.
TEST(BatchRun, LargeInputTruncatedWhileReadFailsAlone) {
  TempDir dir;
  // Stored, so that its bytes are read straight from the input while the
  // body is parsed; well over the size from which inputs were once mapped.
  const std::string paragraph = "<w:p><w:r><w:t>Long enough</w:t></w:r></w:p>";
  std::string body;
  while (body.size() < (size_t{24} << 20)) body += paragraph;
  const std::string big =
      test::ZipWriter()
          .add("word/document.xml", test::document_xml(body), test::Method::Stored)
          .finish();
  const std::string before = dir.write("a.docx", docx("before"));
  const std::string large = dir.write("b.docx", big);
  const std::string after = dir.write("c.docx", docx("after"));
  TempDir capture;
  const pid_t pid = spawn_batch({"-j1", before, large, after}, capture.path());
  // As soon as the run has the large input open or mapped, it shrinks to
  // one page.
  wait_until_open(pid, large);
  ASSERT_EQ(truncate(large.c_str(), 4096), 0);
  const int status = wait_status(pid);
  EXPECT_TRUE(status == 0 || status == 1) << status;
  const auto records = lines(read_file(capture.path() + "/stdout"));
  ASSERT_EQ(records.size(), 3u) << read_file(capture.path() + "/stderr");
  EXPECT_TRUE(records[1].starts_with("{" + pair("path", large))) << records[1].substr(0, 200);
  EXPECT_NE(records[2].find(R"("text":"after")"), std::string::npos) << records[2];
}

TEST(BatchCommandLine, RefusalsStopBeforeAnyWork) {
  TempDir dir;
  const std::string in = dir.write("a.docx", docx("a"));
  const std::string out = dir.path() + "/never.jsonl";
  const auto r = run_batch({in, "-o", out, "--jobs", "x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "error: invalid value 'x' for '--jobs <N>': invalid digit found in string\n\n"
            "For more information, try '--help'.\n");
  EXPECT_FALSE(fs::exists(out));

  const auto help = run_batch({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(
      help.out.starts_with("Extract many DOCX files to JSON Lines, on every core\n\n"
                           "Usage: brindlecut-batch [OPTIONS] [PATH]...\n"))
      << help.out;
  const auto version = run_batch({"-V"});
  EXPECT_EQ(version.out, "brindlecut-batch " BRINDLECUT_VERSION "\n");

  const auto missing = run_batch({"--files-from", dir.path() + "/no-list"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "Failed to read the list of files: No such file or directory (os error 2)\n");
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace bc::batch
