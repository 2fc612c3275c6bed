// Choosing where a run's results go: the records to standard output, to the
// -o file (kept and scanned with --resume) or nowhere, and with --out-dir
// each document to a JSON file of its own below that folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/expected.h"
#include "batch/inputs.h"
#include "batch/options.h"

namespace bc::batch {

// The records' file of --out-dir without -o, below the folder: there
// --resume finds it. No input's file has its name, as theirs end in .json
// or .md.
inline constexpr std::string_view kOutDirRecords = "brindlecut-batch.jsonl";

// The records' file: -o, or kOutDirRecords below --out-dir; nullopt for
// standard output.
std::optional<std::string> records_path(const BatchCli& cli);

// Where the records go.
struct RecordsOutput {
  int fd = -1;
  bool is_stdout = false;
  bool is_terminal = false;  // standard output, a terminal
};

// Makes the --out-dir folder and names each input's file below it
// (output_names, with the format's extension). Fails with the line for standard error ("Failed to
// create output folder: ...").
Expected<std::vector<std::string>, std::string> prepare_out_dir(const std::string& out_dir,
                                                                const std::vector<Input>& inputs,
                                                                OutputFormat format);

// Opens the records' destination: standard output unless -o or --out-dir;
// the records_path file created or emptied, or with --resume kept, its partial last
// line cut, and read for the resume_key of each input recorded ok (into ok_keys). Fails with
// the line for standard error ("Failed to create output file: ...", "Failed
// to read output file: ...").
Expected<RecordsOutput, std::string> open_records_output(const BatchCli& cli,
                                                         std::unordered_set<std::string>& ok_keys);

}  // namespace bc::batch
