#include "batch/sniff.h"

#include <cstddef>
#include <cstdint>

namespace bc::batch {

namespace {

constexpr std::string_view kOle2Magic{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};

// A compound file keeps its directory in 128-byte entries inside sectors of
// 512 or 4096 bytes, and sector n starts at (n + 1) * sector size, so every
// directory entry starts at a file offset divisible by 128. An entry starts
// with its name in UTF-16LE, NUL-terminated; bytes 64-65 hold the name's
// length in bytes (terminator included) and byte 66 the object type (2: a
// stream). Scanning the aligned offsets finds the entry without following
// the sector chains, which a damaged file may break.
bool has_encrypted_package_stream(std::string_view bytes) {
  static constexpr std::string_view kName{"E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0\0\0",
                                          34};
  constexpr size_t kEntry = 128;
  for (size_t at = kEntry; at + kEntry <= bytes.size(); at += kEntry) {
    const std::string_view entry = bytes.substr(at, kEntry);
    if (!entry.starts_with(kName)) continue;
    const auto length = static_cast<uint16_t>(static_cast<uint8_t>(entry[64]) |
                                              static_cast<uint8_t>(entry[65]) << 8);
    if (length == kName.size() && entry[66] == 2) return true;
  }
  return false;
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

bool looks_like_html(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  while (!bytes.empty() && (bytes[0] == ' ' || bytes[0] == '\t' || bytes[0] == '\r' ||
                            bytes[0] == '\n' || bytes[0] == '\f')) {
    bytes.remove_prefix(1);
  }
  // "<html" must end its name: "<htmlx" is some other element.
  if (starts_with_nocase(bytes, "<html")) {
    return bytes.size() == 5 || bytes[5] == '>' || bytes[5] == ' ' || bytes[5] == '\t' ||
           bytes[5] == '\r' || bytes[5] == '\n' || bytes[5] == '\f';
  }
  return starts_with_nocase(bytes, "<!doctype html");
}

}  // namespace

std::optional<FileKind> sniff(std::string_view bytes) {
  if (bytes.empty()) return FileKind::Empty;
  if (bytes.starts_with(kOle2Magic)) {
    return has_encrypted_package_stream(bytes) ? FileKind::EncryptedOffice : FileKind::LegacyWord;
  }
  if (bytes.starts_with("%PDF-")) return FileKind::Pdf;
  if (bytes.starts_with("{\\rtf")) return FileKind::Rtf;
  if (looks_like_html(bytes)) return FileKind::Html;
  return std::nullopt;
}

std::string_view describe(FileKind kind) {
  switch (kind) {
    case FileKind::Empty:
      return "an empty file (0 bytes), not a Word document";
    case FileKind::EncryptedOffice:
      return "an encrypted (password-protected) Office document; remove the password in Word "
             "and save it again to extract it";
    case FileKind::LegacyWord:
      return "a Word 97-2003 document (.doc, an OLE2 compound file), not a .docx; open it in "
             "Word and save it as a Word Document (.docx)";
    case FileKind::Pdf:
      return "a PDF file, not a Word document";
    case FileKind::Rtf:
      return "an RTF document, not a .docx; Word can open it and save it as .docx";
    case FileKind::Html:
      return "an HTML page, not a Word document";
  }
  return {};
}

}  // namespace bc::batch
