// What a file that is no ZIP archive is, from its first bytes: a clear
// message for the common look-alikes of a .docx.
#pragma once

#include <optional>
#include <string_view>

namespace bc::batch {

enum class FileKind {
  Empty,            // no bytes at all
  EncryptedOffice,  // OLE2 compound file with an EncryptedPackage stream
  LegacyWord,       // any other OLE2 compound file
  Pdf,              // "%PDF-"
  Rtf,              // "{\rtf"
  Html,             // "<!DOCTYPE html" or "<html", after a BOM and white space
};

// The kind of bytes when they are one of the look-alikes; nullopt otherwise.
// Reads only within bytes.
std::optional<FileKind> sniff(std::string_view bytes);

// A message a user understands, e.g. "an empty file (0 bytes), not a Word
// document".
std::string_view describe(FileKind kind);

}  // namespace bc::batch
