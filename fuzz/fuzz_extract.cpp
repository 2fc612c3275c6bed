// Runs the whole extraction over a package held in memory and encodes it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "output/json.h"
#include "extract/extract.h"
#include "package/warnings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  bc::CollectedWarnings warnings;
  auto doc = bc::extract_document_from_memory(bytes, "fuzz.docx", bc::ExtractOptions{}, warnings);
  if (doc) (void)bc::encode_json(doc.value(), bc::JsonLayout::Indented);
  return 0;
}
