// brindlecut-batch's run: command line, inputs, the worker threads, the
// records in order, progress and the exit status.
#pragma once

namespace bc::batch {

// Exit statuses of a batch run.
inline constexpr int kExitAllOk = 0;         // every input ok or skipped; or help / version
inline constexpr int kExitSomeFailed = 1;    // some inputs failed, or a file of the run's own
inline constexpr int kExitUsage = 2;         // command line refused, before any work
inline constexpr int kExitStdoutFailed = 3;  // writing the records to stdout failed

// Runs the program over argv and returns its exit status.
int run(int argc, char** argv);

}  // namespace bc::batch
