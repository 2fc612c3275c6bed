// The worker threads of a run: each takes the next input of the plan, runs
// it through the library, and hands the outcome to the one thread that
// writes the records, in input order unless the run is unordered.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "batch/job.h"
#include "batch/plan.h"
#include "batch/reorder.h"

namespace bc::batch {

// The CPUs this process may run on: the default number of threads.
size_t cpu_count();

class Workers {
 public:
  // Starts threads (at most one per input) over plan.todo. names holds each
  // input's --out-dir file name, or is empty. plan, names and settings must
  // outlive the workers.
  Workers(const Plan& plan, const std::vector<std::string>& names, const JobSettings& settings,
          size_t threads, bool ordered);
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // The next outcome to write and its position in plan.todo, waiting at
  // most wait for it; nullopt when none is ready by then.
  std::optional<std::pair<size_t, Outcome>> take(std::chrono::milliseconds wait) {
    return reorder_.take(wait);
  }

  // Lets no further input start and takes the outcomes already finished
  // and not taken (Reorder::take_finished), without waiting for the
  // threads: one may wait on a slow input.
  std::vector<std::pair<size_t, Outcome>> stop_and_take_finished() {
    reorder_.stop();
    return reorder_.take_finished();
  }

  // Lets no further input start and waits for the threads to end.
  void stop();

 private:
  void work();

  const Plan& plan_;
  const std::vector<std::string>& names_;
  const JobSettings& settings_;
  Reorder<Outcome> reorder_;
  std::atomic<size_t> next_{0};
  std::vector<std::thread> threads_;
};

}  // namespace bc::batch
