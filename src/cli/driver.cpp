#include "cli/driver.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/write.h"
#include "cli/options.h"
#include "extract/extract.h"
#include "output/encode.h"
#include "package/warnings.h"
#include "system/output_file.h"
#include "system/print.h"

namespace bc {

namespace {

constexpr std::string_view kErrorLead = "Error: ";

// The whole line for memory running out, put together at compile time.
constexpr auto kOutOfMemoryLine = [] {
  std::array<char, kErrorLead.size() + kOutOfMemory.size() + 1> line{};
  auto at = std::copy(kErrorLead.begin(), kErrorLead.end(), line.begin());
  at = std::copy(kOutOfMemory.begin(), kOutOfMemory.end(), at);
  *at = '\n';
  return line;
}();

// Hands the encoder's pieces to a file descriptor and keeps the first error.
class FdSink final : public TextSink {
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

int write_to_stdout(const ExtractedDocument& doc, const Encoding& encoding) {
  FdSink sink(STDOUT_FILENO);
  // The Markdown text ends in its own newline; the JSON's gets one here.
  if (!encode_to(doc, encoding, sink) ||
      (encoding.format == OutputFormat::Json && !sink.write("\n"))) {
    print(STDERR_FILENO, "Failed to write to stdout: " + sink.error() + "\n");
    return kExitStdoutFailed;
  }
  return kExitSuccess;
}

int write_to_file(const ExtractedDocument& doc, const Encoding& encoding, const std::string& path) {
  auto written = write_output_file(path, [&](int fd) -> Expected<Unit, std::string> {
    FdSink sink(fd);
    if (!encode_to(doc, encoding, sink)) return unexpected(sink.error());
    return Unit{};
  });
  if (!written) {
    const OutputFileError& e = written.error();
    print(STDERR_FILENO,
          (e.stage == OutputFileError::Stage::Create ? "Failed to create output file: "
                                                     : "Failed to write output file: ") +
              e.text + "\n");
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace

void print_error(const ExtractError& error) {
  if (error.kind == ErrorKind::OutOfMemory) {
    print(STDERR_FILENO, std::string_view(kOutOfMemoryLine.data(), kOutOfMemoryLine.size()));
    return;
  }
  print(STDERR_FILENO, std::string(kErrorLead) + error.display() + "\n");
}

RunOutcome run(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  // Past a file-size limit a write then fails with EFBIG, which is reported,
  // instead of the process being killed without a word.
  ::signal(SIGXFSZ, SIG_IGN);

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
  options.format = cli->format;
  options.view = cli->view;
  if (cli->threads) options.threads = *cli->threads;
  options.layout = cli->pretty ? JsonLayout::Indented : JsonLayout::Compact;
  // The document is only written, so its sections may be written early.
  options.sections_as_json = true;

  // "-" is standard input, named "stdin" in the output; a file of that name
  // is still reached as "./-".
  StderrWarnings warnings;
  auto doc = cli->path == "-" ? extract_document_from_descriptor(
                                    STDIN_FILENO, std::string(kUnnamedSource), options, warnings)
                              : extract_document(cli->path, options, warnings);
  if (!doc) {
    print_error(doc.error());
    return {kExitFailure, std::nullopt};
  }

  // Encoding cannot fail, so the text may go out while it is produced: the
  // bytes are those of the whole-buffer encoding, without holding it all.
  const Encoding encoding = encoding_of(options);
  const int status =
      cli->output ? write_to_file(*doc, encoding, *cli->output) : write_to_stdout(*doc, encoding);
  return {status, std::move(*doc)};
}

}  // namespace bc
