// Base64 with the standard alphabet of RFC 4648 section 4, padded, one line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bc {

// Length of the encoding of n bytes: 4 * ceil(n / 3).
constexpr size_t base64_encoded_size(size_t n) { return (n + 2) / 3 * 4; }

// Writes base64_encoded_size(in.size()) characters to out.
void base64_encode(std::string_view in, char* out);

// Returns the encoding as a new string.
std::string base64_encode(std::string_view in);

}  // namespace bc
