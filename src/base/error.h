// ExtractError: the one error type of an extraction, shown by the driver as
// "Error: " followed by display().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error_kind.h"
#include "base/expected.h"

namespace bc {

// The words for memory that could not be had, wherever it is reported: after
// "Error: " as they are, and as a reader's message (out_of_memory_message())
// with a capital, like the readers' other messages.
inline constexpr std::string_view kOutOfMemory = "out of memory";

// kOutOfMemory as a reader's message: "Out of memory".
std::string out_of_memory_message();

struct ExtractError {
  // Io, Zip, Xml, NotADocx (the main document is missing: for a file that
  // is plainly of another kind, see detected_type), OutOfMemory or Limit;
  // never Argument, which only the front ends report.
  ErrorKind kind;
  // The carried error's own text: an OS text "{description} (os error N)",
  // a read failure such as "Invalid checksum", a ZIP reader message or an
  // XML reader message. Empty for NotADocx and OutOfMemory.
  std::string detail;
  // Where the fault lies, for callers that look past the message; neither is
  // printed. The part being read (empty for the archive as a whole), and the
  // byte offset of the fault when known: into the part's text for Xml, into
  // the file otherwise.
  std::string part;
  std::optional<uint64_t> offset;
  // What callers that sort errors may want beyond the message; neither is
  // printed. The OS error number behind the error, when there is one (the
  // file cannot be opened or read: an Io error, or a Zip error of reading
  // the archive); 0 otherwise. And when the file is plainly some other kind
  // of file than a Word document, its name (file_kind_name()); empty
  // otherwise.
  int os_error = 0;
  std::string detected_type;

  static ExtractError io(std::string text) { return {ErrorKind::Io, std::move(text), {}, {}}; }
  // An operating-system error: os_error_text(err).
  static ExtractError io_errno(int err);
  static ExtractError zip(std::string text) { return {ErrorKind::Zip, std::move(text), {}, {}}; }
  static ExtractError xml(std::string text, uint64_t at) {
    return {ErrorKind::Xml, std::move(text), {}, at};
  }
  static ExtractError missing_main_document() { return {ErrorKind::NotADocx, {}, {}, {}}; }
  // Memory ran out while the document's content was being built.
  static ExtractError out_of_memory() { return {ErrorKind::OutOfMemory, {}, {}, {}}; }
  // A bound of the extraction's limits was exceeded; text names it.
  static ExtractError limit(std::string text) {
    return {ErrorKind::Limit, std::move(text), {}, {}};
  }

  // The same error, naming the part it arose in unless it names one already.
  ExtractError in_part(std::string_view name) &&;

  // "IO error: ...", "ZIP error: ...", "XML error: ...", "out of memory" or
  // "Not a valid DOCX file (missing word/document.xml)".
  std::string display() const;
};

// The shared kind of an error: its name, and the C API's status number.
ErrorKind error_kind(const ExtractError& error);

// The text of an OS error number: "{strerror} (os error {err})".
std::string os_error_text(int err);

template <class T>
using Result = Expected<T, ExtractError>;

}  // namespace bc
