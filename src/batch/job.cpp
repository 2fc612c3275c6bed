#include "batch/job.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "base/error.h"
#include "batch/detected_type.h"
#include "batch/sha256.h"

namespace bc::batch {

namespace {

constexpr std::string_view kLockFileMessage =
    "a lock file that Word keeps beside a document while it is open, not a document";

Outcome error_outcome(RecordHead head, std::string_view kind, std::string_view message) {
  head.status = Status::Error;
  head.error_kind = kind;
  head.error_message = message;
  Outcome outcome;
  outcome.status = Status::Error;
  outcome.head = record_head(head, false);
  outcome.bytes = head.size.value_or(0);
  outcome.failure = std::string(kind) + ": " + std::string(message);
  return outcome;
}

// mkdir -p for the folders of dir/name above name's last component.
Expected<Unit, std::string> make_parents(const std::string& dir, std::string_view name) {
  for (size_t slash = name.find('/'); slash != std::string_view::npos;
       slash = name.find('/', slash + 1)) {
    const std::string folder = dir + "/" + std::string(name.substr(0, slash));
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
      return unexpected(os_error_text(errno));
    }
  }
  return Unit{};
}

}  // namespace

Expected<Unit, std::string> write_output_file(const std::string& dir, std::string_view name,
                                              std::string_view data) {
  if (auto made = make_parents(dir, name); !made) return made;
  const std::string target = dir + "/" + std::string(name);
  // Opened as a new file would be (0666 less the umask), under a name no
  // other thread or run picks at the same time.
  static std::atomic<uint64_t> serial{0};
  std::string temp;
  int fd = -1;
  while (fd < 0) {
    temp = target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST && errno != EINTR) return unexpected(os_error_text(errno));
  }
  std::string failure;
  while (!data.empty() && failure.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? os_error_text(errno) : std::string("failed to write whole buffer");
    } else {
      data.remove_prefix(static_cast<size_t>(n));
    }
  }
  if (::close(fd) != 0 && failure.empty()) failure = os_error_text(errno);
  if (failure.empty() && ::rename(temp.c_str(), target.c_str()) != 0) {
    failure = os_error_text(errno);
  }
  if (!failure.empty()) {
    ::unlink(temp.c_str());
    return unexpected(std::move(failure));
  }
  return Unit{};
}

Outcome run_job(const Input& input, std::string_view output_name, const JobSettings& settings,
                FileReader& reader) {
  RecordHead head;
  head.path = input.path;
  if (!input.error.empty()) return error_outcome(head, "io", input.error);

  if (input.lock_file) {
    head.status = Status::Skipped;
    head.error_kind = "lock_file";
    head.error_message = kLockFileMessage;
    Outcome outcome;
    outcome.status = Status::Skipped;
    outcome.head = record_head(head, false);
    return outcome;
  }

  auto bytes = reader.read(input.path, input.from_stdin);
  if (!bytes) return error_outcome(head, "io", bytes.error());
  head.size = bytes->size();
  const std::string sha256 = sha256_hex(*bytes);
  head.sha256 = sha256;

  // The library names the document by the final component of the path, as
  // brindlecut does; without a name, one from standard input is "stdin".
  const char* source = input.from_stdin ? nullptr : input.path.c_str();
  ResultPtr result(
      brindlecut_extract_memory(bytes->data(), bytes->size(), source, settings.options));
  if (!result) return error_outcome(head, "out_of_memory", "out of memory");

  std::vector<std::string_view> warnings(brindlecut_result_warning_count(result.get()));
  for (size_t i = 0; i < warnings.size(); ++i) {
    warnings[i] = brindlecut_result_warning(result.get(), i);
  }
  head.warnings = warnings;

  const brindlecut_status status = brindlecut_result_status(result.get());
  if (status != BRINDLECUT_OK) {
    // For a file that is plainly something else, say what it is.
    const std::string_view detected = brindlecut_result_detected_type(result.get());
    const std::string_view described = describe_detected_type(detected);
    head.error_detected_type = detected;
    return error_outcome(head, brindlecut_status_name(status),
                         described.empty() ? brindlecut_result_message(result.get()) : described);
  }

  size_t json_size = 0;
  const char* json = brindlecut_result_json(result.get(), &json_size);
  Outcome outcome;
  outcome.bytes = bytes->size();
  if (settings.out_dir) {
    auto written = write_output_file(*settings.out_dir, output_name, {json, json_size});
    if (!written) {
      return error_outcome(head, "io", "Failed to write output file: " + written.error());
    }
    head.output = output_name;
    outcome.head = record_head(head, false);
    return outcome;
  }
  outcome.head = record_head(head, true);
  outcome.document = std::string_view(json, json_size);
  outcome.result = std::move(result);
  return outcome;
}

}  // namespace bc::batch
