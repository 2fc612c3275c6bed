// The status printer: what a person sees of a run on standard error. It
// keeps the counts, shows the progress line on a terminal, and prints the
// closing summary; the run only tells it what happened.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "batch/progress.h"
#include "batch/record.h"

namespace bc::batch {

class StatusPrinter {
 public:
  using Clock = std::chrono::steady_clock;

  // total is the number of inputs this run is to do, resumed those an
  // earlier run did; the run's time counts from start. quiet (-q) keeps a
  // run where nothing failed silent; the progress line shows only when
  // stderr_is_terminal.
  StatusPrinter(size_t total, size_t resumed, bool quiet, bool stderr_is_terminal,
                Clock::time_point start);

  // Redraws the progress line, at most a few times a second unless force.
  void tick(bool force = false);

  // Takes the progress line away, before other text goes to the terminal.
  void clear();

  // Counts one record written: its status, input bytes and, for an error,
  // the failure ("kind: message") of the input at path, listed at the end.
  void record(Status status, uint64_t bytes, std::string_view path, std::string_view failure);

  const Counts& counts() const { return counts_; }

  // The summary of a finished run and the first failures, on a terminal or
  // not; said unless the run is quiet and nothing failed.
  void finished();

  // The summary of a run stopped by signal_name ("SIGINT"), how many inputs
  // are left, and resume_command, the command that continues the run (empty
  // when there is no records' file to resume from). Always said.
  void interrupted(std::string_view signal_name, std::string_view resume_command);

 private:
  double seconds() const;
  std::string summary_with_failures() const;

  Counts counts_;
  bool quiet_;
  bool terminal_;
  Clock::time_point start_;
  Clock::time_point last_tick_{};
  bool shown_ = false;
  std::vector<std::string> failures_;  // "path: kind: message", the first few
};

}  // namespace bc::batch
