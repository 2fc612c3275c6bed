// The encodings a document can be written in, by the names the front ends
// take for them.
#pragma once

#include <optional>
#include <string_view>

namespace bc {

enum class OutputFormat { Json, Markdown };

// How JSON text is laid out: on one line, or indented by two spaces a level.
enum class JsonLayout { Compact, Indented };

// "json" or "markdown"; the names as given on command lines.
constexpr std::string_view output_format_name(OutputFormat format) {
  return format == OutputFormat::Markdown ? "markdown" : "json";
}

// The format of that name, exactly as output_format_name writes it, or
// nullopt.
constexpr std::optional<OutputFormat> parse_output_format(std::string_view name) {
  if (name == "json") return OutputFormat::Json;
  if (name == "markdown") return OutputFormat::Markdown;
  return std::nullopt;
}

// The reason a front end gives for a name parse_output_format refuses.
inline constexpr std::string_view kOutputFormatChoices = "expected 'json' or 'markdown'";

}  // namespace bc
