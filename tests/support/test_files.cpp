/*
 * Provides the temporary folders and the child-process runner that the tests use. TempDir makes a
 * unique folder with mkdtemp and removes it with its content on destruction. run_program captures
 * the child's stdout and stderr in files inside such a folder. It forks and execs the program,
 * waits for it (polling against a deadline when asked), and reads the files back. run_brindlecut
 * only puts the built binary's path in front of the arguments.
 */
#include "support/test_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace bc::test {

TempDir::TempDir() {
  // mkdtemp overwrites the XXXXXX in place, so the buffer must be writable and keeps the name it
  // picked.
  std::string templ = (std::filesystem::temp_directory_path() / "brindlecut-test-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form reports failure through ec instead of throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
  std::string full = path_ + "/" + name;
  std::ofstream f(full, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream failed, so this one check covers both opening and
  // writing.
  if (!f) throw std::runtime_error("cannot write " + full);
  return full;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

RunResult run_program(const std::vector<std::string>& args, const RunOptions& options) {
  TempDir capture;
  const std::string out_path = capture.path() + "/stdout";
  const std::string err_path = capture.path() + "/stderr";

  // Everything the child needs is made before the fork: between fork and
  // exec it makes only system calls.
  std::vector<std::string> argv_store = args;
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Descriptors passed in by the caller are used as given and left open. Ones opened here carry
  // O_CLOEXEC, which their dup2 copies on 0, 1 and 2 do not, so only the copies survive exec.
  const int in = options.stdin_fd >= 0 ? options.stdin_fd : open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = options.stdout_fd >= 0
                      ? options.stdout_fd
                      : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0 || err < 0) throw std::runtime_error("cannot open the child's streams");

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Any setup failure exits with 127, the same status as a failed execve.
    if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    if (options.file_size_limit) {
      const rlimit limit{*options.file_size_limit, *options.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    // Ignored signals stay ignored across exec, so both are put back to their defaults here.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    execve(argv[0], argv.data(), environ);
    _exit(127);
  }
  // Only the parent's copies that were opened here are closed; the caller's own descriptors stay
  // open.
  if (options.stdin_fd < 0) close(in);
  if (options.stdout_fd < 0) close(out);
  close(err);

  int wstatus = 0;
  if (options.kill_after_seconds > 0) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.kill_after_seconds);
    // Polls every 5 ms; once past the deadline the child is killed and reaped so that no zombie is
    // left.
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } else {
    waitpid(pid, &wstatus, 0);
  }

  RunResult r;
  // A child killed by SIGKILL (9) gives 128 + 9 = 137.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  // When stdout went to the caller's descriptor, nothing was captured and out stays empty.
  if (options.stdout_fd < 0) r.out = read_file(out_path);
  r.err = read_file(err_path);
  return r;
}

RunResult run_program(const std::vector<std::string>& args, const std::string& cwd) {
  RunOptions options;
  options.cwd = cwd;
  return run_program(args, options);
}

RunResult run_brindlecut(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> argv{BRINDLECUT_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, options);
}

RunResult run_brindlecut(const std::vector<std::string>& args, const std::string& cwd) {
  RunOptions options;
  options.cwd = cwd;
  return run_brindlecut(args, options);
}

}  // namespace bc::test
