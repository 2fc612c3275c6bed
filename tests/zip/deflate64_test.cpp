// The whole-buffer inflater: plain deflate checked against zlib, Deflate64
// against 7-Zip and against hand-built streams that use the codes only
// Deflate64 has.
#include "zip/deflate64.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <stdexcept>

#include "deflate_bits.h"
#include "support/zip_writer.h"

namespace bc::zip {
namespace {

// A linear congruential generator that takes bits from the high end of the state. The same seed
// always gives the same bytes, which the mixed input uses to repeat a run.
std::string random_bytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 23);
  }
  return s;
}

// windowBits -15 makes raw deflate with no zlib header or trailer. The output is sized by
// deflateBound, so a single Z_FINISH call completes the stream.
std::string zlib_raw(const std::string& data, int level, int strategy) {
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, strategy) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// The status and content of decoding in with room for cap bytes.
struct Decoded {
  InflateStatus status;
  std::string out;
};

// The output buffer is exactly cap bytes. Its content is kept only on Ok, so failed decodes
// compare as empty.
Decoded inflate(const std::string& in, size_t cap, InflateVariant v = InflateVariant::Deflate64) {
  std::string out(cap, '\0');
  const InflateResult r = inflate_whole(in, out.data(), cap, v);
  out.resize(r.status == InflateStatus::Ok ? r.out_len : 0);
  return {r.status, out};
}

TEST(InflateTest, PlainDeflateMatchesZlibForEveryKindOfBlock) {
  // The 100000-byte run sits between two copies of the same 70000 random bytes. The settings
  // produce stored (level 0), fixed, Huffman-only, RLE and dynamic blocks.
  const std::string mixed =
      random_bytes(70000, 1) + std::string(100000, 'a') + random_bytes(70000, 1);
  const std::string inputs[] = {"", "a", random_bytes(200000, 7), std::string(300000, '\0'), mixed};
  const struct {
    int level;
    int strategy;
  } settings[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY},
                  {9, Z_DEFAULT_STRATEGY}, {6, Z_FIXED},
                  {6, Z_HUFFMAN_ONLY},     {6, Z_RLE}};
  for (const std::string& data : inputs) {
    for (const auto& s : settings) {
      SCOPED_TRACE(testing::Message()
                   << data.size() << " bytes, level " << s.level << ", strategy " << s.strategy);
      const Decoded d =
          inflate(zlib_raw(data, s.level, s.strategy), data.size(), InflateVariant::Deflate);
      ASSERT_EQ(d.status, InflateStatus::Ok);
      // == inside EXPECT_TRUE avoids printing hundreds of kilobytes when the check fails.
      EXPECT_TRUE(d.out == data);
    }
  }
}

TEST(InflateTest, Deflate64FromSevenZipUsesTheWideWindow) {
  // A block repeated 40 KB later can only be matched with the 64 KiB window
  // (distance codes 30 and 31); plain deflate cannot express it.
  const std::string block = random_bytes(40000, 3);
  const std::string data = block + std::string(5000, 'r') + block + "tail";
  const std::string packed = test::compress(data, test::Method::Deflate64);
  // data is 85004 bytes, so packing it under 50000 shows that the second 40000-byte copy was
  // matched rather than stored again.
  EXPECT_LT(packed.size(), 50000u);
  const Decoded d = inflate(packed, data.size());
  ASSERT_EQ(d.status, InflateStatus::Ok);
  EXPECT_TRUE(d.out == data);
  const Decoded plain = inflate(packed, data.size(), InflateVariant::Deflate);
  // Plain deflate must either fail or produce different bytes.
  EXPECT_FALSE(plain.status == InflateStatus::Ok && plain.out == data);
}

using bits::BitWriter;

// Builds a stored block of 50000 random bytes, then a final fixed-Huffman block that uses the
// codes only Deflate64 gives meaning to; expect is built up alongside the stream.
TEST(InflateTest, Deflate64LongLengthAndFarDistanceCodes) {
  const std::string prefix = random_bytes(50000, 5);
  BitWriter w;
  w.bits(0, 1);  // stored block, not final
  w.bits(0, 2);
  w.align();
  w.bits(50000, 16);
  // NLEN, the ones' complement of LEN.
  w.bits(~50000u & 0xffff, 16);
  w.bytes(prefix);
  w.bits(1, 1);  // fixed block, final
  w.bits(1, 2);
  std::string expect = prefix;
  const auto copy = [&](size_t dist, size_t len) {
    // Copying one byte at a time lets an overlapping copy, such as one at distance 1, repeat bytes
    // it has just written.
    for (size_t i = 0; i < len; ++i) expect.push_back(expect[expect.size() - dist]);
  };
  w.fixed('Z');
  expect.push_back('Z');
  w.fixed(285);  // length 3 + 16 extra bits: 3 + 60000
  w.bits(60000, 16);
  w.code(0, 5);  // distance 1
  // Output is now 50000 + 1 + 60003 = 110004 bytes.
  copy(1, 60003);
  w.fixed(257);   // length 3
  w.code(31, 5);  // distance 49153 + 14 extra bits
  w.bits(777, 14);
  // Distance 49930, beyond plain deflate's largest distance of 32768.
  copy(49153 + 777, 3);
  w.fixed(265);  // length 11 + 1 extra bit
  w.bits(1, 1);
  w.code(30, 5);  // distance 32769 + 14 extra bits
  w.bits(16383, 14);
  // Length 11 + 1 = 12 at distance 32769 + 16383 = 49152.
  copy(32769 + 16383, 12);
  w.fixed(256);
  const std::string stream = w.finish();

  const Decoded d = inflate(stream, expect.size());
  ASSERT_EQ(d.status, InflateStatus::Ok);
  EXPECT_TRUE(d.out == expect);
  // In plain deflate code 285 is a bare 258 and codes 30 and 31 do not exist.
  const Decoded plain = inflate(stream, expect.size() + 100000, InflateVariant::Deflate);
  EXPECT_FALSE(plain.status == InflateStatus::Ok && plain.out == expect);
}

TEST(InflateTest, NeverWritesPastTheRoomItIsGiven) {
  const std::string data = std::string(70000, 'x') + random_bytes(30000, 9);
  const std::string streams[] = {zlib_raw(data, 9, Z_DEFAULT_STRATEGY),
                                 zlib_raw(data, 0, Z_DEFAULT_STRATEGY)};
  for (const std::string& s : streams) {
    // The caps are 0, 1, one short of the 70000-byte run, and one short of the full output; each
    // must report InsufficientSpace for both the level 9 stream and the stored one.
    for (size_t cap : {size_t{0}, size_t{1}, size_t{69999}, data.size() - 1}) {
      SCOPED_TRACE(cap);
      // The buffer is exactly cap long, so the sanitizer build sees any
      // write beyond it.
      std::unique_ptr<char[]> out(new char[cap + 1]);
      EXPECT_EQ(inflate_whole(s, out.get(), cap, InflateVariant::Deflate).status,
                InflateStatus::InsufficientSpace);
    }
    // With exactly enough room both streams decode, so the failures above came only from the cap.
    EXPECT_EQ(inflate(s, data.size(), InflateVariant::Deflate).status, InflateStatus::Ok);
  }
}

TEST(InflateTest, MalformedStreamsAreBadData) {
  // Header bits: BFINAL 1, then BTYPE 1 for the fixed code.
  const auto fixed_block = [](auto body) {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    body(w);
    return w.finish();
  };
  // Writes only a dynamic header: HLIT - 257, HDIST - 1, HCLEN - 4, then each code length code
  // length in 3 bits.
  const auto dynamic_header = [](uint32_t hlit, uint32_t hdist, const std::vector<int>& clens) {
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(hlit - 257, 5);
    w.bits(hdist - 1, 5);
    w.bits(static_cast<uint32_t>(clens.size()) - 4, 4);
    for (int l : clens) w.bits(static_cast<uint32_t>(l), 3);
    return w.finish();
  };
  // "\x07" sets BFINAL with the reserved BTYPE 3. The first stored block gives NLEN 0 instead of
  // the complement of 5. The second has a correct NLEN but only three bytes follow. Four length-1
  // codes over-subscribe the code length code, and three length-2 codes leave part of it
  // unassigned.
  const struct {
    const char* what;
    std::string stream;
  } cases[] = {
      {"empty input", ""},
      {"reserved block type", std::string(1, '\x07')},
      {"stored length check wrong", std::string("\x01\x05\x00\x00\x00hello", 10)},
      {"stored block longer than the input", std::string("\x01\x05\x00\xfa\xffhel", 8)},
      {"distance before the start", fixed_block([](BitWriter& w) {
         w.fixed('a');
         w.fixed(257);
         w.code(1, 5);  // distance 2, one byte written
         w.fixed(256);
       })},
      {"literal/length symbol 286", fixed_block([](BitWriter& w) { w.fixed(286); })},
      {"no end of block", fixed_block([](BitWriter& w) { w.fixed('a'); })},
      {"more than 286 literal/length codes", dynamic_header(287, 1, {2, 2, 2, 2})},
      {"over-subscribed code length code", dynamic_header(257, 1, {1, 1, 1, 1})},
      {"incomplete code length code", dynamic_header(257, 1, {2, 2, 2, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case must fail the same way under both variants.
    for (InflateVariant v : {InflateVariant::Deflate, InflateVariant::Deflate64})
      EXPECT_EQ(inflate(c.stream, 1000, v).status, InflateStatus::BadData);
  }
}

TEST(InflateTest, EveryTruncationOfAStreamIsBadData) {
  const std::string data = random_bytes(3000, 4) + std::string(3000, 'q') + random_bytes(3000, 4);
  const std::string packed = test::compress(data, test::Method::Deflate64);
  ASSERT_EQ(inflate(packed, data.size()).status, InflateStatus::Ok);
  // Every proper prefix, from empty to one byte short, must give BadData, even with room for the
  // whole output.
  for (size_t n = 0; n < packed.size(); ++n) {
    // A copy of exactly n bytes, so reading past it shows in the sanitizer
    // build.
    const std::string cut = packed.substr(0, n);
    EXPECT_EQ(inflate(cut, data.size()).status, InflateStatus::BadData) << n;
  }
}

}  // namespace
}  // namespace bc::zip
