/*
 * Maps the library's detected-type names to sentences for the user, saying what the file is and,
 * where there is one, how to turn it into a .docx.
 */
#include "batch/detected_type.h"

namespace bc::batch {

std::string_view describe_detected_type(std::string_view type) {
  if (type == "empty") return "an empty file (0 bytes), not a Word document";
  if (type == "encrypted_office") {
    return "an encrypted (password-protected) Office document; remove the password in Word "
           "and save it again to extract it";
  }
  if (type == "doc") {
    return "a Word 97-2003 document (.doc, an OLE2 compound file), not a .docx; open it in "
           "Word and save it as a Word Document (.docx)";
  }
  if (type == "pdf") return "a PDF file, not a Word document";
  if (type == "rtf") return "an RTF document, not a .docx; Word can open it and save it as .docx";
  if (type == "html") return "an HTML page, not a Word document";
  // An unknown type gives an empty view, which run_job takes as the cue to keep the library's own
  // message.
  return {};
}

}  // namespace bc::batch
