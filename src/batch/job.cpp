/*
 * Runs one input through the library and turns what happened into an Outcome: a record head and,
 * when the record carries the document, the JSON that result keeps alive. Bad inputs, lock files,
 * read failures, running out of memory and library errors each return early through
 * unfinished_outcome. A successful extraction then takes one of three paths. With --out-dir the
 * JSON goes to its own file and the record names it. With markdown the text becomes a string
 * inside a complete line. Otherwise the head is left open and the document follows it.
 */
#include "batch/job.h"

#include <vector>

#include "base/error.h"
#include "base/error_kind.h"
#include "batch/detected_type.h"
#include "batch/sha256.h"
#include "system/make_dirs.h"
#include "system/output_file.h"

namespace bc::batch {

namespace {

constexpr std::string_view kLockFileMessage =
    "a lock file that Word keeps beside a document while it is open, not a document";

Outcome error_outcome(RecordHead head, ErrorKind error, std::string_view message) {
  return unfinished_outcome(std::move(head), Status::Error, error_kind_name(error), message);
}

// Writes data to dir/name, making the folders between, through the
// program's output writer: a failure leaves no half-written file behind.
Expected<Unit, std::string> write_json_file(const std::string& dir, std::string_view name,
                                            std::string_view data) {
  // name can hold folders ("sub/a.docx.json"), so the folder made is the one before the last slash
  // of the joined path, not dir itself.
  std::string target = dir + "/" + std::string(name);
  const size_t slash = target.rfind('/');
  if (auto made = make_dirs(target.substr(0, slash)); !made) return made;
  auto written = write_output_file(target, data);
  if (!written) return unexpected(std::move(written.error().text));
  return Unit{};
}

}  // namespace

Outcome unfinished_outcome(RecordHead head, Status status, std::string_view kind,
                           std::string_view message) {
  head.status = status;
  head.error_kind = kind;
  head.error_message = message;
  Outcome outcome;
  outcome.status = status;
  outcome.head = record_head(head, false);
  // size is unset when reading failed, so those outcomes count zero bytes.
  outcome.bytes = head.size.value_or(0);
  if (status == Status::Error) outcome.failure = std::string(kind) + ": " + std::string(message);
  return outcome;
}

Outcome run_job(const Input& input, std::string_view output_name, const JobSettings& settings,
                FileReader& reader) {
  RecordHead head;
  head.path = input.path;
  // A folder that could not be walked is reported as an Io error without reading anything.
  if (!input.error.empty()) return error_outcome(head, ErrorKind::Io, input.error);

  if (input.lock_file)
    return unfinished_outcome(std::move(head), Status::Skipped, kLockFileKind, kLockFileMessage);

  auto bytes = reader.read(input.path, input.from_stdin);
  if (!bytes) return error_outcome(head, ErrorKind::Io, bytes.error());
  head.size = bytes->size();
  // The hash is taken before extraction, so error records from the library carry it too.
  const std::string sha256 = sha256_hex(*bytes);
  head.sha256 = sha256;

  // The library names the document by the final component of the path, as
  // brindlecut does; without a name, one from standard input is "stdin".
  const char* source = input.from_stdin ? nullptr : input.path.c_str();
  ResultPtr result(
      brindlecut_extract_memory(bytes->data(), bytes->size(), source, settings.options));
  // A null result is treated as the library having failed to allocate one.
  if (!result) return error_outcome(head, ErrorKind::OutOfMemory, kOutOfMemory);

  std::vector<std::string_view> warnings(brindlecut_result_warning_count(result.get()));
  for (size_t i = 0; i < warnings.size(); ++i) {
    warnings[i] = brindlecut_result_warning(result.get(), i);
  }
  head.warnings = warnings;

  const brindlecut_status status = brindlecut_result_status(result.get());
  if (status != BRINDLECUT_OK) {
    head.error_part = brindlecut_result_error_part(result.get());
    if (uint64_t at = 0; brindlecut_result_error_offset(result.get(), &at)) head.error_offset = at;
    // For a file that is plainly something else, say what it is.
    const std::string_view detected = brindlecut_result_detected_type(result.get());
    // A known detected type replaces the library's message: "pdf" gives "a PDF file, not a Word
    // document". The raw type is still recorded in the head.
    const std::string_view described = describe_detected_type(detected);
    head.error_detected_type = detected;
    // The statuses are the shared error kinds' numbers.
    return error_outcome(head, static_cast<ErrorKind>(status),
                         described.empty() ? brindlecut_result_message(result.get()) : described);
  }

  size_t json_size = 0;
  const char* json = brindlecut_result_json(result.get(), &json_size);
  Outcome outcome;
  outcome.bytes = bytes->size();
  // With --out-dir the record carries only the file's name, never the document.
  if (settings.out_dir) {
    if (auto written = write_json_file(*settings.out_dir, output_name, {json, json_size});
        !written) {
      return error_outcome(head, ErrorKind::Io, "Failed to write output file: " + written.error());
    }
    head.output = output_name;
    outcome.head = record_head(head, false);
    return outcome;
  }
  if (settings.markdown) {
    // The text becomes a JSON string inside the record: the whole line.
    outcome.head = record_head(head, true, "markdown");
    append_lossy_json_string(outcome.head, {json, json_size});
    outcome.head += kRecordTail;
    return outcome;
  }
  // The head is left open, and document views the JSON inside result. result is moved into the
  // outcome to keep those bytes alive until they are written.
  outcome.head = record_head(head, true);
  outcome.document = std::string_view(json, json_size);
  outcome.result = std::move(result);
  return outcome;
}

}  // namespace bc::batch
