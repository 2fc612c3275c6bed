// UTF-8: well-formedness of whole parts, and the one walk over characters
// that every other layer uses (boundaries, decoding, repair).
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

// Whether at is where a character may start: the end of text, or a byte
// that is no continuation byte.
constexpr bool is_utf8_boundary(std::string_view text, size_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// The nearest is_utf8_boundary at or before at (at most text.size()),
// looking back no more than three bytes and never before 0: a cut there
// never splits a well-formed character.
size_t utf8_boundary_before(std::string_view text, size_t at);

// The character that starts at text[at]: its code point and length, or a
// length of 0 when no well-formed sequence starts there
// (utf8_sequence_length's rules; ASCII included).
struct Utf8Char {
  uint32_t cp = 0;
  size_t length = 0;
};
Utf8Char decode_utf8(std::string_view text, size_t at);

// text with each byte that starts no well-formed sequence replaced by
// U+FFFD: the one repair every output applies to text it cannot trust, such
// as a file name. Well-formed text comes back as it is.
std::string repair_utf8(std::string_view text);

// Appends the UTF-8 form of cp (at most U+10FFFF). A surrogate gets the
// three-byte form too, which only a reader that allows it takes back.
void append_utf8(std::string& out, uint32_t cp);

}  // namespace bc
