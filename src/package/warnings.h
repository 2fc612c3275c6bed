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

// A warning line as every sink receives it: text escaped as terminal_text
// does, so that a name taken from a document can neither start a line of its
// own nor drive a terminal.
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
