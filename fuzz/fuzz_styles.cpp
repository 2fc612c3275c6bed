// Reads the input as a styles part twice: with the unused styles cut out of
// the text first, as documents are read, and whole. Wherever the XML reader
// takes the whole text, both must agree; damaged text may keep the styles
// the cut kept.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "parser/styles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  const std::optional<bc::StyleSheet> whole = bc::read_style_sheet(xml);
  if (whole && !(bc::parse_styles(xml) == *whole)) __builtin_trap();
  return 0;
}
