// The one escaper for text shown on a terminal: warnings, error lines and
// the batch program's progress.
#pragma once

#include <string>
#include <string_view>

namespace bc {

// text with each control character written as an escape, so that a name
// taken from a document or a command line can neither start a line of its
// own nor drive a terminal. LF, CR and TAB become \n, \r and \t; the other
// C0 bytes and DEL become \x and two lower-case hex digits (\x1b); the C1
// characters U+0080 to U+009F become \u and four hex digits (\u009b: it
// starts a terminal command as ESC [ does); a byte that is not part of
// well-formed UTF-8 becomes \x and its two hex digits. Everything else,
// backslashes included, is kept.
std::string terminal_text(std::string_view text);

}  // namespace bc
