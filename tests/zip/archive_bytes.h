// Helpers for tests that take a well-formed archive from the ZIP writer and
// damage one field of it: locate the records and overwrite little-endian
// values in place.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "zip/zip_archive.h"

namespace bc::zip::testing {

inline uint32_t get_le(const std::string& s, size_t at, int bytes) {
  if (at + static_cast<size_t>(bytes) > s.size()) throw std::out_of_range("get_le");
  uint32_t v = 0;
  for (int i = bytes; i-- > 0;) v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

inline void set_le(std::string& s, size_t at, uint64_t v, int bytes) {
  if (at + static_cast<size_t>(bytes) > s.size()) throw std::out_of_range("set_le");
  for (int i = 0; i < bytes; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// Offset of the end-of-central-directory record of an archive without a
// comment.
inline size_t eocd_at(const std::string& zip) {
  return zip.size() - 22;
}

// Offset of the ZIP64 locator and record of a ZIP64 archive without a comment.
inline size_t locator_at(const std::string& zip) {
  return eocd_at(zip) - 20;
}
inline size_t eocd64_at(const std::string& zip) {
  return locator_at(zip) - 56;
}

// Offset of the central directory (from the EOCD record).
inline size_t central_at(const std::string& zip) {
  return get_le(zip, eocd_at(zip) + 16, 4);
}

// Offset of the i-th central directory record.
inline size_t central_record_at(const std::string& zip, size_t i) {
  size_t at = central_at(zip);
  for (size_t k = 0; k < i; ++k)
    at += 46 + get_le(zip, at + 28, 2) + get_le(zip, at + 30, 2) + get_le(zip, at + 32, 2);
  return at;
}

// Opens an archive held in bytes (which must outlive the archive).
inline Expected<std::unique_ptr<Archive>, ZipError> open_bytes(std::string_view bytes) {
  return Archive::open(memory_source(bytes));
}

// The text of the error opening bytes gives, or "" when it opens.
inline std::string open_error(std::string_view bytes) {
  auto a = open_bytes(bytes);
  return a ? std::string() : a.error().text();
}

}  // namespace bc::zip::testing
