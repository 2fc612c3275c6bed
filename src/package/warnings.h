// Where warning lines go. The image extractor is the only writer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bc {

class WarningSink {
 public:
  virtual ~WarningSink() = default;
  // line is the whole message without its newline, e.g. "warning: ...", as
  // made by warning_line.
  virtual void warn(std::string_view line) = 0;
};

// A warning line as every sink receives it: text with each control
// character written as an escape, so that a name taken from a document can
// neither start a line of its own nor drive a terminal. LF, CR and TAB become
// \n, \r and \t; the other C0 bytes and DEL become \x and two lower-case hex
// digits (\x1b); the C1 characters U+0080 to U+009F become \u and four hex
// digits (\u009b); a byte that is not part of well-formed UTF-8 becomes \x
// and its two hex digits. Everything else, backslashes included, is kept.
std::string warning_line(std::string_view text);

// Writes each line plus "\n" to standard error at once.
class StderrWarnings final : public WarningSink {
 public:
  void warn(std::string_view line) override;
};

// Keeps the lines, for tests.
class CollectedWarnings final : public WarningSink {
 public:
  void warn(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

}  // namespace bc
