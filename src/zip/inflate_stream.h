// InflateStream: raw deflate data inflated on one thread into memory that
// never moves, for another thread to read as soon as it is out, with its
// checksum and UTF-8 checked beside that reader.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bc::zip {

class InflateStream {
 public:
  // The checks after the decode take blocks of this size, each while it is
  // in the cache.
  static constexpr size_t kBlock = size_t{256} << 10;

  // in: the deflate data; out: `capacity` writable bytes that stay put
  // until the stream is done with. block (> 0): see kBlock. in and out must
  // outlive the stream.
  InflateStream(std::string_view in, char* out, size_t capacity, size_t block = kBlock);
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  // On the inflating thread, once: decodes the whole data with the decoder
  // of the one-thread read (Decompressor's, so the two take and refuse the
  // same data), publishes it, then counts its CRC-32 and checks its UTF-8.
  // True when the data decoded to its end within capacity; false when it is
  // damaged, ends early, needs more room than capacity, or memory for the
  // decoder cannot be had. Either way the stream has ended when it returns.
  bool run();
  // After run() has returned true, on its thread or after waiting for the
  // end: the CRC-32 of the bytes out.
  uint32_t crc32() const { return crc32_; }
  // Likewise: whether the bytes out are well-formed UTF-8, checked block by
  // block (is_valid_utf8 of them all).
  bool valid_utf8() const { return valid_utf8_; }
  // Instead of run(): ends the stream with nothing out, for a caller that
  // could not have the data.
  void give_up() { publish(0, true); }

  struct Progress {
    size_t out = 0;      // bytes of out written and published
    bool ended = false;  // run() has returned: no more will come
  };
  // On any thread: blocks until more than `have` bytes are out or the stream
  // has ended. The bytes counted are safe to read from then on.
  Progress wait_beyond(size_t have) const;

 private:
  void publish(size_t out, bool ended);

  std::string_view in_;
  char* out_;
  size_t capacity_;
  size_t block_;
  uint32_t crc32_ = 0;
  bool valid_utf8_ = true;
  // Bytes out, shifted left by one; the low bit says the stream has ended.
  std::atomic<uint64_t> state_{0};
};

}  // namespace bc::zip
