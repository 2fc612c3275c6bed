#include "batch/run.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"
#include "batch/job.h"
#include "batch/options.h"
#include "batch/progress.h"
#include "batch/record.h"
#include "batch/records_file.h"
#include "batch/reorder.h"
#include "brindlecut.h"
#include "system/file_reader.h"
#include "system/make_dirs.h"
#include "system/print.h"

namespace bc::batch {

namespace {

using Clock = std::chrono::steady_clock;

size_t cpu_count() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<size_t>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

struct OptionsDeleter {
  void operator()(brindlecut_options* options) const { brindlecut_options_free(options); }
};
using OptionsPtr = std::unique_ptr<brindlecut_options, OptionsDeleter>;

OptionsPtr make_options(const BatchCli& cli) {
  OptionsPtr options(brindlecut_options_new());
  if (!options) return options;
  brindlecut_options_set_images(options.get(), cli.no_images ? 0 : 1);
  if (cli.max_image_bytes)
    brindlecut_options_set_max_image_bytes(options.get(), *cli.max_image_bytes);
  brindlecut_options_set_pretty(options.get(), cli.pretty ? 1 : 0);
  if (cli.no_limits) brindlecut_options_clear_limits(options.get());
  const struct {
    const std::optional<uint64_t>& value;
    brindlecut_limit limit;
  } limits[] = {
      {cli.max_part_bytes, BRINDLECUT_LIMIT_PART_BYTES},
      {cli.max_total_bytes, BRINDLECUT_LIMIT_TOTAL_BYTES},
      {cli.max_json_bytes, BRINDLECUT_LIMIT_JSON_BYTES},
      {cli.timeout_ms, BRINDLECUT_LIMIT_DEADLINE_MS},
  };
  for (const auto& l : limits) {
    if (l.value) (void)brindlecut_options_set_limit(options.get(), l.limit, *l.value);
  }
  return options;
}

// Shows the progress line on a terminal, at most a few times a second.
class ProgressLine {
 public:
  ProgressLine(bool on, Clock::time_point start) : on_(on), start_(start) {}

  void update(const Counts& counts, bool force = false) {
    if (!on_) return;
    const auto now = Clock::now();
    if (!force && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    std::string line = "\r";
    line += progress_line(counts, seconds(now));
    line += "\x1b[K";
    print(STDERR_FILENO, line);
    shown_ = true;
  }

  // Takes the line away, before other text goes to the same terminal.
  void clear() {
    if (!shown_) return;
    print(STDERR_FILENO, "\r\x1b[K");
    shown_ = false;
  }

  double seconds(Clock::time_point now) const {
    return std::chrono::duration<double>(now - start_).count();
  }

 private:
  bool on_;
  Clock::time_point start_;
  Clock::time_point last_{};
  bool shown_ = false;
};

// Where the records go: stdout, the -o file, or nowhere (--out-dir alone).
struct Destination {
  int fd = -1;
  bool is_stdout = false;
  bool is_terminal = false;
};

// Opens the records' file: created or emptied, or with --resume kept, its
// partial last line cut, and read for the paths already done.
Expected<int, std::string> open_records(const BatchCli& cli, ResumeScan& scan) {
  const int flags = cli.resume ? O_RDWR | O_CREAT | O_APPEND : O_WRONLY | O_CREAT | O_TRUNC;
  int fd;
  do {
    fd = ::open(cli.output->c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return unexpected("Failed to create output file: " + os_error_text(errno));
  if (cli.resume) {
    auto scanned = scan_for_resume(fd);
    if (!scanned) {
      ::close(fd);
      return unexpected("Failed to read output file: " + scanned.error());
    }
    scan.ok_paths.swap(scanned->ok_paths);
    scan.cut_bytes = scanned->cut_bytes;
  }
  return fd;
}

// A document that exhausts memory fails alone; the run goes on.
Outcome run_job_or_oom(const Input& input, std::string_view name, const JobSettings& settings,
                       FileReader& reader) {
  try {
    return run_job(input, name, settings, reader);
  } catch (const std::bad_alloc&) {
    Outcome outcome;
    outcome.status = Status::Error;
    RecordHead head;
    head.path = input.path;
    head.status = Status::Error;
    head.error_kind = brindlecut_status_name(BRINDLECUT_ERROR_OUT_OF_MEMORY);
    head.error_message = "out of memory";
    outcome.head = record_head(head, false);
    outcome.failure = "out_of_memory: out of memory";
    return outcome;
  }
}

// The failures listed after the summary; a longer list is in the records.
constexpr size_t kListedFailures = 20;

}  // namespace

int run(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  // Past a file-size limit a write then fails with EFBIG and becomes an
  // error record or message, instead of the process being killed.
  ::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string_view> arguments(argv, argv + argc);
  auto cli = parse_batch_cli(arguments);
  if (!cli) {
    const args::ParseExit& exit = cli.error();
    if (!exit.out.empty()) print(STDOUT_FILENO, exit.out);
    if (!exit.err.empty()) print(STDERR_FILENO, exit.err);
    return exit.status;
  }
  const auto start = Clock::now();

  // All inputs are known before the first document starts: the progress has
  // its total, and --out-dir names are given in input order.
  std::vector<Input> inputs;
  for (const std::string& path : cli->paths) collect(path, cli->selection, inputs);
  if (cli->files_from) {
    auto list = read_whole_file(*cli->files_from);
    if (!list) {
      print(STDERR_FILENO, "Failed to read the list of files: " + list.error() + "\n");
      return kExitSomeFailed;
    }
    for (std::string_view path : split_list(*list)) collect(path, cli->selection, inputs);
  }
  std::vector<std::string> names;
  if (cli->out_dir) {
    if (auto made = make_dirs(*cli->out_dir); !made) {
      print(STDERR_FILENO, "Failed to create output folder: " + made.error() + "\n");
      return kExitSomeFailed;
    }
    names = output_names(inputs);
  }

  Destination dest;
  ResumeScan resume;
  if (cli->output) {
    auto fd = open_records(*cli, resume);
    if (!fd) {
      print(STDERR_FILENO, fd.error() + "\n");
      return kExitSomeFailed;
    }
    dest.fd = *fd;
  } else if (!cli->out_dir) {
    dest.fd = STDOUT_FILENO;
    dest.is_stdout = true;
    dest.is_terminal = ::isatty(STDOUT_FILENO) == 1;
  }

  // The inputs of this run: those an earlier run did not record ok.
  Counts counts;
  std::vector<size_t> todo;
  todo.reserve(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (!resume.ok_paths.empty() && resume.ok_paths.contains(valid_utf8(inputs[i].path))) {
      ++counts.resumed;
    } else {
      todo.push_back(i);
    }
  }
  counts.total = todo.size();

  OptionsPtr options = make_options(*cli);
  if (!options) {
    print(STDERR_FILENO, "Error: out of memory\n");
    return kExitSomeFailed;
  }
  JobSettings settings;
  settings.options = options.get();
  settings.out_dir = cli->out_dir;

  size_t jobs = cli->jobs ? static_cast<size_t>(*cli->jobs) : cpu_count();
  if (jobs > todo.size()) jobs = todo.size();
  // In order, a slow document lets the others run this far ahead of it:
  // enough to keep every thread busy behind it for a while, not so much
  // that waiting documents fill the memory.
  constexpr size_t kWaitingBytes = size_t{256} << 20;
  Reorder<Outcome> reorder(todo.size(), !cli->unordered, 4 * jobs + 16, kWaitingBytes);
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  workers.reserve(jobs);
  for (size_t w = 0; w < jobs; ++w) {
    workers.emplace_back([&] {
      FileReader reader;
      for (;;) {
        const size_t i = next++;
        if (i >= todo.size() || !reorder.wait_turn(i)) return;
        const Input& input = inputs[todo[i]];
        const std::string_view name = names.empty() ? std::string_view{} : names[todo[i]];
        Outcome outcome = run_job_or_oom(input, name, settings, reader);
        const size_t bytes = outcome.head.size() + outcome.document.size();
        reorder.put(i, std::move(outcome), bytes);
      }
    });
  }

  // This thread writes the records and keeps the counts and the progress.
  ProgressLine progress(!cli->quiet && ::isatty(STDERR_FILENO) == 1, start);
  std::vector<std::string> failures;  // "path: kind: message", the first few
  std::string write_failure;
  while (counts.done < todo.size()) {
    progress.update(counts);
    auto finished = reorder.take(std::chrono::milliseconds(200));
    if (!finished) continue;
    Outcome& outcome = finished->second;
    if (dest.fd >= 0) {
      if (dest.is_terminal) progress.clear();
      auto written = write_record(dest.fd, outcome.head, outcome.document,
                                  outcome.document.empty() ? std::string_view{} : kRecordTail);
      if (!written) {
        write_failure = written.error();
        break;
      }
    }
    ++counts.done;
    counts.bytes += outcome.bytes;
    switch (outcome.status) {
      case Status::Ok:
        ++counts.ok;
        break;
      case Status::Skipped:
        ++counts.skipped;
        break;
      case Status::Error:
        ++counts.failed;
        if (failures.size() < kListedFailures) {
          failures.push_back(printable(inputs[todo[finished->first]].path) + ": " +
                             printable(outcome.failure));
        }
        break;
    }
  }
  reorder.stop();
  for (std::thread& worker : workers) worker.join();
  progress.update(counts, true);
  progress.clear();
  if (dest.fd >= 0 && !dest.is_stdout) ::close(dest.fd);

  if (!write_failure.empty()) {
    if (dest.is_stdout) {
      print(STDERR_FILENO, "Failed to write to stdout: " + write_failure + "\n");
      return kExitStdoutFailed;
    }
    print(STDERR_FILENO, "Failed to write output file: " + write_failure + "\n");
    return kExitSomeFailed;
  }

  // A run where all went well says so only to a person watching; failures
  // are always summed up.
  const double seconds = progress.seconds(Clock::now());
  if (counts.failed > 0 || (!cli->quiet && ::isatty(STDERR_FILENO) == 1)) {
    std::string text = summary(counts, seconds);
    for (const std::string& failure : failures) text += "  " + failure + "\n";
    if (counts.failed > failures.size()) {
      text += "  ... and " + std::to_string(counts.failed - failures.size()) + " more\n";
    }
    print(STDERR_FILENO, text);
  }
  return counts.failed > 0 ? kExitSomeFailed : kExitAllOk;
}

}  // namespace bc::batch
