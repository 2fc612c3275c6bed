#include "package/warnings.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/ascii.h"
#include "base/utf8.h"
#include "base/write.h"

namespace bc {
namespace {

void append_hex(std::string& out, const char* lead, uint8_t value) {
  out += lead;
  out += kHexDigits[value >> 4];
  out += kHexDigits[value & 0xf];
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
