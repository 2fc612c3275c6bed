// Runs the whole extraction over a package held in memory and encodes it;
// every picture is within the limit, every warning one line without control
// characters. The same extraction with the main document inflated on a
// second thread, a few bytes at a time, must give the same text or error.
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
  // Half of the inputs go through the word view as well.
  options.view = size % 2 == 1 ? bc::View::Word : bc::View::Markup;
  options.threads = 1;
  auto doc = bc::extract_document_from_memory(bytes, "fuzz.docx", options, warnings);
  std::string text;
  if (doc) {
    for (const bc::ImageRecord& image : doc.value().images)
      if (image.bytes.size() > options.max_image_bytes) __builtin_trap();
    text = bc::encode_json(doc.value(), bc::JsonLayout::Indented);
  }

  bc::ExtractOptions streamed = options;
  streamed.threads = 2;
  streamed.side_thread_from = 0;
  streamed.stream_main_from = 0;
  streamed.stream_block = size == 0 ? 1 : 1 + data[0] % 97u;
  // The body split wherever there is room for a tail, and half of the
  // inputs as text, whose sections may be written beside the notes.
  streamed.split_min_tail = 1;
  streamed.split_look_every = 1;
  streamed.layout = bc::JsonLayout::Indented;
  bc::CollectedWarnings streamed_warnings;
  bc::Result<std::string> again = std::string();
  if (size % 4 < 2) {
    again = bc::extract_json_from_memory(bytes, "fuzz.docx", streamed, streamed_warnings);
  } else {
    auto again_doc =
        bc::extract_document_from_memory(bytes, "fuzz.docx", streamed, streamed_warnings);
    if (again_doc) {
      again = bc::encode_json(again_doc.value(), bc::JsonLayout::Indented);
    } else {
      again = bc::unexpected(std::move(again_doc).error());
    }
  }
  if (doc.ok() != again.ok()) __builtin_trap();
  if (doc ? text != again.value()
          : doc.error().kind != again.error().kind || doc.error().detail != again.error().detail ||
                doc.error().part != again.error().part ||
                doc.error().offset != again.error().offset) {
    __builtin_trap();
  }
  if (warnings.lines != streamed_warnings.lines) __builtin_trap();
  for (const std::string& line : warnings.lines)
    for (const char c : line)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) __builtin_trap();
  return 0;
}
