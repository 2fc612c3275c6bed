// One input through the library: read, hash, extract, and the record (or
// the JSON file) that says what came of it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "batch/inputs.h"
#include "batch/record.h"
#include "brindlecut.h"
#include "system/file_reader.h"

namespace bc::batch {

struct ResultDeleter {
  void operator()(brindlecut_result* result) const { brindlecut_result_free(result); }
};
using ResultPtr = std::unique_ptr<brindlecut_result, ResultDeleter>;

struct JobSettings {
  const brindlecut_options* options = nullptr;
  // --out-dir: the document goes to this folder, the record gets its name.
  std::optional<std::string> out_dir;
  // --format markdown: the text is Markdown, which a record holds as a
  // string under "markdown".
  bool markdown = false;
};

// What one input came to: the record's head, and the document's JSON to
// write after it (held by result) when the record carries the document.
struct Outcome {
  Status status = Status::Ok;
  std::string head;
  ResultPtr result;
  std::string_view document;  // empty: head is the whole line
  uint64_t bytes = 0;         // input bytes read
  std::string failure;        // Error: "kind: message", for the summary
};

// Runs one input. output_name is its JSON file's name below out_dir (only
// used with --out-dir). Never fails: every fault becomes an error record.
// The outcome of an input that gives no document: status (Error or
// Skipped) with the record's "error" kind and message, set here and nowhere
// else. An error's line for the summary is "KIND: MESSAGE".
Outcome unfinished_outcome(RecordHead head, Status status, std::string_view kind,
                           std::string_view message);

Outcome run_job(const Input& input, std::string_view output_name, const JobSettings& settings,
                FileReader& reader);

}  // namespace bc::batch
