// ByteBuffer: the caller's buffer that decoders write over.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/block_allocator.h"

namespace bc {

// A byte buffer whose bytes are never initialised on its behalf: a decoder
// overwrites them, so zero-filling a part's worth of memory first would be
// pure waste. Memory comes from allocate_block, so large buffers sit on huge
// pages. Shrinking keeps the capacity, and growing past it at least doubles
// it when that can be had, so a buffer reused for parts of rising sizes
// mostly rewrites memory it has already touched.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer() { release(); }
  ByteBuffer(ByteBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
      release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
      capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
  }
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  char* data() { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  std::string_view view() const { return {data_, size_}; }
  operator std::string_view() const { return view(); }

  // Makes the buffer exactly n bytes long for a decoder to overwrite; the
  // bytes are unspecified. Within the capacity this costs nothing; beyond it
  // the old content is dropped before the new block is had, so nothing is
  // copied. False when the memory cannot be had; the buffer is then empty.
  bool size_for_overwrite(uint64_t n) {
    if (n <= capacity_) {
      size_ = static_cast<size_t>(n);
      return true;
    }
    return reallocate(n, false);
  }

  // Grows the buffer to n bytes keeping its content; the bytes past the old
  // size are unspecified. False when the memory cannot be had; the buffer
  // is then unchanged.
  bool grow_keeping(uint64_t n) {
    if (n <= capacity_) {
      if (n > size_) size_ = static_cast<size_t>(n);
      return true;
    }
    return reallocate(n, true);
  }

  // Keeps the first n bytes; n larger than the size changes nothing.
  void truncate(size_t n) {
    if (n < size_) size_ = n;
  }
  void clear() { size_ = 0; }

 private:
  static constexpr uint64_t kMaxSize = PTRDIFF_MAX;

  // Replaces the block by one of at least n bytes, twice the old capacity
  // when that can be had; the capacity is the whole block. With keep the
  // content moves over; without it the old block goes first, so the two are
  // never held together.
  bool reallocate(uint64_t n, bool keep) {
    const size_t old = capacity_;
    if (!keep) release();
    if (n > kMaxSize) return false;
    const size_t want = static_cast<size_t>(n);
    const size_t least = block_size(want);
    size_t cap = old > kMaxSize / 2 ? least : block_size(std::max(want, old * 2));
    char* block = allocate_block(cap);
    if (!block && cap != least) block = allocate_block(cap = least);
    if (!block) return false;
    if (keep && size_ != 0) std::memcpy(block, data_, size_);
    release();
    data_ = block;
    capacity_ = cap;
    size_ = want;
    return true;
  }

  void release() {
    free_block(data_, capacity_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace bc
