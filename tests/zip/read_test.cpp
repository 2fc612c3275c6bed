// Reading entries: every method, from memory and from a file, with the CRC
// check, sizes that lie, damaged data and damaged archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "archive_bytes.h"
#include "base/byte_buffer.h"
#include "support/alloc_probe.h"
#include "support/case_name.h"
#include "support/test_files.h"
#include "support/zip_writer.h"
#include "zip/decompress.h"
#include "zip/zip_archive.h"

namespace bc::zip {
namespace {

using test::EntrySpec;
using test::largest_allocation;
using test::Method;
using test::reset_largest_allocation;
using test::ZipWriter;
using namespace testing;

// Text shaped like WordprocessingML: many short runs, repeated markup.
std::string xml_text(size_t n, uint32_t seed) {
  static const char* const words[] = {"the", "contract", "shall", "be",          "governed", "by",
                                      "law", "of",       "party", "Überweisung", "clause",   "§ 4"};
  std::string s = "<?xml version=\"1.0\"?><w:document><w:body>";
  uint32_t x = seed;
  while (s.size() < n) {
    x = x * 1664525u + 1013904223u;
    s += "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">";
    for (uint32_t k = 0; k < 3 + (x >> 28); ++k) {
      s += words[(x >> (k * 3 % 24)) % 12];
      s += ' ';
    }
    s += std::to_string(x % 9973) + "</w:t></w:r></w:p>";
  }
  s.resize(n);
  return s;
}

struct MethodCase {
  const char* name;
  Method method;
  bool lzma_eos;
};

const MethodCase kMethods[] = {
    {"stored", Method::Stored, true},       {"deflate", Method::Deflate, true},
    {"deflate64", Method::Deflate64, true}, {"bzip2", Method::Bzip2, true},
    {"lzma_eos", Method::Lzma, true},       {"lzma_no_eos", Method::Lzma, false},
    {"zstd", Method::Zstd, true},           {"xz", Method::Xz, true},
};

EntrySpec entry(const MethodCase& m, std::string name, std::string data) {
  EntrySpec e;
  e.name = std::move(name);
  e.data = std::move(data);
  e.method = m.method;
  e.lzma_eos = m.lzma_eos;
  return e;
}

class MethodTest : public ::testing::TestWithParam<MethodCase> {};

// Opens zip from memory, or from a file when from_file is set.
struct Opened {
  test::TempDir dir;
  std::unique_ptr<Archive> archive;
};

std::unique_ptr<Opened> open_archive(const std::string& zip, bool from_file) {
  auto o = std::make_unique<Opened>();
  std::unique_ptr<ByteSource> src;
  if (from_file) {
    auto file = open_file_source(o->dir.write("a.zip", zip));
    if (file) src = std::move(file).value();
  } else {
    src = memory_source(zip);
  }
  auto a = Archive::open(std::move(src));
  if (!a)
    ADD_FAILURE() << a.error().text();
  else
    o->archive = std::move(a).value();
  return o;
}

// The content, or "error: " and the message of open_entry or read.
std::string read_into(Archive& a, std::string_view name, ByteBuffer& out) {
  auto e = a.open_entry(name);
  if (!e) return "error: " + e.error().text();
  auto r = a.read(*e, out);
  return r ? std::string(out.view()) : "error: " + r.error().message();
}

std::string read(Archive& a, std::string_view name) {
  ByteBuffer out;
  return read_into(a, name, out);
}

TEST_P(MethodTest, RoundTripsFromMemoryAndFromAFileIntoOneReusedBuffer) {
  const MethodCase& m = GetParam();
  const std::string big = xml_text(300000, 7);
  const std::string zeros(3 << 20, '\0');  // expands far beyond a first guess
  const std::string zip = ZipWriter()
                              .add(entry(m, "big.xml", big))
                              .add(entry(m, "zeros.bin", zeros))
                              .add(entry(m, "small.xml", "<a/>"))
                              .add(entry(m, "empty.xml", ""))
                              .finish();
  for (bool from_file : {false, true}) {
    SCOPED_TRACE(from_file ? "file" : "memory");
    auto o = open_archive(zip, from_file);
    ASSERT_TRUE(o->archive);
    ByteBuffer out;
    EXPECT_TRUE(read_into(*o->archive, "big.xml", out) == big);
    EXPECT_TRUE(read_into(*o->archive, "zeros.bin", out) == zeros);
    EXPECT_EQ(read_into(*o->archive, "small.xml", out), "<a/>");
    EXPECT_EQ(read_into(*o->archive, "empty.xml", out), "");
    EXPECT_TRUE(read_into(*o->archive, "big.xml", out) == big);
  }
}

TEST_P(MethodTest, DataDescriptorAndZip64EntriesRead) {
  const MethodCase& m = GetParam();
  const std::string text = xml_text(5000, 3);
  EntrySpec described = entry(m, "described.xml", text);
  described.data_descriptor = true;
  for (bool zip64 : {false, true}) {
    const std::string zip = ZipWriter().force_zip64(zip64).add(described).finish();
    auto a = open_bytes(zip);
    ASSERT_TRUE(a) << a.error().text();
    EXPECT_TRUE(read(**a, "described.xml") == text);
  }
}

TEST_P(MethodTest, WrongCrcIsAnInvalidChecksum) {
  EntrySpec e = entry(GetParam(), "part.xml", xml_text(2000, 1));
  e.crc = test::crc32_of(e.data) ^ 1;
  const std::string zip = ZipWriter().add(e).finish();
  auto a = open_bytes(zip);
  ASSERT_TRUE(a);
  EXPECT_EQ(read(**a, "part.xml"), "error: Invalid checksum");
}

// A recorded size far beyond the data (2^62) neither allocates by it nor
// changes the content; only LZMA data without an end marker, which ends by
// the recorded size, runs out of input.
// The probe that the next test relies on sees the byte buffers' blocks,
// small ones and huge-page ones alike.
TEST(AllocProbe, SeesEveryByteBufferBlock) {
  for (const uint64_t n : {uint64_t{100}, uint64_t{3} << 20}) {
    reset_largest_allocation();
    ByteBuffer b;
    ASSERT_TRUE(b.size_for_overwrite(n));
    EXPECT_GE(largest_allocation(), n);
  }
}

TEST_P(MethodTest, HugeRecordedSizeIsNoAllocationAndTheDataDecides) {
  const MethodCase& m = GetParam();
  EntrySpec e = entry(m, "part.xml", xml_text(100000, 9));
  e.declared_size = uint64_t{1} << 62;
  for (bool zip64 : {true, false}) {
    if (!zip64) e.declared_size = 0xfffffff0u;
    const std::string zip = ZipWriter().force_zip64(zip64).add(e).finish();
    auto a = open_bytes(zip);
    ASSERT_TRUE(a) << a.error().text();
    EXPECT_EQ((*a)->find("part.xml")->declared_size, *e.declared_size);
    reset_largest_allocation();
    const std::string got = read(**a, "part.xml");
    EXPECT_LT(largest_allocation(), size_t{8} << 20);
    if (m.method == Method::Lzma && !m.lzma_eos)
      EXPECT_EQ(got, "error: Truncated LZMA stream");
    else
      EXPECT_TRUE(got == e.data) << got.substr(0, 100);
  }
}

// A recorded size below the real one: decoding stops one byte past it, and
// stored data longer than recorded is refused before it is read. LZMA data
// without an end marker must end at the recorded size and is corrupt
// otherwise.
TEST_P(MethodTest, DataLongerThanRecordedIsRefused) {
  const MethodCase& m = GetParam();
  EntrySpec e = entry(m, "part.xml", xml_text(50000, 5));
  e.declared_size = 1000;
  const std::string zip = ZipWriter().add(e).finish();
  for (bool from_file : {false, true}) {
    SCOPED_TRACE(from_file ? "file" : "memory");
    auto o = open_archive(zip, from_file);
    ASSERT_TRUE(o->archive);
    reset_largest_allocation();
    const std::string got = read(*o->archive, "part.xml");
    if (m.method == Method::Lzma && !m.lzma_eos)
      EXPECT_EQ(got, "error: Corrupt LZMA stream");
    else
      EXPECT_EQ(got, std::string("error: ") + kLongerThanRecorded);
    if (m.method == Method::Stored) {
      EXPECT_LT(largest_allocation(), size_t{40000});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, MethodTest, ::testing::ValuesIn(kMethods), test::CaseName());

TEST(ReadTest, DamagedDataFailsWithTheDecompressorsMessage) {
  const std::string text = xml_text(20000, 11);
  struct Case {
    const char* what;
    Method method;
    bool truncate;  // keep half of the data instead of garbling it
    const char* message;
  };
  const Case cases[] = {
      {"deflate garbled", Method::Deflate, false, "Corrupt deflate stream"},
      {"deflate cut", Method::Deflate, true, "Corrupt deflate stream"},
      {"deflate64 garbled", Method::Deflate64, false, "Corrupt Deflate64 stream"},
      {"deflate64 cut", Method::Deflate64, true, "Corrupt Deflate64 stream"},
      {"bzip2 garbled", Method::Bzip2, false, "Corrupt bzip2 stream"},
      {"bzip2 cut", Method::Bzip2, true, "Truncated bzip2 stream"},
      {"lzma cut", Method::Lzma, true, "Truncated LZMA stream"},
      {"zstd garbled", Method::Zstd, false, "Unknown frame descriptor"},
      {"zstd cut", Method::Zstd, true, "Truncated Zstandard stream"},
      {"xz garbled", Method::Xz, false, "Corrupt XZ stream"},
      {"xz cut", Method::Xz, true, "Truncated XZ stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EntrySpec e{.name = "p", .data = text, .method = c.method};
    std::string packed = test::compress(text, c.method);
    if (c.truncate) {
      packed.resize(packed.size() / 2);
    } else {
      for (size_t i = 0; i < packed.size(); i += 3) packed[i] = static_cast<char>(packed[i] ^ 0x5a);
    }
    e.raw_data = packed;
    const std::string zip = ZipWriter().add(e).finish();
    auto a = open_bytes(zip);
    ASSERT_TRUE(a);
    EXPECT_EQ(read(**a, "p"), std::string("error: ") + c.message);
  }
  // LZMA properties the decoder cannot take.
  std::string bad_props = test::compress(text, Method::Lzma);
  bad_props[4] = static_cast<char>(225);  // lc/lp/pb beyond 9*5*5
  const std::string zip =
      ZipWriter()
          .add({.name = "p", .data = text, .method = Method::Lzma, .raw_data = bad_props})
          .finish();
  auto a = open_bytes(zip);
  ASSERT_TRUE(a);
  EXPECT_EQ(read(**a, "p"), "error: Unsupported LZMA options");
}

TEST(ReadTest, LzmaDictionaryWidensForMatchesFartherBackThanTheDataSuggests) {
  // 8 KB of compressed data whose content refers back more than 3 MiB: the
  // dictionary first sized from the compressed size is too small for it.
  std::string block(8192, '\0');
  uint32_t x = 5;
  for (char& c : block) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 23);
  const std::string data = block + std::string(3 << 20, '\0') + block;
  for (bool eos : {true, false}) {
    const std::string zip =
        ZipWriter()
            .add({.name = "p", .data = data, .method = Method::Lzma, .lzma_eos = eos})
            .finish();
    auto a = open_bytes(zip);
    ASSERT_TRUE(a);
    EXPECT_TRUE(read(**a, "p") == data);
  }
}

TEST(ReadTest, StoredDataOfAnotherLengthThanRecordedIsJudgedByItsCrc) {
  const std::string zip =
      ZipWriter()
          .add({.name = "short", .data = "abc", .method = Method::Stored, .declared_size = 10})
          .add({.name = "bad",
                .data = "abc",
                .method = Method::Stored,
                .crc = 0,
                .declared_size = 10})
          .finish();
  auto a = open_bytes(zip);
  ASSERT_TRUE(a);
  EXPECT_EQ(read(**a, "short"), "abc");
  EXPECT_EQ(read(**a, "bad"), "error: Invalid checksum");
}

TEST(ReadTest, CompressedSizePastTheEndOfTheFileIsAShortRead) {
  for (Method method : {Method::Stored, Method::Deflate}) {
    std::string zip = ZipWriter().add({.name = "p", .data = "content", .method = method}).finish();
    set_le(zip, central_record_at(zip, 0) + 20, 0xfffffff0u, 4);
    for (bool from_file : {false, true}) {
      auto o = open_archive(zip, from_file);
      ASSERT_TRUE(o->archive);
      reset_largest_allocation();
      EXPECT_EQ(read(*o->archive, "p"), "error: failed to fill whole buffer");
      EXPECT_LT(largest_allocation(), size_t{1} << 20);
    }
  }
}

// Besides its message, an error says which entry and which bytes it is about:
// the data for a failed read, the local header for a refused entry, the
// record for a broken central directory.
TEST(ReadTest, ErrorsNameTheEntryAndWhereItLies) {
  const std::string data = "stored content";
  std::string zip =
      ZipWriter()
          .add({.name = "ok", .data = "x", .method = Method::Stored})
          .add({.name = "bad crc", .data = data, .method = Method::Stored, .crc = 1})
          .add({.name = "garbled", .data = "x", .raw_data = std::string("\xff\xff\xff", 3)})
          .add({.name = "encrypted", .data = "x", .flags = 1})
          .finish();
  auto a = open_bytes(zip);
  ASSERT_TRUE(a);
  // "kind entry @offset" of reading the entry
  const auto where = [&](std::string_view name) {
    ByteBuffer out;
    auto e = (*a)->open_entry(name);
    const ZipError error = e ? (*a)->read(*e, out).error() : e.error();
    return std::to_string(static_cast<int>(error.kind)) + " " + error.entry + " @" +
           (error.offset ? std::to_string(*error.offset) : "-");
  };
  const auto kind = [](ZipError::Kind k) { return std::to_string(static_cast<int>(k)) + " "; };
  const size_t garbled_header = get_le(zip, central_record_at(zip, 2) + 42, 4);
  const size_t encrypted_header = get_le(zip, central_record_at(zip, 3) + 42, 4);
  EXPECT_EQ(where("bad crc"),
            kind(ZipError::Kind::Checksum) + "bad crc @" + std::to_string(zip.find(data)));
  EXPECT_EQ(where("garbled"), kind(ZipError::Kind::Decompress) + "garbled @" +
                                  std::to_string(garbled_header + 30 + 7));
  EXPECT_EQ(where("encrypted"),
            kind(ZipError::Kind::Unsupported) + "encrypted @" + std::to_string(encrypted_header));
  EXPECT_EQ(where("absent"), kind(ZipError::Kind::FileNotFound) + "absent @-");

  const size_t second_record = central_record_at(zip, 1);
  set_le(zip, second_record, 0, 4);  // no record signature
  auto broken = open_bytes(zip);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().text(), "invalid Zip archive: Invalid Central Directory header");
  EXPECT_EQ(broken.error().offset, second_record);
}

TEST(ReadTest, EntriesSharingOneLocalHeaderEachRead) {
  std::string zip = ZipWriter().add("a.xml", "shared").add("b.xml", "other").finish();
  // Point the second record at the first entry's data, with its sizes and CRC.
  const size_t first = central_record_at(zip, 0);
  const size_t second = central_record_at(zip, 1);
  for (size_t field : {10u, 16u, 20u, 24u, 42u})
    set_le(zip, second + field, get_le(zip, first + field, 4), field == 10 ? 2 : 4);
  auto a = open_bytes(zip);
  ASSERT_TRUE(a) << a.error().text();
  EXPECT_EQ(read(**a, "a.xml"), "shared");
  EXPECT_EQ(read(**a, "b.xml"), "shared");
}

TEST(ReadTest, LyingEntryCountsAllocateByTheDirectoryNotTheClaim) {
  std::string zip = ZipWriter().force_zip64().add("a", "1").finish();
  set_le(zip, eocd64_at(zip) + 24, uint64_t{1} << 60, 8);
  set_le(zip, eocd64_at(zip) + 32, uint64_t{1} << 60, 8);
  reset_largest_allocation();
  EXPECT_EQ(open_error(zip), "invalid Zip archive: Invalid Central Directory header");
  EXPECT_LT(largest_allocation(), size_t{1} << 20);
}

// An archive with a little of everything, small enough to damage at every
// byte.
std::string sampler() {
  ZipWriter w;
  const std::string text = xml_text(1500, 2);
  for (const MethodCase& m : kMethods) w.add(entry(m, m.name, text));
  w.add({.name = "described", .data = text, .data_descriptor = true});
  w.add({.name = "caf\x82", .data = "x", .method = Method::Stored});
  return w.comment("sampler").finish();
}

// Opens bytes and reads every entry it lists, or only the one named only;
// returns how many read cleanly, or -1 when the archive does not open.
int read_everything(std::string_view bytes, const std::string* only = nullptr) {
  auto a = open_bytes(bytes);
  if (!a) return -1;
  int good = 0;
  ByteBuffer out;
  for (const Entry& e : (*a)->entries()) {
    if (only && e.name != *only) continue;
    auto opened = (*a)->open_entry(e.name);
    if (opened && (*a)->read(*opened, out)) ++good;
  }
  return good;
}

TEST(ReadTest, EveryTruncationAndEveryFlippedByteFailsCleanly) {
  const std::string zip = sampler();
  ASSERT_EQ(read_everything(zip), static_cast<int>(std::size(kMethods)) + 2);

  // Each entry's local header and data lie between its offset and the next
  // entry's. Reading an entry touches only those bytes and the central
  // directory, so a flip there can change that entry alone: the others read
  // exactly the bytes they read intact, and only that entry is read again.
  // A flip in the central directory or the end record reads every entry.
  auto intact = open_bytes(zip);
  ASSERT_TRUE(intact);
  std::vector<std::pair<uint64_t, std::string>> starts;
  for (const Entry& e : (*intact)->entries()) starts.emplace_back(e.local_header_offset, e.name);
  std::sort(starts.begin(), starts.end());
  const size_t central = get_le(zip, zip.rfind("PK\x05\x06") + 16, 4);
  ASSERT_EQ(starts.front().first, 0u);
  ASSERT_LT(starts.back().first, central);

  for (size_t n = 0; n < zip.size(); ++n) {
    // Cut at the end (the end record is lost) and at the start (every offset
    // now points too far); copies of exactly the kept bytes, so reading past
    // them shows in the sanitizer build.
    EXPECT_EQ(read_everything(zip.substr(0, n)), -1) << n;
    read_everything(zip.substr(zip.size() - n));
    std::string flipped = zip;
    flipped[n] = static_cast<char>(flipped[n] ^ 0xff);
    if (n >= central) {
      read_everything(flipped);
    } else {
      auto owner = std::upper_bound(starts.begin(), starts.end(), n,
                                    [](size_t at, const auto& start) { return at < start.first; });
      read_everything(flipped, &std::prev(owner)->second);
    }
  }
}

}  // namespace
}  // namespace bc::zip
