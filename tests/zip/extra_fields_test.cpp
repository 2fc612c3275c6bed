/*
 * Tests apply_extra_fields, which walks an entry's extra-field block and updates its Entry. ZIP64
 * values replace the 32-bit fields that hold 0xFFFFFFFF, and the AES field records the real
 * method. NTFS, extended-timestamp and Unicode-path fields are checked for shape, while fields
 * with unknown ids are skipped. A malformed known field fails with a message naming the problem.
 * Fields are built byte by byte as a little-endian id and length followed by the body.
 */
#include "zip/extra_fields.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <initializer_list>

namespace bc::zip {
namespace {

// One extra field: id, length, body given as bytes.
std::string field(uint16_t id, std::initializer_list<int> body) {
  // Id, then body length, each as two little-endian bytes; body values are narrowed to single
  // bytes.
  std::string f;
  f.push_back(static_cast<char>(id & 0xff));
  f.push_back(static_cast<char>(id >> 8));
  f.push_back(static_cast<char>(body.size() & 0xff));
  f.push_back(static_cast<char>(body.size() >> 8));
  for (int b : body) f.push_back(static_cast<char>(b));
  return f;
}

std::string u64le(uint64_t v) {
  std::string s;
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}

std::string zip64_field(std::initializer_list<uint64_t> values) {
  std::string body;
  for (uint64_t v : values) body += u64le(v);
  std::string f = field(0x0001, {});
  // The length is patched in afterwards from the real body; one byte is enough for up to 31
  // eight-byte values.
  f[2] = static_cast<char>(body.size());
  return f + body;
}

// Each chosen field is saturated at 0xFFFFFFFF so that a ZIP64 value must supply it; the others
// get the distinct values 10, 20 and 30.
Entry saturated(bool size, bool packed, bool offset) {
  Entry e;
  e.declared_size = size ? 0xffffffffu : 10;
  e.compressed_size = packed ? 0xffffffffu : 20;
  e.local_header_offset = offset ? 0xffffffffu : 30;
  return e;
}

TEST(ExtraFieldsTest, Zip64ValuesReplaceOnlyTheSaturatedFieldsInOrder) {
  Entry all = saturated(true, true, true);
  ASSERT_TRUE(apply_extra_fields(zip64_field({1ull << 40, 1ull << 41, 1ull << 42}), "n", all));
  EXPECT_EQ(all.declared_size, 1ull << 40);
  EXPECT_EQ(all.compressed_size, 1ull << 41);
  EXPECT_EQ(all.local_header_offset, 1ull << 42);

  Entry offset_only = saturated(false, false, true);
  // Values are taken in the fixed order size, compressed size, offset, but only for saturated
  // fields, so a single value lands in the offset.
  ASSERT_TRUE(apply_extra_fields(zip64_field({5000000000ull}), "n", offset_only));
  EXPECT_EQ(offset_only.declared_size, 10u);
  EXPECT_EQ(offset_only.compressed_size, 20u);
  EXPECT_EQ(offset_only.local_header_offset, 5000000000ull);

  // Nothing saturated: the field changes nothing.
  Entry none = saturated(false, false, false);
  // Three values with nothing saturated are still accepted.
  ASSERT_TRUE(apply_extra_fields(zip64_field({1, 2, 3}), "n", none));
  EXPECT_EQ(none.declared_size, 10u);
}

TEST(ExtraFieldsTest, AesFieldGivesTheRealMethod) {
  Entry e;
  // Body: vendor version 2 as two bytes, vendor "AE", strength 3, then method 8 as two bytes.
  ASSERT_TRUE(apply_extra_fields(field(0x9901, {2, 0, 'A', 'E', 3, 8, 0}), "n", e));
  EXPECT_TRUE(e.has_aes_extra);
  EXPECT_EQ(e.aes_method, 8);
}

TEST(ExtraFieldsTest, WellFormedFieldsOfEveryKnownKindPass) {
  // NTFS body: four reserved bytes, then attribute tag 1 with size 24 and 24 bytes of times, 32
  // bytes in all.
  std::string ntfs_body(32, '\0');
  ntfs_body[4] = 1;
  ntfs_body[6] = 24;
  std::string ntfs = field(0x000a, {});
  ntfs[2] = 32;
  ntfs += ntfs_body;
  const std::string name = "word/document.xml";
  // The Unicode path field carries the CRC-32 of the stored name.
  const auto crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size())));
  // Unicode path body: version 1, four CRC bytes written in at offsets 5 to 8 after the 4-byte
  // header, then the name.
  std::string unicode = field(0x7075, {1, 0, 0, 0, 0, 'w'});
  for (int i = 0; i < 4; ++i) unicode[5 + i] = static_cast<char>(crc >> (8 * i));
  // Extended timestamp bodies are a flags byte followed by four bytes per time. Flag 3 with one
  // time is accepted as the central form, flag 7 with three times as the local form.
  const std::string good[] = {
      ntfs,
      unicode,
      field(0x5455, {3, 1, 2, 3, 4}),  // central form: only the first time
      field(0x5455, {7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),  // local form
      field(0x5455, {1}),
      field(0xcafe, {}),                                       // a jar marker: unknown, skipped
      field(0x7875, {1, 4, 0xe8, 3, 0, 0, 4, 0xe8, 3, 0, 0}),  // unix uid/gid
      std::string("\x01\x00\x08", 3),                          // a field cut short: padding
  };
  for (const std::string& extra : good) {
    Entry e;
    // Each field goes to a fresh Entry with no field saturated.
    auto r = apply_extra_fields(extra, name, e);
    EXPECT_TRUE(r) << r.error().text();
  }
}

TEST(ExtraFieldsTest, MalformedFieldsFailWithTheirMessage) {
  // Attribute tag 2 instead of 1.
  std::string ntfs_tag(32, '\0');
  ntfs_tag[4] = 2;
  ntfs_tag[6] = 24;
  // Attribute size 16 instead of 24.
  std::string ntfs_size(32, '\0');
  ntfs_size[4] = 1;
  ntfs_size[6] = 16;
  const auto raw = [](uint16_t id, const std::string& body) {
    std::string f = field(id, {});
    f[2] = static_cast<char>(body.size());
    return f + body;
  };
  // Each case differs from a good layout in one way. The ZIP64 field has two values where three
  // fields are saturated, the AES body is eight bytes long, or it has version 3, vendor "XE", or
  // strength 0 or 4. The timestamp flags set bit 3, or the flags disagree with the body's length.
  const struct {
    const char* what;
    std::string extra;
    const char* message;
  } cases[] = {
      {"zip64 too short", zip64_field({1, 2}),
       "invalid Zip archive: ZIP64 extra-data field is the wrong length"},
      {"aes too long", field(0x9901, {2, 0, 'A', 'E', 3, 8, 0, 0}),
       "unsupported Zip archive: AES extra data field has an unsupported length"},
      {"aes version 3", field(0x9901, {3, 0, 'A', 'E', 3, 8, 0}),
       "invalid Zip archive: Invalid AES vendor version"},
      {"aes vendor", field(0x9901, {2, 0, 'X', 'E', 3, 8, 0}),
       "invalid Zip archive: Invalid AES vendor"},
      {"aes strength 0", field(0x9901, {2, 0, 'A', 'E', 0, 8, 0}),
       "invalid Zip archive: Invalid AES encryption strength"},
      {"aes strength 4", field(0x9901, {1, 0, 'A', 'E', 4, 8, 0}),
       "invalid Zip archive: Invalid AES encryption strength"},
      {"ntfs without attribute", field(0x000a, {0, 0, 0, 0}),
       "unsupported Zip archive: NTFS extra field has an unsupported length"},
      {"ntfs attribute cut", field(0x000a, {0, 0, 0, 0, 1, 0, 24, 0}),
       "unsupported Zip archive: NTFS extra field has an unsupported length"},
      {"ntfs tag 2", raw(0x000a, ntfs_tag),
       "unsupported Zip archive: NTFS extra field has an unsupported attribute tag"},
      {"ntfs size 16", raw(0x000a, ntfs_size),
       "unsupported Zip archive: NTFS extra field has an unsupported attribute size"},
      {"timestamp flag bit 3", field(0x5455, {9, 1, 2, 3, 4}),
       "unsupported Zip archive: found unsupported timestamps in the extended timestamp header"},
      {"timestamp without flags", field(0x5455, {}),
       "unsupported Zip archive: flags and len don't match in extended timestamp field"},
      {"timestamp more times than flags", field(0x5455, {1, 1, 2, 3, 4, 5, 6, 7, 8}),
       "unsupported Zip archive: flags and len don't match in extended timestamp field"},
      {"timestamp partial time", field(0x5455, {1, 1, 2}),
       "unsupported Zip archive: flags and len don't match in extended timestamp field"},
      {"unicode path too small", field(0x7075, {1, 0, 0, 0}),
       "invalid Zip archive: Unicode extra field is too small"},
      {"unicode path for another name", field(0x7075, {1, 0, 0, 0, 0, 'x'}),
       "invalid Zip archive: CRC32 checksum failed on Unicode extra field"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All three fields are saturated, so a ZIP64 field with fewer than three values is too short.
    Entry e = saturated(true, true, true);
    auto r = apply_extra_fields(c.extra, "name", e);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), c.message);
  }
}

}  // namespace
}  // namespace bc::zip
