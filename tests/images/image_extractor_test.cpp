/*
 * Checks how image paths are named and typed, and how extract_images turns image relationships
 * into records. A fixture builds an in-memory package, fills an ordered map of relationship ids to
 * archive paths, and calls extract_images with a byte cap and a warning sink. Records follow the
 * order of the maps and appear once per archive path. Unsupported formats are warned about before
 * the other rejections, which are unsafe paths, missing entries and oversized pictures. A damaged
 * picture fails the whole call.
 */
#include "images/image_extractor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/path.h"
#include "output/base64.h"
#include "package/docx_package.h"
#include "package/warnings.h"
#include "support/zip_writer.h"

namespace bc {
namespace {

using test::entry;

// A record as it shows in the JSON: id, MIME type and Base64 of the bytes.
struct Shown {
  // Holding Base64 rather than raw bytes keeps binary pictures comparable and printable.
  std::string id, mime_type, base64;
  // Defaulted equality lets EXPECT_EQ compare whole vectors of records.
  bool operator==(const Shown&) const = default;
};

// gtest finds this overload and uses it to print failing records readably.
void PrintTo(const Shown& s, std::ostream* os) {
  *os << "{" << s.id << ", " << s.mime_type << ", " << s.base64 << "}";
}

// One Shown per record, in the records' order.
std::vector<Shown> shown(const std::vector<ImageRecord>& records) {
  std::vector<Shown> out;
  for (const ImageRecord& r : records)
    out.push_back({r.id, r.mime_type, base64_encode(r.bytes.view())});
  return out;
}

// std::nullopt in name or mime means the helper is expected to return no value.
struct PathCase {
  const char* path;
  std::optional<std::string_view> name;
  std::optional<std::string_view> mime;
};

// Only '/' separates segments, and empty or "." segments are skipped. The extension is matched
// case-insensitively for ASCII against a fixed list. A dot at the start of the name opens no
// extension, which is why ".png" is untyped while "..png" is typed.
TEST(ImagePaths, FileNameAndMimeType) {
  const PathCase cases[] = {
      {"word/media/image1.png", "image1.png", "image/png"},
      {"word/media/IMAGE1.PNG", "IMAGE1.PNG", "image/png"},
      {"word/media/photo.final.PNG", "photo.final.PNG", "image/png"},
      {"word/media/a.jpg", "a.jpg", "image/jpeg"},
      {"word/media/a.JPEG", "a.JPEG", "image/jpeg"},
      {"word/media/a.gif", "a.gif", "image/gif"},
      {"word/media/a.Bmp", "a.Bmp", "image/bmp"},
      {"word/media/a.tif", "a.tif", "image/tiff"},
      {"word/media/a.tiff", "a.tiff", "image/tiff"},
      {"word/media/a.webp", "a.webp", "image/webp"},
      {"word/media/.png", ".png", std::nullopt},  // a leading dot starts no extension
      {"word/media/image.", "image.", std::nullopt},
      {"word/media/image", "image", std::nullopt},
      {"word/media/photo.jpe", "photo.jpe", std::nullopt},
      {"word/media/picture.svg", "picture.svg", std::nullopt},
      {"word/media/a.emf", "a.emf", std::nullopt},
      {"word/media/a.pngx", "a.pngx", std::nullopt},
      {"word/media/a.p\xC3\xA9g", "a.p\xC3\xA9g", std::nullopt},  // only ASCII folds
      {"word/media/a.png/", "a.png", "image/png"},                // empty segments dropped
      {"word/media/a.png/.", "a.png", "image/png"},
      {"word//a.png", "a.png", "image/png"},
      {"word/../media/image1.png", "image1.png", "image/png"},    // unsafe, but typed
      {"word\\media\\b.png", "word\\media\\b.png", "image/png"},  // backslash is no separator
      {"a.png", "a.png", "image/png"},
      {"word/media/..", std::nullopt, std::nullopt},
      {"word/..png", "..png", "image/png"},  // unsafe, but typed
      {"", std::nullopt, std::nullopt},
      {"/", std::nullopt, std::nullopt},
      {"./.", std::nullopt, std::nullopt},
  };
  // Both helpers are checked on the same path for each case.
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(last_path_component(c.path), c.name);  // the image id
    EXPECT_EQ(mime_type_for_path(c.path), c.mime);
  }
}

// A package of pictures plus a hand-built image_targets map, in the order the
// relationships part would give.
class Images : public ::testing::Test {
 protected:
  // The archive bytes stay in archive_ for the fixture's life, alongside the package opened from
  // them.
  void open(const test::ZipWriter& writer) {
    archive_ = writer.finish();
    auto package = DocxPackage::open_memory(archive_);
    ASSERT_TRUE(package.ok()) << package.error().display();
    package_.emplace(std::move(package).value());
  }
  // Entries are kept in insertion order, which is the order the records are expected to follow.
  void target(std::string id, std::string path) {
    rels_.image_targets.insert(std::move(id), std::move(path));
  }
  // The default cap is 10485760 bytes, 10 MiB, and only the main document's map is passed.
  Result<std::vector<ImageRecord>> run(uint64_t max = 10485760) {
    // One map per part, searched in array order; here there is only the main document's.
    const OrderedTargets* targets[] = {&rels_.image_targets};
    return extract_images(*package_, targets, max, warnings_);
  }

  RelationshipMap rels_;
  std::string archive_;
  std::optional<DocxPackage> package_;
  CollectedWarnings warnings_;
};

// a.png is in the archive but no relationship names it, so it is not read: only targets drive
// extraction.
TEST_F(Images, NoImageRelationshipsNoRecordsNoWarnings) {
  open(test::ZipWriter().add("word/document.xml", "<w:document/>").add("word/media/a.png", "abc"));
  auto r = run();
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.value().empty());
  EXPECT_TRUE(warnings_.lines.empty());
}

// The three entries are stored, written with the default method, and compressed with Zstd. The
// records must come out in insertion order, not sorted by id or by name.
TEST_F(Images, RecordsFollowTheRelationshipsOrder) {
  // The explicit length keeps the leading NUL, so binary bytes including 0x00 and 0xff must
  // survive intact.
  std::string binary("\x00\xff\x10\x80", 4);
  open(test::ZipWriter()
           .add("word/media/z.gif", "abc", test::Method::Stored)
           .add("word/media/IMAGE1.PNG", binary)
           .add("word/media/a.jpeg", "ab", test::Method::Zstd));
  target("rId9", "word/media/z.gif");
  target("rId1", "word/media/IMAGE1.PNG");
  target("rId5", "word/media/a.jpeg");
  auto r = run();
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(shown(r.value()), (std::vector<Shown>{{"z.gif", "image/gif", "YWJj"},
                                                  {"IMAGE1.PNG", "image/png", "AP8QgA=="},
                                                  {"a.jpeg", "image/jpeg", "YWI="}}));
  EXPECT_TRUE(warnings_.lines.empty());
}

// Ten targets exercise every rejection. Both unsupported formats are warned about first, and the
// remaining warnings follow in target order. Only r9 yields a record.
TEST_F(Images, RejectionsWarnWithExactTextsUnsupportedFirst) {
  test::EntrySpec locked = entry("word/media/locked.png", "abc");
  locked.flags = 1;  // encrypted
  open(test::ZipWriter()
           .add("word/media/ok.png", "abc")
           .add("word/media/a..png", "abc")
           .add("word/media/big.png", "abcd")
           .add("word/media/pic.svg", "<svg/>")
           .add(locked));
  target("r1", "word/../media/image1.png");
  target("r2", "word/media/missing.png");
  target("r3", "word/media/pic.svg");
  target("r4", "word/media/big.png");
  target("r5", "word/media/a..png");
  target("r6", "/word/media/ok.png");
  target("r7", "\\word\\media\\ok.png");
  target("r8", "word/media/locked.png");
  target("r9", "word/media/ok.png");
  target("r10", "word/media/noext");
  // A 3-byte cap: ok.png is exactly 3 bytes and passes, while big.png has 4.
  auto r = run(3);
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(shown(r.value()), (std::vector<Shown>{{"ok.png", "image/png", "YWJj"}}));
  EXPECT_EQ(warnings_.lines,
            (std::vector<std::string>{
                "warning: skipping unsupported image format: word/media/pic.svg",
                "warning: skipping unsupported image format: word/media/noext",
                "warning: skipping image with unsafe path: word/../media/image1.png",
                "warning: image not found in archive: word/media/missing.png",
                "warning: skipping image larger than 3 bytes: word/media/big.png (4 bytes)",
                "warning: skipping image with unsafe path: word/media/a..png",
                "warning: skipping image with unsafe path: /word/media/ok.png",
                "warning: skipping image with unsafe path: \\word\\media\\ok.png",
                "warning: image not found in archive: word/media/locked.png",
            }));
}

// A size equal to the cap is kept; one byte over is skipped with a warning that gives both
// numbers.
TEST_F(Images, SizeLimitIsInclusive) {
  const std::string three = "xyz";
  open(test::ZipWriter().add("word/media/three.png", three).add("word/media/four.png", "wxyz"));
  target("r1", "word/media/three.png");
  target("r2", "word/media/four.png");
  auto r = run(3);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(shown(r.value()), (std::vector<Shown>{{"three.png", "image/png", "eHl6"}}));
  EXPECT_EQ(warnings_.lines,
            (std::vector<std::string>{"warning: skipping image larger than 3 bytes: "
                                      "word/media/four.png (4 bytes)"}));
}

// With a cap of 0, an empty picture passes since 0 is not above 0, and its Base64 is the empty
// string.
TEST_F(Images, ZeroLimitKeepsOnlyEmptyPictures) {
  open(test::ZipWriter().add("word/media/empty.png", "").add("word/media/one.bmp", "1"));
  target("r1", "word/media/empty.png");
  target("r2", "word/media/one.bmp");
  auto r = run(0);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(shown(r.value()), (std::vector<Shown>{{"empty.png", "image/png", ""}}));
  EXPECT_EQ(warnings_.lines,
            (std::vector<std::string>{"warning: skipping image larger than 0 bytes: "
                                      "word/media/one.bmp (1 bytes)"}));
}

// The recorded size exceeds the cap, so the picture is skipped from that size alone. The garbage
// data and zero CRC would fail the run if it were inflated.
TEST_F(Images, OversizedPictureIsNeitherReadNorDecompressed) {
  // The data is garbage and the CRC wrong: reading it would fail the run.
  test::EntrySpec huge = entry("word/media/huge.png", "abc");
  huge.crc = 0;
  huge.declared_size = 20000000000ull;
  huge.raw_data = std::string("\xff\xfe\xfd", 3);
  // The recorded size needs more than 32 bits, so the archive is written in ZIP64 form.
  open(test::ZipWriter().force_zip64().add(huge));
  target("r1", "word/media/huge.png");
  auto r = run();
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_TRUE(r.value().empty());
  EXPECT_EQ(warnings_.lines,
            (std::vector<std::string>{"warning: skipping image larger than 10485760 bytes: "
                                      "word/media/huge.png (20000000000 bytes)"}));
}

// The main document's map, then one per secondary part: each archive path
// gives one record, or one warning, at its first place.
TEST_F(Images, EachPathOnceAcrossEveryPartInOrder) {
  // Expected outcome: r1 gives the first a.png record, while r2 and header rId2 repeat that path
  // and are dropped. r3 gives a second record with the same id but other bytes. logo.gif is taken
  // at its header place and dropped from the footnotes. chart.emf and gone.png each warn once.
  open(test::ZipWriter()
           .add("word/media/a.png", "abc")
           .add("word/extra/a.png", "xyz")
           .add("word/media/logo.gif", "L"));
  target("r1", "word/media/a.png");
  target("r2", "word/media/a.png");
  target("r3", "word/extra/a.png");  // same file name, another picture
  target("r4", "word/media/gone.png");
  OrderedTargets header;
  header.insert("rId1", "word/media/logo.gif");
  header.insert("rId2", "word/media/a.png");
  header.insert("rId3", "word/media/chart.emf");
  header.insert("rId4", "word/media/gone.png");
  OrderedTargets footnotes;
  footnotes.insert("rId1", "word/media/chart.emf");
  footnotes.insert("rId2", "word/media/logo.gif");
  const OrderedTargets* targets[] = {&rels_.image_targets, &header, &footnotes};
  // A 10-byte cap, above every picture here.
  auto r = extract_images(*package_, targets, 10, warnings_);
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(shown(r.value()), (std::vector<Shown>{{"a.png", "image/png", "YWJj"},
                                                  {"a.png", "image/png", "eHl6"},
                                                  {"logo.gif", "image/gif", "TA=="}}));
  // chart.emf first appears after gone.png, yet its warning comes first: format rejections across
  // all maps precede the others.
  EXPECT_EQ(warnings_.lines, (std::vector<std::string>{
                                 "warning: skipping unsupported image format: word/media/chart.emf",
                                 "warning: image not found in archive: word/media/gone.png",
                             }));
}

TEST_F(Images, DamagedPictureFailsTheCall) {
  test::EntrySpec bad = entry("word/media/bad.png", "abcdef");
  bad.crc = 42;
  open(test::ZipWriter().add("word/media/a.png", "abc").add(bad).add("word/media/later.svg", "x"));
  target("r1", "word/media/a.png");
  target("r2", "word/media/bad.png");
  target("r3", "word/media/missing.png");
  target("r4", "word/media/later.svg");
  auto r = run();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Io);
  EXPECT_EQ(r.error().display(), "IO error: Invalid checksum");
  // Later candidates are not looked at; the first pass has run already.
  EXPECT_EQ(warnings_.lines,
            (std::vector<std::string>{
                "warning: skipping unsupported image format: word/media/later.svg"}));
}

// A 100000-byte picture between a 3-byte one and a 2-byte one. Byte i is i*7 cut to a char.
TEST_F(Images, LargerPictureAfterSmallerOneIsWhole) {
  // The byte buffer is shared between pictures; each record must hold exactly
  // its own bytes.
  std::string big(100000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  open(test::ZipWriter()
           .add("word/media/small.png", "abc")
           .add("word/media/big.png", big)
           .add("word/media/tail.png", "ab"));
  target("r1", "word/media/small.png");
  target("r2", "word/media/big.png");
  target("r3", "word/media/tail.png");
  auto r = run();
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value().size(), 3u);
  // The large record must hold all 100000 bytes.
  EXPECT_EQ(r.value()[1].bytes.view(), big);
  // Eight Base64 characters cover the first six bytes: 0, 7, 14, 21, 28 and 35.
  EXPECT_EQ(base64_encode(r.value()[1].bytes.view()).substr(0, 8), "AAcOFRwj");
  // The picture after the large one must hold only its own two bytes, with nothing left over from
  // the larger read.
  EXPECT_EQ(r.value()[2].bytes.view(), "ab");
}

}  // namespace
}  // namespace bc
