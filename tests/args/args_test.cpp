/*
 * Checks the command-line helpers: program_name's fallback when argv[0] gives no usable name, and
 * parse_args, help_text and usage_error for a command that takes any number of paths and a
 * repeatable option. The expected strings fix the exact error and help layout, so any change to
 * that wording must be made here as well.
 */
#include "args/args.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bc::args {
namespace {

TEST(ProgramName, FallsBackWhenArgv0NamesNothing) {
  // Trailing slashes and '.' are passed over, so "a/." gives "a". The fallback is taken when the
  // last name is '..', when nothing is left (empty, "/", "."), or when the bytes are not valid
  // UTF-8.
  const std::pair<std::string, std::string> cases[] = {
      {"/a/b/tool", "tool"}, {"tool/", "tool"}, {"a/.", "a"}, {"", "F"},     {"/", "F"},
      {"..", "F"},           {"a/..", "F"},     {".", "F"},   {"\xff", "F"}, {"d/\xc3", "F"},
  };
  for (const auto& [argv0, name] : cases) {
    EXPECT_EQ(program_name(argv0, "F"), name) << argv0;
  }
}

// A command of any number of paths with a repeatable option.
constexpr OptionSpec kListOptions[] = {
    {'i', "include", "GLOB", OptionKind::Value, "Take matching files", nullptr, true},
    {'q', "quiet", {}, OptionKind::Flag, "Quiet", nullptr},
};
constexpr CommandSpec kList{"lister", "1.0",        "Lists",         "PATH",
                            "Files",  kListOptions, Positionals::Any};

TEST(ParseArgs, AnyNumberOfPositionalsAndRepeatableValues) {
  // "--" ends option parsing, so "-c" after it is a positional. The two include values arrive in
  // the short form and in the --include= form.
  const std::string_view argv[] = {"lister", "a", "-i", "*.x", "b", "--include=*.y", "--", "-c"};
  auto parsed = parse_args(kList, argv);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->positionals, (std::vector<std::string>{"a", "b", "-c"}));
  // repeated and options are indexed by the option's place in kListOptions, so 0 is --include and
  // 1 is --quiet. repeated keeps every value in order, while options keeps only the last.
  EXPECT_EQ(parsed->repeated[0], (std::vector<std::string>{"*.x", "*.y"}));
  EXPECT_EQ(parsed->options[0], "*.y");
  EXPECT_FALSE(parsed->options[1].has_value());

  const std::string_view none[] = {"lister"};
  auto empty = parse_args(kList, none);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->positionals.empty());

  // A flag still may not repeat.
  const std::string_view twice[] = {"lister", "-q", "-q"};
  auto refused = parse_args(kList, twice);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().err,
            "error: the argument '--quiet' cannot be used multiple times\n\n"
            "Usage: lister [OPTIONS] [PATH]...\n\nFor more information, try '--help'.\n");
}

TEST(ParseArgs, HelpAndLaterUsageErrorsShowAnyNumberOfPositionals) {
  EXPECT_EQ(
      help_text(kList, "ls2"),
      "Lists\n\nUsage: ls2 [OPTIONS] [PATH]...\n\nArguments:\n  [PATH]...  Files\n\n"
      "Options:\n  -i, --include <GLOB>  Take matching files\n  -q, --quiet           Quiet\n");
  const ParseExit exit = usage_error(kList, "ls2", "no inputs");
  EXPECT_EQ(exit.status, kExitUsage);
  EXPECT_EQ(exit.out, "");
  EXPECT_EQ(exit.err,
            "error: no inputs\n\nUsage: ls2 [OPTIONS] [PATH]...\n\n"
            "For more information, try '--help'.\n");
}

}  // namespace
}  // namespace bc::args
