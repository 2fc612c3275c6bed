// Whole writes to a file descriptor.
#pragma once

#include <string>
#include <string_view>

#include "base/expected.h"

namespace bc {

// Writes all of data to fd, continuing after partial writes and retrying
// after EINTR. Fails with os_error_text() of the error, or "failed to write
// whole buffer" when a write accepts nothing.
Expected<Unit, std::string> write_all(int fd, std::string_view data);

}  // namespace bc
