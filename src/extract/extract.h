// extract_document: one .docx file in, one ExtractedDocument out, or the
// first error met.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "output/model.h"

namespace bc {

class WarningSink;

// Bounds on the work one document may cause; 0 switches a bound off. A
// document that exceeds one fails with a Limit error naming it.
struct ExtractLimits {
  uint64_t part_bytes = 0;   // decompressed bytes of any one part
  uint64_t total_bytes = 0;  // decompressed bytes of all parts read
  uint64_t json_bytes = 0;   // bytes of the JSON text
  uint64_t deadline_ms = 0;  // milliseconds from the start of the extraction

  // No bounds: the command line's behaviour.
  static constexpr ExtractLimits none() { return {}; }
  // Bounds that no real document reaches, for input from strangers.
  static constexpr ExtractLimits untrusted() {
    return {uint64_t{256} << 20, uint64_t{1} << 30, uint64_t{1} << 30, 0};
  }
};

struct ExtractOptions {
  uint64_t max_image_bytes = 10485760;
  bool include_images = true;
  ExtractLimits limits = ExtractLimits::none();
  // From this size of the main document's text on, a second thread checks
  // that text and reads the notes and comments while this one parses the
  // body; below it a thread is not worth its start. The result is the same
  // either way: 0 always takes the second thread, UINT64_MAX never does.
  uint64_t side_thread_from = uint64_t{1} << 20;
};

// Runs the whole extraction over the file at path. Image warnings go to
// warnings (standard error by default). Fails with the first error met;
// memory running out while the content is built is OutOfMemory.
Result<ExtractedDocument> extract_document(const std::string& path, const ExtractOptions& options);
Result<ExtractedDocument> extract_document(const std::string& path, const ExtractOptions& options,
                                           WarningSink& warnings);

// The same over a package held in memory; source_path only fills `source`.
Result<ExtractedDocument> extract_document_from_memory(std::string_view bytes,
                                                       const std::string& source_path,
                                                       const ExtractOptions& options,
                                                       WarningSink& warnings);

// The last_path_component of path, or the whole path when it has none (a
// root, ".", or a path ending in "..").
std::string source_name(const std::string& path);

}  // namespace bc
