#include "package/warnings.h"

#include <unistd.h>

#include <string>

#include "base/terminal_text.h"
#include "base/write.h"

namespace bc {

std::string warning_line(std::string_view text) {
  return terminal_text(text);
}

void StderrWarnings::warn(std::string_view line) {
  std::string buf;
  buf.reserve(line.size() + 1);
  buf.append(line);
  buf.push_back('\n');
  (void)write_all(STDERR_FILENO, buf);  // a warning that cannot be written is not fatal
}

}  // namespace bc
