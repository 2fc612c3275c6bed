// The exit statuses of the program, in one place: the argument parser, the
// run and main all end with one of these, and the README and the manual page
// document them.
#pragma once

namespace bc {

inline constexpr int kExitSuccess = 0;       // JSON written, or help / version shown
inline constexpr int kExitFailure = 1;       // extraction or output file failed
inline constexpr int kExitUsage = 2;         // command line refused
inline constexpr int kExitStdoutFailed = 3;  // writing to standard output failed

}  // namespace bc
