#include "package/warnings.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/write.h"

namespace bc {
namespace {

// The length of the well-formed UTF-8 sequence that starts text[at] (a byte
// of 0x80 or above), or 0 when it is none: a stray continuation byte, an
// overlong form, a surrogate, a value past U+10FFFF or a cut sequence.
size_t utf8_sequence_length(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
  const uint8_t lead = byte(0);
  size_t len = 0;
  uint8_t low = 0x80;  // bounds of the second byte
  uint8_t high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    len = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    len = 3;
    if (lead == 0xe0) low = 0xa0;   // overlong
    if (lead == 0xed) high = 0x9f;  // surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    len = 4;
    if (lead == 0xf0) low = 0x90;   // overlong
    if (lead == 0xf4) high = 0x8f;  // past U+10FFFF
  } else {
    return 0;
  }
  if (text.size() - at < len) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < len; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  return len;
}

void append_hex(std::string& out, const char* lead, uint8_t value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += lead;
  out += kHex[value >> 4];
  out += kHex[value & 0xf];
}

}  // namespace

std::string warning_line(std::string_view text) {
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
    const size_t len = utf8_sequence_length(text, at);
    if (len == 0) {
      append_hex(out, "\\x", c);
      ++at;
    } else if (c == 0xc2 && static_cast<uint8_t>(text[at + 1]) < 0xa0) {
      append_hex(out, "\\u00", static_cast<uint8_t>(text[at + 1]));
      at += 2;
    } else {
      out.append(text, at, len);
      at += len;
    }
  }
  return out;
}

void StderrWarnings::warn(std::string_view line) {
  std::string buf;
  buf.reserve(line.size() + 1);
  buf.append(line);
  buf.push_back('\n');
  (void)write_all(STDERR_FILENO, buf);  // a warning that cannot be written is not fatal
}

}  // namespace bc
