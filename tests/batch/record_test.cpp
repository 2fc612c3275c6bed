/*
 * Tests JSON Lines records and resuming. record_head() writes either the opening of a record that
 * ends at "document": for the document JSON and kRecordTail, or a whole line.
 * append_lossy_json_string() escapes text and replaces bad UTF-8. read_record_key() reads the path
 * and status back, scan_for_resume() gathers ok paths and cuts a partial last line, and
 * write_record() writes three pieces as one line.
 */
#include "batch/record.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "base/utf8.h"
#include "batch/records_file.h"
#include "support/test_files.h"

namespace bc::batch {
namespace {

TEST(RecordHead, KeysInOrderAndLeftOutWhenEmpty) {
  const std::string_view warnings[] = {"warning: a", "warning: \"b\""};
  RecordHead ok;
  ok.path = "in/a.docx";
  ok.size = 1234;
  ok.sha256 = "ab";
  ok.warnings = warnings;
  // With true, the head stops at "document":, ready for the document. An unset status is "ok", and
  // warnings are escaped like any string.
  EXPECT_EQ(record_head(ok, true), R"({"path":"in/a.docx","size":1234,"sha256":"ab","status":"ok",)"
                                   R"("warnings":["warning: a","warning: \"b\""],"document":)");

  RecordHead failed;
  failed.path = "x";
  failed.status = Status::Error;
  failed.error_kind = "io";
  failed.error_message = "IO error: gone";
  // With false, the line closes with "}" and a newline. A failed record with no size leaves out
  // "size", but a size of 0 is written, as the "written" record shows.
  EXPECT_EQ(record_head(failed, false),
            R"({"path":"x","status":"error","error":{"kind":"io","message":"IO error: gone"}})"
            "\n");

  // Where the error lies comes after the message, each key only when known.
  failed.error_kind = "xml";
  failed.error_message = "XML error: m";
  failed.error_part = "word/footnotes.xml";
  // An offset of 0 is still written, so a known offset is told apart from an absent one. The
  // largest 64-bit offset is printed in full.
  failed.error_offset = 0;
  EXPECT_EQ(record_head(failed, false),
            R"({"path":"x","status":"error","error":{"kind":"xml","message":"XML error: m",)"
            R"("part":"word/footnotes.xml","offset":0}})"
            "\n");
  failed.error_part = {};
  failed.error_offset = 18446744073709551615u;
  EXPECT_EQ(record_head(failed, false),
            R"({"path":"x","status":"error","error":{"kind":"xml","message":"XML error: m",)"
            R"("offset":18446744073709551615}})"
            "\n");

  RecordHead written;
  written.path = "y";
  written.size = 0;
  written.output = "y.json";
  EXPECT_EQ(record_head(written, false), R"({"path":"y","size":0,"status":"ok","output":"y.json"})"
                                         "\n");
}

TEST(RecordHead, StringsAreValidJsonWhateverThePathHolds) {
  const struct {
    std::string in;
    std::string json;
  } cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"line\nfeed\ttab\x01\x1f\x7f", R"("line\nfeed\ttab\u0001\u001f)"
                                      "\x7f\""},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
      {"bad\xff byte", "\"bad\xef\xbf\xbd byte\""},
      {"cut \xc3", "\"cut \xef\xbf\xbd\""},
      {"overlong \xc0\xaf", "\"overlong \xef\xbf\xbd\xef\xbf\xbd\""},
      {"surrogate \xed\xa0\x80", "\"surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) {
    std::string out;
    append_lossy_json_string(out, c.in);
    EXPECT_EQ(out, c.json) << c.in;
    // What a record holds is what resume compares.
    auto key = read_record_key("{\"path\":" + out + ",\"status\":\"ok\"}");
    ASSERT_TRUE(key) << c.in;
    // The key read back equals the repaired input, so resume compares what the record actually
    // holds.
    EXPECT_EQ(key->key, repair_utf8(c.in));
  }
}

// Names whose stray bytes look alike as U+FFFD: a record keeps the bytes
// too, and resume tells the inputs apart by them.
TEST(ResumeKey, PathsThatLookAlikeStayApart) {
  const struct {
    std::string path;
    std::string extra;  // what follows "path" in the record
  } cases[] = {
      {"a/b.docx", ""},
      {"a/\xef\xbf\xbd.docx", ""},
      {"a/\xff.docx", R"(,"path_base64":"YS//LmRvY3g=")"},
      {"a/\xfe.docx", R"(,"path_base64":"YS/+LmRvY3g=")"},
  };
  std::unordered_set<std::string> keys;
  for (const auto& c : cases) {
    RecordHead head;
    head.path = c.path;
    const std::string line = record_head(head, false);
    std::string start = "{\"path\":";
    append_lossy_json_string(start, c.path);
    EXPECT_TRUE(line.starts_with(start + c.extra + ",\"status\":\"ok\"}")) << line;
    // The trailing newline is dropped before reading the key.
    const auto key = read_record_key(line.substr(0, line.size() - 1));
    ASSERT_TRUE(key) << line;
    EXPECT_EQ(key->key, resume_key(c.path)) << line;
    keys.insert(key->key);
  }
  // Four distinct keys show that no two inputs collapse into one.
  EXPECT_EQ(keys.size(), std::size(cases));
}

TEST(ReadRecordKey, PathAndStatusBeforeTheFirstContainer) {
  const struct {
    const char* line;
    const char* path;  // nullptr: no key
    const char* status;
  } cases[] = {
      {R"({"path":"a","size":3,"sha256":"ff","status":"ok","document":{"path":"z"}})", "a", "ok"},
      {R"({"path":"a\u00e9\ud83d\ude00\/","status":"error","error":{}})",
       "a\xc3\xa9\xf0\x9f\x98\x80/", "error"},
      {R"( { "path" : "b" , "status" : "skipped" } )", "b", "skipped"},
      {R"({"path":"a","error":{"kind":"x"},"status":"ok"})", nullptr, nullptr},
      {R"({"path":"a","size":3)", nullptr, nullptr},
      {R"({"path":"a)", nullptr, nullptr},
      {R"({"path":"a\q","status":"ok"})", nullptr, nullptr},
      {R"(["path","a"])", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto key = read_record_key(c.line);
    if (!c.path) {
      EXPECT_FALSE(key) << c.line;
      continue;
    }
    ASSERT_TRUE(key) << c.line;
    EXPECT_EQ(key->key, c.path);
    EXPECT_EQ(key->status, c.status);
  }
}

int open_rw(const std::string& path) {
  // Read-write access lets scan_for_resume both read the file and cut it.
  return ::open(path.c_str(), O_RDWR | O_APPEND);
}

TEST(ScanForResume, CollectsOkPathsAndCutsAPartialLastLine) {
  test::TempDir dir;
  // A long document line spans several read chunks.
  const std::string long_doc = "{\"text\":\"" + std::string(3 << 20, 'x') + "\"}";
  const std::string kept = R"({"path":"a","status":"ok","document":)" + long_doc + "}\n" +
                           R"({"path":"b","status":"error","error":{"kind":"io"}})"
                           "\n"
                           "not a record\n" +
                           R"({"path":"c","sha256":"00","status":"ok","document":{}})"
                           "\n";
  const std::string partial = R"({"path":"d","status":"ok","docu)";
  const std::string path = dir.write("records.jsonl", kept + partial);
  const int fd = open_rw(path);
  auto scan = scan_for_resume(fd);
  ::close(fd);
  ASSERT_TRUE(scan);
  // Error records and non-record lines add nothing to the ok keys.
  EXPECT_EQ(scan->ok_keys, (std::unordered_set<std::string>{"a", "c"}));
  // Exactly the partial final line is cut, leaving the file ending at the last newline.
  EXPECT_EQ(scan->cut_bytes, partial.size());
  EXPECT_TRUE(test::read_file(path) == kept);

  // A whole file is left as it is.
  const int again = open_rw(path);
  auto rescan = scan_for_resume(again);
  ::close(again);
  ASSERT_TRUE(rescan);
  // A file that already ends in a newline is scanned with nothing cut.
  EXPECT_EQ(rescan->cut_bytes, 0u);
  EXPECT_TRUE(test::read_file(path) == kept);
}

TEST(WriteRecord, OneLineFromThreePieces) {
  test::TempDir dir;
  const std::string path = dir.write("out", "");
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  // The head, document and kRecordTail join into one line. Empty second and third pieces are
  // allowed.
  ASSERT_TRUE(write_record(fd, R"({"path":"a","document":)", "{}", kRecordTail));
  ASSERT_TRUE(write_record(fd, "{\"path\":\"b\"}\n", {}, {}));
  ::close(fd);
  EXPECT_EQ(test::read_file(path), "{\"path\":\"a\",\"document\":{}}\n{\"path\":\"b\"}\n");

  // Writing to /dev/full fails with ENOSPC, and the error text carries the OS message and number.
  const int closed = ::open("/dev/full", O_WRONLY);
  auto full = write_record(closed, "x", "y", "\n");
  ::close(closed);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), "No space left on device (os error 28)");
}

}  // namespace
}  // namespace bc::batch
