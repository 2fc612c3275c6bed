/*
 * Checks that sniff sorts a file's bytes into a FileKind, or std::nullopt when none fits, and that
 * describe gives every kind a message. compound_file builds the smallest compound file that the
 * encrypted and legacy Word cases need. Those cases can then tell a real stream entry apart from a
 * storage, from a bare signature and from a name that only sits somewhere in the bytes.
 */
#include "batch/sniff.h"

#include <gtest/gtest.h>

#include <string>

namespace bc::batch {
namespace {

const std::string kOle2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// A compound file of 512-byte sectors whose directory (sector 0, at offset
// 512) holds a root entry and one stream named name.
std::string compound_file(const std::u16string& name, char type = 2) {
  // The header sector is just kOle2 padded with zeros to 512 bytes, so the directory starts at
  // offset 512.
  std::string file = kOle2 + std::string(512 - kOle2.size(), '\0');
  std::string directory(512, '\0');
  // Each entry is 128 bytes: the name as little-endian UTF-16 from its start, its byte length at
  // +64 and its type at +66. For "Root Entry" the length is 2 * (10 + 1) = 22, with the
  // terminating zero included.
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
  // This is the second slot, at offset 128. The type is 2 by default, and a case passes 1 to make
  // the entry a storage instead.
  put_entry(128, name, type);
  return file + directory;
}

TEST(Sniff, NamesTheLookAlikesOfADocx) {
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
    EXPECT_EQ(sniff(c.bytes), c.kind) << c.name;
  }
}

TEST(Sniff, EveryKindHasAMessage) {
  for (FileKind kind : {FileKind::Empty, FileKind::EncryptedOffice, FileKind::LegacyWord,
                        FileKind::Pdf, FileKind::Rtf, FileKind::Html}) {
    EXPECT_FALSE(describe(kind).empty());
  }
  EXPECT_NE(describe(FileKind::EncryptedOffice).find("password"), std::string_view::npos);
}

}  // namespace
}  // namespace bc::batch
