// The run: command line, one extraction, JSON out, and the exit status.
#pragma once

#include "base/error.h"

namespace bc {

// Exit statuses of a run.
inline constexpr int kExitSuccess = 0;       // JSON written, or help / version shown
inline constexpr int kExitFailure = 1;       // extraction or output file failed
inline constexpr int kExitUsage = 2;         // command line refused
inline constexpr int kExitStdoutFailed = 3;  // writing to standard output failed

// Runs the program once over argv and returns its exit status. Ignores
// SIGPIPE and SIGXFSZ first, so a closed pipe on standard output or a
// file-size limit becomes a write error ("Failed to write to stdout: ...",
// kExitStdoutFailed; "Failed to write output file: ...", kExitFailure)
// rather than a signal. Nothing is written to standard output and no output
// file is touched unless the extraction succeeded; a failed output file
// leaves what was there before (write_output_file).
int run(int argc, char** argv);

// Writes "Error: ", error.display() and a newline to standard error in one
// write. Out of memory is reported without allocating anything.
void print_error(const ExtractError& error);

}  // namespace bc
