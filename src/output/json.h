// The JSON encoder: compact or indented text of an ExtractedDocument, in the
// key order of model.h, absent values and empty optional lists left out.
#pragma once

#include <string>
#include <string_view>

#include "output/model.h"

namespace bc {

enum class JsonLayout { Compact, Indented };

// The complete text; no newline after the closing brace. Cannot fail.
std::string encode_json(const ExtractedDocument& doc, JsonLayout layout);

// Appends s to out as a JSON string (quotes and escapes included).
void append_json_string(std::string& out, std::string_view s);

}  // namespace bc
