// Runs the whole extraction over a package held in memory and encodes it;
// every picture is within the limit, every warning one line without control
// characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "extract/extract.h"
#include "output/json.h"
#include "package/warnings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  bc::CollectedWarnings warnings;
  bc::ExtractOptions options;
  options.max_image_bytes = 1024;
  // Half of the inputs go through the styles-aware reading as well.
  options.styles = size % 2 == 1;
  auto doc = bc::extract_document_from_memory(bytes, "fuzz.docx", options, warnings);
  if (doc) {
    for (const bc::ImageRecord& image : doc.value().images)
      if (image.bytes.size() > options.max_image_bytes) __builtin_trap();
    (void)bc::encode_json(doc.value(), bc::JsonLayout::Indented);
  }
  for (const std::string& line : warnings.lines)
    for (const char c : line)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) __builtin_trap();
  return 0;
}
