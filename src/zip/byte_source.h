// ByteSource: where a ZIP archive's bytes come from (a file or memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "zip/zip_error.h"

namespace bc::zip {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Total size in bytes.
  virtual uint64_t size() const = 0;
  // Reads exactly len bytes at offset into dst. Fails with Io (the OS text)
  // or SourceEnded when the source ends early; the error's offset is where
  // the read stopped.
  virtual Expected<Unit, ZipError> read_at(uint64_t offset, void* dst, size_t len) = 0;
  // When the whole source is in memory, a view of it; otherwise empty and
  // data() == nullptr. Lets readers skip a copy.
  virtual std::string_view contiguous() const { return {}; }
};

// Opens path read-only. Fails with Io, the OS text of why it cannot be opened.
Expected<std::unique_ptr<ByteSource>, ZipError> open_file_source(const std::string& path);

// A source over bytes the caller keeps alive for the source's lifetime.
std::unique_ptr<ByteSource> memory_source(std::string_view bytes);

}  // namespace bc::zip
