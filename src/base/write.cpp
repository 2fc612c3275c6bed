/*
 * Writes a whole buffer to a descriptor, looping over partial writes and calls interrupted by a
 * signal.
 */
#include "base/write.h"

#include <errno.h>
#include <unistd.h>

#include "base/error.h"

namespace bc {

Expected<Unit, std::string> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(os_error_text(errno));
    }
    // A write that accepts zero bytes would make the loop spin forever, so it ends the loop as an
    // error.
    if (n == 0) return unexpected(std::string("failed to write whole buffer"));
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Unit{};
}

}  // namespace bc
