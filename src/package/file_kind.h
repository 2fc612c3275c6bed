// What a file that is no ZIP archive plainly is instead, from its bytes: the
// common look-alikes of a .docx, so that a caller can say more than that no
// archive was found.
#pragma once

#include <optional>
#include <string_view>

namespace bc {

namespace zip {
class ByteSource;
}

enum class FileKind {
  Empty,            // no bytes at all
  EncryptedOffice,  // OLE2 compound file with an EncryptedPackage stream
  LegacyWord,       // any other OLE2 compound file (a Word 97-2003 .doc, say)
  Pdf,              // "%PDF-"
  Rtf,              // "{\rtf"
  Html,             // "<!DOCTYPE html" or "<html", after a BOM and white space
};

// The kind of bytes when they are one of the look-alikes; nullopt otherwise.
// Reads only within bytes.
std::optional<FileKind> detect_file_kind(std::string_view bytes);

// The same over a source: its first kHeadBytes, and, for a compound file
// only, its directory entries throughout. nullopt too when the source
// cannot be read.
std::optional<FileKind> detect_file_kind(zip::ByteSource& source);

// How far into a file its kind is looked for (white space before an HTML
// page's first tag included).
inline constexpr size_t kHeadBytes = 4096;

// The kind as a short lower-case word: "empty", "encrypted_office", "doc",
// "pdf", "rtf" or "html".
std::string_view file_kind_name(FileKind kind);

}  // namespace bc
