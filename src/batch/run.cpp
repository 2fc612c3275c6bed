#include "batch/run.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/exit_status.h"
#include "base/terminal_text.h"
#include "batch/destinations.h"
#include "batch/job.h"
#include "batch/options.h"
#include "batch/plan.h"
#include "batch/record.h"
#include "batch/records_file.h"
#include "batch/status.h"
#include "batch/workers.h"
#include "brindlecut.h"
#include "system/print.h"

namespace bc::batch {

namespace {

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
  if (cli.format == OutputFormat::Markdown)
    (void)brindlecut_options_set_format(options.get(), BRINDLECUT_FORMAT_MARKDOWN);
  if (cli.view) {
    (void)brindlecut_options_set_view(
        options.get(), *cli.view == View::Word ? BRINDLECUT_VIEW_WORD : BRINDLECUT_VIEW_MARKUP);
  }
  (void)brindlecut_options_set_threads(
      options.get(), static_cast<unsigned>(cli.threads.value_or(kDefaultThreads)));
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

// The signal that asks the run to stop, SIGINT or SIGTERM; 0 while none
// came. Set by the handler, read by the thread that writes the records.
volatile sig_atomic_t stop_signal = 0;

extern "C" void on_stop_signal(int signal) {
  stop_signal = signal;
}

// SIGINT and SIGTERM end the run between two records, so that it can say
// what is left. Reads go on after the handler (SA_RESTART); a second signal
// of the same kind takes the default action at once (SA_RESETHAND). A
// signal the run was started with ignored (a background job's SIGINT) stays
// ignored.
void catch_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (const int signal : {SIGINT, SIGTERM}) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

// An argument as sh reads it back: as it is when it holds only characters
// that need no quoting, otherwise in single quotes.
std::string shell_word(std::string_view arg) {
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_@%+=:,./-";
  if (!arg.empty() && arg.find_first_not_of(kPlain) == std::string_view::npos) {
    return std::string(arg);
  }
  std::string word = "'";
  for (const char c : arg) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

// The command that continues an interrupted run: this one with --resume,
// which needs the records' file; empty without one.
std::string resume_command(std::span<const std::string_view> argv, const BatchCli& cli) {
  if (!records_path(cli)) return {};
  std::string command;
  for (const std::string_view arg : argv) {
    if (!command.empty()) command += ' ';
    command += terminal_text(shell_word(arg));
  }
  if (!cli.resume) command += " --resume";
  return command;
}

// Writes the outcome of plan.todo[index] as a record and tells the status
// printer of it. Returns the OS text of a failed write; empty when written.
std::string write_one(size_t index, const Outcome& outcome, const Plan& plan,
                      const RecordsOutput& records, StatusPrinter& status) {
  if (records.fd >= 0) {
    if (records.is_terminal) status.clear();
    auto written = write_record(records.fd, outcome.head, outcome.document,
                                outcome.document.empty() ? std::string_view{} : kRecordTail);
    if (!written) return std::move(written.error());
  }
  status.record(outcome.status, outcome.bytes, plan.inputs[plan.todo[index]].path, outcome.failure);
  return {};
}

// Writes the workers' outcomes as records, in the order they are handed
// over, until all are written or a stop signal comes. Returns the OS text
// of a failed write, which ends the run; empty when every record was
// written.
std::string write_records(Workers& workers, const Plan& plan, const RecordsOutput& records,
                          StatusPrinter& status) {
  while (status.counts().done < plan.todo.size() && stop_signal == 0) {
    status.tick();
    auto finished = workers.take(std::chrono::milliseconds(200));
    if (!finished) continue;
    if (auto failed = write_one(finished->first, finished->second, plan, records, status);
        !failed.empty())
      return failed;
  }
  return {};
}

}  // namespace

int run(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  // Past a file-size limit a write then fails with EFBIG and becomes an
  // error record or message, instead of the process being killed.
  ::signal(SIGXFSZ, SIG_IGN);
  catch_stop_signals();
  std::vector<std::string_view> arguments(argv, argv + argc);
  auto cli = parse_batch_cli(arguments);
  if (!cli) {
    const args::ParseExit& exit = cli.error();
    if (!exit.out.empty()) print(STDOUT_FILENO, exit.out);
    if (!exit.err.empty()) print(STDERR_FILENO, exit.err);
    return exit.status;
  }
  const auto start = StatusPrinter::Clock::now();

  auto inputs = gather_inputs(*cli);
  if (!inputs) {
    print(STDERR_FILENO, inputs.error() + "\n");
    return kExitFailure;
  }
  std::vector<std::string> names;
  if (cli->out_dir) {
    auto prepared = prepare_out_dir(*cli->out_dir, *inputs, cli->format);
    if (!prepared) {
      print(STDERR_FILENO, prepared.error() + "\n");
      return kExitFailure;
    }
    names = std::move(*prepared);
  }
  std::unordered_set<std::string> ok_keys;
  auto records = open_records_output(*cli, ok_keys);
  if (!records) {
    print(STDERR_FILENO, records.error() + "\n");
    return kExitFailure;
  }
  const Plan plan = make_plan(std::move(*inputs), ok_keys);

  OptionsPtr options = make_options(*cli);
  if (!options) {
    print(STDERR_FILENO, "Error: out of memory\n");
    return kExitFailure;
  }
  JobSettings settings;
  settings.options = options.get();
  settings.out_dir = cli->out_dir;
  settings.markdown = cli->format == OutputFormat::Markdown;

  StatusPrinter status(plan.todo.size(), plan.resumed, cli->quiet, ::isatty(STDERR_FILENO) == 1,
                       start);
  std::string write_failure;
  {
    Workers workers(plan, names, settings,
                    cli->jobs ? static_cast<size_t>(*cli->jobs) : cpu_count(), !cli->unordered);
    write_failure = write_records(workers, plan, *records, status);
    if (const int signal = stop_signal;
        signal != 0 && write_failure.empty() && status.counts().done < plan.todo.size()) {
      // The documents already done, held back behind one still running,
      // get their records too (with --out-dir their files are written), so
      // the summary counts them and --resume leaves them out. Every record
      // written is whole; the workers are left as they are (one may wait on
      // a slow input), and the process ends by the signal, as its sender
      // expects.
      for (const auto& [index, outcome] : workers.stop_and_take_finished()) {
        if (!write_one(index, outcome, plan, *records, status).empty()) break;
      }
      status.interrupted(signal == SIGINT ? "SIGINT" : "SIGTERM", resume_command(arguments, *cli));
      ::signal(signal, SIG_DFL);
      ::raise(signal);
      ::_exit(128 + signal);
    }
  }
  if (records->fd >= 0 && !records->is_stdout) ::close(records->fd);

  if (!write_failure.empty()) {
    status.clear();
    if (records->is_stdout) {
      print(STDERR_FILENO, "Failed to write to stdout: " + write_failure + "\n");
      return kExitStdoutFailed;
    }
    print(STDERR_FILENO, "Failed to write output file: " + write_failure + "\n");
    return kExitFailure;
  }
  status.finished();
  return status.counts().failed > 0 ? kExitFailure : kExitSuccess;
}

}  // namespace bc::batch
