#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/exit_status.h"
#include "support/test_files.h"

namespace bc {
namespace {

using Args = std::vector<std::string>;

Expected<Cli, args::ParseExit> parse(const Args& rest, std::string argv0 = "brindlecut") {
  std::vector<std::string_view> argv{argv0};
  for (const auto& a : rest) argv.emplace_back(a);
  return parse_cli(argv);
}

const std::string kUsage = "Usage: brindlecut [OPTIONS] <PATH>\n";
const std::string kMore = "For more information, try '--help'.\n";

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
    "  -h, --help                     Print help\n"
    "  -V, --version                  Print version\n";

struct Accepted {
  Args args;
  Cli cli;
};

Cli with_path(std::string path) {
  Cli c;
  c.path = std::move(path);
  return c;
}
Cli pretty(Cli c) {
  c.pretty = true;
  return c;
}
Cli output(Cli c, std::string o) {
  c.output = std::move(o);
  return c;
}
Cli limit(Cli c, uint64_t v) {
  c.max_image_bytes = v;
  return c;
}
Cli no_images(Cli c) {
  c.no_images = true;
  return c;
}

class CliAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(CliAccepts, Parses) {
  auto r = parse(GetParam().args);
  ASSERT_TRUE(r.ok()) << r.error().err;
  const Cli& want = GetParam().cli;
  EXPECT_EQ(r->path, want.path);
  EXPECT_EQ(r->pretty, want.pretty);
  EXPECT_EQ(r->output, want.output);
  EXPECT_EQ(r->no_images, want.no_images);
  EXPECT_EQ(r->max_image_bytes, want.max_image_bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliAccepts,
    testing::Values(Accepted{{"a.docx"}, with_path("a.docx")},
                    Accepted{{"-p", "a"}, pretty(with_path("a"))},
                    Accepted{{"a", "--pretty"}, pretty(with_path("a"))},
                    Accepted{{"--output", "o.json", "a"}, output(with_path("a"), "o.json")},
                    Accepted{{"a", "--output=o.json"}, output(with_path("a"), "o.json")},
                    Accepted{{"-o", "o.json", "a"}, output(with_path("a"), "o.json")},
                    Accepted{{"-oo.json", "a"}, output(with_path("a"), "o.json")},
                    Accepted{{"-o=o.json", "a"}, output(with_path("a"), "o.json")},
                    Accepted{{"--output=a=b", "a"}, output(with_path("a"), "a=b")},
                    Accepted{{"-o", "-", "a"}, output(with_path("a"), "-")},
                    Accepted{{"--output=", "a"}, output(with_path("a"), "")},
                    Accepted{{"-o", "", "a"}, output(with_path("a"), "")},
                    Accepted{{"-po", "x", "a"}, output(pretty(with_path("a")), "x")},
                    Accepted{{"-pox", "a"}, output(pretty(with_path("a")), "x")},
                    Accepted{{"--", "-a"}, with_path("-a")},
                    Accepted{{"-p", "--", "--pretty"}, pretty(with_path("--pretty"))},
                    Accepted{{"-"}, with_path("-")},
                    Accepted{{"caf\xc3\xa9.docx"}, with_path("caf\xc3\xa9.docx")},
                    Accepted{{"--no-images", "a"}, no_images(with_path("a"))},
                    Accepted{{"--max-image-bytes", "0", "a"}, limit(with_path("a"), 0)},
                    Accepted{{"--max-image-bytes", "+5", "a"}, limit(with_path("a"), 5)},
                    Accepted{{"--max-image-bytes=007", "a"}, limit(with_path("a"), 7)},
                    Accepted{{"a", "--max-image-bytes", "18446744073709551615"},
                             limit(with_path("a"), 18446744073709551615u)}));

struct Refused {
  Args args;
  std::string err;
};

class CliRefuses : public testing::TestWithParam<Refused> {};

TEST_P(CliRefuses, WithUsageError) {
  auto r = parse(GetParam().args);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().status, kExitUsage);
  EXPECT_EQ(r.error().out, "");
  EXPECT_EQ(r.error().err, GetParam().err);
}

std::string with_usage(const std::string& first) {
  return "error: " + first + "\n\n" + kUsage + "\n" + kMore;
}
std::string bad_bytes(const std::string& value, const std::string& reason) {
  return "error: invalid value '" + value + "' for '--max-image-bytes <BYTES>': " + reason +
         "\n\n" + kMore;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliRefuses,
    testing::Values(
        Refused{{}, with_usage("the following required arguments were not provided:\n  <PATH>")},
        Refused{{"-p"},
                with_usage("the following required arguments were not provided:\n  <PATH>")},
        Refused{{"a", "b"}, with_usage("unexpected argument 'b' found")},
        Refused{{"--", "a", "b"}, with_usage("unexpected argument 'b' found")},
        Refused{{"--bogus", "a"}, with_usage("unexpected argument '--bogus' found")},
        Refused{{"--bogus=1", "b", "c"}, with_usage("unexpected argument '--bogus' found")},
        Refused{{"--pretyy", "a"},
                "error: unexpected argument '--pretyy' found\n\n"
                "  tip: a similar argument exists: '--pretty'\n\n" +
                    kUsage + "\n" + kMore},
        Refused{{"-x", "a"},
                "error: unexpected argument '-x' found\n\n"
                "  tip: to pass '-x' as a value, use '-- -x'\n\n" +
                    kUsage + "\n" + kMore},
        Refused{{"-p\xc3\xa9", "a"},
                "error: unexpected argument '-\xc3\xa9' found\n\n"
                "  tip: to pass '-\xc3\xa9' as a value, use '-- -\xc3\xa9'\n\n" +
                    kUsage + "\n" + kMore},
        Refused{{"a", "-o"},
                with_usage("a value is required for '--output <OUTPUT>' but none was supplied")},
        Refused{{"-o", "--pretty", "a"},
                with_usage("a value is required for '--output <OUTPUT>' but none was supplied")},
        Refused{{"-o", "--", "a"},
                with_usage("a value is required for '--output <OUTPUT>' but none was supplied")},
        Refused{{"a", "--max-image-bytes"},
                with_usage("a value is required for '--max-image-bytes <BYTES>' but none was "
                           "supplied")},
        Refused{{"a", "--max-image-bytes", "-5"},
                with_usage("a value is required for '--max-image-bytes <BYTES>' but none was "
                           "supplied")},
        Refused{{"a", "--max-image-bytes", "18446744073709551616"},
                bad_bytes("18446744073709551616", "number too large to fit in target type")},
        Refused{{"a", "--max-image-bytes", "99999999999999999999x"},
                bad_bytes("99999999999999999999x", "number too large to fit in target type")},
        Refused{{"a", "--max-image-bytes", "abc"},
                bad_bytes("abc", "invalid digit found in string")},
        Refused{{"a", "--max-image-bytes", " 5"}, bad_bytes(" 5", "invalid digit found in string")},
        Refused{{"a", "--max-image-bytes", "+"}, bad_bytes("+", "invalid digit found in string")},
        Refused{{"a", "--max-image-bytes=-5"}, bad_bytes("-5", "invalid digit found in string")},
        Refused{{"a", "--max-image-bytes", ""},
                bad_bytes("", "cannot parse integer from empty string")},
        Refused{{"a", "--max-image-bytes="},
                bad_bytes("", "cannot parse integer from empty string")},
        Refused{{"--pretty", "a", "--pretty"},
                with_usage("the argument '--pretty' cannot be used multiple times")},
        Refused{{"-p", "-p", "a"},
                with_usage("the argument '--pretty' cannot be used multiple times")},
        Refused{{"-pp", "a"}, with_usage("the argument '--pretty' cannot be used multiple times")},
        Refused{{"-o", "x", "--output=y", "a"},
                with_usage("the argument '--output <OUTPUT>' cannot be used multiple times")},
        Refused{{"--no-images", "--no-images", "a"},
                with_usage("the argument '--no-images' cannot be used multiple times")},
        Refused{
            {"--max-image-bytes=1", "--max-image-bytes=2", "a"},
            with_usage("the argument '--max-image-bytes <BYTES>' cannot be used multiple times")},
        Refused{{"--pretty=yes", "a"},
                with_usage("unexpected value 'yes' for '--pretty' found; no more were expected")},
        Refused{{"-p=yes", "a"},
                with_usage("unexpected value 'yes' for '-p' found; no more were expected")},
        Refused{{"\xff"}, with_usage("invalid UTF-8 was detected in one or more arguments")},
        Refused{{"a", "-o", "\xc3("},
                with_usage("invalid UTF-8 was detected in one or more arguments")},
        Refused{{"a", "--output=\xed\xa0\x80"},
                with_usage("invalid UTF-8 was detected in one or more arguments")}));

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

TEST(CliHelp, EarlierFaultWinsOverLaterHelp) {
  auto r = parse({"--bogus", "--help"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().status, kExitUsage);
}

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
  const std::string page = test::read_file(BRINDLECUT_SOURCE_DIR "/docs/brindlecut.1");
  const size_t th = page.find(".TH ");
  ASSERT_NE(th, std::string::npos);
  const std::string header = page.substr(th, page.find('\n', th) - th);
  EXPECT_NE(header.find("\"brindlecut " BRINDLECUT_VERSION "\""), std::string::npos) << header;
}

TEST(CliProgramName, UsageShowsTheFinalComponentOfArgv0) {
  auto r = parse({}, "/usr/local/bin/dx");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().err.find("\nUsage: dx [OPTIONS] <PATH>\n"), std::string::npos);

  auto help = parse({"-h"}, "./dx");
  ASSERT_FALSE(help.ok());
  EXPECT_NE(help.error().out.find("\nUsage: dx [OPTIONS] <PATH>\n"), std::string::npos);

  auto none = parse_cli(std::vector<std::string_view>{});
  ASSERT_FALSE(none.ok());
  EXPECT_NE(none.error().err.find("\nUsage: brindlecut [OPTIONS]"), std::string::npos);
}

}  // namespace
}  // namespace bc
