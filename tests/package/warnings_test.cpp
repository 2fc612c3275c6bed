/*
 * Checks that warning_line makes text printable as one line. C0 controls and DEL become escapes:
 * newline, carriage return and tab by name, the rest as a two-digit hex byte. C1 controls become a
 * four-digit code point escape. Each byte of a cut, overlong, surrogate or out-of-range sequence,
 * or a stray continuation byte, is escaped alone. Valid characters and literal backslashes pass
 * through unchanged.
 */
#include "package/warnings.h"

#include <gtest/gtest.h>

#include <string>

namespace bc {
namespace {

TEST(WarningLineTest, ControlCharactersAreEscapedAndTheRestKept) {
  const struct {
    const char* what;
    std::string text;
    std::string line;
  } cases[] = {
      {"plain", "warning: word/media/a b.png", "warning: word/media/a b.png"},
      {"named C0", "a\nb\rc\td", "a\\nb\\rc\\td"},
      {"other C0", std::string("\x00\x01\x1b\x1f", 4), "\\x00\\x01\\x1b\\x1f"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"C1 ends", "\xc2\x80\xc2\x9f", "\\u0080\\u009f"},
      {"C1 CSI",
       "\xc2\x9b"
       "2J",
       "\\u009b2J"},
      {"backslash kept", "a\\nb\\x1b", "a\\nb\\x1b"},
      {"after C1", "\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},
      {"three and four bytes", "\xe2\x80\xa8\xf0\x9f\x98\x80", "\xe2\x80\xa8\xf0\x9f\x98\x80"},
      {"stray continuation",
       "a\x9b"
       "b",
       "a\\x9bb"},
      {"cut sequence", "a\xe2\x80", "a\\xe2\\x80"},
      {"lone C2 at the end", "a\xc2", "a\\xc2"},
      {"overlong", "\xc0\x8a\xe0\x80\x8a", "\\xc0\\x8a\\xe0\\x80\\x8a"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(warning_line(c.text), c.line) << c.what;
}

}  // namespace
}  // namespace bc
