// The two readings of a document, by the names the front ends take for
// them, and which one a format reads when none is asked for.
#pragma once

#include <optional>
#include <string_view>

#include "output/format.h"

namespace bc {

// Markup: the document's XML markup alone. Word: the document as Word lays
// it out, read with its styles and numbering (headings by style, list
// labels, merged cells); the parser gets the styles exactly then.
enum class View { Markup, Word };

// "markup" or "word"; the names as given on command lines.
constexpr std::string_view view_name(View view) {
  return view == View::Word ? "word" : "markup";
}

// The view of that name, exactly as view_name writes it, or nullopt.
constexpr std::optional<View> parse_view(std::string_view name) {
  if (name == "markup") return View::Markup;
  if (name == "word") return View::Word;
  return std::nullopt;
}

// The reason a front end gives for a name parse_view refuses.
inline constexpr std::string_view kViewChoices = "expected 'word' or 'markup'";

// The view a format reads unless one is asked for. JSON keeps the markup
// reading, whose bytes are a contract; Markdown is for reading, where Word's
// own headings and labels are what the reader saw.
constexpr View default_view(OutputFormat format) {
  return format == OutputFormat::Markdown ? View::Word : View::Markup;
}

}  // namespace bc
