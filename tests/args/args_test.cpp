#include "args/args.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace bc::args {
namespace {

TEST(ProgramName, FallsBackWhenArgv0NamesNothing) {
  const std::pair<std::string, std::string> cases[] = {
      {"/a/b/tool", "tool"}, {"tool/", "tool"}, {"a/.", "a"}, {"", "F"},     {"/", "F"},
      {"..", "F"},           {"a/..", "F"},     {".", "F"},   {"\xff", "F"}, {"d/\xc3", "F"},
  };
  for (const auto& [argv0, name] : cases) {
    EXPECT_EQ(program_name(argv0, "F"), name) << argv0;
  }
}

}  // namespace
}  // namespace bc::args
