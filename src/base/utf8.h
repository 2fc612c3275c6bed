// UTF-8 well-formedness of whole parts.
#pragma once

#include <string_view>

namespace bc {

// True when bytes are well-formed UTF-8: no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing above U+10FFFF. Uses AVX2
// when the CPU has it.
bool is_valid_utf8(std::string_view bytes);

// The same answer without vector instructions beyond SSE2; for tests that
// compare the two.
bool is_valid_utf8_portable(std::string_view bytes);

}  // namespace bc
