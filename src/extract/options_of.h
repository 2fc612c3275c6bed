// The C API's options as the C++ extraction takes them, for front ends built
// with the library's own code that set options through the C API (its one
// source of defaults) and want the extracted records rather than JSON text.
#pragma once

#include "brindlecut.h"
#include "extract/extract.h"

namespace bc {

// The options options holds; the library's defaults for nullptr. Valid while
// options lives.
const ExtractOptions& options_of(const brindlecut_options* options);

}  // namespace bc
