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

struct ExtractOptions {
  uint64_t max_image_bytes = 10485760;
  bool include_images = true;
};

// Runs the whole extraction over the file at path. Image warnings go to
// warnings (standard error by default).
Result<ExtractedDocument> extract_document(const std::string& path, const ExtractOptions& options);
Result<ExtractedDocument> extract_document(const std::string& path, const ExtractOptions& options,
                                           WarningSink& warnings);

// The same over a package held in memory; source_path only fills `source`.
Result<ExtractedDocument> extract_document_from_memory(std::string_view bytes,
                                                       const std::string& source_path,
                                                       const ExtractOptions& options,
                                                       WarningSink& warnings);

// The final normal component of path, or the whole path when it has none
// (a root, ".", or a path ending in "..").
std::string source_name(const std::string& path);

}  // namespace bc
