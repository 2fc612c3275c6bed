#include "cli/driver.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/options.h"
#include "extract/extract.h"
#include "output/json.h"

namespace bc {

namespace {

// Writes all of data to fd, continuing after partial writes and retrying
// after EINTR. Fails with the OS error's text, or "failed to write whole
// buffer" when a write accepts nothing.
Expected<Unit, std::string> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(os_error_text(errno));
    }
    if (n == 0) return unexpected(std::string("failed to write whole buffer"));
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Unit{};
}

// Best effort: there is nowhere left to report a failure to write a message.
void print(int fd, std::string_view text) {
  (void)write_all(fd, text);
}

// Hands the encoder's pieces to a file descriptor and keeps the first error.
class FdSink final : public JsonSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  bool write(std::string_view text) override {
    auto written = write_all(fd_, text);
    if (!written) error_ = std::move(written.error());
    return written.ok();
  }
  const std::string& error() const { return error_; }

 private:
  int fd_;
  std::string error_;
};

int write_to_stdout(const ExtractedDocument& doc, JsonLayout layout) {
  FdSink sink(STDOUT_FILENO);
  if (!encode_json_to(doc, layout, sink) || !sink.write("\n")) {
    print(STDERR_FILENO, "Failed to write to stdout: " + sink.error() + "\n");
    return kExitStdoutFailed;
  }
  return kExitSuccess;
}

int write_to_file(const ExtractedDocument& doc, JsonLayout layout, const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    print(STDERR_FILENO, "Failed to create output file: " + os_error_text(errno) + "\n");
    return kExitFailure;
  }
  FdSink sink(fd);
  const bool ok = encode_json_to(doc, layout, sink);
  ::close(fd);  // a failed close is not reported
  if (!ok) {
    print(STDERR_FILENO, "Failed to write output file: " + sink.error() + "\n");
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace

RunOutcome run(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string_view> args;
  args.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);

  auto cli = parse_cli(args);
  if (!cli) {
    const args::ParseExit& exit = cli.error();
    if (!exit.out.empty()) print(STDOUT_FILENO, exit.out);
    if (!exit.err.empty()) print(STDERR_FILENO, exit.err);
    return {exit.status, std::nullopt};
  }

  ExtractOptions options;
  if (cli->max_image_bytes) options.max_image_bytes = *cli->max_image_bytes;
  options.include_images = !cli->no_images;

  auto doc = extract_document(cli->path, options);
  if (!doc) {
    print(STDERR_FILENO, "Error: " + doc.error().display() + "\n");
    return {kExitFailure, std::nullopt};
  }

  // Encoding cannot fail, so the text may go out while it is produced: the
  // bytes are those of the whole-buffer encoding, without holding it all.
  const JsonLayout layout = cli->pretty ? JsonLayout::Indented : JsonLayout::Compact;
  const int status =
      cli->output ? write_to_file(*doc, layout, *cli->output) : write_to_stdout(*doc, layout);
  return {status, std::move(*doc)};
}

}  // namespace bc
