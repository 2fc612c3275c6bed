// The streaming inflater: a reader on another thread sees exactly the data's
// content, block by block, and the stream tells apart data that decodes
// whole from data that is damaged, cut short or longer than its room.
#include "zip/inflate_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/byte_buffer.h"
#include "base/utf8.h"
#include "deflate_bits.h"
#include "support/zip_writer.h"
#include "zip/decompress.h"
#include "zip/methods.h"

namespace bc::zip {
namespace {

using test::Method;

// Text shaped like WordprocessingML with multi-byte characters, and random
// bytes that deflate stores rather than compresses.
std::string sample(size_t n, bool random_bytes) {
  std::mt19937 rng(7);
  std::string s;
  while (s.size() < n) {
    if (random_bytes) {
      s += static_cast<char>(rng());
    } else {
      s += "<w:r><w:t>Caf\xC3\xA9 " + std::to_string(rng() % 1000) + "</w:t></w:r>";
    }
  }
  s.resize(n);
  return s;
}

struct Read {
  bool ok = false;
  std::string seen;  // what the reader thread saw, in the order it came
  uint32_t crc32 = 0;
  bool valid_utf8 = false;
};

// Runs the stream on a thread of its own while this one reads what is out.
Read stream_into(const std::string& data, size_t capacity, size_t block) {
  std::vector<char> out(capacity);
  InflateStream stream(data, out.data(), capacity, block);
  Read r;
  {
    std::jthread inflater([&] { r.ok = stream.run(); });
    size_t have = 0;
    for (;;) {
      const InflateStream::Progress p = stream.wait_beyond(have);
      r.seen.append(out.data() + have, p.out - have);
      have = p.out;
      if (p.ended) break;
    }
  }
  r.crc32 = stream.crc32();
  r.valid_utf8 = stream.valid_utf8();
  return r;
}

TEST(InflateStream, ReaderSeesTheContentAtAnyBlockSize) {
  for (const bool random_bytes : {false, true}) {
    for (const size_t n : {size_t{0}, size_t{1}, size_t{200000}}) {
      const std::string content = sample(n, random_bytes);
      const std::string data = test::compress(content, Method::Deflate);
      for (const size_t block : {size_t{1}, size_t{3}, size_t{4096}, InflateStream::kBlock}) {
        SCOPED_TRACE(testing::Message()
                     << "size " << n << " random " << random_bytes << " block " << block);
        // Room to the byte, and room to spare.
        for (const size_t capacity : {n, n + 1000}) {
          const Read r = stream_into(data, capacity, block);
          EXPECT_TRUE(r.ok);
          EXPECT_TRUE(r.seen == content);
        }
      }
    }
  }
}

// The checksum and the UTF-8 verdict counted block by block are those of
// the whole content, wherever the blocks cut a character or a fault.
TEST(InflateStream, CountsChecksumAndCheckUtf8AsItGoes) {
  const std::string text = "<w:t>Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80</w:t>";
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"well-formed", text + text + text},
      {"stray continuation byte", text + "\x80" + text},
      {"cut sequence at the end", text + "\xF0\x9F\x98"},
      {"cut sequence inside", text + "\xE2\x82" + text},
      {"four continuation bytes", text + "\xF0\x9F\x98\x80\x80" + text},
      {"overlong form", text + "\xC0\xAF" + text},
      {"surrogate", text + "\xED\xA0\x80" + text},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    const std::string data = test::compress(c.content, Method::Deflate);
    for (size_t block = 1; block <= 9; ++block) {
      SCOPED_TRACE(testing::Message() << c.name << ", block " << block);
      const Read r = stream_into(data, c.content.size(), block);
      ASSERT_TRUE(r.ok);
      EXPECT_EQ(r.crc32, test::crc32_of(c.content));
      EXPECT_EQ(r.valid_utf8, is_valid_utf8(c.content));
    }
  }
}

TEST(InflateStream, FailsOnDataThatDoesNotDecodeWhole) {
  const std::string content = sample(100000, false);
  const std::string data = test::compress(content, Method::Deflate);
  std::string damaged = data;
  damaged[0] = static_cast<char>(damaged[0] | 0x06);  // block type 3: reserved
  std::string flipped = data;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x5A);
  const struct {
    const char* name;
    std::string data;
    size_t capacity;
  } cases[] = {
      {"reserved block type", damaged, content.size()},
      {"cut short", data.substr(0, data.size() / 2), content.size()},
      {"no data at all", "", content.size()},
      {"one byte too little room", data, content.size() - 1},
      {"no room", data, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const size_t block : {size_t{5}, InflateStream::kBlock}) {
      const Read r = stream_into(c.data, c.capacity, block);
      EXPECT_FALSE(r.ok);
      // What was published before the fault is the content's beginning.
      EXPECT_TRUE(content.starts_with(r.seen));
    }
  }
  // A flipped byte mid-stream may decode to other bytes or fail: never does
  // it pass for the content.
  const Read r = stream_into(flipped, content.size(), 4096);
  EXPECT_FALSE(r.ok && r.seen == content);
}

// zlib's verdict on raw deflate data, as the reference: whether it decodes
// to its final block within `room` bytes.
bool zlib_takes(const std::string& data, size_t room) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  std::string out(room, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int ret = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return ret == Z_STREAM_END;
}

// Both readers of a main part on data no encoder makes: one answer from
// both, whichever the thread count. zlib is the reference; the cases it
// refuses and the readers (libdeflate) take are listed, codes no encoder
// writes.
TEST(InflateStream, TakesAndRefusesWhatTheOneThreadReadDoes) {
  using bits::BitWriter;
  using bits::DynamicCodes;
  // Literal/length code lengths for 'a', 'b', end of block and the length-3
  // code 257, of n codes.
  const auto lit = [](int a, int b, int end, int len3 = 0, size_t n = 258) {
    std::vector<int> lens(n, 0);
    lens['a'] = a;
    lens['b'] = b;
    lens[256] = end;
    lens[257] = len3;
    return lens;
  };
  const std::vector<int> no_distances = {0};
  const auto send_aba = [](BitWriter& w, const DynamicCodes& c) {
    for (const uint32_t sym : {uint32_t{'a'}, uint32_t{'b'}, uint32_t{'a'}, uint32_t{256}})
      if (c.lit_lens[sym] != 0) c.lit_sym(w, sym);
  };
  // "Hello " in a stored block, then a final dynamic block of these codes
  // whose symbols send() writes.
  const auto last_block = [&](const std::vector<int>& lit_lens, const std::vector<int>& dist_lens,
                              const std::function<void(BitWriter&, const DynamicCodes&)>& send) {
    BitWriter w;
    w.bits(0, 3);
    w.align();
    w.bits(6, 16);
    w.bits(~6u & 0xffff, 16);
    w.bytes("Hello ");
    send(w, bits::dynamic_header(w, true, lit_lens, dist_lens));
    return w.finish();
  };
  const auto fixed_block = [](const std::function<void(BitWriter&)>& body) {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    body(w);
    w.fixed(256);
    return w.finish();
  };
  const std::string sound = last_block(lit(1, 2, 2), no_distances, send_aba);
  const struct {
    const char* name;
    std::string data;
    bool takes;       // both readers
    bool zlib_takes;  // the reference
  } cases[] = {
      {"complete codes", sound, true, true},
      {"bytes after the final block", sound + "junk", true, true},
      {"cut inside the final block", sound.substr(0, sound.size() - 1), false, false},
      {"incomplete literal/length code", last_block(lit(1, 0, 2), no_distances, send_aba), false,
       false},
      {"over-subscribed literal/length code", last_block(lit(1, 1, 1), no_distances, send_aba),
       false, false},
      {"no end-of-block code", last_block(lit(1, 1, 0), no_distances, send_aba), false, false},
      {"incomplete distance code", last_block(lit(1, 2, 2), {1, 0, 2}, send_aba), false, false},
      {"distance before the start", fixed_block([](BitWriter& w) {
         w.fixed('a');
         w.fixed(257);
         w.code(1, 5);  // distance 2, one byte out
       }),
       false, false},
      // What zlib refuses and libdeflate takes.
      {"literal/length symbol 286", fixed_block([](BitWriter& w) {
         w.fixed('a');
         w.fixed(286);  // libdeflate: length 258
         w.code(0, 5);
       }),
       true, false},
      {"distance code 30", fixed_block([](BitWriter& w) {
         w.fixed('a');
         for (int i = 0; i < 100; ++i) {  // far enough back for any distance code
           w.fixed(285);                  // length 258
           w.code(0, 5);                  // distance 1
         }
         w.fixed(257);
         w.code(30, 5);
         w.bits(0, 13);
       }),
       true, false},
      {"more than 286 literal/length codes",
       last_block(lit(1, 2, 2, 0, 287), no_distances, send_aba), true, false},
      {"more than 30 distance codes", last_block(lit(1, 2, 2), std::vector<int>(31, 0), send_aba),
       true, false},
      {"the unused half of a one-codeword code",
       last_block(lit(0, 0, 1), no_distances,
                  [](BitWriter& w, const DynamicCodes&) { w.code(1, 1); }),
       true, false},
      {"a match with no distance code",
       last_block(lit(1, 0, 2, 2), no_distances,
                  [](BitWriter& w, const DynamicCodes& c) {
                    c.lit_sym(w, 'a');
                    c.lit_sym(w, 257);
                    w.code(0, 1);
                    c.lit_sym(w, 256);
                  }),
       true, false},
  };
  constexpr uint64_t kDeclared = 1 << 20;
  Decompressor decompressor;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuffer whole;
    EXPECT_EQ(
        decompressor.run(static_cast<uint16_t>(zip::Method::Deflate), 0, c.data, kDeclared, whole)
            .ok(),
        c.takes);
    // As the extraction streams it: a byte of room past the recorded size.
    const Read r = stream_into(c.data, kDeclared + 1, 4096);
    EXPECT_EQ(r.ok && r.seen.size() <= kDeclared, c.takes);
    if (c.takes) {
      EXPECT_EQ(r.seen, std::string(whole.view()));
    }
    EXPECT_EQ(zlib_takes(c.data, kDeclared), c.zlib_takes);
  }
  ByteBuffer out;
  ASSERT_TRUE(
      decompressor.run(static_cast<uint16_t>(zip::Method::Deflate), 0, sound, kDeclared, out));
  EXPECT_EQ(out.view(), "Hello aba");
}

}  // namespace
}  // namespace bc::zip
