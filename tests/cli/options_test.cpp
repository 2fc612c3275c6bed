/*
 * Drives parse_cli with argument lists and checks its whole reply. Accepted lists are compared
 * field by field with a Cli that small composable helpers build from defaults. Refused lists must
 * give the usage exit status, nothing on standard output and an exact error text, which with_usage
 * or bad_bytes assembles. Help and version also come back as a non-ok result, with success status
 * and their text on standard output. The program name shown in usage is taken from the last path
 * component of argv[0].
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/exit_status.h"
#include "support/case_name.h"
#include "support/test_files.h"

namespace bc {
namespace {

using Args = std::vector<std::string>;

// Puts argv0 in front because parse_cli reads the first element as the program name. The views
// point into rest and into the by-value argv0, and both stay alive for the whole call.
Expected<Cli, args::ParseExit> parse(const Args& rest, std::string argv0 = "brindlecut") {
  std::vector<std::string_view> argv{argv0};
  for (const auto& a : rest) argv.emplace_back(a);
  return parse_cli(argv);
}

// with_usage appends both of these. Value errors from bad_bytes and from the --format, --view and
// --threads cases carry only kMore, with no usage line.
const std::string kUsage = "Usage: brindlecut [OPTIONS] <PATH>\n";
const std::string kMore = "For more information, try '--help'.\n";

// Compared byte for byte with the help output, so any change to an option's wording, alignment or
// default must be made here too. Long descriptions stay on one line rather than being wrapped.
const std::string kHelp =
    "Extract text and images from DOCX files as JSON\n"
    "\n"
    "Usage: brindlecut [OPTIONS] <PATH>\n"
    "\n"
    "Arguments:\n"
    "  <PATH>  Path to the .docx file\n"
    "\n"
    "Options:\n"
    "  -p, --pretty                   Pretty-print JSON output\n"
    "  -o, --output <OUTPUT>          Write JSON to this file instead of stdout\n"
    "      --no-images                Skip extraction of base64-encoded image data (image "
    "references on sections are still preserved; the top-level `images` array is empty)\n"
    "      --max-image-bytes <BYTES>  Maximum size of an individual embedded image, in bytes. "
    "Images larger than this are skipped with a stderr warning. Default: 10485760 (10 MB)\n"
    "      --format <FORMAT>          Output format: json (the default) or markdown (GitHub "
    "Flavored Markdown of the body and notes; --pretty does not apply)\n"
    "      --view <VIEW>              How to read the document: word, as Word lays it out from "
    "its styles and numbering (headings by style, numbered ones and list items with the label "
    "Word draws: \"label\", \"ordered\"; merged table cells: \"col_span\", \"row_span\"), or "
    "markup, the XML's markup alone. Default: markup for json, word for markdown\n"
    "      --styles                   The same as --view word\n"
    "      --threads <N>              Threads for the document: 1 does every step on one thread; "
    "with 2, the default, a large document's main part is inflated on a second thread while it "
    "is parsed. The output is the same either way\n"
    "  -h, --help                     Print help\n"
    "  -V, --version                  Print version\n";

// One accepted case: name becomes the test name and the printed parameter, args follow the program
// name, and cli is the expected parse.
struct Accepted {
  const char* name;
  Args args;
  Cli cli;
};

// Starts from a default Cli, so every field a case does not touch must equal what parse_cli leaves
// when that option is absent. For example, format_json expects nothing but the path.
Cli with_path(std::string path) {
  Cli c;
  c.path = std::move(path);
  return c;
}
// This and the helpers below take the Cli by value and return the changed copy, so they nest, as
// in pretty(markdown(with_path("a"))).
Cli pretty(Cli c) {
  c.pretty = true;
  return c;
}
Cli output(Cli c, std::string o) {
  c.output = std::move(o);
  return c;
}
// uint64_t holds the largest accepted limit, 18446744073709551615; one more than that is refused
// below.
Cli limit(Cli c, uint64_t v) {
  c.max_image_bytes = v;
  return c;
}
Cli no_images(Cli c) {
  c.no_images = true;
  return c;
}
// Only the format changes. With --format markdown and no --view, the parse leaves view at the Cli
// default, as markdown_leaves_the_view_to_the_format expects.
Cli markdown(Cli c) {
  c.format = OutputFormat::Markdown;
  return c;
}
Cli view(Cli c, View v) {
  c.view = v;
  return c;
}

// googletest prints a parameter through this overload, so a failing case shows its name instead of
// the bytes of the struct.
void PrintTo(const Accepted& c, std::ostream* os) {
  *os << c.name;
}

class CliAccepts : public testing::TestWithParam<Accepted> {};

// Fields are compared one by one, so Cli needs no operator==. A field added to Cli goes unchecked
// until a line is added here.
TEST_P(CliAccepts, Parses) {
  auto r = parse(GetParam().args);
  ASSERT_TRUE(r.ok()) << r.error().err;
  const Cli& want = GetParam().cli;
  EXPECT_EQ(r->path, want.path);
  EXPECT_EQ(r->pretty, want.pretty);
  EXPECT_EQ(r->output, want.output);
  EXPECT_EQ(r->no_images, want.no_images);
  EXPECT_EQ(r->max_image_bytes, want.max_image_bytes);
  EXPECT_EQ(r->format, want.format);
  EXPECT_EQ(r->view, want.view);
  EXPECT_EQ(r->threads, want.threads);
}

// The cases cover each way a value can be attached: separate, after = for long and short names,
// directly after a short letter, and at the end of a cluster such as -po x or -pox. Only the first
// = splits, so --output=a=b gives a=b. "--" ends option parsing, and "-" and empty strings are
// accepted as values. --styles is the same as --view word, so the two may be given together.
INSTANTIATE_TEST_SUITE_P(
    Table, CliAccepts,
    testing::Values(
        Accepted{"path_only", {"a.docx"}, with_path("a.docx")},
        Accepted{"short_pretty", {"-p", "a"}, pretty(with_path("a"))},
        Accepted{"long_pretty_after_path", {"a", "--pretty"}, pretty(with_path("a"))},
        Accepted{"long_output_separate_value",
                 {"--output", "o.json", "a"},
                 output(with_path("a"), "o.json")},
        Accepted{
            "long_output_joined_value", {"a", "--output=o.json"}, output(with_path("a"), "o.json")},
        Accepted{
            "short_output_separate_value", {"-o", "o.json", "a"}, output(with_path("a"), "o.json")},
        Accepted{
            "short_output_attached_value", {"-oo.json", "a"}, output(with_path("a"), "o.json")},
        Accepted{"short_output_equals_value", {"-o=o.json", "a"}, output(with_path("a"), "o.json")},
        Accepted{"value_holds_equals_sign", {"--output=a=b", "a"}, output(with_path("a"), "a=b")},
        Accepted{"dash_as_output", {"-o", "-", "a"}, output(with_path("a"), "-")},
        Accepted{"empty_long_output", {"--output=", "a"}, output(with_path("a"), "")},
        Accepted{"empty_short_output", {"-o", "", "a"}, output(with_path("a"), "")},
        Accepted{
            "cluster_ending_in_output", {"-po", "x", "a"}, output(pretty(with_path("a")), "x")},
        Accepted{"cluster_with_attached_value", {"-pox", "a"}, output(pretty(with_path("a")), "x")},
        Accepted{"dash_path_after_double_dash", {"--", "-a"}, with_path("-a")},
        Accepted{"option_name_as_path_after_double_dash",
                 {"-p", "--", "--pretty"},
                 pretty(with_path("--pretty"))},
        Accepted{"dash_as_path", {"-"}, with_path("-")},
        Accepted{"utf8_path", {"caf\xc3\xa9.docx"}, with_path("caf\xc3\xa9.docx")},
        Accepted{"no_images", {"--no-images", "a"}, no_images(with_path("a"))},
        Accepted{"styles_is_view_word", {"a", "--styles"}, view(with_path("a"), View::Word)},
        Accepted{"view_word", {"--view", "word", "a"}, view(with_path("a"), View::Word)},
        Accepted{"view_markup", {"a", "--view=markup"}, view(with_path("a"), View::Markup)},
        Accepted{"styles_with_view_word",
                 {"--styles", "a", "--view", "word"},
                 view(with_path("a"), View::Word)},
        Accepted{"markdown_leaves_the_view_to_the_format",
                 {"--format", "markdown", "a"},
                 markdown(with_path("a"))},
        Accepted{"markdown_in_the_markup_view",
                 {"--format", "markdown", "--view", "markup", "a"},
                 view(markdown(with_path("a")), View::Markup)},
        Accepted{"threads",
                 {"--threads", "1", "a"},
                 [] {
                   // threads has no helper, so a lambda builds the expected Cli. 1 is the lowest
                   // count, and 0 is refused below.
                   Cli c = with_path("a");
                   c.threads = 1;
                   return c;
                 }()},
        Accepted{"most_threads",
                 {"a", "--threads=64"},
                 [] {
                   // 64 is the highest count accepted; 65 is refused.
                   Cli c = with_path("a");
                   c.threads = 64;
                   return c;
                 }()},
        Accepted{"zero_image_limit", {"--max-image-bytes", "0", "a"}, limit(with_path("a"), 0)},
        Accepted{"image_limit_with_plus_sign",
                 {"--max-image-bytes", "+5", "a"},
                 limit(with_path("a"), 5)},
        Accepted{"image_limit_with_leading_zeros",
                 {"--max-image-bytes=007", "a"},
                 limit(with_path("a"), 7)},
        Accepted{"format_json", {"--format", "json", "a"}, with_path("a")},
        Accepted{"format_markdown_with_pretty",
                 {"a", "--format=markdown", "-p"},
                 pretty(markdown(with_path("a")))},
        Accepted{"largest_image_limit",
                 {"a", "--max-image-bytes", "18446744073709551615"},
                 limit(with_path("a"), 18446744073709551615u)}),
    test::CaseName());

// One refused case: err is the whole expected standard-error text.
struct Refused {
  const char* name;
  Args args;
  std::string err;
};

void PrintTo(const Refused& c, std::ostream* os) {
  *os << c.name;
}

class CliRefuses : public testing::TestWithParam<Refused> {};

// Every refusal must exit with kExitUsage and write nothing to standard output. err is matched
// whole, so wording, blank lines and the tip lines all count.
TEST_P(CliRefuses, WithUsageError) {
  auto r = parse(GetParam().args);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().status, kExitUsage);
  EXPECT_EQ(r.error().out, "");
  EXPECT_EQ(r.error().err, GetParam().err);
}

// Builds the usage-error layout. For example, with_usage("unexpected argument 'b' found") gives
// the error line, a blank line, kUsage, a blank line and kMore.
std::string with_usage(const std::string& first) {
  return "error: " + first + "\n\n" + kUsage + "\n" + kMore;
}
// Value errors for --max-image-bytes name the option with its value placeholder, give a reason and
// skip the usage line.
std::string bad_bytes(const std::string& value, const std::string& reason) {
  return "error: invalid value '" + value + "' for '--max-image-bytes <BYTES>': " + reason +
         "\n\n" + kMore;
}

// A separate "-5" looks like an option and so counts as a missing value, while the joined "=-5" is
// a bad digit. For "99999999999999999999x" the overflow is reported rather than the trailing x.
// --bogus=1 is named without its value, and a non-ASCII letter in a short cluster is reported
// whole, with all its bytes. --format and --view values are case-sensitive. The three bad byte
// sequences in path and output must be refused as invalid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Table, CliRefuses,
    testing::Values(
        Refused{"nothing",
                {},
                with_usage("the following required arguments were not provided:\n  <PATH>")},
        Refused{"no_path",
                {"-p"},
                with_usage("the following required arguments were not provided:\n  <PATH>")},
        Refused{"second_path", {"a", "b"}, with_usage("unexpected argument 'b' found")},
        Refused{"second_path_after_double_dash",
                {"--", "a", "b"},
                with_usage("unexpected argument 'b' found")},
        Refused{
            "unknown_long", {"--bogus", "a"}, with_usage("unexpected argument '--bogus' found")},
        Refused{"unknown_long_with_value",
                {"--bogus=1", "b", "c"},
                with_usage("unexpected argument '--bogus' found")},
        Refused{"misspelt_long",
                {"--pretyy", "a"},
                "error: unexpected argument '--pretyy' found\n\n"
                "  tip: a similar argument exists: '--pretty'\n\n" +
                    kUsage + "\n" + kMore},
        Refused{"unknown_short",
                {"-x", "a"},
                "error: unexpected argument '-x' found\n\n"
                "  tip: to pass '-x' as a value, use '-- -x'\n\n" +
                    kUsage + "\n" + kMore},
        Refused{"unknown_utf8_short_in_cluster",
                {"-p\xc3\xa9", "a"},
                "error: unexpected argument '-\xc3\xa9' found\n\n"
                "  tip: to pass '-\xc3\xa9' as a value, use '-- -\xc3\xa9'\n\n" +
                    kUsage + "\n" + kMore},
        Refused{"unknown_format",
                {"--format", "Markdown", "a"},
                "error: invalid value 'Markdown' for '--format <FORMAT>': expected 'json' or "
                "'markdown'\n\n" +
                    kMore},
        Refused{"unknown_view",
                {"--view", "Word", "a"},
                "error: invalid value 'Word' for '--view <VIEW>': expected 'word' or "
                "'markup'\n\n" +
                    kMore},
        Refused{"styles_with_view_markup",
                {"--view", "markup", "a", "--styles"},
                with_usage("'--styles' is '--view word' and cannot go with '--view markup'")},
        Refused{"view_twice",
                {"--view", "word", "--view=word", "a"},
                with_usage("the argument '--view <VIEW>' cannot be used multiple times")},
        Refused{"output_without_value",
                {"a", "-o"},
                with_usage("a value is required for '--output <OUTPUT>' but none was supplied")},
        Refused{"output_followed_by_option",
                {"-o", "--pretty", "a"},
                with_usage("a value is required for '--output <OUTPUT>' but none was supplied")},
        Refused{"output_followed_by_double_dash",
                {"-o", "--", "a"},
                with_usage("a value is required for '--output <OUTPUT>' but none was supplied")},
        Refused{"limit_without_value",
                {"a", "--max-image-bytes"},
                with_usage("a value is required for '--max-image-bytes <BYTES>' but none was "
                           "supplied")},
        Refused{"limit_negative_separate",
                {"a", "--max-image-bytes", "-5"},
                with_usage("a value is required for '--max-image-bytes <BYTES>' but none was "
                           "supplied")},
        Refused{"limit_one_past_max",
                {"a", "--max-image-bytes", "18446744073709551616"},
                bad_bytes("18446744073709551616", "number too large to fit in target type")},
        Refused{"limit_long_digits_then_junk",
                {"a", "--max-image-bytes", "99999999999999999999x"},
                bad_bytes("99999999999999999999x", "number too large to fit in target type")},
        Refused{"no_threads",
                {"--threads", "0", "a"},
                "error: invalid value '0' for '--threads <N>': at least one thread is needed\n\n" +
                    kMore},
        Refused{"too_many_threads",
                {"--threads", "65", "a"},
                "error: invalid value '65' for '--threads <N>': at most 64 threads\n\n" + kMore},
        Refused{
            "threads_not_a_number",
            {"--threads", "two", "a"},
            "error: invalid value 'two' for '--threads <N>': invalid digit found in string\n\n" +
                kMore},
        Refused{"limit_letters",
                {"a", "--max-image-bytes", "abc"},
                bad_bytes("abc", "invalid digit found in string")},
        Refused{"limit_leading_space",
                {"a", "--max-image-bytes", " 5"},
                bad_bytes(" 5", "invalid digit found in string")},
        Refused{"limit_sign_only",
                {"a", "--max-image-bytes", "+"},
                bad_bytes("+", "invalid digit found in string")},
        Refused{"limit_negative_joined",
                {"a", "--max-image-bytes=-5"},
                bad_bytes("-5", "invalid digit found in string")},
        Refused{"limit_empty_separate",
                {"a", "--max-image-bytes", ""},
                bad_bytes("", "cannot parse integer from empty string")},
        Refused{"limit_empty_joined",
                {"a", "--max-image-bytes="},
                bad_bytes("", "cannot parse integer from empty string")},
        Refused{"pretty_twice_long",
                {"--pretty", "a", "--pretty"},
                with_usage("the argument '--pretty' cannot be used multiple times")},
        Refused{"pretty_twice_short",
                {"-p", "-p", "a"},
                with_usage("the argument '--pretty' cannot be used multiple times")},
        Refused{"pretty_twice_in_cluster",
                {"-pp", "a"},
                with_usage("the argument '--pretty' cannot be used multiple times")},
        Refused{"output_twice",
                {"-o", "x", "--output=y", "a"},
                with_usage("the argument '--output <OUTPUT>' cannot be used multiple times")},
        Refused{"no_images_twice",
                {"--no-images", "--no-images", "a"},
                with_usage("the argument '--no-images' cannot be used multiple times")},
        Refused{
            "limit_twice",
            {"--max-image-bytes=1", "--max-image-bytes=2", "a"},
            with_usage("the argument '--max-image-bytes <BYTES>' cannot be used multiple times")},
        Refused{"value_for_long_flag",
                {"--pretty=yes", "a"},
                with_usage("unexpected value 'yes' for '--pretty' found; no more were expected")},
        Refused{"value_for_short_flag",
                {"-p=yes", "a"},
                with_usage("unexpected value 'yes' for '-p' found; no more were expected")},
        Refused{"invalid_utf8_path",
                {"\xff"},
                with_usage("invalid UTF-8 was detected in one or more arguments")},
        Refused{"invalid_utf8_output",
                {"a", "-o", "\xc3("},
                with_usage("invalid UTF-8 was detected in one or more arguments")},
        Refused{"surrogate_in_output",
                {"a", "--output=\xed\xa0\x80"},
                with_usage("invalid UTF-8 was detected in one or more arguments")}),
    test::CaseName());

// Help wins wherever it appears in these lists: after the path, before an unknown option, inside
// the cluster -ph and among other valid options. The result is still not ok, which tells the
// caller to stop, but it carries success status, the help on standard output and nothing on
// standard error.
TEST(CliHelp, ScreenLineForLine) {
  for (const Args& args : {Args{"-h"}, Args{"--help"}, Args{"a", "-h"}, Args{"-h", "--bogus"},
                           Args{"-ph"}, Args{"--pretty", "--help", "a"}}) {
    auto r = parse(args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().status, kExitSuccess);
    EXPECT_EQ(r.error().out, kHelp) << args[0];
    EXPECT_EQ(r.error().err, "");
  }
}

// With --bogus first, the error is reported before --help is reached, so arguments are read left
// to right and the first one that ends parsing decides. By contrast, -h --bogus above gives help.
TEST(CliHelp, EarlierFaultWinsOverLaterHelp) {
  auto r = parse({"--bogus", "--help"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().status, kExitUsage);
}

// Version output keeps the name brindlecut even when argv0 is another path, unlike the usage line.
TEST(CliVersion, PrintsNameAndVersion) {
  for (const Args& args : {Args{"-V"}, Args{"--version"}, Args{"a", "-V"}}) {
    auto r = parse(args, "/opt/x/renamed");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().status, kExitSuccess);
    EXPECT_EQ(r.error().out, "brindlecut " BRINDLECUT_VERSION "\n");
  }
}

// The manual page's header names the version the build gives the program.
TEST(CliVersion, ManualPageNamesTheSameVersion) {
  // BRINDLECUT_SOURCE_DIR and BRINDLECUT_VERSION are joined with the literals beside them, so the
  // build must define both as string literals.
  const std::string page = test::read_file(BRINDLECUT_SOURCE_DIR "/docs/brindlecut.1");
  const size_t th = page.find(".TH ");
  ASSERT_NE(th, std::string::npos);
  // The header is the .TH line up to its newline. Without a newline, find gives npos and substr
  // takes the rest of the page.
  const std::string header = page.substr(th, page.find('\n', th) - th);
  EXPECT_NE(header.find("\"brindlecut " BRINDLECUT_VERSION "\""), std::string::npos) << header;
}

// Usage takes the final component of argv0, so "/usr/local/bin/dx" and "./dx" both show dx.
TEST(CliProgramName, UsageShowsTheFinalComponentOfArgv0) {
  auto r = parse({}, "/usr/local/bin/dx");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().err.find("\nUsage: dx [OPTIONS] <PATH>\n"), std::string::npos);

  auto help = parse({"-h"}, "./dx");
  ASSERT_FALSE(help.ok());
  EXPECT_NE(help.error().out.find("\nUsage: dx [OPTIONS] <PATH>\n"), std::string::npos);

  // With no argv[0] at all, the usage line still appears in err, with the name brindlecut.
  auto none = parse_cli(std::vector<std::string_view>{});
  ASSERT_FALSE(none.ok());
  EXPECT_NE(none.error().err.find("\nUsage: brindlecut [OPTIONS]"), std::string::npos);
}

}  // namespace
}  // namespace bc
