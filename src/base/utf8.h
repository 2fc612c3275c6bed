// UTF-8 well-formedness of whole parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/cpu.h"

namespace bc {

// True when bytes are well-formed UTF-8: no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing above U+10FFFF. Uses the
// vector instructions among features (AVX2, SSE2); every set of features
// gives the same answer.
bool is_valid_utf8(std::string_view bytes, cpu::Features features = cpu::features());

// The length of the well-formed UTF-8 sequence that starts text[at] (a byte
// of 0x80 or above), or 0 when it is none: a stray continuation byte, an
// overlong form, a surrogate, a value past U+10FFFF or a cut sequence.
size_t utf8_sequence_length(std::string_view text, size_t at);

// bytes with each byte that starts no well-formed sequence (see
// utf8_sequence_length) replaced by U+FFFD: the one repair every output
// applies to text it cannot trust, such as a file name.
std::string valid_utf8(std::string_view bytes);

// Appends the UTF-8 form of cp (at most U+10FFFF). A surrogate gets the
// three-byte form too, which only a reader that allows it takes back.
void append_utf8(std::string& out, uint32_t cp);

}  // namespace bc
