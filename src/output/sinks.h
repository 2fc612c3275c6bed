// The sinks every encoder writes through. An encoder is a template over its
// output policy, which takes bytes by put(): CountOut only counts them,
// AppendOut appends them to a string, and ChunkOut gathers them in one
// reused buffer and hands it to a TextSink whenever it fills.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace bc {

// Receives encoded text in order, piece by piece, whatever its format.
class TextSink {
 public:
  virtual ~TextSink() = default;
  // Takes the next piece of text; returns false to stop the encoding (for
  // example when the destination failed). The view is valid only during the
  // call.
  virtual bool write(std::string_view text) = 0;
};

// The default size of the pieces the encoders hand a TextSink.
inline constexpr size_t kChunkSize = size_t{1} << 20;

// Only counts, so that a size can be known (a bound checked, memory sized)
// without the text.
struct CountOut {
  uint64_t size = 0;
  void put(const char*, size_t n) { size += n; }
  void put(char) { ++size; }
};

// Appends to a string reserved from an estimate of the text's size, so the
// document is walked once. Reserved memory that is never written is never
// touched; a short estimate costs one copy as the string grows.
struct AppendOut {
  std::string& text;
  [[gnu::always_inline]] void put(const char* s, size_t n) { text.append(s, n); }
  [[gnu::always_inline]] void put(char c) { text.push_back(c); }
};

// Collects text in one reused buffer and hands it to a sink when full; a
// piece longer than the buffer goes to the sink uncopied.
class ChunkOut {
 public:
  ChunkOut(TextSink& sink, size_t limit)
      : sink_(sink), limit_(limit < 64 ? 64 : limit), buf_(new char[limit_]) {}

  [[gnu::always_inline]] void put(const char* s, size_t n) {
    if (used_ + n <= limit_) [[likely]] {
      std::memcpy(buf_.get() + used_, s, n);
      used_ += n;
      return;
    }
    put_over(s, n);
  }
  [[gnu::always_inline]] void put(char c) {
    if (used_ == limit_) [[unlikely]]
      flush();
    buf_[used_++] = c;
  }
  // Hands out what is buffered; false once the sink has refused a piece,
  // after which nothing more reaches the sink.
  bool flush() {
    if (ok_ && used_ != 0) ok_ = sink_.write({buf_.get(), used_});
    used_ = 0;
    return ok_;
  }
  bool ok() const { return ok_; }

  // For encoders that write into the buffer themselves: the whole buffer's
  // size, the room left in it, where the next byte goes, and commit(end)
  // after writing up to end (at most room() bytes on).
  size_t capacity() const { return limit_; }
  size_t room() const { return limit_ - used_; }
  char* next() { return buf_.get() + used_; }
  void commit(const char* end) { used_ = static_cast<size_t>(end - buf_.get()); }

 private:
  [[gnu::noinline]] void put_over(const char* s, size_t n) {
    flush();
    if (n >= limit_) {
      if (ok_) ok_ = sink_.write({s, n});
    } else {
      std::memcpy(buf_.get(), s, n);
      used_ = n;
    }
  }

  TextSink& sink_;
  size_t limit_;
  std::unique_ptr<char[]> buf_;
  size_t used_ = 0;
  bool ok_ = true;
};

// Writes v in decimal.
template <class Out>
void put_uint(Out& out, uint64_t v) {
  char digits[20];
  const auto r = std::to_chars(digits, digits + sizeof digits, v);
  out.put(digits, static_cast<size_t>(r.ptr - digits));
}

}  // namespace bc
