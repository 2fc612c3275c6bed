// Decodes the input as raw deflate data with both readers of a main part:
// the one-thread reader (libdeflate) and the stream the second thread reads
// from (zlib). The stream must never take what the one-thread reader
// refuses, and when both take the data they must give the same bytes. The
// one-thread reader may take what the stream refuses (libdeflate is laxer
// than zlib about a few codes no encoder writes): a stream that fails is
// read again the one-thread way, so the answer is still the same.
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
  if (two_ok && !one_ok) __builtin_trap();
#ifdef BC_FUZZ_INFLATE_BOTH_WAYS
  // For sorting out what the one-thread reader alone takes: -D this and run
  // with -fork=1 -ignore_crashes=1, then look at the inputs saved.
  if (one_ok && !two_ok) __builtin_trap();
#endif
  if (one_ok && two_ok &&
      (one.size() != out || (out > 0 && std::memcmp(one.data(), room.get(), out) != 0)))
    __builtin_trap();
  return 0;
}
