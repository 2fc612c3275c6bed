// ZipError: every failure of the ZIP reader, its byte sources and its
// decompressors, as a kind plus what the user reads about it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace bc::zip {

// The message of a read whose data decompresses to more bytes than the entry
// records.
inline constexpr const char* kLongerThanRecorded =
    "Decompressed data is longer than the recorded size";

struct ZipError {
  enum class Kind {
    Io,                  // the source could not be read: detail is the OS text
    SourceEnded,         // the bytes asked for lie past the end of the source
    OutOfMemory,         // a buffer could not be had
    Invalid,             // the archive's records are broken: detail says how
    Unsupported,         // something the reader does not do: detail names it
    FileNotFound,        // no entry has the name asked for
    InvalidPassword,     // AES-encrypted data without the encrypted flag
    Checksum,            // the content does not match its CRC-32
    Decompress,          // the data does not decode: detail is the decoder's message
    LongerThanRecorded,  // the data decodes to more than the recorded size
  };

  Kind kind;
  std::string detail;
  // Where the fault was met; neither is part of the message. The entry
  // being read (empty while the archive's records are), and the byte offset
  // in the source of the record or data at fault, when one applies.
  std::string entry;
  std::optional<uint64_t> offset;
  // The OS error number of an Io error that has one; 0 otherwise.
  int os_error = 0;

  static ZipError of(Kind kind, std::string detail = {}) {
    return {kind, std::move(detail), {}, {}};
  }
  static ZipError io(std::string os_text) { return of(Kind::Io, std::move(os_text)); }
  // An Io error of the OS: os_error_text(err), and err kept.
  static ZipError io_errno(int err);
  static ZipError invalid(const char* detail) { return of(Kind::Invalid, detail); }
  static ZipError unsupported(const char* detail) { return of(Kind::Unsupported, detail); }
  static ZipError decompress(std::string message) {
    return of(Kind::Decompress, std::move(message));
  }

  // The same error, met at this offset unless an offset is known already.
  ZipError at(uint64_t where) && {
    if (!offset) offset = where;
    return std::move(*this);
  }

  // The fault in the words of a failed read: an OS text, "failed to fill
  // whole buffer", "Out of memory", "Invalid checksum", a decompressor's
  // message, kLongerThanRecorded; for the other kinds the same as text().
  std::string message() const;
  // The fault in the words of the archive's reader, which the user reads
  // after "ZIP error: ": "i/o error: " followed by message() for the
  // failures of reading, "invalid Zip archive: {detail}", "unsupported Zip
  // archive: {detail}", "specified file not found in archive" or "The
  // password provided is incorrect".
  std::string text() const;
};

}  // namespace bc::zip
