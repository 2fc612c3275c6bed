/*
 * Copies text byte by byte into an escaped string, leaving printable ASCII and well-formed UTF-8
 * at or above U+00A0 as they are.
 */
#include "base/terminal_text.h"

#include <cstddef>
#include <cstdint>

#include "base/ascii.h"
#include "base/utf8.h"

namespace bc {
namespace {

void append_hex(std::string& out, const char* lead, uint8_t value) {
  out += lead;
  out += kHexDigits[value >> 4];
  out += kHexDigits[value & 0xf];
}

}  // namespace

std::string terminal_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const auto c = static_cast<uint8_t>(text[at]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
      ++at;
      continue;
    }
    if (c < 0x80) {
      switch (c) {
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          append_hex(out, "\\x", c);
      }
      ++at;
      continue;
    }
    const Utf8Char ch = decode_utf8(text, at);
    // A byte that starts no well-formed sequence is escaped alone and scanning resumes one byte
    // on, so each stray continuation byte after it gets its own \x escape.
    if (ch.length == 0) {
      append_hex(out, "\\x", c);
      ++at;
    } else if (ch.cp < 0xa0) {
      append_hex(out, "\\u00", static_cast<uint8_t>(ch.cp));
      at += ch.length;
    } else {
      out.append(text, at, ch.length);
      at += ch.length;
    }
  }
  return out;
}

}  // namespace bc
