#include "batch/workers.h"

#include <sched.h>

#include <algorithm>
#include <new>
#include <string_view>

#include "base/error.h"
#include "base/error_kind.h"
#include "brindlecut.h"

namespace bc::batch {

namespace {

// In order, a slow document lets the others run this far ahead of it:
// enough to keep every thread busy behind it for a while, not so much that
// waiting documents fill the memory.
constexpr size_t kWaitingBytes = size_t{256} << 20;

size_t window(size_t threads) {
  return 4 * threads + 16;
}

// A document that exhausts memory fails alone; the run goes on.
Outcome run_job_or_oom(const Input& input, std::string_view name, const JobSettings& settings,
                       FileReader& reader) {
  try {
    return run_job(input, name, settings, reader);
  } catch (const std::bad_alloc&) {
    RecordHead head;
    head.path = input.path;
    return unfinished_outcome(head, Status::Error, error_kind_name(ErrorKind::OutOfMemory),
                              kOutOfMemory);
  }
}

}  // namespace

size_t cpu_count() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<size_t>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

Workers::Workers(const Plan& plan, const std::vector<std::string>& names,
                 const JobSettings& settings, size_t threads, bool ordered)
    : plan_(plan),
      names_(names),
      settings_(settings),
      reorder_(plan.todo.size(), ordered, window(std::min(threads, plan.todo.size())),
               kWaitingBytes) {
  threads = std::min(threads, plan.todo.size());
  threads_.reserve(threads);
  for (size_t t = 0; t < threads; ++t) threads_.emplace_back([this] { work(); });
}

Workers::~Workers() {
  stop();
}

void Workers::stop() {
  reorder_.stop();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void Workers::work() {
  FileReader reader;
  for (;;) {
    const size_t i = next_++;
    if (i >= plan_.todo.size() || !reorder_.wait_turn(i)) return;
    const size_t input = plan_.todo[i];
    const std::string_view name = names_.empty() ? std::string_view{} : names_[input];
    Outcome outcome = run_job_or_oom(plan_.inputs[input], name, settings_, reader);
    const size_t bytes = outcome.head.size() + outcome.document.size();
    reorder_.put(i, std::move(outcome), bytes);
  }
}

}  // namespace bc::batch
