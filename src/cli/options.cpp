/*
 * Builds brindlecut's option table over bc::args and turns a parsed command line into a Cli. Each
 * option's place in the table is its OptionIndex, so parse_cli reads found[kX] by position, and
 * the enum and the array in make_options must list the options in the same order. parse_cli
 * dereferences the parsed numbers, formats and views without checking them, relying on each
 * option's checker having accepted the text first. The table is built once, on first use, because
 * --view's help quotes the library's default view for each format.
 */
#include "cli/options.h"

#include <array>
#include <string>

#include "brindlecut.h"
#include "cli/version.h"
#include "extract/extract.h"

namespace bc {

namespace {

// An empty view means the value is accepted, as check_threads' own empty return shows; otherwise
// the parser's message comes back, so "12x" is rejected with whatever parse_u64 reports.
std::string_view check_bytes(std::string_view value) {
  auto parsed = args::parse_u64(value);
  return parsed ? std::string_view{} : parsed.error();
}

// --threads: what the extraction takes (ExtractOptions::threads).
std::string_view check_threads(std::string_view value) {
  auto parsed = args::parse_u64(value);
  if (!parsed) return parsed.error();
  // Zero is a valid number, so it is rejected here rather than by parse_u64.
  if (*parsed == 0) return "at least one thread is needed";
  // Ties the "64" in the message below to kMaxThreads, so the two cannot drift apart; "65" gets
  // "at most 64 threads".
  static_assert(ExtractOptions::kMaxThreads == 64);
  if (*parsed > ExtractOptions::kMaxThreads) return "at most 64 threads";
  return {};
}

std::string_view check_format(std::string_view value) {
  // On failure the message is the list of accepted formats, so the user sees the choices.
  return parse_output_format(value) ? std::string_view{} : kOutputFormatChoices;
}

std::string_view check_view(std::string_view value) {
  return parse_view(value) ? std::string_view{} : kViewChoices;
}

// --view's help, ending in the formats' own views as the library gives them.
std::string view_help() {
  // Maps the library's view for a format to its option word, so the help states the same defaults
  // the library applies.
  const auto name = [](brindlecut_format format) {
    return std::string(brindlecut_format_view(format) == BRINDLECUT_VIEW_WORD ? "word" : "markup");
  };
  return "How to read the document: word, as Word lays it out from its styles and numbering "
         "(headings by style, numbered ones and list items with the label Word draws: \"label\", "
         "\"ordered\"; merged table cells: \"col_span\", \"row_span\"), or markup, the XML's "
         "markup alone. Default: " +
         name(BRINDLECUT_FORMAT_JSON) + " for json, " + name(BRINDLECUT_FORMAT_MARKDOWN) +
         " for markdown";
}

// kOptionCount sizes both the spec array and the parsed options that parse_cli indexes; a new
// option must go in at the same position here and in make_options.
enum OptionIndex : size_t {
  kPretty,
  kOutput,
  kNoImages,
  kMaxImageBytes,
  kFormat,
  kView,
  kStyles,
  kThreads,
  kHelp,
  kVersion,
  kOptionCount
};

std::array<args::OptionSpec, kOptionCount> make_options(const std::string& view) {
  return {{
      {'p', "pretty", {}, args::OptionKind::Flag, "Pretty-print JSON output", nullptr},
      {'o', "output", "OUTPUT", args::OptionKind::Value,
       "Write JSON to this file instead of stdout", nullptr},
      {'\0',
       "no-images",
       {},
       args::OptionKind::Flag,
       "Skip extraction of base64-encoded image data (image references on sections are still "
       "preserved; the top-level `images` array is empty)",
       nullptr},
      {'\0', "max-image-bytes", "BYTES", args::OptionKind::Value,
       "Maximum size of an individual embedded image, in bytes. Images larger than this are "
       "skipped with a stderr warning. Default: 10485760 (10 MB)",
       check_bytes},
      {'\0', "format", "FORMAT", args::OptionKind::Value,
       "Output format: json (the default) or markdown (GitHub Flavored Markdown of the body and "
       "notes; --pretty does not apply)",
       check_format},
      {'\0', "view", "VIEW", args::OptionKind::Value, view, check_view},
      {'\0', "styles", {}, args::OptionKind::Flag, "The same as --view word", nullptr},
      {'\0', "threads", "N", args::OptionKind::Value,
       "Threads for the document: 1 does every step on one thread; with 2, the default, a large "
       "document's main part is inflated on a second thread while it is parsed. The output is "
       "the same either way",
       check_threads},
      {'h', "help", {}, args::OptionKind::Help, "Print help", nullptr},
      {'V', "version", {}, args::OptionKind::Version, "Print version", nullptr},
  }};
}

// The command, made on first use: --view's help holds the library's defaults.
const args::CommandSpec& command() {
  // Function statics are initialised once, in order: the help string exists before the option
  // table that refers to it.
  static const std::string view = view_help();
  static const std::array<args::OptionSpec, kOptionCount> options = make_options(view);
  static const args::CommandSpec made{
      "brindlecut", kProgramVersion,          "Extract text and images from DOCX files as JSON",
      "PATH",       "Path to the .docx file", options,
  };
  return made;
}

}  // namespace

Expected<Cli, args::ParseExit> parse_cli(std::span<const std::string_view> argv) {
  const args::CommandSpec& table = command();
  auto parsed = args::parse_args(table, argv);
  // Help, version and usage errors pass through unchanged, each with its text and exit status.
  if (!parsed) return unexpected(std::move(parsed.error()));
  auto& found = parsed->options;
  Cli cli;
  cli.path = std::move(parsed->positional);
  cli.pretty = found[kPretty].has_value();
  cli.output = std::move(found[kOutput]);
  cli.no_images = found[kNoImages].has_value();
  if (found[kMaxImageBytes]) cli.max_image_bytes = *args::parse_u64(*found[kMaxImageBytes]);
  if (found[kFormat]) cli.format = *parse_output_format(*found[kFormat]);
  if (found[kView]) cli.view = *parse_view(*found[kView]);
  // --styles and --view are both read only after parsing, so "--styles --view markup" fails in
  // either order, while --styles with "--view word" or no --view just gives Word.
  if (found[kStyles]) {
    if (cli.view == View::Markup) {
      // With an empty argv the program name falls back through args::program_name, which is also
      // given the table's name.
      const std::string_view program = args::program_name(argv.empty() ? "" : argv[0], table.name);
      return unexpected(args::usage_error(
          table, program, "'--styles' is '--view word' and cannot go with '--view markup'"));
    }
    cli.view = View::Word;
  }
  // The cast cannot narrow: check_threads has limited the value to between 1 and 64.
  if (found[kThreads]) cli.threads = static_cast<unsigned>(*args::parse_u64(*found[kThreads]));
  return cli;
}

}  // namespace bc
