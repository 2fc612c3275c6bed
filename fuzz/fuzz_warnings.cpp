// Makes a warning line of the input and checks it: well-formed UTF-8 with no
// control character left, and, for input without backslashes (which are
// kept as they are), read back to the input by undoing the escapes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "package/warnings.h"

namespace {

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

// The escapes undone: \n, \r, \t, \xHH (a byte) and \u00HH (a C1
// character, written back in UTF-8); nullopt for anything else after a
// backslash.
std::optional<std::string> unescape(std::string_view line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      out += line[i];
      continue;
    }
    const std::string_view rest = line.substr(i + 1);
    if (rest.empty()) return std::nullopt;
    if (rest[0] == 'n' || rest[0] == 'r' || rest[0] == 't') {
      out += rest[0] == 'n' ? '\n' : rest[0] == 'r' ? '\r' : '\t';
      i += 1;
      continue;
    }
    const bool c1 = rest.starts_with("u00");
    const size_t digits = c1 ? 3 : 1;
    if ((!c1 && rest[0] != 'x') || rest.size() < digits + 2) return std::nullopt;
    const auto high = hex_digit(rest[digits]);
    const auto low = hex_digit(rest[digits + 1]);
    if (!high || !low) return std::nullopt;
    const int value = *high * 16 + *low;
    if (c1) out += '\xc2';
    out += static_cast<char>(value);
    i += digits + 2;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string line = bc::warning_line(text);
  if (!bc::is_valid_utf8(line)) __builtin_trap();
  for (size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<uint8_t>(line[i]);
    if (c < 0x20 || c == 0x7f) __builtin_trap();
    if (c == 0xc2 && i + 1 < line.size() && static_cast<uint8_t>(line[i + 1]) < 0xa0)
      __builtin_trap();
  }
  if (text.find('\\') == std::string_view::npos && unescape(line) != std::string(text))
    __builtin_trap();
  return 0;
}
