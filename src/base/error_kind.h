// The kinds of failure as every front end names them.
#pragma once

#include <string_view>

namespace bc {

// The C API's error statuses (the same numbers as brindlecut_status), the
// Python module's exceptions and the "kind" of a batch record's error.
enum class ErrorKind { Io = 1, Zip, Xml, NotADocx, Limit, OutOfMemory, Argument };

// "io", "zip", "xml", "not_a_docx", "limit", "out_of_memory", "argument":
// views of string literals, so data() ends in a NUL.
constexpr std::string_view error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Io:
      return "io";
    case ErrorKind::Zip:
      return "zip";
    case ErrorKind::Xml:
      return "xml";
    case ErrorKind::NotADocx:
      return "not_a_docx";
    case ErrorKind::Limit:
      return "limit";
    case ErrorKind::OutOfMemory:
      return "out_of_memory";
    case ErrorKind::Argument:
      return "argument";
  }
  return {};
}

}  // namespace bc
