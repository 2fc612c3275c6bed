#include "base/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace bc {
namespace {

TEST(TerminalText, EscapesWhatCouldForgeALineOrDriveATerminal) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain/path.docx", "plain/path.docx"},
      {"two\nlines\r\ttab", "two\\nlines\\r\\ttab"},
      {std::string("nul\0esc\x1b[2Jdel\x7f", 15), "nul\\x00esc\\x1b[2Jdel\\x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {"bad\xff cut\xc3", "bad\\xff cut\\xc3"},
      {"csi\xc2\x9b"
       "2J nel\xc2\x85 nbsp\xc2\xa0",
       "csi\\u009b2J nel\\u0085 nbsp\xc2\xa0"},
      {"back\\slash", "back\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(terminal_text(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace bc
