// Cutting the styles a paragraph never uses out of a styles part's text.
// Internal to src/parser.
#pragma once

#include <string>
#include <string_view>

namespace bc {

// Table and character styles and the latent-style list are never read, and
// in a typical part they are most of its text (a template's hundred table
// styles alone are several hundred kilobytes): they are cut out of the text
// before the XML reader sees it. A damaged part is kept as it is from the
// damage on, so that it still fails to read. Returns the kept text in
// `kept`, or false when nothing was cut and the text can be read as it is.
bool cut_unused_styles(std::string_view xml, std::string& kept);

}  // namespace bc
