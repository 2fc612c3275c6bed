// Lines for a person on standard error.
#pragma once

#include <string_view>

namespace bc {

// Writes text to fd whole, continuing after partial writes; best effort, as
// there is nowhere left to report that a message could not be written.
void print(int fd, std::string_view text);

}  // namespace bc
