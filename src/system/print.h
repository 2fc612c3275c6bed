// Lines for a person on standard error.
#pragma once

#include <string>
#include <string_view>

namespace bc {

// Writes text to fd whole, continuing after partial writes; best effort, as
// there is nowhere left to report that a message could not be written.
void print(int fd, std::string_view text);

// A path or message made safe for one line of standard error: LF, CR and TAB
// become \n, \r and \t, the other C0 bytes and DEL \x and two lower-case hex
// digits, the C1 controls U+0080 to U+009F \u and four hex digits (as
// warning_line writes them), and each byte that is not part of well-formed
// UTF-8 U+FFFD; so that a file name can neither forge lines nor drive a
// terminal.
std::string printable(std::string_view text);

}  // namespace bc
