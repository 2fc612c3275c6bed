#include "package/warnings.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace bc {

void StderrWarnings::warn(std::string_view line) {
  std::string buf;
  buf.reserve(line.size() + 1);
  buf.append(line);
  buf.push_back('\n');
  const char* p = buf.data();
  size_t left = buf.size();
  while (left > 0) {
    ssize_t n = ::write(2, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a warning that cannot be written is not fatal
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace bc
