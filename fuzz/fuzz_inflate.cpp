// Decodes the input as raw deflate data with both readers of a main part:
// the one-thread reader and the stream the second thread reads from. They
// must take and refuse the same data, and give the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/byte_buffer.h"
#include "zip/decompress.h"
#include "zip/inflate_stream.h"
#include "zip/methods.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint64_t kDeclared = uint64_t{1} << 20;
  static const std::unique_ptr<char[]> room(new char[kDeclared + 1]);
  static bc::zip::Decompressor decompressor;
  static bc::ByteBuffer one;

  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const bool one_ok =
      decompressor.run(static_cast<uint16_t>(bc::zip::Method::Deflate), 0, in, kDeclared, one).ok();
  // As the extraction runs it: one byte of room past the recorded size.
  bc::zip::InflateStream stream(in, room.get(), kDeclared + 1, 4096);
  const bool ran = stream.run();
  const size_t out = stream.wait_beyond(SIZE_MAX).out;
  const bool two_ok = ran && out <= kDeclared;
  if (one_ok != two_ok) __builtin_trap();
  if (one_ok && (one.size() != out || (out > 0 && std::memcmp(one.data(), room.get(), out) != 0)))
    __builtin_trap();
  return 0;
}
