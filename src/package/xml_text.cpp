/*
 * Trims Unicode White_Space from UTF-8 text and reads the decimal numbers of attribute values.
 * White space is recognized by matching the UTF-8 bytes of each White_Space code point; trimming
 * the end steps back one whole code point at a time. The three number parsers share one digit
 * loop, which rejects a value before it can pass the caller's bound.
 */
#include "package/xml_text.h"

#include <limits>

#include "base/ascii.h"
#include "base/utf8.h"

namespace bc {

namespace {

// Length in bytes of the White_Space character that starts s, or 0.
size_t whitespace_at(std::string_view s) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.empty()) return 0;
  const unsigned char b0 = byte(0);
  if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) return 1;
  // A 0xC2 lead byte covers U+0085 and U+00A0.
  if (b0 == 0xC2 && s.size() >= 2) {
    return byte(1) == 0x85 || byte(1) == 0xA0 ? 2 : 0;
  }
  // Every remaining White_Space code point is three bytes long.
  if (s.size() < 3) return 0;
  const unsigned char b1 = byte(1);
  const unsigned char b2 = byte(2);
  if (b0 == 0xE1) return b1 == 0x9A && b2 == 0x80 ? 3 : 0;  // U+1680
  if (b0 == 0xE2 && b1 == 0x80) {
    // U+2000..U+200A, U+2028, U+2029, U+202F
    return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
  }
  if (b0 == 0xE2 && b1 == 0x81) return b2 == 0x9F ? 3 : 0;  // U+205F
  if (b0 == 0xE3) return b1 == 0x80 && b2 == 0x80 ? 3 : 0;  // U+3000
  return 0;
}

// Byte length of the code point that ends s (at most 4), stepping back over
// continuation bytes.
size_t last_char_length(std::string_view s) {
  // Called only with non-empty text, so s.size() - 1 is a valid index.
  return s.size() - utf8_boundary_before(s, s.size() - 1);
}

}  // namespace

size_t leading_unicode_whitespace(std::string_view text) {
  size_t pos = 0;
  while (size_t w = whitespace_at(text.substr(pos))) pos += w;
  return pos;
}

std::string_view trim_unicode_whitespace(std::string_view text) {
  text.remove_prefix(leading_unicode_whitespace(text));
  while (!text.empty()) {
    const size_t len = last_char_length(text);
    const std::string_view last = text.substr(text.size() - len);
    // Stops at the first trailing code point that whitespace_at does not match over its full
    // length.
    if (whitespace_at(last) != len) break;
    text.remove_suffix(len);
  }
  return text;
}

namespace {

// One or more ASCII digits and nothing else, at most max.
std::optional<uint64_t> parse_digits(std::string_view text, uint64_t max) {
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<uint64_t>(c - '0');
    // v * 10 + d <= max exactly when v <= (max - d) / 10. With max 255: v 25 and d 6 gives 24, so
    // 256 fails; d 5 gives 25, so 255 passes.
    if (v > (max - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<uint64_t> parse_unsigned(std::string_view text, uint64_t max) {
  // Only '+' is stripped, so "-5" fails at the digit check and "+" alone fails as empty.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  return parse_digits(text, max);
}

}  // namespace

std::optional<uint8_t> parse_u8(std::string_view text) {
  const auto v = parse_unsigned(text, std::numeric_limits<uint8_t>::max());
  if (!v) return std::nullopt;
  return static_cast<uint8_t>(*v);
}

std::optional<uint32_t> parse_u32(std::string_view text) {
  const auto v = parse_unsigned(text, std::numeric_limits<uint32_t>::max());
  if (!v) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

std::optional<int64_t> parse_i64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // The magnitude of INT64_MIN is one more than INT64_MAX.
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // A negative value may reach one past INT64_MAX.
  const auto magnitude = parse_digits(text, negative ? kMax + 1 : kMax);
  if (!magnitude) return std::nullopt;
  if (!negative) return static_cast<int64_t>(*magnitude);
  // Negating INT64_MAX + 1 as int64_t would overflow, so INT64_MIN is returned directly.
  if (*magnitude == kMax + 1) return std::numeric_limits<int64_t>::min();
  return -static_cast<int64_t>(*magnitude);
}

}  // namespace bc
