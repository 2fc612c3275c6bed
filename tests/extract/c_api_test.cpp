// The C API against the command line: same bytes, same messages, warnings
// handed back instead of printed, and many extractions at once.
#include "brindlecut.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/test_files.h"
#include "support/zip_writer.h"

namespace bc {
namespace {

// Deleters that let unique_ptr free C API objects on scope exit, including when an ASSERT returns
// early from a test.
struct ResultFree {
  void operator()(brindlecut_result* r) const { brindlecut_result_free(r); }
};
struct OptionsFree {
  void operator()(brindlecut_options* o) const { brindlecut_options_free(o); }
};
using ResultPtr = std::unique_ptr<brindlecut_result, ResultFree>;
using OptionsPtr = std::unique_ptr<brindlecut_options, OptionsFree>;

// The sample document in the source tree, located through the build-defined BRINDLECUT_SOURCE_DIR.
const std::string kSample = std::string(BRINDLECUT_SOURCE_DIR) + "/samples/sample.docx";

// Copies the result's output bytes, using the reported size. A null pointer, as on failure,
// becomes the text "(no json)", so comparisons fail readably instead of building a string from
// null. With the Markdown format the same accessor returns the Markdown.
std::string json_of(const brindlecut_result* r) {
  size_t size = 0;
  const char* data = brindlecut_result_json(r, &size);
  return data ? std::string(data, size) : std::string("(no json)");
}

// What the program writes for args with -o, or its "Error: " line's text.
std::string program_output(const std::vector<std::string>& args) {
  test::TempDir dir;
  const std::string out = dir.path() + "/out.json";
  std::vector<std::string> all = args;
  all.insert(all.end(), {"-o", out});
  const auto run = test::run_brindlecut(all);
  // A failed run returns all of standard error, which begins "Error: " and ends in a newline.
  // Tests compare it with the C API message wrapped the same way.
  if (run.status != 0) return run.err;
  // Files written with -o carry no trailing newline, so the content matches the C API's bytes
  // directly.
  return test::read_file(out);
}

TEST(CApi, SameBytesAsTheProgramFromPathAndMemory) {
  const std::string bytes = test::read_file(kSample);
  // Each case pairs option settings with the equivalent command line. 10485760 is the default
  // image bound, as GettersReadSettingsAndDefaults shows, so the compact and no_images cases set
  // the bound to the value it already holds.
  const struct {
    const char* name;
    bool pretty;
    bool images;
    uint64_t max_image_bytes;
    std::vector<std::string> args;
  } cases[] = {
      {"compact", false, true, 10485760, {kSample}},
      {"pretty", true, true, 100000, {"--pretty", "--max-image-bytes", "100000", kSample}},
      {"no_images", false, false, 10485760, {"--no-images", kSample}},
  };
  for (const auto& c : cases) {
    // Fresh options for each case, so a setting from one case cannot leak into the next.
    OptionsPtr options(brindlecut_options_new());
    brindlecut_options_set_pretty(options.get(), c.pretty);
    brindlecut_options_set_images(options.get(), c.images);
    brindlecut_options_set_max_image_bytes(options.get(), c.max_image_bytes);
    const std::string expected = program_output(c.args);

    ResultPtr from_path(brindlecut_extract_file(kSample.c_str(), options.get()));
    ASSERT_EQ(brindlecut_result_status(from_path.get()), BRINDLECUT_OK) << c.name;
    EXPECT_EQ(json_of(from_path.get()), expected) << c.name;

    // The memory call gets the file's base name, the source name the program reports for the path.
    ResultPtr from_memory(
        brindlecut_extract_memory(bytes.data(), bytes.size(), "sample.docx", options.get()));
    ASSERT_EQ(brindlecut_result_status(from_memory.get()), BRINDLECUT_OK) << c.name;
    EXPECT_EQ(json_of(from_memory.get()), expected) << c.name;
  }
}

// Bytes without a name are named as the program names standard input.
TEST(CApi, UnnamedBytesAreNamedAsStandardInput) {
  const std::string bytes = test::read_file(kSample);
  const int fd = open(kSample.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  test::RunOptions options;
  options.stdin_fd = fd;
  // The program reads "-" from a regular-file descriptor, and its output is the reference for how
  // standard input is named.
  const auto piped = test::run_brindlecut({"-"}, options);
  close(fd);
  ASSERT_EQ(piped.status, 0) << piped.err;
  // A null name and an empty one must both produce the name the program gives standard input. Null
  // options run with the defaults.
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    ResultPtr r(brindlecut_extract_memory(bytes.data(), bytes.size(), name, nullptr));
    // The program ends standard output with a newline that the C API's JSON lacks.
    EXPECT_EQ(json_of(r.get()) + "\n", piped.out) << (name ? "\"\"" : "NULL");
  }
}

// Each kind of failure with the program's message; a file that is plainly
// something else says what it is, and one that cannot be read its errno.
TEST(CApi, ErrorKindsAndTheProgramsMessages) {
  test::TempDir dir;
  const std::string missing = dir.path() + "/missing.docx";
  const std::string no_main = dir.write("no-main.docx", test::make_docx({{"word/x.xml", "<a/>"}}));
  const std::string bad_xml = dir.write(
      "bad-xml.docx", test::make_docx({{"word/document.xml", test::document_xml("")},
                                       {"word/_rels/document.xml.rels",
                                        "<Relationships><Relationship></Relationships>"}}));
  const std::string not_zip = dir.write("text.docx", "plain text, not an archive\n");
  const std::string pdf = dir.write("paper.docx", "%PDF-1.7\n%\xE2\xE3\n");
  const std::string empty = dir.write("empty.docx", "");
  const std::string html = dir.write("page.docx", "\n<!DOCTYPE html><title>x</title>");
  const std::string folder = dir.path() + "/folder.docx";
  // A directory where a file is expected; the case below expects an I/O error carrying EISDIR.
  std::filesystem::create_directory(folder);
  // detected_type is filled only for not-a-DOCX failures whose content is recognised (PDF, empty,
  // HTML). An archive without the main part is still not-a-DOCX, with no type. os_error carries
  // errno only for the two I/O cases.
  const struct {
    std::string path;
    brindlecut_status status;
    const char* kind;
    const char* detected_type;
    int os_error;
  } cases[] = {
      {missing, BRINDLECUT_ERROR_IO, "io", "", ENOENT},
      {folder, BRINDLECUT_ERROR_IO, "io", "", EISDIR},
      {not_zip, BRINDLECUT_ERROR_ZIP, "zip", "", 0},
      {pdf, BRINDLECUT_ERROR_NOT_A_DOCX, "not_a_docx", "pdf", 0},
      {empty, BRINDLECUT_ERROR_NOT_A_DOCX, "not_a_docx", "empty", 0},
      {html, BRINDLECUT_ERROR_NOT_A_DOCX, "not_a_docx", "html", 0},
      {no_main, BRINDLECUT_ERROR_NOT_A_DOCX, "not_a_docx", "", 0},
      {bad_xml, BRINDLECUT_ERROR_XML, "xml", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ResultPtr r(brindlecut_extract_file(c.path.c_str(), nullptr));
    EXPECT_EQ(brindlecut_result_status(r.get()), c.status);
    EXPECT_STREQ(brindlecut_status_name(brindlecut_result_status(r.get())), c.kind);
    EXPECT_STREQ(brindlecut_result_detected_type(r.get()), c.detected_type);
    EXPECT_EQ(brindlecut_result_os_error(r.get()), c.os_error);
    // The C message, with the prefix and newline added, must equal the program's standard error
    // exactly.
    EXPECT_EQ("Error: " + std::string(brindlecut_result_message(r.get())) + "\n",
              program_output({c.path}));
    // size starts at 1, so the check shows that a failed result resets it to 0 as well as
    // returning null.
    size_t size = 1;
    EXPECT_EQ(brindlecut_result_json(r.get(), &size), nullptr);
    EXPECT_EQ(size, 0u);
    // The same bytes from memory fail alike.
    if (c.os_error == 0) {
      const std::string bytes = test::read_file(c.path);
      ResultPtr m(brindlecut_extract_memory(bytes.data(), bytes.size(), "x.docx", nullptr));
      EXPECT_EQ(brindlecut_result_status(m.get()), c.status);
      EXPECT_STREQ(brindlecut_result_detected_type(m.get()), c.detected_type);
      EXPECT_STREQ(brindlecut_result_message(m.get()), brindlecut_result_message(r.get()));
    }
  }
  // A success reports no detected type and no OS error.
  ResultPtr ok(brindlecut_extract_file(kSample.c_str(), nullptr));
  EXPECT_STREQ(brindlecut_result_detected_type(ok.get()), "");
  EXPECT_EQ(brindlecut_result_os_error(ok.get()), 0);
}

TEST(CApi, WarningsComeBackAsLinesAndAreNotPrinted) {
  // An 8-byte PNG signature plus 300 filler bytes makes a 308-byte picture. That is over the
  // 100-byte bound used below, so both paths skip it with a warning.
  const std::string png = "\x89PNG\r\n\x1a\n" + std::string(300, 'x');
  const std::string docx = test::make_docx({
      {"word/document.xml", test::document_xml("<w:p><w:r><w:t>x</w:t></w:r></w:p>")},
      {"word/_rels/document.xml.rels",
       test::rels_xml("<Relationship Id=\"rId1\" "
                      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/image\" Target=\"media/big.png\"/>")},
      {"word/media/big.png", png},
  });
  test::TempDir dir;
  const std::string path = dir.write("big.docx", docx);
  const auto program = test::run_brindlecut({"--max-image-bytes", "100", path});
  ASSERT_EQ(program.status, 0);
  // The program must have warned; otherwise the comparison below would pass on two empty strings.
  ASSERT_FALSE(program.err.empty());

  OptionsPtr options(brindlecut_options_new());
  brindlecut_options_set_max_image_bytes(options.get(), 100);
  ResultPtr r(brindlecut_extract_memory(docx.data(), docx.size(), "big.docx", options.get()));
  ASSERT_EQ(brindlecut_result_status(r.get()), BRINDLECUT_OK);
  std::string lines;
  // Joining the warnings with newlines must rebuild the program's standard error exactly, so the C
  // API keeps each line's text and order.
  for (size_t i = 0; i < brindlecut_result_warning_count(r.get()); ++i)
    lines += std::string(brindlecut_result_warning(r.get(), i)) + "\n";
  EXPECT_EQ(lines, program.err);
  // An index equal to the count is out of range and gives null.
  EXPECT_EQ(brindlecut_result_warning(r.get(), brindlecut_result_warning_count(r.get())), nullptr);
  EXPECT_EQ(json_of(r.get()) + "\n", program.out);
}

// Documents that cost far more than their size: each must end in the Limit
// error of the bound it hits, naming it, and not in gigabytes of memory.
// The Markdown format gives the program's --format markdown bytes, through
// either accessor; images off drops the picture names; the output bound
// counts the Markdown's bytes.
TEST(CApi, MarkdownFormat) {
  // With null options the format reads as JSON, the default.
  EXPECT_EQ(brindlecut_options_get_format(nullptr), BRINDLECUT_FORMAT_JSON);
  OptionsPtr options(brindlecut_options_new());
  int unknown = 7;  // as a C caller might pass
  // An out-of-range value is refused and the format stays JSON; a null options object is refused
  // too.
  EXPECT_EQ(brindlecut_options_set_format(options.get(), static_cast<brindlecut_format>(unknown)),
            BRINDLECUT_ERROR_ARGUMENT);
  EXPECT_EQ(brindlecut_options_get_format(options.get()), BRINDLECUT_FORMAT_JSON);
  EXPECT_EQ(brindlecut_options_set_format(nullptr, BRINDLECUT_FORMAT_MARKDOWN),
            BRINDLECUT_ERROR_ARGUMENT);
  ASSERT_EQ(brindlecut_options_set_format(options.get(), BRINDLECUT_FORMAT_MARKDOWN),
            BRINDLECUT_OK);
  EXPECT_EQ(brindlecut_options_get_format(options.get()), BRINDLECUT_FORMAT_MARKDOWN);

  // One options object serves both rounds: images is set at the start of each round and the JSON
  // bound reset at the end.
  for (const bool images : {true, false}) {
    brindlecut_options_set_images(options.get(), images);
    std::vector<std::string> args = {"--format", "markdown", kSample};
    if (!images) args.push_back("--no-images");
    const std::string expected = program_output(args);
    ResultPtr r(brindlecut_extract_file(kSample.c_str(), options.get()));
    ASSERT_EQ(brindlecut_result_status(r.get()), BRINDLECUT_OK);
    EXPECT_EQ(json_of(r.get()), expected);
    size_t size = 0;
    const char* text = brindlecut_result_text(r.get(), &size);
    // The text accessor returns the same bytes as json_of, so either one works for Markdown.
    EXPECT_EQ(std::string(text, size), expected);
    // Image links appear in the Markdown exactly when images are on.
    EXPECT_EQ(expected.find("![](") != std::string::npos, images);

    // A bound equal to the Markdown's size fits and one byte less fails, so the output bound
    // counts the Markdown's own bytes and admits an output of exactly that size.
    ASSERT_EQ(brindlecut_options_set_limit(options.get(), BRINDLECUT_LIMIT_JSON_BYTES, size),
              BRINDLECUT_OK);
    ResultPtr fits(brindlecut_extract_file(kSample.c_str(), options.get()));
    EXPECT_EQ(brindlecut_result_status(fits.get()), BRINDLECUT_OK);
    ASSERT_EQ(brindlecut_options_set_limit(options.get(), BRINDLECUT_LIMIT_JSON_BYTES, size - 1),
              BRINDLECUT_OK);
    ResultPtr over(brindlecut_extract_file(kSample.c_str(), options.get()));
    EXPECT_EQ(brindlecut_result_status(over.get()), BRINDLECUT_ERROR_LIMIT);
    // 0 is the value clear_limits gives every bound, under which the unlimited runs in
    // EachLimitEndsAHostileDocument succeed. The next round therefore runs without this round's
    // bound. The return value is not checked.
    brindlecut_options_set_limit(options.get(), BRINDLECUT_LIMIT_JSON_BYTES, 0);
  }
}

TEST(CApi, EachLimitEndsAHostileDocument) {
  const std::string kRels =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
  // A 1 MiB link target used 2,000 times: 2 GB of text from a small file.
  std::string links;
  // Every hyperlink names rId1, so each one refers to the same 1 << 20-letter target.
  for (int i = 0; i < 2000; ++i)
    links += "<w:hyperlink r:id=\"rId1\"><w:r><w:t>x</w:t></w:r></w:hyperlink>";
  const std::string link_bomb = test::make_docx({
      {"word/document.xml", test::document_xml("<w:p>" + links + "</w:p>")},
      {"word/_rels/document.xml.rels",
       test::rels_xml("<Relationship Id=\"rId1\" Type=\"" + kRels + "\" Target=\"http://x/" +
                      std::string(1 << 20, 'a') + "\" TargetMode=\"External\"/>")},
  });
  // 20,000 nested insertions: each one's record repeats all the text inside.
  std::string nested;
  // All 20,000 opening tags, each followed by a run, come before any closing tag, so the
  // insertions nest 20,000 deep.
  for (int i = 0; i < 20000; ++i) nested += "<w:ins><w:r><w:t>word </w:t></w:r>";
  for (int i = 0; i < 20000; ++i) nested += "</w:ins>";
  const std::string insertion_bomb =
      test::make_docx({{"word/document.xml", test::document_xml("<w:p>" + nested + "</w:p>")}});
  // A part that claims 2 GiB: refused before any of it is inflated.
  test::EntrySpec huge = test::entry("word/document.xml", test::document_xml(""));
  // 2 << 30 is 2,147,483,648 bytes, far over the 256 MiB part bound, while the entry's real data
  // is a tiny document.
  huge.declared_size = uint64_t{2} << 30;
  const std::string part_bomb = test::ZipWriter().add(huge).finish();
  std::string paragraphs;
  // 200,000 small paragraphs make a document of modest size but slow enough to pass a 1 ms
  // deadline.
  for (int i = 0; i < 200000; ++i) paragraphs += "<w:p><w:r><w:t>some text</w:t></w:r></w:p>";
  const std::string slow = test::make_docx({{"word/document.xml", test::document_xml(paragraphs)}});
  // 3,000 spaces plus the 14-byte element make footnotes.xml 3,014 bytes, enough by itself to pass
  // the 3,000-byte total bound. The same small document also yields more than 40 bytes of JSON.
  const std::string two_parts = test::make_docx({
      {"word/document.xml", test::document_xml("<w:p><w:r><w:t>body</w:t></w:r></w:p>")},
      {"word/footnotes.xml", std::string(3000, ' ') + "<w:footnotes/>"},
  });

  // docx refers to the local strings above, which outlive the table. Each case lowers one bound on
  // fresh options, while the others keep their defaults. The message gives the bound's value: 64
  // << 20 is 67,108,864, 16 << 20 is 16,777,216 and 256 << 20 is 268,435,456.
  const struct {
    const char* name;
    const std::string& docx;
    brindlecut_limit limit;
    uint64_t value;
    const char* message;
  } cases[] = {
      {"link_targets", link_bomb, BRINDLECUT_LIMIT_JSON_BYTES, 64 << 20,
       "Limit exceeded: the JSON would be larger than the JSON limit of 67108864 bytes"},
      {"nested_insertions", insertion_bomb, BRINDLECUT_LIMIT_JSON_BYTES, 16 << 20,
       "Limit exceeded: the JSON would be larger than the JSON limit of 16777216 bytes"},
      {"encoded_json", two_parts, BRINDLECUT_LIMIT_JSON_BYTES, 40,
       "Limit exceeded: the JSON would be larger than the JSON limit of 40 bytes"},
      {"one_part", part_bomb, BRINDLECUT_LIMIT_PART_BYTES, 256 << 20,
       "Limit exceeded: part word/document.xml is larger than the part limit of 268435456 bytes"},
      {"all_parts", two_parts, BRINDLECUT_LIMIT_TOTAL_BYTES, 3000,
       "Limit exceeded: the parts read are larger than the total limit of 3000 bytes"},
      {"deadline", slow, BRINDLECUT_LIMIT_DEADLINE_MS, 1,
       "Limit exceeded: the extraction took longer than the deadline of 1 ms"},
  };
  for (const auto& c : cases) {
    OptionsPtr options(brindlecut_options_new());
    ASSERT_EQ(brindlecut_options_set_limit(options.get(), c.limit, c.value), BRINDLECUT_OK);
    ResultPtr r(brindlecut_extract_memory(c.docx.data(), c.docx.size(), "x", options.get()));
    EXPECT_EQ(brindlecut_result_status(r.get()), BRINDLECUT_ERROR_LIMIT) << c.name;
    EXPECT_STREQ(brindlecut_result_message(r.get()), c.message) << c.name;
  }

  // Without limits, as the command line runs, the same documents are read.
  OptionsPtr unlimited(brindlecut_options_new());
  // clear_limits sets every bound to 0. Under that the slow document and the two-part one both
  // succeed, as they do in the program.
  brindlecut_options_clear_limits(unlimited.get());
  for (const std::string* docx : {&slow, &two_parts}) {
    ResultPtr r(brindlecut_extract_memory(docx->data(), docx->size(), "x", unlimited.get()));
    EXPECT_EQ(brindlecut_result_status(r.get()), BRINDLECUT_OK)
        << brindlecut_result_message(r.get());
  }
}

// The part and offset the extraction knows reach the caller beside the
// message; a result without them (or a success) says so.
TEST(CApi, ErrorsSayWhereTheyLie) {
  const std::string hello = test::document_xml("<w:p><w:r><w:t>Hello</w:t></w:r></w:p>");
  // A success, and a failure with no known part, give an empty part, which prints as " @-". In the
  // footnotes part, "<w:footnotes>" takes 13 bytes and "<a>" 3 more, so offset 16 is where the
  // mismatched "</b>" begins. The UTF-8 failure knows its part but no offset.
  const struct {
    const char* name;
    std::string docx;
    brindlecut_status status;
    const char* where;  // "part @offset", "-" for none
  } cases[] = {
      {"ok", test::make_docx({{"word/document.xml", hello}}), BRINDLECUT_OK, " @-"},
      {"xml_in_a_part",
       test::make_docx({{"word/document.xml", hello},
                        {"word/footnotes.xml", "<w:footnotes><a></b></w:footnotes>"}}),
       BRINDLECUT_ERROR_XML, "word/footnotes.xml @16"},
      {"not_utf8", test::make_docx({{"word/document.xml", "\xe9"}}), BRINDLECUT_ERROR_IO,
       "word/document.xml @-"},
      {"not_an_archive", "not an archive", BRINDLECUT_ERROR_ZIP, " @-"},
  };
  for (const auto& c : cases) {
    ResultPtr r(brindlecut_extract_memory(c.docx.data(), c.docx.size(), "x", nullptr));
    EXPECT_EQ(brindlecut_result_status(r.get()), c.status) << c.name;
    uint64_t offset = 0;
    // error_offset returns 1 and writes through the pointer when the offset is known; otherwise
    // the test prints "-".
    const bool known = brindlecut_result_error_offset(r.get(), &offset) == 1;
    EXPECT_EQ(std::string(brindlecut_result_error_part(r.get())) + " @" +
                  (known ? std::to_string(offset) : "-"),
              c.where)
        << c.name << ": " << brindlecut_result_message(r.get());
  }
  // A null result reads as no part and no offset, even with a null output pointer.
  EXPECT_STREQ(brindlecut_result_error_part(nullptr), "");
  EXPECT_EQ(brindlecut_result_error_offset(nullptr, nullptr), 0);
}

// A getter reads what its setter wrote; NULL reads the defaults, which are
// what an extraction with NULL options runs with.
TEST(CApi, GettersReadSettingsAndDefaults) {
  // Null options read the defaults: images on, a 10,485,760-byte image bound, compact output and
  // styles off.
  EXPECT_EQ(brindlecut_options_get_images(nullptr), 1);
  EXPECT_EQ(brindlecut_options_get_max_image_bytes(nullptr), 10485760u);
  EXPECT_EQ(brindlecut_options_get_pretty(nullptr), 0);
  EXPECT_EQ(brindlecut_options_get_styles(nullptr), 0);
  // Default bounds: 256 MiB per part, 1 GiB in total and 1 GiB of output, with a deadline of 0.
  const struct {
    brindlecut_limit limit;
    uint64_t value;
  } defaults[] = {
      {BRINDLECUT_LIMIT_PART_BYTES, uint64_t{256} << 20},
      {BRINDLECUT_LIMIT_TOTAL_BYTES, uint64_t{1} << 30},
      {BRINDLECUT_LIMIT_JSON_BYTES, uint64_t{1} << 30},
      {BRINDLECUT_LIMIT_DEADLINE_MS, 0},
  };
  OptionsPtr options(brindlecut_options_new());
  for (const auto& d : defaults) {
    // value starts at 99, so a getter that writes nothing shows up.
    uint64_t value = 99;
    ASSERT_EQ(brindlecut_options_get_limit(nullptr, d.limit, &value), BRINDLECUT_OK);
    EXPECT_EQ(value, d.value) << d.limit;
    ASSERT_EQ(brindlecut_options_get_limit(options.get(), d.limit, &value), BRINDLECUT_OK);
    EXPECT_EQ(value, d.value) << "new options start from the defaults: " << d.limit;
    // 7 is an arbitrary value that differs from every default.
    ASSERT_EQ(brindlecut_options_set_limit(options.get(), d.limit, 7), BRINDLECUT_OK);
    ASSERT_EQ(brindlecut_options_get_limit(options.get(), d.limit, &value), BRINDLECUT_OK);
    EXPECT_EQ(value, 7u) << d.limit;
  }
  // clear_limits sets every bound, the deadline included, to 0.
  brindlecut_options_clear_limits(options.get());
  for (const auto& d : defaults) {
    uint64_t value = 99;
    ASSERT_EQ(brindlecut_options_get_limit(options.get(), d.limit, &value), BRINDLECUT_OK);
    EXPECT_EQ(value, 0u) << d.limit;
  }
  brindlecut_options_set_images(options.get(), 0);
  brindlecut_options_set_max_image_bytes(options.get(), 5);
  // Any nonzero flag reads back as 1: pretty 2 here and styles 3 below both give 1.
  brindlecut_options_set_pretty(options.get(), 2);
  EXPECT_EQ(brindlecut_options_get_images(options.get()), 0);
  EXPECT_EQ(brindlecut_options_get_max_image_bytes(options.get()), 5u);
  EXPECT_EQ(brindlecut_options_get_pretty(options.get()), 1);
  brindlecut_options_set_styles(options.get(), 3);
  EXPECT_EQ(brindlecut_options_get_styles(options.get()), 1);
  // Setting styles switches the view to word, although the format is still JSON.
  EXPECT_EQ(brindlecut_options_get_view(options.get()), BRINDLECUT_VIEW_WORD);

  // The default is 2 threads; 1 and 64 are the accepted ends of the range.
  EXPECT_EQ(brindlecut_options_get_threads(nullptr), 2u);
  EXPECT_EQ(brindlecut_options_get_threads(options.get()), 2u);
  for (const unsigned threads : {1u, 64u}) {
    EXPECT_EQ(brindlecut_options_set_threads(options.get(), threads), BRINDLECUT_OK);
    EXPECT_EQ(brindlecut_options_get_threads(options.get()), threads);
  }
  // Refused values leave the setting as it was.
  for (const unsigned threads : {0u, 65u, UINT_MAX}) {
    EXPECT_EQ(brindlecut_options_set_threads(options.get(), threads), BRINDLECUT_ERROR_ARGUMENT);
    // 64 remains from the last accepted setting above.
    EXPECT_EQ(brindlecut_options_get_threads(options.get()), 64u);
  }
  EXPECT_EQ(brindlecut_options_set_threads(nullptr, 1), BRINDLECUT_ERROR_ARGUMENT);

  uint64_t untouched = 99;
  // volatile makes the out-of-range value be read at run time, as it would arrive from C code.
  volatile int unknown = 7;  // what a C caller may pass
  EXPECT_EQ(brindlecut_options_get_limit(options.get(), static_cast<brindlecut_limit>(unknown),
                                         &untouched),
            BRINDLECUT_ERROR_ARGUMENT);
  // A refused request leaves the output variable unwritten.
  EXPECT_EQ(untouched, 99u);
  EXPECT_EQ(brindlecut_options_get_limit(options.get(), BRINDLECUT_LIMIT_PART_BYTES, nullptr),
            BRINDLECUT_ERROR_ARGUMENT);
}

// The view: unset it follows the format (markup for JSON, word for
// Markdown), before and after the format changes; set, it holds for either
// format; set_styles is the word view and its 0 the format's again.
TEST(CApi, ViewFollowsTheFormatUnlessSet) {
  EXPECT_EQ(brindlecut_format_view(BRINDLECUT_FORMAT_JSON), BRINDLECUT_VIEW_MARKUP);
  EXPECT_EQ(brindlecut_format_view(BRINDLECUT_FORMAT_MARKDOWN), BRINDLECUT_VIEW_WORD);
  volatile int unknown = 7;  // what a C caller may pass
  // An unknown format maps to the markup view, as JSON does.
  EXPECT_EQ(brindlecut_format_view(static_cast<brindlecut_format>(unknown)),
            BRINDLECUT_VIEW_MARKUP);
  EXPECT_EQ(brindlecut_options_get_view(nullptr), BRINDLECUT_VIEW_MARKUP);
  EXPECT_EQ(brindlecut_options_get_styles(nullptr), 0);

  OptionsPtr options(brindlecut_options_new());
  brindlecut_options* o = options.get();
  // views sets each format in turn and checks the view and the styles flag it reads; styles reads
  // 1 exactly when the view is word. The set_format results are discarded because both values are
  // valid.
  const auto views = [&](brindlecut_view json, brindlecut_view markdown) {
    (void)brindlecut_options_set_format(o, BRINDLECUT_FORMAT_JSON);
    EXPECT_EQ(brindlecut_options_get_view(o), json);
    EXPECT_EQ(brindlecut_options_get_styles(o), json == BRINDLECUT_VIEW_WORD ? 1 : 0);
    (void)brindlecut_options_set_format(o, BRINDLECUT_FORMAT_MARKDOWN);
    EXPECT_EQ(brindlecut_options_get_view(o), markdown);
    EXPECT_EQ(brindlecut_options_get_styles(o), markdown == BRINDLECUT_VIEW_WORD ? 1 : 0);
  };
  views(BRINDLECUT_VIEW_MARKUP, BRINDLECUT_VIEW_WORD);
  ASSERT_EQ(brindlecut_options_set_view(o, BRINDLECUT_VIEW_WORD), BRINDLECUT_OK);
  // An explicit word view holds for JSON too.
  views(BRINDLECUT_VIEW_WORD, BRINDLECUT_VIEW_WORD);
  ASSERT_EQ(brindlecut_options_set_view(o, BRINDLECUT_VIEW_MARKUP), BRINDLECUT_OK);
  views(BRINDLECUT_VIEW_MARKUP, BRINDLECUT_VIEW_MARKUP);
  // Refused values leave the view as it was.
  EXPECT_EQ(brindlecut_options_set_view(o, static_cast<brindlecut_view>(unknown)),
            BRINDLECUT_ERROR_ARGUMENT);
  EXPECT_EQ(brindlecut_options_set_view(nullptr, BRINDLECUT_VIEW_WORD), BRINDLECUT_ERROR_ARGUMENT);
  views(BRINDLECUT_VIEW_MARKUP, BRINDLECUT_VIEW_MARKUP);
  // VIEW_DEFAULT goes back to following the format.
  ASSERT_EQ(brindlecut_options_set_view(o, BRINDLECUT_VIEW_DEFAULT), BRINDLECUT_OK);
  views(BRINDLECUT_VIEW_MARKUP, BRINDLECUT_VIEW_WORD);
  // A nonzero styles flag is the word view for both formats. The 0 below returns to following the
  // format, not to the markup view.
  brindlecut_options_set_styles(o, 3);
  views(BRINDLECUT_VIEW_WORD, BRINDLECUT_VIEW_WORD);
  brindlecut_options_set_styles(o, 0);
  views(BRINDLECUT_VIEW_MARKUP, BRINDLECUT_VIEW_WORD);
}

// The view reaches the extraction: a numbered paragraph under a heading
// style gets its label, and the style's heading its "#", only in the word
// view, which Markdown reads unless the markup view is set.
TEST(CApi, ViewReachesTheExtraction) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // Style H is "heading 2", and numbering 1 is a decimal list whose level-0 text is "%1.". In the
  // word view the first paragraph is therefore a level-2 heading and the second a list item
  // labelled "1.".
  const std::string docx = test::make_docx(
      {{"word/document.xml",
        test::document_xml("<w:p><w:pPr><w:pStyle w:val=\"H\"/></w:pPr><w:r><w:t>Top</w:t></w:r>"
                           "</w:p><w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId "
                           "w:val=\"1\"/></w:numPr></w:pPr><w:r><w:t>a</w:t></w:r></w:p>")},
       {"word/_rels/document.xml.rels",
        test::rels_xml("<Relationship Id=\"rId1\" Type=\"" + rel +
                       "numbering\" Target=\"numbering.xml\"/><Relationship Id=\"rId2\" "
                       "Type=\"" +
                       rel + "styles\" Target=\"styles.xml\"/>")},
       {"word/styles.xml",
        "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:style w:type=\"paragraph\" w:styleId=\"H\"><w:name w:val=\"heading 2\"/></w:style>"
        "</w:styles>"},
       {"word/numbering.xml",
        "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
        "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>"}});
  // The word fragment stops after the label, so it matches whatever follows; the markup fragment
  // has no heading type and no label.
  const std::string word_json =
      R"({"type":"heading","level":2,"text":"Top"},{"type":"list_item","level":0,"label":"1.",)";
  const std::string markup_json =
      R"({"type":"paragraph","text":"Top"},{"type":"list_item","level":0,"text":"a"})";
  const struct {
    brindlecut_format format;
    brindlecut_view view;
    std::string holds;
  } cases[] = {
      {BRINDLECUT_FORMAT_JSON, BRINDLECUT_VIEW_DEFAULT, markup_json},
      {BRINDLECUT_FORMAT_JSON, BRINDLECUT_VIEW_MARKUP, markup_json},
      {BRINDLECUT_FORMAT_JSON, BRINDLECUT_VIEW_WORD, word_json},
      {BRINDLECUT_FORMAT_MARKDOWN, BRINDLECUT_VIEW_DEFAULT, "## Top\n\n1. a\n"},
      {BRINDLECUT_FORMAT_MARKDOWN, BRINDLECUT_VIEW_WORD, "## Top\n\n1. a\n"},
      {BRINDLECUT_FORMAT_MARKDOWN, BRINDLECUT_VIEW_MARKUP, "Top\n\n- a\n"},
  };
  // Fresh options for each case. In the markup view, Markdown shows the heading as plain text and
  // the list item with a "- " bullet.
  for (const auto& c : cases) {
    OptionsPtr options(brindlecut_options_new());
    ASSERT_EQ(brindlecut_options_set_format(options.get(), c.format), BRINDLECUT_OK);
    ASSERT_EQ(brindlecut_options_set_view(options.get(), c.view), BRINDLECUT_OK);
    ResultPtr r(brindlecut_extract_memory(docx.data(), docx.size(), "in.docx", options.get()));
    ASSERT_EQ(brindlecut_result_status(r.get()), BRINDLECUT_OK);
    EXPECT_NE(json_of(r.get()).find(c.holds), std::string::npos) << json_of(r.get());
  }
}

TEST(CApi, VersionNumberMatchesTheStringAndTheHeaders) {
  // unsigned{} does not compile if the macro's value does not fit in unsigned.
  EXPECT_EQ(brindlecut_version_number(), unsigned{BRINDLECUT_VERSION_NUMBER});
  EXPECT_STREQ(brindlecut_version(), BRINDLECUT_VERSION_STRING);
  EXPECT_STREQ(brindlecut_version(), BRINDLECUT_VERSION);  // the project version of the build
  // The header's major, minor and patch numbers joined with dots must give the version string.
  const std::string made = std::to_string(BRINDLECUT_VERSION_MAJOR) + "." +
                           std::to_string(BRINDLECUT_VERSION_MINOR) + "." +
                           std::to_string(BRINDLECUT_VERSION_PATCH);
  EXPECT_EQ(made, brindlecut_version());
}

TEST(CApi, NullArgumentsAreErrorsNotCrashes) {
  // A null path, or null data with a nonzero size, is an argument error, but a result object is
  // still returned to query.
  ResultPtr no_path(brindlecut_extract_file(nullptr, nullptr));
  EXPECT_EQ(brindlecut_result_status(no_path.get()), BRINDLECUT_ERROR_ARGUMENT);
  ResultPtr no_data(brindlecut_extract_memory(nullptr, 10, nullptr, nullptr));
  EXPECT_EQ(brindlecut_result_status(no_data.get()), BRINDLECUT_ERROR_ARGUMENT);
  // Null data with size 0 is read as zero bytes: the same "empty" not-a-DOCX failure as an empty
  // file.
  ResultPtr empty(brindlecut_extract_memory(nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(brindlecut_result_status(empty.get()), BRINDLECUT_ERROR_NOT_A_DOCX);
  EXPECT_STREQ(brindlecut_result_detected_type(empty.get()), "empty");
  EXPECT_STREQ(brindlecut_result_detected_type(nullptr), "");
  // Querying a null result gives the argument status, and freeing null must not crash, so callers
  // need not check before freeing.
  EXPECT_EQ(brindlecut_result_status(nullptr), BRINDLECUT_ERROR_ARGUMENT);
  EXPECT_EQ(brindlecut_options_set_limit(nullptr, BRINDLECUT_LIMIT_JSON_BYTES, 1),
            BRINDLECUT_ERROR_ARGUMENT);
  OptionsPtr options(brindlecut_options_new());
  volatile int unknown = 7;  // what a C caller may pass
  EXPECT_EQ(brindlecut_options_set_limit(options.get(), static_cast<brindlecut_limit>(unknown), 1),
            BRINDLECUT_ERROR_ARGUMENT);
  brindlecut_result_free(nullptr);
  brindlecut_options_free(nullptr);
}

TEST(CApi, ManyThreadsShareOneOptionsObject) {
  const std::string bytes = test::read_file(kSample);
  OptionsPtr options(brindlecut_options_new());
  // The reference uses the same options and the same name "s" as the threads, so every thread's
  // JSON must equal it.
  ResultPtr reference(brindlecut_extract_memory(bytes.data(), bytes.size(), "s", options.get()));
  const std::string expected = json_of(reference.get());
  // Each thread writes only its own slot, so the vector needs no lock.
  std::vector<std::string> got(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < got.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        ResultPtr r(brindlecut_extract_memory(bytes.data(), bytes.size(), "s", options.get()));
        got[t] = json_of(r.get());
        // A thread stops at its first mismatch, keeping that JSON in its slot for the check after
        // the join.
        if (got[t] != expected) return;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& json : got) EXPECT_EQ(json, expected);
}

}  // namespace
}  // namespace bc
