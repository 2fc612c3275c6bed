// The streaming inflater: a reader on another thread sees exactly the data's
// content, block by block, and the stream tells apart data that decodes
// whole from data that is damaged, cut short or longer than its room.
#include "zip/inflate_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/utf8.h"
#include "support/zip_writer.h"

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

}  // namespace
}  // namespace bc::zip
