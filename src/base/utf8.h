// UTF-8 well-formedness of whole parts.
#pragma once

#include <string_view>

#include "base/cpu.h"

namespace bc {

// True when bytes are well-formed UTF-8: no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing above U+10FFFF. Uses the
// vector instructions among features (AVX2, SSE2); every set of features
// gives the same answer.
bool is_valid_utf8(std::string_view bytes, cpu::Features features = cpu::features());

}  // namespace bc
