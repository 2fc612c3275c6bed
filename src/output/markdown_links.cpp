#include "output/markdown_links.h"

namespace bc::markdown {

namespace {

bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool is_safe_destination(std::string_view url) {
  size_t i = 0;
  while (i < url.size() && static_cast<unsigned char>(url[i]) <= 0x20) ++i;
  // The scheme as a browser reads it, lower-cased; longer ones than the
  // longest allowed are not kept, only told apart from none.
  char scheme[7];
  size_t length = 0;
  bool too_long = false;
  for (; i < url.size(); ++i) {
    const char c = url[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    const bool scheme_char =
        is_ascii_alpha(c) ||
        (length != 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!scheme_char) break;
    if (length < sizeof scheme) {
      scheme[length++] = ascii_lower(c);
    } else {
      too_long = true;
    }
  }
  // No scheme: a relative reference or a fragment.
  if (i == url.size() || url[i] != ':' || length == 0) return true;
  if (too_long) return false;
  const std::string_view name(scheme, length);
  return name == "http" || name == "https" || name == "mailto" || name == "ftp";
}

bool link_fits(const LinkSpan& span, std::string_view text, size_t from) {
  return span.start >= from && span.start < span.text_end && span.text_end + 3 <= span.end &&
         span.end <= text.size() && text[span.start] == '[' && text[span.text_end] == ']' &&
         text[span.text_end + 1] == '(' && text[span.end - 1] == ')';
}

}  // namespace bc::markdown
