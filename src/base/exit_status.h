// The exit statuses of both programs, in one place: the argument parsers,
// the runs and the mains all end with one of these, and the README and the
// manual pages document them.
#pragma once

namespace bc {

// brindlecut: JSON written, or help / version shown. brindlecut-batch: every
// input ok or skipped, or help / version shown.
inline constexpr int kExitSuccess = 0;
// brindlecut: the extraction or the output file failed. brindlecut-batch:
// some inputs failed, or a file of the run's own (the list of files, the
// records' file, the output folder) could not be read or written.
inline constexpr int kExitFailure = 1;
// The command line was refused, before any work.
inline constexpr int kExitUsage = 2;
// Writing to standard output (the JSON, or the records) failed.
inline constexpr int kExitStdoutFailed = 3;

}  // namespace bc
