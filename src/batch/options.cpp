/*
 * Defines the brindlecut-batch command line: the option table with its value checks, help texts
 * whose defaults come from the library, and the conversion of parsed arguments into a BatchCli.
 * command builds the specification once, on first use. parse_batch_cli parses with it and copies
 * each option out by its OptionIndex. It also converts numbers and seconds, and refuses
 * combinations that cannot work together. The checks run while parsing, so the later conversions
 * can assume values that have already passed them.
 */
#include "batch/options.h"

#include <array>
#include <string>

#include "brindlecut.h"

#ifndef BRINDLECUT_VERSION
#error "the build defines BRINDLECUT_VERSION"
#endif

namespace bc::batch {

namespace {

std::string_view check_bytes(std::string_view value) {
  auto parsed = args::parse_u64(value);
  // An empty view means the value passed; otherwise the parser's message is the reason given.
  return parsed ? std::string_view{} : parsed.error();
}

std::string_view check_jobs(std::string_view value) {
  auto parsed = args::parse_u64(value);
  if (!parsed) return parsed.error();
  // Zero jobs would process nothing.
  if (*parsed == 0) return "at least one job is needed";
  // More threads than this would only wait on each other.
  if (*parsed > 1024) return "at most 1024 jobs";
  return {};
}

// --threads: threads per document, as the library takes them.
std::string_view check_threads(std::string_view value) {
  auto parsed = args::parse_u64(value);
  if (!parsed) return parsed.error();
  if (*parsed == 0) return "at least one thread is needed";
  if (*parsed > 64) return "at most 64 threads";
  return {};
}

std::string_view check_format(std::string_view value) {
  // For a bad value, the reason given is the list of accepted choices.
  return parse_output_format(value) ? std::string_view{} : kOutputFormatChoices;
}

std::string_view check_view(std::string_view value) {
  return parse_view(value) ? std::string_view{} : kViewChoices;
}

std::string_view check_seconds(std::string_view value) {
  auto parsed = parse_seconds(value);
  return parsed ? std::string_view{} : parsed.error();
}

// The order must match make_options' array, since parsed options are looked up by these indexes;
// kOptionCount sizes that array.
enum OptionIndex : size_t {
  kOutput,
  kOutDir,
  kFilesFrom,
  kInclude,
  kExclude,
  kJobs,
  kThreads,
  kUnordered,
  kResume,
  kPretty,
  kFormat,
  kNoImages,
  kMaxImageBytes,
  kView,
  kStyles,
  kMaxPartBytes,
  kMaxTotalBytes,
  kMaxJsonBytes,
  kTimeout,
  kNoLimits,
  kQuiet,
  kHelp,
  kVersion,
  kOptionCount
};

using args::OptionKind;

// ---- Defaults in the help, read from the library ----

// A view's name as --view takes it.
std::string view_text(brindlecut_view view) {
  // Every view other than word is written as markup.
  return view == BRINDLECUT_VIEW_WORD ? "word" : "markup";
}

// n, and its size in words when that is a whole number of MiB or GiB:
// "268435456 (256 MiB)". brindlecut's help, which the image option's text
// follows, writes 10 MiB as "10 MB": mebibytes names that unit.
std::string bytes_in_words(uint64_t n, std::string_view mebibytes = "MiB") {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  std::string text = std::to_string(n);
  // GiB is tested first, so 1073741824 reads "(1 GiB)", not "(1024 MiB)". Zero, and sizes such as
  // 1572864 (1.5 MiB), get no words.
  if (n != 0 && n % kGiB == 0) {
    text += " (" + std::to_string(n / kGiB) + " GiB)";
  } else if (n != 0 && n % kMiB == 0) {
    text += " (" + std::to_string(n / kMiB) + " " + std::string(mebibytes) + ")";
  }
  return text;
}

// The help text for a limit's default: a byte count or, for the deadline, seconds.
std::string default_limit(brindlecut_limit limit) {
  uint64_t value = 0;
  (void)brindlecut_options_get_limit(nullptr, limit, &value);
  if (value == 0) return "no limit";
  // Only the deadline is in milliseconds; every other limit is a byte count.
  if (limit != BRINDLECUT_LIMIT_DEADLINE_MS) return bytes_in_words(value);
  std::string seconds = std::to_string(value / 1000);
  if (value % 1000 != 0) {
    // Adding 1000 and dropping the first digit pads the remainder to three digits, and trailing
    // zeros are then cut: 2500 gives "2.5", and 2050 gives "2.05".
    std::string millis = std::to_string(1000 + value % 1000).substr(1);
    while (millis.back() == '0') millis.pop_back();
    seconds += "." + millis;
  }
  return seconds;
}

// The help texts that end in a default, made once.
struct DefaultHelp {
  std::string max_image_bytes =
      "Skip, with a warning, every image larger than this. Default: " +
      bytes_in_words(brindlecut_options_get_max_image_bytes(nullptr), "MB");
  std::string max_part_bytes =
      "Fail a document with a part larger than this, decompressed (0: no limit). Default: " +
      default_limit(BRINDLECUT_LIMIT_PART_BYTES);
  std::string max_total_bytes =
      "Fail a document whose parts decompress to more than this together (0: no limit). "
      "Default: " +
      default_limit(BRINDLECUT_LIMIT_TOTAL_BYTES);
  std::string max_json_bytes =
      "Fail a document whose JSON would be larger than this (0: no limit). Default: " +
      default_limit(BRINDLECUT_LIMIT_JSON_BYTES);
  std::string view =
      "How to read each document: word, as Word lays it out from its styles and numbering "
      "(headings by style, numbered ones and list items with the label Word draws, merged "
      "table cells), or markup, the XML's markup alone. Default: " +
      view_text(brindlecut_format_view(BRINDLECUT_FORMAT_JSON)) + " for json, " +
      view_text(brindlecut_format_view(BRINDLECUT_FORMAT_MARKDOWN)) + " for markdown";
  std::string timeout =
      "Fail a document that takes longer than this, e.g. 30 or 2.5 (0: no limit). Default: " +
      default_limit(BRINDLECUT_LIMIT_DEADLINE_MS);
};

// Entries appear in OptionIndex order; the trailing true on include and exclude lets them repeat,
// and their values are collected in parsed->repeated.
std::array<args::OptionSpec, kOptionCount> make_options(const DefaultHelp& help) {
  return {{
      {'o', "output", "FILE", OptionKind::Value,
       "Write the JSON Lines records to this file instead of stdout", nullptr},
      {'\0', "out-dir", "DIR", OptionKind::Value,
       "Write each document to its own JSON file below DIR, mirroring the input folders; the "
       "records (without the documents) go to --output, or else to DIR/brindlecut-batch.jsonl",
       nullptr},
      {'\0', "files-from", "FILE", OptionKind::Value,
       "Also read the paths to process from FILE (- for stdin), one a line or NUL-separated",
       nullptr},
      {'\0', "include", "GLOB", OptionKind::Value,
       "In folders, take only files matching GLOB (repeatable). Default: *.docx *.docm *.dotx "
       "*.dotm",
       nullptr, true},
      {'\0', "exclude", "GLOB", OptionKind::Value,
       "In folders, leave out files matching GLOB (repeatable)", nullptr, true},
      {'j', "jobs", "N", OptionKind::Value,
       "Extract N documents at a time, on N threads. Default: the number of CPUs", check_jobs},
      {'\0', "threads", "N", OptionKind::Value,
       "Threads per document: with 2, a large document's main part is inflated on a second "
       "thread while it is parsed. Default: 1, since the jobs already keep the CPUs busy",
       check_threads},
      {'\0',
       "unordered",
       {},
       OptionKind::Flag,
       "Write each record as soon as its document is done, not in input order",
       nullptr},
      {'\0',
       "resume",
       {},
       OptionKind::Flag,
       "Skip the inputs the records' file (--output, or that of --out-dir) already records as "
       "ok and append the others",
       nullptr},
      {'p', "pretty", {}, OptionKind::Flag, "Pretty-print the JSON files of --out-dir", nullptr},
      {'\0', "format", "FORMAT", OptionKind::Value,
       "Output format: json (the default) or markdown (records carry \"markdown\" in place of "
       "\"document\"; --out-dir writes NAME.md files)",
       check_format},
      {'\0',
       "no-images",
       {},
       OptionKind::Flag,
       "Skip extraction of base64-encoded image data (the `images` arrays are empty)",
       nullptr},
      {'\0', "max-image-bytes", "BYTES", OptionKind::Value, help.max_image_bytes, check_bytes},
      {'\0', "view", "VIEW", OptionKind::Value, help.view, check_view},
      {'\0', "styles", {}, OptionKind::Flag, "The same as --view word", nullptr},
      {'\0', "max-part-bytes", "BYTES", OptionKind::Value, help.max_part_bytes, check_bytes},
      {'\0', "max-total-bytes", "BYTES", OptionKind::Value, help.max_total_bytes, check_bytes},
      {'\0', "max-json-bytes", "BYTES", OptionKind::Value, help.max_json_bytes, check_bytes},
      {'\0', "timeout", "SECONDS", OptionKind::Value, help.timeout, check_seconds},
      {'\0',
       "no-limits",
       {},
       OptionKind::Flag,
       "Switch the default size limits off (limits given as options still hold)",
       nullptr},
      {'q',
       "quiet",
       {},
       OptionKind::Flag,
       "Show no progress on stderr, and no summary unless documents failed",
       nullptr},
      {'h', "help", {}, OptionKind::Help, "Print help", nullptr},
      {'V', "version", {}, OptionKind::Version, "Print version", nullptr},
  }};
}

// The command, made on first use: its help holds the library's defaults.
const args::CommandSpec& command() {
  // Function-local statics build the help, the table and the command once, on the first call, in
  // this order, since each uses the one before it.
  static const DefaultHelp help;
  static const std::array<args::OptionSpec, kOptionCount> options = make_options(help);
  static const args::CommandSpec batch_command{
      "brindlecut-batch",
      BRINDLECUT_VERSION,
      "Extract many DOCX files to JSON Lines, on every core",
      "PATH",
      "Files and folders to process (folders recursively); - reads one document from stdin",
      options,
      args::Positionals::Any,
  };
  return batch_command;
}

// This is only called on values that a check has already accepted, so the parse cannot fail here.
std::optional<uint64_t> number(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return *args::parse_u64(*value);
}

}  // namespace

Expected<uint64_t, std::string_view> parse_seconds(std::string_view text) {
  // The text splits at its first dot into whole seconds and a fraction: "2.5" gives 2 and "5".
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  std::string_view fraction =
      dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  constexpr std::string_view kBad = "invalid number of seconds";
  // Rejected early: no whole part (".5"), a leading "+", more than millisecond precision
  // ("1.2345"), or a bare trailing dot ("3.").
  if (whole.empty() || whole.starts_with('+') || fraction.size() > 3 ||
      (dot != std::string_view::npos && fraction.empty())) {
    return unexpected(kBad);
  }
  auto seconds = args::parse_u64(whole);
  if (!seconds)
    return unexpected(seconds.error() == "number too large to fit in target type" ? seconds.error()
                                                                                  : kBad);
  uint64_t millis = 0;
  for (size_t i = 0; i < 3; ++i) {
    // Missing fraction digits count as zeros, so "2.5" gives 500 ms and a total of 2500.
    const char c = i < fraction.size() ? fraction[i] : '0';
    if (c < '0' || c > '9') return unexpected(kBad);
    millis = millis * 10 + static_cast<uint64_t>(c - '0');
  }
  uint64_t total = 0;
  // Seconds times 1000, plus the milliseconds, can exceed 64 bits even when the seconds alone fit,
  // so both steps are checked.
  if (__builtin_mul_overflow(*seconds, uint64_t{1000}, &total) ||
      __builtin_add_overflow(total, millis, &total)) {
    return unexpected(std::string_view("number too large to fit in target type"));
  }
  return total;
}

Expected<BatchCli, args::ParseExit> parse_batch_cli(std::span<const std::string_view> argv) {
  const args::CommandSpec& batch = command();
  auto parsed = args::parse_args(batch, argv);
  if (!parsed) return unexpected(std::move(parsed.error()));
  auto& found = parsed->options;
  BatchCli cli;
  cli.paths = std::move(parsed->positionals);
  cli.files_from = std::move(found[kFilesFrom]);
  cli.output = std::move(found[kOutput]);
  cli.out_dir = std::move(found[kOutDir]);
  cli.selection.include = std::move(parsed->repeated[kInclude]);
  cli.selection.exclude = std::move(parsed->repeated[kExclude]);
  cli.resume = found[kResume].has_value();
  cli.unordered = found[kUnordered].has_value();
  cli.quiet = found[kQuiet].has_value();
  cli.pretty = found[kPretty].has_value();
  // parse_output_format cannot fail here, since check_format accepted the value while parsing.
  if (found[kFormat]) cli.format = *parse_output_format(*found[kFormat]);
  cli.no_images = found[kNoImages].has_value();
  if (found[kView]) cli.view = *parse_view(*found[kView]);
  // --styles overrides --view; the conflicting case is refused below.
  if (found[kStyles]) cli.view = View::Word;
  cli.no_limits = found[kNoLimits].has_value();
  cli.jobs = number(found[kJobs]);
  cli.threads = number(found[kThreads]);
  cli.max_image_bytes = number(found[kMaxImageBytes]);
  cli.max_part_bytes = number(found[kMaxPartBytes]);
  cli.max_total_bytes = number(found[kMaxTotalBytes]);
  cli.max_json_bytes = number(found[kMaxJsonBytes]);
  // timeout_ms is in milliseconds: "2.5" becomes 2500.
  if (found[kTimeout]) cli.timeout_ms = *parse_seconds(*found[kTimeout]);

  // The usage message names the program from argv[0] when there is one.
  const std::string_view program = args::program_name(argv.empty() ? "" : argv[0], batch.name);
  const auto refuse = [&](std::string_view why) {
    return unexpected(args::usage_error(batch, program, why));
  };
  if (cli.paths.empty() && !cli.files_from) {
    return refuse("no inputs: name files or folders, or give '--files-from <FILE>'");
  }
  // --styles with --view word says the same thing twice and is allowed; only a differing --view is
  // refused.
  if (found[kStyles] && found[kView] && *found[kView] != "word") {
    return refuse("'--styles' is '--view word' and cannot go with '--view markup'");
  }
  // --resume reads the earlier records, which exist only in a file and never on standard output.
  if (cli.resume && !cli.output && !cli.out_dir) {
    return refuse(
        "'--resume' needs the records of the earlier run: give '--output <FILE>' or "
        "'--out-dir <DIR>'");
  }
  // Pretty JSON spans many lines, which a JSON Lines record cannot hold, so --pretty needs the
  // files of --out-dir.
  if (cli.pretty && !cli.out_dir) {
    return refuse("'--pretty' works only with '--out-dir <DIR>': a JSON Lines record is one line");
  }
  // Standard input can feed only one reader, so "-" as a path and as the --files-from list are
  // counted together.
  size_t stdin_uses = cli.files_from == "-" ? 1 : 0;
  for (const std::string& path : cli.paths) stdin_uses += path == "-" ? 1 : 0;
  if (stdin_uses > 1) {
    return refuse(
        "standard input can be read once: give '-' once, either as a document or as "
        "the '--files-from' list");
  }
  return cli;
}

}  // namespace bc::batch
