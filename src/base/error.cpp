#include "base/error.h"

#include <cstring>

namespace bc {

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

ExtractError ExtractError::io_errno(int err) {
  return io(os_error_text(err));
}

std::string ExtractError::display() const {
  switch (kind) {
    case Kind::Io:
      return "IO error: " + detail;
    case Kind::Zip:
      return "ZIP error: " + detail;
    case Kind::Xml:
      return "XML error: " + detail;
    case Kind::MissingMainDocument:
      break;
  }
  return "Not a valid DOCX file (missing word/document.xml)";
}

}  // namespace bc
