// Sizing the caller's buffers that decoders write over.
#pragma once

#include <cstdint>
#include <new>
#include <string>

namespace bc::zip {

// Makes buf exactly n bytes long for a decoder to overwrite; the old content
// is not kept. Within the current capacity only bytes past the old size are
// zero-filled, so a reused buffer costs almost nothing; beyond it the old
// content is dropped first so that growing copies nothing. False when the
// memory cannot be had.
inline bool size_for_overwrite(std::string& buf, uint64_t n) {
  if (n > buf.max_size()) return false;
  try {
    if (n > buf.capacity()) buf.clear();
    buf.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Grows buf to n bytes keeping its content. False when the memory cannot be
// had.
inline bool grow_keeping(std::string& buf, uint64_t n) {
  if (n > buf.max_size()) return false;
  try {
    buf.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace bc::zip
