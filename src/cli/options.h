// brindlecut's own command line: its option table over bc::args.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "args/args.h"
#include "extract/view.h"
#include "output/format.h"

namespace bc {

// The parsed command line of brindlecut.
struct Cli {
  std::string path;                          // the input file, as received
  bool pretty = false;                       // --pretty
  std::optional<std::string> output;         // --output; absent: standard output
  bool no_images = false;                    // --no-images
  std::optional<uint64_t> max_image_bytes;   // --max-image-bytes as given
  OutputFormat format = OutputFormat::Json;  // --format
  std::optional<View> view;                  // --view, or word for --styles; unset: the format's
  std::optional<unsigned> threads;           // --threads as given
};

// Parses brindlecut's command line (argv[0] included), or returns what to
// print and the exit status (help, version or a usage error).
Expected<Cli, args::ParseExit> parse_cli(std::span<const std::string_view> argv);

}  // namespace bc
