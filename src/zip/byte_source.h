// ByteSource: where a ZIP archive's bytes come from (a file or memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace bc::zip {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Total size in bytes.
  virtual uint64_t size() const = 0;
  // Reads exactly len bytes at offset into dst. Returns an empty string on
  // success, otherwise the failure's text (an OS text "... (os error N)", or
  // "failed to fill whole buffer" when the source ends early).
  virtual std::string read_at(uint64_t offset, void* dst, size_t len) = 0;
  // When the whole source is in memory, a view of it; otherwise empty and
  // data() == nullptr. Lets readers skip a copy.
  virtual std::string_view contiguous() const { return {}; }
};

// Opens path read-only. On failure returns nullptr and sets *err to errno.
std::unique_ptr<ByteSource> open_file_source(const std::string& path, int* err);

// A source over bytes the caller keeps alive for the source's lifetime.
std::unique_ptr<ByteSource> memory_source(std::string_view bytes);

}  // namespace bc::zip
