/*
 * Keeps the run's counts and the first failures, and writes what a person sees on standard error.
 * On a terminal, tick redraws a progress line in place and sets shown_; clear erases it only when
 * shown, so any other text for the terminal must come after a clear. The run calls record once per
 * written record, then ends with finished or interrupted, which print the summary and the listed
 * failures.
 */
#include "batch/status.h"

#include <unistd.h>

#include "base/terminal_text.h"
#include "system/print.h"

namespace bc::batch {

namespace {

// The failures listed after the summary; a longer list is in the records.
constexpr size_t kListedFailures = 20;

}  // namespace

StatusPrinter::StatusPrinter(size_t total, size_t resumed, bool quiet, bool stderr_is_terminal,
                             Clock::time_point start)
    : quiet_(quiet), terminal_(stderr_is_terminal), start_(start) {
  counts_.total = total;
  counts_.resumed = resumed;
}

double StatusPrinter::seconds() const {
  return std::chrono::duration<double>(Clock::now() - start_).count();
}

void StatusPrinter::tick(bool force) {
  if (quiet_ || !terminal_) return;
  const auto now = Clock::now();
  if (!force && now - last_tick_ < std::chrono::milliseconds(200)) return;
  last_tick_ = now;
  // The carriage return goes back to the line's start, and the trailing erase sequence removes
  // what a longer earlier line left.
  std::string line = "\r";
  line += progress_line(counts_, seconds());
  line += "\x1b[K";
  print(STDERR_FILENO, line);
  shown_ = true;
}

void StatusPrinter::clear() {
  if (!shown_) return;
  print(STDERR_FILENO, "\r\x1b[K");
  shown_ = false;
}

void StatusPrinter::record(Status status, uint64_t bytes, std::string_view path,
                           std::string_view failure) {
  ++counts_.done;
  counts_.bytes += bytes;
  switch (status) {
    case Status::Ok:
      ++counts_.ok;
      break;
    case Status::Skipped:
      ++counts_.skipped;
      break;
    case Status::Error:
      ++counts_.failed;
      // Only the first kListedFailures keep their text; the rest are only counted. For example, 23
      // failures give 20 lines plus "... and 3 more".
      if (failures_.size() < kListedFailures) {
        std::string line = terminal_text(path);
        line += ": ";
        line += terminal_text(failure);
        failures_.push_back(std::move(line));
      }
      break;
  }
}

std::string StatusPrinter::summary_with_failures() const {
  std::string text = summary(counts_, seconds());
  for (const std::string& failure : failures_) text += "  " + failure + "\n";
  if (counts_.failed > failures_.size()) {
    text += "  ... and " + std::to_string(counts_.failed - failures_.size()) + " more\n";
  }
  return text;
}

void StatusPrinter::finished() {
  // Forced, so the final counts are drawn even within 200 ms of the last redraw.
  tick(true);
  clear();
  // Quiet silences only a run where nothing failed.
  if (counts_.failed == 0 && quiet_) return;
  print(STDERR_FILENO, summary_with_failures());
}

void StatusPrinter::interrupted(std::string_view signal_name, std::string_view resume_command) {
  // Unlike finished, this never checks quiet.
  clear();
  print(STDERR_FILENO,
        summary_with_failures() + interruption(counts_, signal_name, resume_command));
}

}  // namespace bc::batch
