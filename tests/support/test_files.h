// Temporary folders and files for tests, and running the built binary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bc::test {

// A fresh folder removed with its content at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes bytes to path()/name and returns the full path.
  std::string write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

std::string read_file(const std::string& path);

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// How a program is run: the descriptors it gets and the limits it runs under.
struct RunOptions {
  std::string cwd;     // the folder it starts in; empty: this process's
  int stdin_fd = -1;   // its standard input; -1: /dev/null
  int stdout_fd = -1;  // its standard output; -1: captured into RunResult::out
  // RLIMIT_FSIZE of the child, in bytes: what `ulimit -f` sets.
  std::optional<uint64_t> file_size_limit;
  // Killed (status 128 + SIGKILL) when still running after this many
  // seconds; 0 waits for ever. A guard against a hang, not a measurement.
  int kill_after_seconds = 0;
};

// Runs the program argv[0] (a path) with argv, with stdin from /dev/null;
// stdout and stderr are captured. The child starts with SIGPIPE and SIGXFSZ
// at their default actions, so only the program itself can ignore them.
RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options);
RunResult run_program(const std::vector<std::string>& argv, const std::string& cwd = "");

// Runs the built brindlecut with args (argv[0] is added).
RunResult run_brindlecut(const std::vector<std::string>& args, const RunOptions& options);
RunResult run_brindlecut(const std::vector<std::string>& args, const std::string& cwd = "");

}  // namespace bc::test
