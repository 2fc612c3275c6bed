// Temporary folders and files for tests, and running the built binary.
#pragma once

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

// Runs the program argv[0] (a path) with argv, in cwd when given, with stdin
// from /dev/null; stdout and stderr are captured.
RunResult run_program(const std::vector<std::string>& argv, const std::string& cwd = "");

// Runs the built brindlecut with args (argv[0] is added), in cwd when given,
// with stdin from /dev/null.
RunResult run_brindlecut(const std::vector<std::string>& args, const std::string& cwd = "");

}  // namespace bc::test
