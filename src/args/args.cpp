/*
 * Parses a command line against a table of option specs, builds help and usage-error texts, and
 * reads unsigned decimal numbers. parse_args makes a Parser that walks argv once from index 1.
 * Each argument goes to long_option or short_options, and both of those end in apply, which fills
 * the ParsedArgs slots that share their index with command.options. The cursor next_ is shared, so
 * apply can take the following argument as a value. The first fault, or a Help or Version option,
 * ends the walk with a ParseExit whose error text is laid out by usage_exit.
 */
#include "args/args.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "base/path.h"
#include "base/utf8.h"

namespace bc {

namespace args {

namespace {

// Ends every usage error message, after a blank line.
constexpr std::string_view kHelpHint = "For more information, try '--help'.\n";

// "<PATH>" for one required argument, "[PATH]..." for any number.
std::string positional_display(const CommandSpec& command) {
  const bool any = command.positionals == Positionals::Any;
  std::string shown(1, any ? '[' : '<');
  shown += command.positional_name;
  shown += any ? "]..." : ">";
  return shown;
}

// "[OPTIONS]" appears only when the command has options: for program "bc" and one required PATH
// this gives "Usage: bc [OPTIONS] <PATH>". There is no trailing newline; callers add it.
std::string usage_line(const CommandSpec& command, std::string_view program) {
  std::string line = "Usage: ";
  line += program;
  if (!command.options.empty()) line += " [OPTIONS]";
  line += ' ';
  line += positional_display(command);
  return line;
}

// The option as usage texts show it: "--output <OUTPUT>", "--pretty".
std::string display_name(const OptionSpec& opt) {
  std::string s = "--";
  s += opt.long_name;
  if (opt.kind == OptionKind::Value) {
    s += " <";
    s += opt.value_name;
    s += ">";
  }
  return s;
}

// Joins the views in order into one owned string; every message in this file is built this way.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s += p;
  return s;
}

// Levenshtein distance kept in one rolling row. After row i, row[j] is the distance between a's
// first i bytes and b's first j bytes. diag keeps the previous row's row[j-1] before it is
// overwritten. For example, "outpt" against "output" gives 1, which is one insertion.
size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      // The three terms are deletion, insertion, and substitution, where a match costs 0.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// Everything goes to err, with out left empty and status kExitUsage. The layout is "error:
// description", then an optional blank line and "  tip:" line, then an optional blank line and
// usage line, then a blank line and the help hint.
ParseExit usage_exit(const CommandSpec& command, std::string_view program,
                     std::string_view description, std::string_view tip, bool with_usage) {
  std::string err = "error: ";
  err += description;
  err += '\n';
  if (!tip.empty()) {
    err += "\n  tip: ";
    err += tip;
    err += '\n';
  }
  if (with_usage) {
    err += '\n';
    err += usage_line(command, program);
    err += '\n';
  }
  err += '\n';
  err += kHelpHint;
  return ParseExit{kExitUsage, {}, std::move(err)};
}

// Builds the outcomes of one parse; knows the program name for usage lines.
class Parser {
 public:
  // program_ views argv[0] or command.name, and both outlive the parse. Both result vectors are
  // sized to the option count so apply can index them by option position.
  Parser(const CommandSpec& command, std::span<const std::string_view> argv)
      : command_(command),
        argv_(argv),
        program_(program_name(argv.empty() ? std::string_view{} : argv[0], command.name)) {
    result_.options.resize(command.options.size());
    result_.repeated.resize(command.options.size());
  }

  // A lone "-" is too short to count as an option, so it is taken as a positional.
  Expected<ParsedArgs, ParseExit> run() {
    bool have_positional = false;
    bool options_done = false;
    for (next_ = 1; next_ < argv_.size();) {
      // next_ moves past arg before dispatch, so apply finds the candidate value at next_.
      const std::string_view arg = argv_[next_++];
      // Bytes are checked here before any classification. Values taken by apply skip this loop and
      // are checked there.
      if (!is_valid_utf8(arg)) return unexpected(invalid_utf8());
      // Only the first "--" ends options. After it, every argument, including "-x" and a further
      // "--", is positional.
      if (!options_done && arg == "--") {
        options_done = true;
      } else if (!options_done && arg.starts_with("--")) {
        if (auto exit = long_option(arg)) return unexpected(std::move(*exit));
      } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
        if (auto exit = short_options(arg)) return unexpected(std::move(*exit));
      } else if (command_.positionals == Positionals::Any) {
        result_.positionals.emplace_back(arg);
      } else if (!have_positional) {
        result_.positional = std::string(arg);
        have_positional = true;
      } else {
        return unexpected(usage_error(cat({"unexpected argument '", arg, "' found"}), {}, true));
      }
    }
    // This is checked only after the whole argv is read. A Help or Version option returns earlier,
    // so "--help" works without the positional.
    if (!have_positional && command_.positionals == Positionals::One) {
      return unexpected(usage_error(cat({"the following required arguments were not provided:\n  <",
                                         command_.positional_name, ">"}),
                                    {}, true));
    }
    return std::move(result_);
  }

 private:
  using MaybeExit = std::optional<ParseExit>;

  // The name is split at the first '=': "--a=b=c" gives name "a" and value "b=c". "--name="
  // attaches an empty value, which differs from having no '=' at all.
  MaybeExit long_option(std::string_view arg) {
    const std::string_view body = arg.substr(2);
    const size_t eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    std::optional<std::string_view> attached;
    if (eq != std::string_view::npos) attached = body.substr(eq + 1);

    for (size_t i = 0; i < command_.options.size(); ++i) {
      if (command_.options[i].long_name == name) return apply(i, attached);
    }
    // An empty name arises only from forms like "--=x", because a bare "--" is handled in run. The
    // whole argument is then shown instead.
    const std::string shown = name.empty() ? std::string(arg) : cat({"--", name});
    std::string tip;
    if (!name.empty()) {
      for (const OptionSpec& opt : command_.options) {
        // The tip names the first option, in declaration order, within two edits. For example,
        // "--outptu" against "output" is two substitutions, so it is suggested.
        if (edit_distance(name, opt.long_name) <= 2) {
          tip = cat({"a similar argument exists: '--", opt.long_name, "'"});
          break;
        }
      }
    }
    return usage_error(cat({"unexpected argument '", shown, "' found"}), tip, true);
  }

  // A group of short options; a Value option takes the rest of the group.
  MaybeExit short_options(std::string_view arg) {
    for (size_t pos = 1; pos < arg.size(); ++pos) {
      const char c = arg[pos];
      size_t index = command_.options.size();
      // If two options share a short name, the later one wins, because index is overwritten. The
      // '\0' test keeps options without a short form from matching a NUL byte.
      for (size_t i = 0; i < command_.options.size(); ++i) {
        if (command_.options[i].short_name != '\0' && command_.options[i].short_name == c)
          index = i;
      }
      // run has already checked that arg is valid UTF-8, so the bytes up to the next boundary form
      // one character. The message then names "-é" rather than half of it.
      if (index == command_.options.size()) {
        // Name the whole character, which may take several bytes.
        size_t len = 1;
        while (!is_utf8_boundary(arg, pos + len)) ++len;
        const std::string shown = cat({"-", arg.substr(pos, len)});
        return usage_error(cat({"unexpected argument '", shown, "' found"}),
                           cat({"to pass '", shown, "' as a value, use '-- ", shown, "'"}), true);
      }
      std::string_view rest = arg.substr(pos + 1);
      const OptionSpec& opt = command_.options[index];
      // A Value option consumes the rest of the group, minus one leading '='. "-ofile" and
      // "-o=file" both give "file", and "-o=" gives an empty value. A bare "-o" passes nullopt so
      // apply takes the next argument. "-o" is passed as shown so messages name the short form.
      if (opt.kind == OptionKind::Value) {
        if (rest.starts_with('=')) rest.remove_prefix(1);
        const bool attached = pos + 1 < arg.size();
        return apply(index, attached ? std::optional(rest) : std::nullopt, std::string("-") + c);
      }
      // A non-Value option followed by '=' passes the text after it, which apply refuses: "-p=x"
      // gives "unexpected value 'x' for '-p'".
      if (rest.starts_with('=')) return apply(index, rest.substr(1), std::string("-") + c);
      // A Flag returns nullopt here and the group goes on: "-pV" applies p, then V. A Help or
      // Version option ends the parse at this point.
      if (auto exit = apply(index, std::nullopt)) return exit;
    }
    return std::nullopt;
  }

  // Records option index with its attached value, if any; a Value option
  // without one takes the next argument unless that looks like an option.
  MaybeExit apply(size_t index, std::optional<std::string_view> attached, std::string shown = {}) {
    const OptionSpec& opt = command_.options[index];
    // Long options and short flags in groups are shown as "--long_name".
    if (shown.empty()) shown = cat({"--", opt.long_name});
    // A value attached to a non-Value option is refused before anything else, including Help and
    // Version.
    if (opt.kind != OptionKind::Value && attached) {
      return usage_error(cat({"unexpected value '", *attached, "' for '", shown,
                              "' found; no more were expected"}),
                         {}, true);
    }
    switch (opt.kind) {
      case OptionKind::Help:
        // Help and Version end the parse with status kExitSuccess and the text in out. Nothing
        // read so far is returned.
        return ParseExit{kExitSuccess, help_text(command_, program_), {}};
      case OptionKind::Version:
        return ParseExit{kExitSuccess, cat({command_.name, " ", command_.version, "\n"}), {}};
      case OptionKind::Flag:
      case OptionKind::Value:
        break;
    }
    // A filled slot means the option was seen before. A repeatable option's slot is simply
    // overwritten, so it ends up holding the last value.
    if (result_.options[index] && !opt.repeatable) {
      return usage_error(
          cat({"the argument '", display_name(opt), "' cannot be used multiple times"}), {}, true);
    }
    if (opt.kind == OptionKind::Flag) {
      // An empty string marks a flag as present, as opposed to nullopt for absent.
      result_.options[index] = std::string();
      return std::nullopt;
    }
    std::string_view value;
    if (attached) {
      value = *attached;
    } else if (next_ < argv_.size() && !looks_like_option(argv_[next_])) {
      value = argv_[next_++];
      // Checked here because run's loop never sees an argument consumed as a value.
      if (!is_valid_utf8(value)) return invalid_utf8();
    } else {
      return usage_error(
          cat({"a value is required for '", display_name(opt), "' but none was supplied"}), {},
          true);
    }
    // A refused value is reported without the usage line and is never recorded.
    if (opt.check) {
      const std::string_view reason = opt.check(value);
      if (!reason.empty()) {
        return usage_error(
            cat({"invalid value '", value, "' for '", display_name(opt), "': ", reason}), {},
            false);
      }
    }
    result_.options[index] = std::string(value);
    if (opt.repeatable) result_.repeated[index].emplace_back(value);
    return std::nullopt;
  }

  // This uses the same test that run applies to short groups, so a value that run would treat as
  // an option is never consumed.
  static bool looks_like_option(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

  ParseExit invalid_utf8() const {
    return usage_error("invalid UTF-8 was detected in one or more arguments", {}, true);
  }

  ParseExit usage_error(const std::string& description, const std::string& tip,
                        bool with_usage) const {
    return usage_exit(command_, program_, description, tip, with_usage);
  }

  const CommandSpec& command_;
  std::span<const std::string_view> argv_;
  std::string_view program_;
  size_t next_ = 1;
  ParsedArgs result_;
};

}  // namespace

Expected<ParsedArgs, ParseExit> parse_args(const CommandSpec& command,
                                           std::span<const std::string_view> argv) {
  return Parser(command, argv).run();
}

// The same layout as parse errors, with no tip.
ParseExit usage_error(const CommandSpec& command, std::string_view program,
                      std::string_view description) {
  return usage_exit(command, program, description, {}, true);
}

// The Arguments section is always present. For example, entries "-o, --output <OUTPUT>" (21 bytes)
// and "    --pretty" (12 bytes) give widest 21, so --pretty's help starts after 21 - 12 + 2 = 11
// spaces.
std::string help_text(const CommandSpec& command, std::string_view program) {
  std::string out;
  out += command.about;
  out += "\n\n";
  out += usage_line(command, program);
  out += "\n\nArguments:\n";
  out += cat({"  ", positional_display(command), "  "});
  out += command.positional_help;
  out += "\n";
  // A command without options gets no Options section.
  if (command.options.empty()) return out;

  // Options without a short form are indented by the width of "-x, " so
  // that all long forms line up; help texts start two spaces after the
  // widest entry.
  std::vector<std::string> entries;
  size_t widest = 0;
  for (const OptionSpec& opt : command.options) {
    std::string entry =
        opt.short_name != '\0' ? std::string{'-', opt.short_name, ',', ' '} : std::string(4, ' ');
    entry += display_name(opt);
    widest = std::max(widest, entry.size());
    entries.push_back(std::move(entry));
  }
  out += "\nOptions:\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    out += "  ";
    out += entries[i];
    out.append(widest - entries[i].size() + 2, ' ');
    out += command.options[i].help;
    out += "\n";
  }
  return out;
}

// The result views argv0 or fallback, so it is valid only as long as they are.
std::string_view program_name(std::string_view argv0, std::string_view fallback) {
  // The name is shown in messages, so it must be text.
  const std::optional<std::string_view> name = last_path_component(argv0);
  if (!name || !is_valid_utf8(*name)) return fallback;
  return *name;
}

Expected<uint64_t, std::string_view> parse_u64(std::string_view s) {
  // Digits are accumulated as value * 10 + digit, with each step checked for overflow.
  // "18446744073709551615" fits, but "18446744073709551616" overflows on its last addition. A sign
  // alone keeps its '+' and so fails as an invalid digit, as does any '-'.
  if (s.empty()) return unexpected(std::string_view("cannot parse integer from empty string"));
  // A sign alone is not a number.
  if (s.front() == '+' && s.size() > 1) s.remove_prefix(1);
  uint64_t value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return unexpected(std::string_view("invalid digit found in string"));
    const auto digit = static_cast<uint64_t>(c - '0');
    if (__builtin_mul_overflow(value, uint64_t{10}, &value) ||
        __builtin_add_overflow(value, digit, &value)) {
      return unexpected(std::string_view("number too large to fit in target type"));
    }
  }
  return value;
}

}  // namespace args

}  // namespace bc
