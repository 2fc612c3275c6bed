// brindlecut-batch's command line: its option table over bc::args and the
// checks between options.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "args/args.h"
#include "batch/inputs.h"
#include "extract/view.h"
#include "output/format.h"

namespace bc::batch {

struct BatchCli {
  std::vector<std::string> paths;         // files, folders and "-", in order
  std::optional<std::string> files_from;  // --files-from: a list file, or "-"
  std::optional<std::string> output;      // -o: the records' file
  std::optional<std::string> out_dir;     // --out-dir: one JSON file per input
  bool resume = false;
  bool unordered = false;
  bool quiet = false;
  bool pretty = false;
  bool no_images = false;
  std::optional<View> view;  // --view, or word for --styles; unset: the format's
  bool no_limits = false;
  OutputFormat format = OutputFormat::Json;  // --format
  std::optional<uint64_t> jobs;
  std::optional<uint64_t> threads;  // --threads: per document; absent: kDefaultThreads
  std::optional<uint64_t> max_image_bytes;
  std::optional<uint64_t> max_part_bytes;
  std::optional<uint64_t> max_total_bytes;
  std::optional<uint64_t> max_json_bytes;
  std::optional<uint64_t> timeout_ms;  // --timeout, in milliseconds; 0 is none
  Selection selection;
};

// Threads per document unless --threads says otherwise: the jobs already
// keep every CPU busy.
inline constexpr unsigned kDefaultThreads = 1;

// Parses the command line (argv[0] included), or returns what to print and
// the exit status: help, version, or a usage error (status 2) for a fault
// of one option or of two together.
Expected<BatchCli, args::ParseExit> parse_batch_cli(std::span<const std::string_view> argv);

// Seconds as a decimal number with at most three decimals ("2", "0.25") in
// milliseconds; the reason when refused.
Expected<uint64_t, std::string_view> parse_seconds(std::string_view text);

}  // namespace bc::batch
