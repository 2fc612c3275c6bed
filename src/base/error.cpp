#include "base/error.h"

#include <cstring>

#include "base/ascii.h"

namespace bc {

std::string out_of_memory_message() {
  std::string text(kOutOfMemory);
  text[0] = ascii_upper(text[0]);
  return text;
}

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

ExtractError ExtractError::io_errno(int err) {
  ExtractError e = io(os_error_text(err));
  e.os_error = err;
  return e;
}

ExtractError ExtractError::in_part(std::string_view name) && {
  if (part.empty()) part = name;
  return std::move(*this);
}

std::string ExtractError::display() const {
  switch (kind) {
    case ErrorKind::Io:
      return "IO error: " + detail;
    case ErrorKind::Zip:
      return "ZIP error: " + detail;
    case ErrorKind::Xml:
      return "XML error: " + detail;
    case ErrorKind::OutOfMemory:
      return std::string(kOutOfMemory);
    case ErrorKind::Limit:
      return detail;
    case ErrorKind::NotADocx:
    case ErrorKind::Argument:
      break;
  }
  return "Not a valid DOCX file (missing word/document.xml)";
}

ErrorKind error_kind(const ExtractError& error) {
  // The message stays the command line's, which calls these ZIP errors: the
  // archive reader met them. The kind says what went wrong.
  if (!error.detected_type.empty()) return ErrorKind::NotADocx;
  if (error.os_error != 0) return ErrorKind::Io;
  // A missing main document is the kind's own; Argument never arises here.
  return error.kind == ErrorKind::Argument ? ErrorKind::Io : error.kind;
}

}  // namespace bc
