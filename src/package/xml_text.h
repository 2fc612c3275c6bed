// The readings of text every parser of Word's parts shares: Unicode white
// space and the numbers of attribute values. The generic XML helpers (local
// names, attribute lookup, text decoding) are in xml/xml_text.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bc {

// Removes leading and trailing Unicode White_Space (including U+00A0,
// U+2000..U+200A, U+3000 and the rest of the property) from UTF-8 text.
std::string_view trim_unicode_whitespace(std::string_view text);
// Number of bytes of leading Unicode White_Space.
size_t leading_unicode_whitespace(std::string_view text);

// Unsigned decimal with an optional leading '+', nothing else; nullopt when
// empty, signed, non-digit or above the type's maximum.
std::optional<uint8_t> parse_u8(std::string_view text);
std::optional<uint32_t> parse_u32(std::string_view text);
// Signed 64-bit: optional '+' or '-', one or more digits; overflow fails.
std::optional<int64_t> parse_i64(std::string_view text);

}  // namespace bc
