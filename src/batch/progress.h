// The texts of the status printer: the progress line shown on a terminal,
// the summary at the end, and what an interrupted run says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bc::batch {

struct Counts {
  size_t total = 0;  // inputs of this run
  size_t done = 0;   // records written
  size_t ok = 0;
  size_t failed = 0;
  size_t skipped = 0;  // lock files
  size_t resumed = 0;  // inputs an earlier run recorded ok, not run again
  uint64_t bytes = 0;  // input bytes of the records written
};

// One line, no newline: "120/2000  85.3 docs/s  4.1 MB/s  2 errors  0:22 left".
// The rates and the time left appear once seconds is above zero and a
// record is done.
std::string progress_line(const Counts& counts, double seconds);

// The closing lines for standard error, each ending in a newline: how many
// were done, failed, skipped and resumed, and how long it took.
std::string summary(const Counts& counts, double seconds);

// The lines after the summary of a run stopped by a signal: which signal,
// how many of this run's inputs are left, and resume_command on a line of
// its own, or a note that nothing can be resumed when it is empty.
std::string interruption(const Counts& counts, std::string_view signal_name,
                         std::string_view resume_command);

}  // namespace bc::batch
