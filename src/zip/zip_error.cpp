/*
 * Turns a ZipError into the words a user reads. message() and text() each hand the kinds they do
 * not word to the other, and every kind is worded in exactly one of the two switches, so they
 * never call each other in a loop.
 */
#include "zip/zip_error.h"

#include "base/error.h"

namespace bc::zip {

// Keeps the OS number next to its text, so a caller can test the number instead of parsing the
// message.
ZipError ZipError::io_errno(int err) {
  ZipError e = io(os_error_text(err));
  e.os_error = err;
  return e;
}

std::string ZipError::message() const {
  switch (kind) {
    case Kind::Io:
    case Kind::Decompress:
      return detail;
    case Kind::SourceEnded:
      return "failed to fill whole buffer";
    case Kind::OutOfMemory:
      return out_of_memory_message();
    case Kind::Checksum:
      return "Invalid checksum";
    case Kind::LongerThanRecorded:
      return kLongerThanRecorded;
    case Kind::Invalid:
    case Kind::Unsupported:
    case Kind::FileNotFound:
    case Kind::InvalidPassword:
      break;
  }
  // Reached only for Invalid, Unsupported, FileNotFound and InvalidPassword, which text() words
  // without calling back.
  return text();
}

std::string ZipError::text() const {
  switch (kind) {
    case Kind::Invalid:
      return "invalid Zip archive: " + detail;
    case Kind::Unsupported:
      return "unsupported Zip archive: " + detail;
    case Kind::FileNotFound:
      return "specified file not found in archive";
    case Kind::InvalidPassword:
      return "The password provided is incorrect";
    case Kind::Io:
    case Kind::SourceEnded:
    case Kind::OutOfMemory:
    case Kind::Checksum:
    case Kind::Decompress:
    case Kind::LongerThanRecorded:
      break;
  }
  return "i/o error: " + message();
}

}  // namespace bc::zip
