// bc::args: a small table-driven command-line parser. It knows nothing of
// any one program: a CommandSpec names the options, help and version.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/exit_status.h"
#include "base/expected.h"

namespace bc {

namespace args {

enum class OptionKind : uint8_t {
  Flag,     // on when present
  Value,    // takes one value
  Help,     // prints the help screen and ends the parse
  Version,  // prints the version line and ends the parse
};

// Checks an option's value: the reason it is refused, or empty when valid.
using ValueCheck = std::string_view (*)(std::string_view value);

struct OptionSpec {
  char short_name = '\0';       // '\0' when the option has no short form
  std::string_view long_name;   // without the leading "--"
  std::string_view value_name;  // Value options: shown as <value_name>
  OptionKind kind = OptionKind::Flag;
  std::string_view help;
  ValueCheck check = nullptr;  // Value options: optional validation
  bool repeatable = false;     // Value options: may be given more than once
};

// How many positional arguments a command takes.
enum class Positionals : uint8_t {
  One,  // exactly one, shown as <NAME>
  Any,  // zero or more, shown as [NAME]...
};

struct CommandSpec {
  std::string_view name;  // fallback program name, also in the version line
  std::string_view version;
  std::string_view about;  // one-line description, first line of help
  std::string_view positional_name;
  std::string_view positional_help;
  std::span<const OptionSpec> options;
  Positionals positionals = Positionals::One;
};

// What a successful parse found.
struct ParsedArgs {
  std::string positional;                // Positionals::One
  std::vector<std::string> positionals;  // Positionals::Any, in command-line order
  // One entry per option of the command, in declaration order: the value of a Value
  // option (the last one given, for a repeatable option), "" for a Flag that was
  // present; nullopt when absent.
  std::vector<std::optional<std::string>> options;
  // One entry per option: every value of a repeatable option, in order; empty for
  // the others.
  std::vector<std::vector<std::string>> repeated;
};

// A parse that ends the program: help or version text for standard output
// (status kExitSuccess), or a usage error for standard error (kExitUsage).
struct ParseExit {
  int status = kExitSuccess;
  std::string out;
  std::string err;
};

// Parses argv (argv[0] is the program path) against command. Options may come
// before or after the one required positional argument; "--" ends options;
// long options take values as "--name value" or "--name=value", short ones as
// "-x value", "-xvalue" or "-x=value"; short flags may be grouped ("-pV").
// The arguments are read in order and the first fault met is reported.
Expected<ParsedArgs, ParseExit> parse_args(const CommandSpec& command,
                                           std::span<const std::string_view> argv);

// A usage error found after parsing (two options that exclude each other,
// say): "error: " and description, the usage line and the help hint, for
// standard error with kExitUsage.
ParseExit usage_error(const CommandSpec& command, std::string_view program,
                      std::string_view description);

// The help screen, ending in a newline; program is the name for the usage line.
std::string help_text(const CommandSpec& command, std::string_view program);

// The last_path_component of argv0, or fallback when it has none ("", "/",
// "..") or that is not UTF-8.
std::string_view program_name(std::string_view argv0, std::string_view fallback);

// An unsigned decimal number with an optional leading "+". Fails with
// "cannot parse integer from empty string", "invalid digit found in string"
// or "number too large to fit in target type", whichever fault comes first.
Expected<uint64_t, std::string_view> parse_u64(std::string_view s);

}  // namespace args

}  // namespace bc
