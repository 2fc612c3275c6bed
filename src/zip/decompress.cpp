#include "zip/decompress.h"

#include <bzlib.h>
#include <libdeflate.h>
#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "zip/byte_reader.h"
#include "zip/deflate64.h"
#include "zip/methods.h"

namespace bc::zip {
namespace {

using Outcome = Expected<Unit, ZipError>;

// The first buffer is no larger than this ratio of the compressed size (plus
// kFirstSlack): enough for text in one go, while a lying recorded size costs
// little. Data that really expands further makes the buffer grow.
constexpr uint64_t kFirstRatio = 64;
constexpr uint64_t kFirstSlack = uint64_t{1} << 20;

// The most a byte of deflate data can expand to: a 1-bit length code for 258
// bytes and a 1-bit distance code. Deflate64's 1-bit length code with 16
// extra bits gives 65538 bytes for 18 bits.
constexpr uint64_t kDeflateMaxRatio = 1032;
constexpr uint64_t kDeflate64MaxRatio = 29128;
constexpr uint64_t kRatioSlack = 4096;

// LZMA dictionaries are never larger than this.
constexpr uint64_t kLzmaMaxDictionary = uint64_t{1} << 30;
// XZ streams may use this much memory, or 64 times their compressed size up
// to a gigabyte: every preset of the xz tool fits the floor, and a tiny
// stream cannot make us reserve a large dictionary.
constexpr uint64_t kXzMemoryFloor = uint64_t{96} << 20;
constexpr uint64_t kXzMemoryMax = uint64_t{1} << 30;

uint64_t scaled(uint64_t n, uint64_t ratio, uint64_t slack) {
  if (n > (UINT64_MAX - slack) / ratio) return UINT64_MAX;
  return n * ratio + slack;
}

Unexpected<ZipError> out_of_memory() {
  return unexpected(ZipError::of(ZipError::Kind::OutOfMemory));
}
Unexpected<ZipError> longer_than_recorded() {
  return unexpected(ZipError::of(ZipError::Kind::LongerThanRecorded));
}
Unexpected<ZipError> undecodable(std::string message) {
  return unexpected(ZipError::decompress(std::move(message)));
}

// Decoders that are handed a whole buffer and report when it is too small
// (libdeflate, the Deflate64 decoder). A too-small first guess is retried with
// a larger buffer, up to what the method can give for this input.
template <class Decode>
Outcome whole_buffer(ByteBuffer& out, uint64_t in_len, uint64_t declared, uint64_t max_ratio,
                     const char* bad_data, Decode decode) {
  const uint64_t hard = std::min(declared, scaled(in_len, max_ratio, kRatioSlack));
  uint64_t cap = std::min(hard, scaled(in_len, kFirstRatio, kFirstSlack));
  for (;;) {
    if (!out.size_for_overwrite(cap)) return out_of_memory();
    size_t n = 0;
    switch (decode(out.data(), out.size(), n)) {
      case InflateStatus::Ok:
        out.truncate(n);
        return Unit{};
      case InflateStatus::BadData:
        return undecodable(bad_data);
      case InflateStatus::InsufficientSpace:
        break;
    }
    if (cap >= declared) return longer_than_recorded();
    if (cap >= hard) return undecodable(bad_data);
    cap = cap > hard / 4 ? hard : cap * 4;
  }
}

enum class Step { Done, OutputFull, Failed };

// A decoder that runs over its whole input and writes as much as fits in the
// space it is given each time.
class StreamDecoder {
 public:
  virtual ~StreamDecoder() = default;
  // Decodes into dst[0, avail), adding the bytes written to produced. Done at
  // the end of the data, OutputFull when avail ran out first, Failed with
  // error() otherwise.
  virtual Step step(char* dst, size_t avail, size_t& produced) = 0;
  // Compressed bytes used so far.
  virtual uint64_t consumed() const = 0;
  const ZipError& error() const { return error_; }

 protected:
  Step fail(ZipError error) {
    error_ = std::move(error);
    return Step::Failed;
  }
  Step fail(std::string message) { return fail(ZipError::decompress(std::move(message))); }

 private:
  ZipError error_ = ZipError::of(ZipError::Kind::Decompress);
};

// Runs d into out, growing the buffer by what the data has shown of its
// ratio so far, never beyond one byte more than declared.
Outcome streamed(StreamDecoder& d, ByteBuffer& out, uint64_t in_len, uint64_t declared) {
  const uint64_t limit = declared == UINT64_MAX ? UINT64_MAX : declared + 1;
  uint64_t cap = std::min(limit, scaled(in_len, kFirstRatio, kFirstSlack));
  if (!out.size_for_overwrite(cap)) return out_of_memory();
  size_t pos = 0;
  for (;;) {
    size_t produced = 0;
    const Step st = d.step(out.data() + pos, out.size() - pos, produced);
    pos += produced;
    if (pos > declared) return longer_than_recorded();
    if (st == Step::Done) {
      out.truncate(pos);
      return Unit{};
    }
    if (st == Step::Failed) return unexpected(d.error());
    // Full: guess the rest from the ratio so far, growing by a quarter at
    // least so that many small steps cannot add up to quadratic copying, and
    // at most doubling: a stream may open with a burst of runs whose ratio
    // says nothing about the rest, and a buffer sized from it would be
    // touched whole for content that never comes.
    const uint64_t used = std::max<uint64_t>(d.consumed(), 1);
    const double ratio = static_cast<double>(pos) / static_cast<double>(used);
    const double guess = ratio * static_cast<double>(in_len) * 1.0625 + 65536.0;
    uint64_t next = guess >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(guess);
    const uint64_t least = cap + cap / 4 + 4096;
    const uint64_t most = std::max(least, cap > UINT64_MAX / 2 ? UINT64_MAX : cap * 2);
    next = std::clamp(next, least, most);
    cap = std::min(next, limit);
    if (!out.grow_keeping(cap)) return out_of_memory();
  }
}

class Bzip2Decoder final : public StreamDecoder {
 public:
  explicit Bzip2Decoder(std::string_view in) : in_(in) {
    ok_ = BZ2_bzDecompressInit(&s_, 0, 0) == BZ_OK;
  }
  ~Bzip2Decoder() override {
    if (ok_) BZ2_bzDecompressEnd(&s_);
  }
  Bzip2Decoder(const Bzip2Decoder&) = delete;
  Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

  Step step(char* dst, size_t avail, size_t& produced) override {
    if (!ok_) return fail(ZipError::of(ZipError::Kind::OutOfMemory));
    for (;;) {
      // The library counts in unsigned int: feed both sides in pieces.
      if (s_.avail_in == 0 && fed_ < in_.size()) {
        const size_t n = std::min<size_t>(in_.size() - fed_, UINT_MAX);
        s_.next_in = const_cast<char*>(in_.data() + fed_);
        s_.avail_in = static_cast<unsigned>(n);
        fed_ += n;
      }
      const unsigned room = static_cast<unsigned>(std::min<size_t>(avail, UINT_MAX));
      s_.next_out = dst;
      s_.avail_out = room;
      const int ret = BZ2_bzDecompress(&s_);
      const size_t wrote = room - s_.avail_out;
      produced += wrote;
      dst += wrote;
      avail -= wrote;
      if (ret == BZ_STREAM_END) return Step::Done;
      if (ret == BZ_MEM_ERROR) return fail(ZipError::of(ZipError::Kind::OutOfMemory));
      if (ret != BZ_OK) return fail("Corrupt bzip2 stream");
      if (avail == 0) return Step::OutputFull;
      if (s_.avail_in == 0 && fed_ == in_.size()) return fail("Truncated bzip2 stream");
    }
  }
  uint64_t consumed() const override { return fed_ - s_.avail_in; }

 private:
  std::string_view in_;
  bz_stream s_{};
  size_t fed_ = 0;
  bool ok_ = false;
};

// XZ streams and raw LZMA data, both through liblzma.
class LzmaDecoder final : public StreamDecoder {
 public:
  LzmaDecoder(std::string_view in, const char* name) : in_(in), name_(name) {
    s_.next_in = reinterpret_cast<const uint8_t*>(in.data());
    s_.avail_in = in.size();
  }
  ~LzmaDecoder() override { lzma_end(&s_); }
  LzmaDecoder(const LzmaDecoder&) = delete;
  LzmaDecoder& operator=(const LzmaDecoder&) = delete;

  lzma_stream& stream() { return s_; }

  // The error of a failed initialisation.
  ZipError init_error(lzma_ret ret) const { return error_of(ret); }

  Step step(char* dst, size_t avail, size_t& produced) override {
    for (;;) {
      s_.next_out = reinterpret_cast<uint8_t*>(dst);
      s_.avail_out = avail;
      const lzma_ret ret = lzma_code(&s_, LZMA_FINISH);
      const size_t wrote = avail - s_.avail_out;
      produced += wrote;
      dst += wrote;
      avail -= wrote;
      if (ret == LZMA_STREAM_END) return Step::Done;
      if (ret != LZMA_OK && ret != LZMA_BUF_ERROR) return fail(error_of(ret));
      if (avail == 0) return Step::OutputFull;
      if (ret == LZMA_BUF_ERROR) return fail(std::string("Truncated ") + name_ + " stream");
    }
  }
  uint64_t consumed() const override { return in_.size() - s_.avail_in; }

 private:
  ZipError error_of(lzma_ret ret) const {
    switch (ret) {
      case LZMA_MEM_ERROR:
        return ZipError::of(ZipError::Kind::OutOfMemory);
      case LZMA_MEMLIMIT_ERROR:
        return ZipError::decompress(std::string(name_) + " stream needs too much memory");
      case LZMA_OPTIONS_ERROR:
        return ZipError::decompress(std::string("Unsupported ") + name_ + " options");
      default:
        return ZipError::decompress(std::string("Corrupt ") + name_ + " stream");
    }
  }

  std::string_view in_;
  const char* name_;
  lzma_stream s_ = LZMA_STREAM_INIT;
};

class ZstdDecoder final : public StreamDecoder {
 public:
  ZstdDecoder(ZSTD_DCtx* ctx, std::string_view in) : ctx_(ctx), in_{in.data(), in.size(), 0} {
    ZSTD_DCtx_reset(ctx_, ZSTD_reset_session_and_parameters);
  }

  Step step(char* dst, size_t avail, size_t& produced) override {
    ZSTD_outBuffer out{dst, avail, 0};
    for (;;) {
      const size_t in_before = in_.pos;
      const size_t out_before = out.pos;
      const size_t ret = ZSTD_decompressStream(ctx_, &out, &in_);
      produced += out.pos - out_before;
      if (ZSTD_isError(ret)) return fail(ZSTD_getErrorName(ret));
      // A finished frame may be followed by another one.
      if (ret == 0 && in_.pos == in_.size) return Step::Done;
      if (out.pos == out.size) return Step::OutputFull;
      if (in_.pos == in_before && out.pos == out_before) return fail("Truncated Zstandard stream");
    }
  }
  uint64_t consumed() const override { return in_.pos; }

 private:
  ZSTD_DCtx* ctx_;
  ZSTD_inBuffer in_;
};

// ZIP's LZMA data: a 2-byte version, a 2-byte length of the properties (5),
// the properties (lc/lp/pb byte, dictionary size), then raw LZMA1 data.
Outcome lzma_zip(uint16_t flags, std::string_view in, uint64_t declared, ByteBuffer& out) {
  ByteReader r(in);
  r.skip(2);
  const uint16_t props_len = r.u16();
  if (!r.ok()) return undecodable("Truncated LZMA stream");
  if (props_len != 5) return undecodable("Unsupported LZMA options");
  uint32_t props = r.u8();
  const uint32_t dict = r.u32();
  if (!r.ok()) return undecodable("Truncated LZMA stream");
  if (props >= 9 * 5 * 5) return undecodable("Unsupported LZMA options");

  lzma_options_lzma opt{};
  if (lzma_lzma_preset(&opt, 0)) return undecodable("Unsupported LZMA options");
  opt.lc = props % 9;
  props /= 9;
  opt.lp = props % 5;
  opt.pb = props / 5;
  // With the end-marker flag the marker ends the data and the size is left
  // unknown; without it the data ends at the recorded size (a marker right
  // there is accepted too).
  opt.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  lzma_set_ext_size(opt, (flags & 0x2) ? UINT64_MAX : declared);

  // The dictionary is reserved whole up front, but no distance reaches
  // further back than the content so far: start from what the data can
  // plausibly give and widen only when the content has outgrown the
  // dictionary and the data then fails.
  uint64_t limit = std::min<uint64_t>(dict, kLzmaMaxDictionary);
  if (declared < UINT64_MAX) limit = std::min(limit, declared + 1);
  limit = std::max<uint64_t>(limit, LZMA_DICT_SIZE_MIN);
  const std::string_view data = in.substr(r.position());
  uint64_t dict_size = std::clamp<uint64_t>(scaled(data.size(), kFirstRatio, kFirstSlack),
                                            LZMA_DICT_SIZE_MIN, limit);
  for (;;) {
    opt.dict_size = static_cast<uint32_t>(dict_size);
    const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    LzmaDecoder d(data, "LZMA");
    const lzma_ret ret = lzma_raw_decoder(&d.stream(), filters);
    if (ret != LZMA_OK) return unexpected(d.init_error(ret));
    Outcome done = streamed(d, out, data.size(), declared);
    const uint64_t produced = d.stream().total_out;
    if (done || done.error().kind == ZipError::Kind::LongerThanRecorded || dict_size >= limit ||
        produced <= dict_size)
      return done;
    dict_size = std::min(limit, std::max(dict_size * 4, produced * 2));
  }
}

}  // namespace

uint64_t deflate_first_capacity(uint64_t in_len) {
  return std::min(scaled(in_len, kDeflateMaxRatio, kRatioSlack),
                  scaled(in_len, kFirstRatio, kFirstSlack));
}

bool method_supported(uint16_t method) {
  switch (static_cast<Method>(method)) {
    case Method::Stored:
    case Method::Deflate:
    case Method::Deflate64:
    case Method::Bzip2:
    case Method::Lzma:
    case Method::Zstd:
    case Method::Xz:
      return true;
    case Method::Aes:
      break;
  }
  return false;
}

Decompressor::~Decompressor() {
  if (deflate_) libdeflate_free_decompressor(deflate_);
  if (zstd_) ZSTD_freeDCtx(zstd_);
}

Outcome Decompressor::run(uint16_t method, uint16_t flags, std::string_view in, uint64_t declared,
                          ByteBuffer& out) {
  switch (static_cast<Method>(method)) {
    case Method::Stored: {
      // Stored data is its own content: more of it than recorded is refused
      // like any decoder's output past the recorded size.
      if (in.size() > declared) return longer_than_recorded();
      if (!out.size_for_overwrite(in.size())) return out_of_memory();
      if (!in.empty()) std::memcpy(out.data(), in.data(), in.size());
      return Unit{};
    }
    case Method::Deflate: {
      if (!deflate_ && !(deflate_ = libdeflate_alloc_decompressor())) return out_of_memory();
      return whole_buffer(out, in.size(), declared, kDeflateMaxRatio, "Corrupt deflate stream",
                          [&](char* dst, size_t cap, size_t& n) {
                            switch (libdeflate_deflate_decompress_ex(deflate_, in.data(), in.size(),
                                                                     dst, cap, nullptr, &n)) {
                              case LIBDEFLATE_SUCCESS:
                                return InflateStatus::Ok;
                              case LIBDEFLATE_INSUFFICIENT_SPACE:
                                return InflateStatus::InsufficientSpace;
                              default:
                                break;
                            }
                            return InflateStatus::BadData;
                          });
    }
    case Method::Deflate64:
      return whole_buffer(out, in.size(), declared, kDeflate64MaxRatio, "Corrupt Deflate64 stream",
                          [&](char* dst, size_t cap, size_t& n) {
                            const InflateResult r =
                                inflate_whole(in, dst, cap, InflateVariant::Deflate64);
                            n = r.out_len;
                            return r.status;
                          });
    case Method::Bzip2: {
      Bzip2Decoder d(in);
      return streamed(d, out, in.size(), declared);
    }
    case Method::Lzma:
      return lzma_zip(flags, in, declared, out);
    case Method::Zstd: {
      if (!zstd_ && !(zstd_ = ZSTD_createDCtx())) return out_of_memory();
      ZstdDecoder d(zstd_, in);
      return streamed(d, out, in.size(), declared);
    }
    case Method::Xz: {
      LzmaDecoder d(in, "XZ");
      const uint64_t memlimit =
          std::clamp(scaled(in.size(), kFirstRatio, 0), kXzMemoryFloor, kXzMemoryMax);
      const lzma_ret ret = lzma_stream_decoder(&d.stream(), memlimit, LZMA_CONCATENATED);
      if (ret != LZMA_OK) return unexpected(d.init_error(ret));
      return streamed(d, out, in.size(), declared);
    }
    case Method::Aes:
      break;
  }
  return unexpected(ZipError::unsupported("Compression method not supported"));
}

}  // namespace bc::zip
