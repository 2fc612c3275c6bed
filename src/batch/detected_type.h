// The batch's words for a file the library found to be plainly no Word
// document (brindlecut_result_detected_type).
#pragma once

#include <string_view>

namespace bc::batch {

// A message a user understands for a detected type ("pdf": "a PDF file, not
// a Word document"); empty for a type this program does not know.
std::string_view describe_detected_type(std::string_view type);

}  // namespace bc::batch
