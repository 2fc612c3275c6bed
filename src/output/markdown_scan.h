// The bytes of inline Markdown text that the encoder must look at before
// copying: found with vector scans where the CPU has them.
#pragma once

#include <string_view>

#include "base/cpu.h"

namespace bc {

// The first byte of markdown::kInlineSpecials (markdown_chars.h) in
// [p, end), or end. [begin, p) must
// be readable too: the vector paths read the last whole block again rather
// than going byte by byte. The same answer with any features.
const char* find_markdown_special(const char* begin, const char* p, const char* end,
                                  cpu::Features features);

}  // namespace bc
