#include "package/file_kind.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "zip/byte_source.h"

namespace bc {

namespace {

constexpr std::string_view kOle2Magic{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};

// A compound file keeps its directory in 128-byte entries inside sectors of
// 512 or 4096 bytes, and sector n starts at (n + 1) * sector size, so every
// directory entry starts at a file offset divisible by 128. An entry starts
// with its name in UTF-16LE, NUL-terminated; bytes 64-65 hold the name's
// length in bytes (terminator included) and byte 66 the object type (2: a
// stream). Scanning the aligned offsets finds the entry without following
// the sector chains, which a damaged file may break.
constexpr size_t kEntry = 128;

// True when one of the whole entries of entries, which starts at a file
// offset divisible by kEntry, is the EncryptedPackage stream.
bool holds_encrypted_package_stream(std::string_view entries) {
  static constexpr std::string_view kName{"E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0\0\0",
                                          34};
  for (size_t at = 0; at + kEntry <= entries.size(); at += kEntry) {
    const std::string_view entry = entries.substr(at, kEntry);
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

// The kind from the first bytes alone; a compound file counts as LegacyWord
// until its directory is looked at.
std::optional<FileKind> kind_of_head(std::string_view head, uint64_t size) {
  if (size == 0) return FileKind::Empty;
  if (head.starts_with(kOle2Magic)) return FileKind::LegacyWord;
  if (head.starts_with("%PDF-")) return FileKind::Pdf;
  if (head.starts_with("{\\rtf")) return FileKind::Rtf;
  if (looks_like_html(head)) return FileKind::Html;
  return std::nullopt;
}

}  // namespace

std::optional<FileKind> detect_file_kind(std::string_view bytes) {
  const auto kind = kind_of_head(bytes, bytes.size());
  // The first entry is the compound file's header, not a directory entry.
  if (kind == FileKind::LegacyWord && bytes.size() > kEntry &&
      holds_encrypted_package_stream(bytes.substr(kEntry))) {
    return FileKind::EncryptedOffice;
  }
  return kind;
}

std::optional<FileKind> detect_file_kind(zip::ByteSource& source) {
  if (const std::string_view all = source.contiguous(); all.data() || source.size() == 0)
    return detect_file_kind(all);
  const uint64_t size = source.size();
  std::string chunk(static_cast<size_t>(std::min<uint64_t>(size, kHeadBytes)), '\0');
  if (!source.read_at(0, chunk.data(), chunk.size())) return std::nullopt;
  const auto kind = kind_of_head(chunk, size);
  if (kind != FileKind::LegacyWord) return kind;
  // The directory may lie anywhere in a large file: read in whole entries,
  // a bounded piece at a time.
  constexpr uint64_t kPiece = uint64_t{1} << 20;
  for (uint64_t at = kEntry; at + kEntry <= size; at += kPiece) {
    const uint64_t length = std::min(kPiece, (size - at) / kEntry * kEntry);
    chunk.resize(static_cast<size_t>(length));
    if (!source.read_at(at, chunk.data(), chunk.size())) return kind;
    if (holds_encrypted_package_stream(chunk)) return FileKind::EncryptedOffice;
  }
  return kind;
}

std::string_view file_kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::Empty:
      return "empty";
    case FileKind::EncryptedOffice:
      return "encrypted_office";
    case FileKind::LegacyWord:
      return "doc";
    case FileKind::Pdf:
      return "pdf";
    case FileKind::Rtf:
      return "rtf";
    case FileKind::Html:
      return "html";
  }
  return {};
}

}  // namespace bc
