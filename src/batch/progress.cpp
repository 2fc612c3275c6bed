/*
 * Formats the status texts from a Counts and the elapsed seconds: progress_line for the terminal,
 * summary at the end and interruption after a signal. Rates are records done divided by seconds,
 * and the time left assumes that rate holds for the rest.
 */
#include "batch/progress.h"

#include <cmath>
#include <cstdio>

namespace bc::batch {

namespace {

std::string fixed1(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// "0:07", "12:34", "1:02:03".
std::string clock_time(double seconds) {
  // Negative seconds count as zero and the rest round to whole seconds; 3723.4 becomes 3723, shown
  // as "1:02:03", while 125 shows as "2:05".
  const auto total = static_cast<uint64_t>(std::llround(seconds < 0 ? 0 : seconds));
  char text[48];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                  static_cast<unsigned long long>(total / 3600),
                  static_cast<unsigned long long>(total / 60 % 60),
                  static_cast<unsigned long long>(total % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(total / 60),
                  static_cast<unsigned long long>(total % 60));
  }
  return text;
}

std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string progress_line(const Counts& counts, double seconds) {
  std::string line = std::to_string(counts.done) + "/" + std::to_string(counts.total);
  // Both guards keep the division finite: no rate before the first record or at zero seconds.
  if (seconds > 0 && counts.done > 0) {
    const double rate = static_cast<double>(counts.done) / seconds;
    line += "  " + fixed1(rate) + " docs/s";
    line += "  " + fixed1(static_cast<double>(counts.bytes) / 1e6 / seconds) + " MB/s";
  }
  line += "  " + plural(counts.failed, "error", "errors");
  if (seconds > 0 && counts.done > 0 && counts.done < counts.total) {
    const double rate = static_cast<double>(counts.done) / seconds;
    // Time left is the remaining inputs over the rate; 120 of 2000 done in 10 seconds gives 12
    // docs/s and 1880/12 ≈ 156.7 s, shown as "2:37".
    line += "  " + clock_time(static_cast<double>(counts.total - counts.done) / rate) + " left";
  }
  return line;
}

std::string summary(const Counts& counts, double seconds) {
  std::string text = plural(counts.done, "document", "documents") + ": " +
                     std::to_string(counts.ok) + " ok, " + std::to_string(counts.failed) +
                     " failed";
  if (counts.skipped > 0) text += ", " + std::to_string(counts.skipped) + " skipped (lock files)";
  if (counts.resumed > 0) text += ", " + std::to_string(counts.resumed) + " done before";
  text += " in " + clock_time(seconds);
  if (seconds > 0 && counts.done > 0) {
    text += " (" + fixed1(static_cast<double>(counts.done) / seconds) + " docs/s)";
  }
  return text + "\n";
}

std::string interruption(const Counts& counts, std::string_view signal_name,
                         std::string_view resume_command) {
  std::string text = "Interrupted by " + std::string(signal_name) + ": " +
                     std::to_string(counts.total - counts.done) + " left";
  // An empty resume_command means there is no records file to resume from, so the note replaces
  // the command.
  if (resume_command.empty()) return text + " (without --output there is nothing to resume)\n";
  return text + "; to continue:\n  " + std::string(resume_command) + "\n";
}

}  // namespace bc::batch
