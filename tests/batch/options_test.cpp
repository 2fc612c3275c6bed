/*
 * Tests for parse_batch_cli, which returns either a BatchCli of parsed settings or a ParseExit
 * holding an exit status and the stdout and stderr text. Cases cover reading every option, the
 * --styles alias for --view word, each refusal message, and parse_seconds, which turns --timeout
 * text into milliseconds.
 */
#include "batch/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bc::batch {
namespace {

Expected<BatchCli, args::ParseExit> parse(std::vector<std::string_view> args) {
  // The program name goes first, like argv[0]; the usage text in the refusals names the same
  // program.
  args.insert(args.begin(), "brindlecut-batch");
  return parse_batch_cli(args);
}

TEST(BatchOptions, ReadsEveryOption) {
  // --include given both as a separate value and as "=value" accumulates in order. A path given
  // after options ("more") still joins the positional paths.
  auto cli = parse({"in",
                    "-j",
                    "3",
                    "-o",
                    "out.jsonl",
                    "--resume",
                    "--include",
                    "*.doc",
                    "--include=*.docx",
                    "--exclude",
                    "tmp/*",
                    "--unordered",
                    "--no-images",
                    "--styles",
                    "--threads",
                    "2",
                    "--max-image-bytes",
                    "5",
                    "--max-part-bytes",
                    "6",
                    "--max-total-bytes",
                    "7",
                    "--max-json-bytes",
                    "8",
                    "--timeout",
                    "2.5",
                    "--no-limits",
                    "--format",
                    "markdown",
                    "-q",
                    "more",
                    "--files-from",
                    "list.txt"});
  ASSERT_TRUE(cli) << cli.error().err;
  EXPECT_EQ(cli->paths, (std::vector<std::string>{"in", "more"}));
  EXPECT_EQ(cli->jobs, 3u);
  EXPECT_EQ(cli->threads, 2u);
  EXPECT_EQ(cli->output, "out.jsonl");
  EXPECT_TRUE(cli->resume && cli->unordered && cli->no_images && cli->no_limits && cli->quiet);
  EXPECT_EQ(cli->view, View::Word);
  EXPECT_EQ(cli->selection.include, (std::vector<std::string>{"*.doc", "*.docx"}));
  EXPECT_EQ(cli->selection.exclude, (std::vector<std::string>{"tmp/*"}));
  EXPECT_EQ(cli->max_image_bytes, 5u);
  EXPECT_EQ(cli->max_part_bytes, 6u);
  EXPECT_EQ(cli->max_total_bytes, 7u);
  EXPECT_EQ(cli->max_json_bytes, 8u);
  // "2.5" seconds is stored as 2500 milliseconds.
  EXPECT_EQ(cli->timeout_ms, 2500u);
  EXPECT_EQ(cli->files_from, "list.txt");
  EXPECT_EQ(cli->format, OutputFormat::Markdown);

  auto plain = parse({"-"});
  ASSERT_TRUE(plain);
  // With only "-", the optional settings stay unset and the flags stay false.
  EXPECT_FALSE(plain->jobs || plain->output || plain->timeout_ms || plain->resume ||
               plain->threads);
  EXPECT_EQ(plain->format, OutputFormat::Json);
  EXPECT_EQ(plain->view, std::nullopt) << "unset: the library takes the format's view";
}

// --styles is --view word: either, or both, give the word view.
TEST(BatchOptions, ViewAndItsAlias) {
  // --view and --styles may both be given when they agree. --format alone leaves the view unset.
  const struct {
    std::vector<std::string_view> args;
    std::optional<View> view;
  } cases[] = {
      {{"in", "--view", "word"}, View::Word},
      {{"in", "--view=markup"}, View::Markup},
      {{"in", "--styles"}, View::Word},
      {{"in", "--styles", "--view", "word"}, View::Word},
      {{"in", "--format", "markdown", "--view", "markup"}, View::Markup},
      {{"in", "--format", "markdown"}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto cli = parse(c.args);
    ASSERT_TRUE(cli) << cli.error().err;
    EXPECT_EQ(cli->view, c.view) << c.args.back();
  }
}

TEST(BatchOptions, RefusesOnceWithStatusTwo) {
  const struct {
    std::vector<std::string_view> args;
    std::string first_line;
  } cases[] = {
      {{}, "error: no inputs: name files or folders, or give '--files-from <FILE>'"},
      {{"in", "--resume"},
       "error: '--resume' needs the records of the earlier run: give '--output <FILE>' or "
       "'--out-dir <DIR>'"},
      {{"in", "--pretty"},
       "error: '--pretty' works only with '--out-dir <DIR>': a JSON Lines record is one line"},
      {{"-", "--files-from", "-"},
       "error: standard input can be read once: give '-' once, either as a document or as the "
       "'--files-from' list"},
      {{"-", "-"},
       "error: standard input can be read once: give '-' once, either as a document or as the "
       "'--files-from' list"},
      {{"in", "-j", "0"}, "error: invalid value '0' for '--jobs <N>': at least one job is needed"},
      {{"in", "--threads", "0"},
       "error: invalid value '0' for '--threads <N>': at least one thread is needed"},
      {{"in", "--threads", "65"},
       "error: invalid value '65' for '--threads <N>': at most 64 threads"},
      {{"in", "--timeout", "soon"},
       "error: invalid value 'soon' for '--timeout <SECONDS>': invalid number of seconds"},
      {{"in", "--quiet", "-q"}, "error: the argument '--quiet' cannot be used multiple times"},
      {{"in", "--output"},
       "error: a value is required for '--output <FILE>' but none was supplied"},
      {{"in", "--view", "styled"},
       "error: invalid value 'styled' for '--view <VIEW>': expected 'word' or 'markup'"},
      {{"in", "--view", "markup", "--styles"},
       "error: '--styles' is '--view word' and cannot go with '--view markup'"},
  };
  // Every refusal exits with status 2 and writes nothing to stdout. Only the first line of stderr
  // is compared because usage text follows it.
  for (const auto& c : cases) {
    auto cli = parse(c.args);
    ASSERT_FALSE(cli) << c.first_line;
    EXPECT_EQ(cli.error().status, 2);
    EXPECT_EQ(cli.error().out, "");
    const std::string& err = cli.error().err;
    EXPECT_EQ(err.substr(0, err.find('\n')), c.first_line);
  }
  // The full refusal text is the error line, a blank line, the usage line and a pointer to --help.
  EXPECT_EQ(parse({}).error().err,
            "error: no inputs: name files or folders, or give '--files-from <FILE>'\n\n"
            "Usage: brindlecut-batch [OPTIONS] [PATH]...\n\nFor more information, try "
            "'--help'.\n");
}

// Seconds are digits with an optional "." and one to three decimals, so "0.001" is 1 ms. A sign,
// an exponent, a bare dot or a fourth decimal is refused. 18446744073709552 seconds times 1000
// exceeds 18446744073709551615, so it is refused rather than wrapped.
TEST(ParseSeconds, WholeAndDecimalSeconds) {
  const struct {
    const char* text;
    std::optional<uint64_t> ms;
  } cases[] = {
      {"0", 0},         {"2", 2000},
      {"2.5", 2500},    {"0.001", 1},
      {"10.25", 10250}, {"", {}},
      {".5", {}},       {"5.", {}},
      {"1.2345", {}},   {"-1", {}},
      {"+1", {}},       {"1e3", {}},
      {"1.x", {}},      {"18446744073709552", {}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_seconds(c.text);
    EXPECT_EQ(parsed.ok(), c.ms.has_value()) << c.text;
    // The value is compared only when both sides expect one; a mismatch in success is reported on
    // the line above.
    if (parsed && c.ms) {
      EXPECT_EQ(*parsed, *c.ms) << c.text;
    }
  }
}

}  // namespace
}  // namespace bc::batch
