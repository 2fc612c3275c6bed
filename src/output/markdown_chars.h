// The Markdown writer's character classes, each named by its purpose, with a
// line on why each member is in it. The escaping itself is in
// markdown_inline.h (InlineWriter::text, ::line_start, ::special and
// ::destination) and markdown_html.h (html_text).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/utf8.h"

namespace bc::markdown {

// Inline text: bytes escaped with a backslash wherever they stand, so that a
// CommonMark reader takes them as text (the exceptions are noted). The
// vector scan of markdown_scan.h finds them; InlineWriter::special writes
// them.
inline constexpr std::string_view kInlineSpecials =
    "\\"   // the escape character itself
    "`"    // opens and closes a code span
    "*"    // emphasis, and a list marker or thematic break at a line's start
    "_"    // emphasis, and a thematic break at a line's start
    "~"    // strikethrough (GFM), and a code fence at a line's start
    "["    // opens a link, a picture ("![") or a note reference ("[^")
    "]"    // closes them
    "<"    // an autolink or raw HTML
    ">"    // a block quote at a line's start; ends raw HTML
    "#"    // an ATX heading at a line's start, or a heading's closing #s
    "|"    // a table cell's edge, and a paragraph line that starts a table
    "&"    // a character reference: escaped only before what could name one
    "\n"   // a line ending: a hard break, or a reference where one line is all
    "\r";  // a line ending: always a reference

// The first bytes of a line that need a look (InlineWriter::line_start):
// what only there begins a block. Non-ASCII bytes are looked at too, for the
// Unicode white space below.
inline constexpr std::string_view kLineStartSpecials =
    " \t\f"        // indentation (four spaces make code), stripped otherwise
    "\n"           // an empty line ends the paragraph
    "-"            // a list item, a thematic break or a setext underline
    "+"            // a list item
    "="            // a setext underline
    "0123456789";  // an ordered list marker ("1." or "1)")

// Bytes escaped at the end of a piece of text when a "[" of markup follows:
// InlineWriter::text.
inline constexpr std::string_view kBeforeBracketSpecials =
    "!"   // "![" makes a picture of a link
    "^";  // "^[" makes an inline footnote

// A link destination, which the reader takes up to white space or an
// unbalanced parenthesis: InlineWriter::destination.
inline constexpr std::string_view kDestinationSpecials =
    "\\"  // the escape character itself
    "<"   // opens a destination in angle brackets
    ">"   // closes one
    "|"   // a table cell's edge, in a pipe table
    "&"   // a character reference: escaped only before what could name one
    "\n"  // a destination is one line: a reference
    "\r";

// HTML text and attribute values, in the cells of an HTML table: written as
// references by html_text.
inline constexpr std::string_view kHtmlSpecials =
    "&"    // a character reference
    "<"    // a tag
    ">"    // ends a tag; escaped so no reader takes text for one
    "\""   // ends an attribute value
    "\n"   // a line: <br> in text, a reference in an attribute
    "\r";  // a line ending the HTML reader would drop

// A table of the bytes of one class: table[b] is true for its members.
constexpr std::array<bool, 256> byte_set(std::string_view members, bool non_ascii = false) {
  std::array<bool, 256> t{};
  for (char c : members) t[static_cast<unsigned char>(c)] = true;
  if (non_ascii) {
    for (size_t b = 0x80; b < 256; ++b) t[b] = true;
  }
  return t;
}

inline constexpr std::array<bool, 256> kInlineSet = byte_set(kInlineSpecials);
inline constexpr std::array<bool, 256> kLineStartSet = byte_set(kLineStartSpecials, true);
inline constexpr std::array<bool, 256> kDestinationSet = byte_set(kDestinationSpecials);
inline constexpr std::array<bool, 256> kHtmlSet = byte_set(kHtmlSpecials);

// The white space a CommonMark reader strips at the start and end of a block
// or line, and so must come as a character reference there: the spaces and
// tabs of the standard, and the Unicode white space that readers built on a
// language's trim() also strip. A few of those (U+000B, U+001C..U+001F,
// U+0085) are characters a reader will not take from a reference; they are
// left as they are.
constexpr bool is_strippable_space(uint32_t cp) {
  switch (cp) {
    case 0x09:    // tab
    case 0x0C:    // form feed
    case 0x20:    // space
    case 0xA0:    // no-break space
    case 0x1680:  // Ogham space mark
    case 0x2028:  // line separator
    case 0x2029:  // paragraph separator
    case 0x202F:  // narrow no-break space
    case 0x205F:  // medium mathematical space
    case 0x3000:  // ideographic space
    case 0xFEFF:  // zero-width no-break space
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;  // en quad .. hair space
  }
}

// The code point starting at p and its length in bytes; malformed UTF-8
// yields a length of 1 and a value that is no space.
inline uint32_t decode(const char* p, const char* end, size_t& length) {
  const Utf8Char c = decode_utf8(std::string_view(p, static_cast<size_t>(end - p)), 0);
  length = c.length == 0 ? 1 : c.length;
  return c.length == 0 ? 0xFFFFFFFF : c.cp;
}

// The length of the strippable space that ends [begin, end), or 0.
inline size_t trailing_space(const char* begin, const char* end) {
  if (begin == end) return 0;
  const auto last = static_cast<unsigned char>(end[-1]);
  if (last < 0x80) return last == ' ' || last == '\t' || last == '\f' ? 1 : 0;
  const std::string_view text(begin, static_cast<size_t>(end - begin));
  const char* p = begin + utf8_boundary_before(text, text.size() - 1);
  size_t length;
  const uint32_t cp = decode(p, end, length);
  return p + length == end && is_strippable_space(cp) ? length : 0;
}

constexpr bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// '&' followed by what could begin a named or numeric reference.
inline bool starts_reference(const char* p, const char* end) {
  return p + 1 < end && (is_ascii_alnum(p[1]) || p[1] == '#');
}

}  // namespace bc::markdown
