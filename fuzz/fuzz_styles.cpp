// Reads the input as a styles part twice: with the unused styles cut out of
// the text first, as documents are read, and whole. Both must agree.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "parser/styles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  if (!(bc::parse_styles(xml) == bc::parse_styles_uncut(xml))) __builtin_trap();
  return 0;
}
