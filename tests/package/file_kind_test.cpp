#include "package/file_kind.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <string>

#include "package/docx_package.h"
#include "support/test_files.h"
#include "zip/byte_source.h"

namespace bc {
namespace {

const std::string kOle2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// A compound file of 512-byte sectors whose directory (sector 0, at offset
// 512) holds a root entry and one stream named name.
std::string compound_file(const std::u16string& name, char type = 2) {
  std::string file = kOle2 + std::string(512 - kOle2.size(), '\0');
  std::string directory(512, '\0');
  const auto put_entry = [&](size_t at, const std::u16string& entry_name, char entry_type) {
    for (size_t i = 0; i < entry_name.size(); ++i) {
      directory[at + 2 * i] = static_cast<char>(entry_name[i] & 0xFF);
      directory[at + 2 * i + 1] = static_cast<char>(entry_name[i] >> 8);
    }
    const size_t length = 2 * (entry_name.size() + 1);
    directory[at + 64] = static_cast<char>(length);
    directory[at + 66] = entry_type;
  };
  put_entry(0, u"Root Entry", 5);
  put_entry(128, name, type);
  return file + directory;
}

TEST(FileKind, NamesTheLookAlikesOfADocx) {
  const struct {
    const char* name;
    std::string bytes;
    std::optional<FileKind> kind;
  } cases[] = {
      {"empty", "", FileKind::Empty},
      {"encrypted", compound_file(u"EncryptedPackage"), FileKind::EncryptedOffice},
      {"legacy Word", compound_file(u"WordDocument"), FileKind::LegacyWord},
      // A storage of that name, or the name inside stream data, is no such stream.
      {"encrypted name as storage", compound_file(u"EncryptedPackage", 1), FileKind::LegacyWord},
      {"name at an unaligned offset",
       kOle2 + std::string(100, '\0') + compound_file(u"EncryptedPackage").substr(8),
       FileKind::LegacyWord},
      {"OLE2 header alone", kOle2, FileKind::LegacyWord},
      {"PDF", "%PDF-1.7\n%\xE2\xE3", FileKind::Pdf},
      {"RTF", "{\\rtf1\\ansi", FileKind::Rtf},
      {"HTML doctype", "<!DOCTYPE html><html>", FileKind::Html},
      {"HTML after BOM and space", "\xEF\xBB\xBF \r\n\t<HTML lang=en>", FileKind::Html},
      {"HTML doctype lower case", "<!doctype HTML>", FileKind::Html},
      {"html element alone", "<html>", FileKind::Html},
      {"other element", "<htmlish>", std::nullopt},
      {"XML", "<?xml version=\"1.0\"?><w:document/>", std::nullopt},
      {"ZIP", "PK\x03\x04", std::nullopt},
      {"PDF not at the start", " %PDF-1.4", std::nullopt},
      {"text", "plain text", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detect_file_kind(c.bytes), c.kind) << c.name;
    // Read from a file, in pieces where it is large.
    test::TempDir dir;
    auto source = zip::open_file_source(dir.write("f", c.bytes));
    ASSERT_TRUE(source.ok());
    EXPECT_EQ(detect_file_kind(**source), c.kind) << c.name;
  }
}

// A compound file larger than the whole-file read, its directory past the
// first piece: the source is read where it lies, and still looked through.
TEST(FileKind, LargeCompoundFileIsLookedThrough) {
  const std::string small = compound_file(u"EncryptedPackage");
  std::string large = small.substr(0, 512) + std::string(3 << 20, '\0') + small.substr(512);
  test::TempDir dir;
  const std::string path = dir.write("big.doc", large);
  auto source = zip::open_file_source(path);
  ASSERT_TRUE(source.ok());
  ASSERT_EQ((*source)->contiguous().data(), nullptr);
  EXPECT_EQ(detect_file_kind(**source), FileKind::EncryptedOffice);
  large[512 + (3 << 20) + 128] = 'X';  // the stream's name, changed
  EXPECT_EQ(detect_file_kind(large), FileKind::LegacyWord);
}

// Opening such a file fails as before, with the kind beside the message; a
// folder fails with its OS error.
TEST(FileKind, OpeningAPackageSaysWhatTheFileIs) {
  test::TempDir dir;
  const std::pair<std::string, std::string> cases[] = {
      {"%PDF-1.4\n", "pdf"}, {"", "empty"}, {compound_file(u"WordDocument"), "doc"},
      {"{\\rtf1}", "rtf"},   {"text", ""},
  };
  for (const auto& [bytes, type] : cases) {
    auto package = DocxPackage::open(dir.write("in.docx", bytes));
    ASSERT_FALSE(package.ok());
    EXPECT_EQ(package.error().display(), "ZIP error: invalid Zip archive: Could not find EOCD");
    EXPECT_EQ(package.error().detected_type, type);
  }
  auto folder = DocxPackage::open(dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().os_error, EISDIR);
  EXPECT_EQ(folder.error().detected_type, "");
  auto missing = DocxPackage::open(dir.path() + "/missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().os_error, ENOENT);
}

}  // namespace
}  // namespace bc
