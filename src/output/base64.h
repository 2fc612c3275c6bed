// Base64 with the standard alphabet of RFC 4648 section 4, padded, one line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/cpu.h"

namespace bc {

// Length of the encoding of n bytes: 4 * ceil(n / 3).
constexpr size_t base64_encoded_size(size_t n) {
  return (n + 2) / 3 * 4;
}

// Writes base64_encoded_size(in.size()) characters to out. With SSSE3 among
// features, twelve bytes at a time; the text is the same either way.
void base64_encode(std::string_view in, char* out, cpu::Features features = cpu::features());

// Returns the encoding as a new string.
std::string base64_encode(std::string_view in, cpu::Features features = cpu::features());

}  // namespace bc
