// Decodes the input as raw deflate data with both readers of a main part:
// the one-thread reader and the stream the second thread reads from. They
// must take and refuse the same data, and give the same bytes.
//
// Built with -DBC_FUZZ_INFLATE_AGAINST_ZLIB it also traps where zlib, the
// reference, takes or refuses otherwise than the readers; run it with
// -fork=1 -ignore_crashes=1 and sort the saved inputs by zlib's message to
// see which kinds of data the readers judge differently (none that an
// encoder writes: see InflateStream.TakesAndRefusesWhatTheOneThreadReadDoes).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/byte_buffer.h"
#include "zip/decompress.h"
#include "zip/inflate_stream.h"
#include "zip/methods.h"

#ifdef BC_FUZZ_INFLATE_AGAINST_ZLIB
#include <zlib.h>
#endif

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
#ifdef BC_FUZZ_INFLATE_AGAINST_ZLIB
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return 0;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<Bytef*>(room.get());
  z.avail_out = static_cast<uInt>(kDeclared);
  const bool zlib_ok = inflate(&z, Z_FINISH) == Z_STREAM_END;
  inflateEnd(&z);
  if (zlib_ok != one_ok) __builtin_trap();
#endif
  return 0;
}
