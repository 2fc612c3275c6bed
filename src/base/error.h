// ExtractError: the one error type of an extraction, shown by the driver as
// "Error: " followed by display().
#pragma once

#include <string>

#include "base/expected.h"

namespace bc {

struct ExtractError {
  enum class Kind { Io, Zip, Xml, MissingMainDocument };

  Kind kind;
  // The carried error's own text: an OS text "{description} (os error N)",
  // a read failure such as "Invalid checksum", a ZIP reader message or an
  // XML reader message. Empty for MissingMainDocument.
  std::string detail;

  static ExtractError io(std::string text) { return {Kind::Io, std::move(text)}; }
  // An operating-system error: strerror(err) followed by " (os error N)".
  static ExtractError io_errno(int err);
  static ExtractError zip(std::string text) { return {Kind::Zip, std::move(text)}; }
  static ExtractError xml(std::string text) { return {Kind::Xml, std::move(text)}; }
  static ExtractError missing_main_document() { return {Kind::MissingMainDocument, {}}; }

  // "IO error: ...", "ZIP error: ...", "XML error: ..." or
  // "Not a valid DOCX file (missing word/document.xml)".
  std::string display() const;
};

// The text of an OS error number: "{strerror} (os error {err})".
std::string os_error_text(int err);

template <class T>
using Result = Expected<T, ExtractError>;

}  // namespace bc
