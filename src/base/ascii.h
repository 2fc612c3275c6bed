// ASCII case folding (only A-Z and a-z change, every other byte, UTF-8
// included, stays as it is) and hexadecimal digits: the one place for each.
#pragma once

#include <cstddef>
#include <string_view>

namespace bc {

constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The lower-case hexadecimal digits, by value: kHexDigits[10] is 'a'.
inline constexpr char kHexDigits[] = "0123456789abcdef";

// The value of a hexadecimal digit in either case, or -1.
constexpr int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True when text equals lower (which is in lower case) once A-Z are folded.
constexpr bool equals_ascii_folded(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (ascii_lower(text[i]) != lower[i]) return false;
  return true;
}

}  // namespace bc
