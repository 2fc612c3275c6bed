// Code page 437, the encoding of ZIP entry names written without the UTF-8
// flag.
#pragma once

#include <string>
#include <string_view>

namespace bc::zip {

// raw decoded from code page 437 to UTF-8. Bytes below 0x80 are ASCII (as
// ZIP tools treat them); every byte from 0x80 up maps to one Unicode
// character, so the decoding never fails.
std::string decode_cp437(std::string_view raw);

}  // namespace bc::zip
