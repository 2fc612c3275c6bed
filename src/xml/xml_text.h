// The XML conventions every reader of the events follows: local names,
// attribute lookup by local name, and the decoding of text. Nothing here
// knows about Word.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bc::xml {

// The part of a qualified name after the first ':'; the whole name when it
// has none. "a:b:c" -> "b:c". Inline, with a byte loop: it runs on every
// tag, and names are a few bytes long.
inline std::string_view local_name(std::string_view qualified) {
  // Word's own prefixes are mostly one letter ("w:", "a:", "r:").
  if (qualified.size() > 2 && qualified[1] == ':' && qualified[0] != ':') [[likely]] {
    return qualified.substr(2);
  }
  for (size_t i = 0; i < qualified.size(); ++i) {
    if (qualified[i] == ':') return qualified.substr(i + 1);
  }
  return qualified;
}

// The raw value of the first attribute (in document order, after the
// scanner's malformed/repeated rules) of the tag's attribute region whose
// local name equals local; nullopt when there is none. Values are not
// unescaped (attribute_text is the identity on the raw value).
std::optional<std::string_view> find_attribute(std::string_view attribute_region,
                                               std::string_view local);

// The raw value of the first attribute whose qualified name is exactly
// qualified (e.g. "r:id").
std::optional<std::string_view> find_attribute_qualified(std::string_view attribute_region,
                                                         std::string_view qualified);

// Decodes the raw content of a text event: the five predefined entities and
// decimal / lowercase-x hexadecimal character references. Returns a view of
// raw itself when it holds no '&', otherwise a view of scratch (overwritten).
// Returns nullopt when decoding fails (the caller then uses empty text).
std::optional<std::string_view> decode_text(std::string_view raw, std::string& scratch);

}  // namespace bc::xml
