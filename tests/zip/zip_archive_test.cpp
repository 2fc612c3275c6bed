// The archive's structure: end records, ZIP64, the central directory, names
// and lookup, and the checks open_entry() makes.
#include "zip/zip_archive.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "archive_bytes.h"
#include "support/zip_writer.h"

namespace bc::zip {
namespace {

using test::Method;
using test::ZipWriter;
using namespace testing;

// The AES method number as the 16-bit value written into an entry's method field through
// method_number_override.
constexpr auto kAes = static_cast<uint16_t>(Method::Aes);

// Two entries: the first uses the writer's default method, the second is stored; zip64 makes the
// writer emit ZIP64 end records even though nothing needs them.
std::string two_entries(bool zip64 = false) {
  return ZipWriter()
      .force_zip64(zip64)
      .add("word/document.xml", "<w:document/>")
      .add("docProps/core.xml", "<cp:coreProperties/>", Method::Stored)
      .finish();
}

// The prefix tells which step failed. An open failure reports text(), which carries the kind's
// wording such as "invalid Zip archive: ". A read failure reports only message(), so expected
// strings differ by step.
std::string read_entry(Archive& a, std::string_view name) {
  auto e = a.open_entry(name);
  if (!e) return "open failed: " + e.error().text();
  ByteBuffer out;
  auto r = a.read(*e, out);
  return r ? std::string(out.view()) : "read failed: " + r.error().message();
}

TEST(ArchiveTest, OpensPlainAndZip64ArchivesAndReadsEveryEntry) {
  for (bool zip64 : {false, true}) {
    SCOPED_TRACE(zip64 ? "zip64" : "plain");
    const std::string zip = two_entries(zip64);
    auto a = open_bytes(zip);
    ASSERT_TRUE(a) << a.error().text();
    ASSERT_EQ((*a)->entries().size(), 2u);
    EXPECT_EQ(read_entry(**a, "word/document.xml"), "<w:document/>");
    EXPECT_EQ(read_entry(**a, "docProps/core.xml"), "<cp:coreProperties/>");
    // declared_size comes from the central record: "<cp:coreProperties/>" is 20 bytes.
    EXPECT_EQ((*a)->find("docProps/core.xml")->declared_size, 20u);
  }
}

TEST(ArchiveTest, AcceptsAnArchiveCommentEvenOneHoldingAnEndRecordSignature) {
  // The fake record inside the comment claims a comment running past the
  // end of the file, so the search must go on to the real one.
  std::string fake("PK\x05\x06", 4);
  // The length field sits at byte 20 of the fake record. Its low byte is 0xff, so it claims at
  // least 255 comment bytes where only a few follow. The 65535-byte comment is the largest the
  // 16-bit field allows, so the search must reach that far back.
  fake += std::string(16, '\0') + "\xff\x00" + "tail";
  for (const std::string& comment : {std::string("a note"), fake, std::string(65535, 'c')}) {
    const std::string zip = ZipWriter().add("a.txt", "hello").comment(comment).finish();
    auto a = open_bytes(zip);
    ASSERT_TRUE(a) << a.error().text();
    EXPECT_EQ(read_entry(**a, "a.txt"), "hello");
  }
}

// Works on its own copy, so each damaged variant starts from the same good bytes.
std::string patched(std::string zip, size_t at, uint64_t value, int bytes) {
  set_le(zip, at, value, bytes);
  return zip;
}

// A small archive whose comment holds, then a note, an archive of its own:
// a reader that took the last end record would read the inner one.
std::string archive_in_comment() {
  const std::string inner = ZipWriter().add("a.txt", "inner").finish();
  // The trailing " end of note" keeps the inner end record from sitting at the very end of the
  // file.
  return ZipWriter().add("a.txt", "outer").comment(inner + " end of note").finish();
}

// Moves every recorded offset (the directory's and each local header's) by
// delta, as a tool that rewrote them relative to another start would.
std::string offsets_moved(std::string zip, int64_t delta) {
  // Offset 10 of the end record is the total entry count. Offset 42 of each central record is its
  // local header offset, and offset 16 of the end record is the directory offset.
  const size_t entries = get_le(zip, eocd_at(zip) + 10, 2);
  for (size_t i = 0; i < entries; ++i) {
    const size_t field = central_record_at(zip, i) + 42;
    set_le(zip, field, static_cast<uint64_t>(get_le(zip, field, 4) + delta), 4);
  }
  // With delta 100, every offset points 100 bytes past the real structure. The case that reads
  // successfully shows the reader finds the directory where it really lies and shifts the other
  // offsets by the same amount.
  set_le(zip, eocd_at(zip) + 16, static_cast<uint64_t>(get_le(zip, eocd_at(zip) + 16, 4) + delta),
         4);
  return zip;
}

TEST(ArchiveTest, OpensArchivesWithBytesAroundThemAsCommonReadersDo) {
  const std::string zip = two_entries();
  const std::string stub(58, 'S');  // a self-extractor's code, say
  const struct {
    const char* what;
    std::string bytes;
    const char* content;  // of word/document.xml, or the failure read_entry gives
  } cases[] = {
      {"one trailing byte", zip + std::string(1, '\0'), "<w:document/>"},
      {"1 KiB of trailing bytes", zip + std::string(1024, 'x'), "<w:document/>"},
      {"a comment, then trailing bytes",
       ZipWriter()
               .add("word/document.xml", "<w:document/>")
               .add("docProps/core.xml", "<cp:coreProperties/>")
               .comment("note")
               .finish() +
           "\n",
       "<w:document/>"},
      {"58 bytes in front", stub + zip, "<w:document/>"},
      {"58 bytes in front of a ZIP64 archive", stub + two_entries(true), "<w:document/>"},
      {"bytes in front and after", stub + zip + "suffix", "<w:document/>"},
      {"offsets recorded 100 bytes too far", offsets_moved(zip, 100), "<w:document/>"},
      // Only the directory offset is wrong: moving the entries with it takes
      // them before the first byte, where no header can be found.
      {"directory offset past the end record", patched(zip, eocd_at(zip) + 16, 0x7fffffff, 4),
       "open failed: invalid Zip archive: Invalid local file header"},
  };
  // Every case must still open. Only the directory-offset case fails, and it fails later, at
  // open_entry.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = open_bytes(c.bytes);
    ASSERT_TRUE(a) << a.error().text();
    EXPECT_EQ(read_entry(**a, "word/document.xml"), c.content);
    // The second entry is checked only where the first read succeeded, since in the failing case
    // both entries lie at the same wrong shift.
    if (std::string_view(c.content) == "<w:document/>") {
      EXPECT_EQ(read_entry(**a, "docProps/core.xml"), "<cp:coreProperties/>");
    }
  }
  // The end record taken is the outer archive's, with or without bytes after
  // its comment.
  for (const std::string& bytes : {archive_in_comment(), archive_in_comment() + "xyz"}) {
    auto a = open_bytes(bytes);
    ASSERT_TRUE(a) << a.error().text();
    EXPECT_EQ(read_entry(**a, "a.txt"), "outer");
  }
}

TEST(ArchiveTest, EmptyArchiveHasNoEntries) {
  // A writer with no entries yields an archive that opens; lookups then fail as not found rather
  // than as a structural error.
  auto a = open_bytes(ZipWriter().finish());
  ASSERT_TRUE(a) << a.error().text();
  EXPECT_TRUE((*a)->entries().empty());
  EXPECT_EQ((*a)->open_entry("x").error().text(), "specified file not found in archive");
}

// Each case damages a good archive in one way; the text is what the user
// reads after "ZIP error: ".
struct BrokenArchive {
  // Label shown by SCOPED_TRACE when a case fails.
  const char* what;
  // Built lazily, inside the test, so each case derives its offsets from freshly written bytes.
  std::function<std::string()> make;
  const char* message;
};

const BrokenArchive kBrokenArchives[] = {
    {"empty file", [] { return std::string(); }, "invalid Zip archive: Could not find EOCD"},
    {"plain text", [] { return std::string(200, 'x'); },
     "invalid Zip archive: Could not find EOCD"},
    {"comment longer than the file",
     [] {
       std::string z = ZipWriter().add("a", "1").comment("abc").finish();
       // The comment "abc" is 3 bytes, so its 2-byte length field starts 5 bytes from the end.
       // Setting it to 4 claims one byte more than the file holds.
       return patched(z, z.size() - 3 - 2, 4, 2);
     },
     "invalid Zip archive: EOCD comment exceeds file boundary"},
    {"bytes after an end record without a directory",
     [] {
       std::string z = ZipWriter().add("a", "1").finish();
       // Zeroing the first central record's signature leaves the end record unconfirmed by any
       // directory. The four trailing bytes then contradict its zero comment length.
       return patched(z, central_at(z), 0, 4) + "junk";
     },
     "invalid Zip archive: Invalid EOCD comment length"},
    // An empty directory does not show that a record is real.
    {"bytes after an empty archive", [] { return ZipWriter().finish() + "junk"; },
     "invalid Zip archive: Invalid EOCD comment length"},
    {"split archive",
     [] {
       std::string z = ZipWriter().add("a", "1").finish();
       // Offset 4 of the end record is this disk's number; 1 marks a second disk.
       return patched(z, eocd_at(z) + 4, 1, 2);
     },
     "unsupported Zip archive: Support for multi-disk files is not implemented"},
    {"entries on this disk differ from the total",
     [] {
       std::string z = ZipWriter().add("a", "1").add("b", "2").finish();
       // Offset 8 counts entries on this disk; 1 against a total of 2 reads as a split archive.
       return patched(z, eocd_at(z) + 8, 1, 2);
     },
     "unsupported Zip archive: Support for multi-disk files is not implemented"},
    {"directory offset past the end record, size too large for it to end there",
     [] {
       std::string z = ZipWriter().add("a", "1").finish();
       // The size is grown by one and the offset set far past the file, so directory and end
       // record cannot line up.
       z = patched(z, eocd_at(z) + 12, get_le(z, eocd_at(z) + 12, 4) + 1, 4);
       return patched(z, eocd_at(z) + 16, 0x7fffffff, 4);
     },
     "invalid Zip archive: Invalid CDFH offset in EOCD"},
    {"directory size past the end record",
     [] {
       std::string z = ZipWriter().add("a", "1").finish();
       // A directory size of 0xfffffff0 cannot fit before the end record.
       return patched(z, eocd_at(z) + 12, 0xfffffff0, 4);
     },
     "invalid Zip archive: Invalid central directory size or offset"},
    {"directory offset not at a record",
     [] {
       std::string z = ZipWriter().add("a", "1").finish();
       const size_t cd = central_at(z);
       // Moving the offset one byte back and growing the size by one keeps the directory ending at
       // the end record. Its first byte, however, is no longer a record signature.
       z = patched(z, eocd_at(z) + 16, cd - 1, 4);
       return patched(z, eocd_at(z) + 12, get_le(z, eocd_at(z) + 12, 4) + 1, 4);
     },
     "invalid Zip archive: No CDFH found"},
    {"more entries counted than recorded",
     [] {
       std::string z = ZipWriter().add("a", "1").add("b", "2").finish();
       // Both counts are raised together so the disk check passes. Only two records exist, and the
       // third read hits the end record's bytes.
       z = patched(z, eocd_at(z) + 8, 0xffff, 2);
       return patched(z, eocd_at(z) + 10, 0xffff, 2);
     },
     "invalid Zip archive: Invalid Central Directory header"},
    {"second record's signature broken",
     [] {
       std::string z = ZipWriter().add("a", "1").add("b", "2").finish();
       // 0x02014b51 differs from the central header signature 0x02014b50 only in its lowest bit.
       return patched(z, central_record_at(z, 1), 0x02014b51, 4);
     },
     "invalid Zip archive: Invalid Central Directory header"},
    {"record's name runs past the directory",
     [] {
       std::string z = ZipWriter().add("a", "1").finish();
       // Offset 28 of a central record is the name length; 500 bytes runs past the whole
       // directory.
       return patched(z, central_record_at(z, 0) + 28, 500, 2);
     },
     "invalid Zip archive: Invalid Central Directory header"},
    {"local header at the directory",
     [] {
       std::string z = ZipWriter().add("a", "1").finish();
       // Offset 42 is the local header offset, here pointing at the directory itself.
       return patched(z, central_record_at(z, 0) + 42, central_at(z), 4);
     },
     "invalid Zip archive: A local file entry can't start after the central directory"},
    {"AES method without its field",
     [] {
       std::string z = ZipWriter().add("a", "1").finish();
       // Offset 10 is the method; 99 names AES, but the record carries no 0x9901 extra field.
       return patched(z, central_record_at(z, 0) + 10, 99, 2);
     },
     "invalid Zip archive: AES encryption without AES extra data field"},
    {"digital signature longer than the directory",
     [] {
       std::string z = ZipWriter().add("a", "1").finish();
       const size_t eocd = eocd_at(z);
       // A digital-signature header whose 2-byte size claims 0x40 = 64 bytes, while none follow
       // before the end record.
       std::string sig("PK\x05\x05\x40\x00", 6);
       z.insert(eocd, sig);
       // The end record moved 6 bytes with the insert, so it is found again. The directory size
       // grows by 6 to cover the header.
       return patched(z, eocd_at(z) + 12, get_le(z, eocd_at(z) + 12, 4) + 6, 4);
     },
     "invalid Zip archive: Invalid digital signature header"},
    {"ZIP64 locator counts two disks",
     [] {
       std::string z = two_entries(true);
       // Locator offset 16 is the total number of disks.
       return patched(z, locator_at(z) + 16, 2, 4);
     },
     "invalid Zip archive: Multi-disk ZIP files are not supported"},
    // A record right before the locator would be taken wherever the locator
    // points (an archive moved by data in front of it), so there is none.
    {"ZIP64 locator points past itself",
     [] {
       std::string z = two_entries(true);
       z = patched(z, eocd64_at(z), 0x06064b51, 4);
       // Locator offset 8 is the ZIP64 record's offset. Pointing 10 bytes before the locator
       // leaves no room for a 56-byte record to end before it.
       return patched(z, locator_at(z) + 8, locator_at(z) - 10, 8);
     },
     "invalid Zip archive: Invalid EOCD64 Locator CD offset"},
    {"ZIP64 record signature broken",
     [] {
       std::string z = two_entries(true);
       return patched(z, eocd64_at(z), 0x06064b51, 4);
     },
     "invalid Zip archive: Could not find EOCD64"},
    {"ZIP64 record size too small",
     [] {
       std::string z = two_entries(true);
       // The size field counts the bytes after its own 12-byte lead, so 44 gives the 56-byte
       // minimum record; 43 falls one short.
       return patched(z, eocd64_at(z) + 4, 43, 8);
     },
     "invalid Zip archive: Low EOCD64 record size"},
    {"ZIP64 record runs into the locator",
     [] {
       std::string z = two_entries(true);
       // A value of 45 makes the record one byte longer than the space left before the locator.
       return patched(z, eocd64_at(z) + 4, 45, 8);
     },
     "invalid Zip archive: EOCD64 extends beyond EOCD64 locator"},
    {"gap between ZIP64 record and locator",
     [] {
       std::string z = two_entries(true);
       // Eight zero bytes separate the record from the locator, so the record's size no longer
       // reaches the locator.
       z.insert(locator_at(z), std::string(8, '\0'));
       return z;
     },
     "invalid Zip archive: Invalid EOCD64: inconsistent length"},
    {"ZIP64 record on another disk than the locator says",
     [] {
       std::string z = two_entries(true);
       // Offset 16 of the ZIP64 record is its disk number, while the locator's offset 4 still says
       // disk 0.
       return patched(z, eocd64_at(z) + 16, 1, 4);
     },
     "invalid Zip archive: Invalid EOCD64: inconsistency with Locator data"},
    {"ZIP64 record and locator agree on disk 1",
     [] {
       std::string z = two_entries(true);
       z = patched(z, eocd64_at(z) + 16, 1, 4);
       // Once both say disk 1 they agree, and the multi-disk refusal is what remains.
       return patched(z, locator_at(z) + 4, 1, 4);
     },
     "invalid Zip archive: Multi-disk ZIP files are not supported"},
    {"ZIP64 entry counts disagree",
     [] {
       std::string z = two_entries(true);
       // Offset 24 counts entries on this disk; 1 disagrees with the total of 2 at offset 32.
       return patched(z, eocd64_at(z) + 24, 1, 8);
     },
     "invalid Zip archive: Invalid EOCD64: inconsistent number of files"},
    {"ZIP64 directory past the record",
     [] {
       std::string z = two_entries(true);
       // Offset 40 of the ZIP64 record is the directory size; 1000 bytes reaches past the record.
       return patched(z, eocd64_at(z) + 40, 1000, 8);
     },
     "invalid Zip archive: Invalid central directory size or offset"},
    {"ZIP64 count of 2^60 entries",
     [] {
       std::string z = two_entries(true);
       z = patched(z, eocd64_at(z) + 24, uint64_t{1} << 60, 8);
       // Same message as a broken record, so a 2^60 claim fails when the real records run out, not
       // on a count check.
       return patched(z, eocd64_at(z) + 32, uint64_t{1} << 60, 8);
     },
     "invalid Zip archive: Invalid Central Directory header"},
};

TEST(ArchiveTest, DamagedStructureFailsWithItsMessage) {
  for (const BrokenArchive& c : kBrokenArchives) {
    SCOPED_TRACE(c.what);
    const std::string zip = c.make();
    EXPECT_EQ(open_error(zip), c.message);
  }
}

// A source of `size` zero bytes with a few stretches of real content, for
// archives far larger than a test should write.
class SparseSource final : public ByteSource {
 public:
  SparseSource(uint64_t size, std::map<uint64_t, std::string> parts)
      : size_(size), parts_(std::move(parts)) {}
  uint64_t size() const override { return size_; }
  Expected<Unit, ZipError> read_at(uint64_t offset, void* dst, size_t len) override {
    // Comparing len with size_ - offset, after checking offset, cannot overflow the way offset +
    // len could.
    if (offset > size_ || len > size_ - offset)
      return unexpected(ZipError::of(ZipError::Kind::SourceEnded));
    auto* out = static_cast<char*>(dst);
    // Bytes outside every part read as zero; each part is then copied over whatever overlaps the
    // requested range.
    std::fill(out, out + len, '\0');
    for (const auto& [at, bytes] : parts_)
      for (size_t i = 0; i < bytes.size(); ++i)
        if (at + i >= offset && at + i < offset + len) out[at + i - offset] = bytes[i];
    return Unit{};
  }

 private:
  uint64_t size_;
  std::map<uint64_t, std::string> parts_;
};

TEST(ArchiveTest, RefusesACentralDirectoryOfGigabytes) {
  const uint64_t size = uint64_t{3} << 30;
  std::string eocd(22, '\0');
  set_le(eocd, 0, 0x06054b50, 4);
  set_le(eocd, 8, 1, 2);
  set_le(eocd, 10, 1, 2);
  // The file is 3 GiB, so a 1.5 GiB directory at offset 4096 ends well before the end record at
  // size - 22. The refusal therefore rests on the size alone, before anything is read or
  // allocated.
  set_le(eocd, 12, uint64_t{3} << 29, 4);  // 1.5 GiB
  set_le(eocd, 16, 4096, 4);
  auto a = Archive::open(
      std::make_unique<SparseSource>(size, std::map<uint64_t, std::string>{{size - 22, eocd}}));
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().text(), "unsupported Zip archive: Oversized central directory");
}

TEST(ArchiveTest, NamesDecodeAsUtf8WithFlagBit11AndAsCodePage437Without) {
  test::EntrySpec utf8{.name =
                           "word/m\xc3\xa9"
                           "dia.xml",
                       .data = "u",
                       .utf8 = true};
  test::EntrySpec cp437{.name = "word/caf\x82.xml", .data = "c"};
  // The same UTF-8 bytes without the flag are read as two CP437 characters.
  test::EntrySpec unflagged{.name = "word/na\xc3\xafve.xml", .data = "n"};
  const std::string zip = ZipWriter().add(utf8).add(cp437).add(unflagged).finish();
  auto a = open_bytes(zip);
  ASSERT_TRUE(a) << a.error().text();
  EXPECT_EQ(read_entry(**a,
                       "word/m\xc3\xa9"
                       "dia.xml"),
            "u");
  EXPECT_EQ(read_entry(**a, "word/caf\xc3\xa9.xml"), "c");               // 0x82 is é
  EXPECT_EQ(read_entry(**a, "word/na\xe2\x94\x9c\xc2\xbbve.xml"), "n");  // ├»
  // Lookup keys are the decoded names, so the raw stored bytes do not match.
  EXPECT_EQ((*a)->find("word/na\xc3\xafve.xml"), nullptr);
  EXPECT_EQ((*a)->find("word/caf\x82.xml"), nullptr);
}

TEST(ArchiveTest, LookupIsExactAndTheFirstOfEqualNamesWins) {
  const std::string zip = ZipWriter()
                              .add("word/document.xml", "first")
                              .add("word/document.xml", "second")
                              .add("Word/Styles.xml", "s")
                              .finish();
  auto a = open_bytes(zip);
  ASSERT_TRUE(a) << a.error().text();
  EXPECT_EQ(read_entry(**a, "word/document.xml"), "first");
  // Each miss differs only by case, a leading slash, a backslash, a "." segment or a trailing
  // space: none of these is normalized.
  for (const char* miss : {"word/styles.xml", "WORD/DOCUMENT.XML", "/word/document.xml",
                           "word\\document.xml", "word/./document.xml", "word/document.xml "}) {
    SCOPED_TRACE(miss);
    EXPECT_EQ((*a)->open_entry(miss).error().text(), "specified file not found in archive");
  }
}

std::string aes_field(uint16_t inner_method) {
  std::string f;
  // Header id 0x9901 little-endian, 7 data bytes, vendor version 2, vendor "AE", strength 3. The
  // last two bytes, added below, are the real method.
  for (int b : std::initializer_list<int>{0x01, 0x99, 7, 0, 2, 0, 'A', 'E', 3})
    f.push_back(static_cast<char>(b));
  // Low byte first, as every ZIP field is little-endian.
  f.push_back(static_cast<char>(inner_method & 0xff));
  f.push_back(static_cast<char>(inner_method >> 8));
  return f;
}

struct OpenCase {
  const char* what;
  test::EntrySpec item;
  const char* message;
};

TEST(ArchiveTest, OpenEntryRefusesWhatItCannotRead) {
  // Method 8 is deflate and 77 is not a method. Only the case with the AES field but no encrypted
  // flag fails with a plain message, without a kind prefix.
  const OpenCase cases[] = {
      {"encrypted",
       {.data = "x", .flags = 1},
       "unsupported Zip archive: Password required to decrypt file"},
      {"AES, flagged encrypted",
       {.data = "x", .flags = 1, .method_number_override = kAes, .extra = aes_field(8)},
       "unsupported Zip archive: Password required to decrypt file"},
      {"AES data without the encrypted flag",
       {.data = "x", .method_number_override = kAes, .extra = aes_field(8)},
       "The password provided is incorrect"},
      {"AES data naming an unknown method",
       {.data = "x", .method_number_override = kAes, .extra = aes_field(77)},
       "unsupported Zip archive: Compression method not supported"},
      {"imploded",
       {.data = "x", .method_number_override = 6},
       "unsupported Zip archive: Compression method not supported"},
      {"zstd under its old number",
       {.data = "x", .method_number_override = 20},
       "unsupported Zip archive: Compression method not supported"},
      {"broken local header",
       {.data = "x", .break_local_header = true},
       "invalid Zip archive: Invalid local file header"},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The table is const, so each case copies its entry and gets the same name.
    test::EntrySpec item = c.item;
    item.name = "part.xml";
    const std::string zip = ZipWriter().add(item).finish();
    auto a = open_bytes(zip);
    ASSERT_TRUE(a) << a.error().text();
    auto e = (*a)->open_entry("part.xml");
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().text(), c.message);
  }
}

TEST(ArchiveTest, LocalHeaderMustLeaveItsDataBeforeTheDirectory) {
  const std::string good = ZipWriter().add("a.xml", "content").finish();
  struct Case {
    const char* what;
    size_t field;  // offset in the local header
    uint64_t value;
    const char* message;
  };
  // Offsets 28 and 26 of the local header are the extra-field and name lengths. At 0xffff, the
  // data would start past the directory.
  const Case cases[] = {
      {"extra field reaching past the directory", 28, 0xffff,
       "invalid Zip archive: File data can't start after the central directory"},
      {"name reaching past the directory", 26, 0xffff,
       "invalid Zip archive: File data can't start after the central directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string zip = patched(good, c.field, c.value, 2);
    auto a = open_bytes(zip);
    ASSERT_TRUE(a) << a.error().text();
    EXPECT_EQ((*a)->open_entry("a.xml").error().text(), c.message);
  }
  // A local header whose 30 bytes cannot fit before the directory.
  std::string late = good;
  // Only 10 bytes remain before the directory, fewer than a local header's fixed 30.
  set_le(late, central_record_at(late, 0) + 42, central_at(late) - 10, 4);
  auto a = open_bytes(late);
  ASSERT_TRUE(a) << a.error().text();
  EXPECT_EQ((*a)->open_entry("a.xml").error().text(),
            "invalid Zip archive: Invalid local file header");
}

TEST(ArchiveTest, AnEntryCanBeOpenedAgainAndTheOthersStillWork) {
  test::EntrySpec broken{.name = "bad.xml", .data = "b", .break_local_header = true};
  const std::string zip = ZipWriter().add("good.xml", "g").add(broken).finish();
  auto a = open_bytes(zip);
  ASSERT_TRUE(a) << a.error().text();
  // A second round shows a refused entry leaves nothing behind that breaks later opens or reads.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(read_entry(**a, "good.xml"), "g");
    EXPECT_EQ((*a)->open_entry("bad.xml").error().text(),
              "invalid Zip archive: Invalid local file header");
  }
}

}  // namespace
}  // namespace bc::zip
