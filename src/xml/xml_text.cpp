/*
 * Looks up attributes in a tag's attribute region, either by local name or by exact qualified
 * name, by walking an AttributeScanner and taking its first match. Also decodes text content: the
 * five predefined entities and numeric character references are resolved into scratch, while text
 * with no '&' comes back as the raw view.
 */
#include "xml/xml_text.h"

#include "base/ascii.h"
#include "base/utf8.h"
#include "xml/xml_reader.h"

namespace bc::xml {

std::optional<std::string_view> find_attribute(std::string_view attribute_region,
                                               std::string_view local) {
  AttributeScanner scan(attribute_region);
  Attribute attr;
  while (scan.next(attr)) {
    // An unprefixed name matches too: local "val" finds both "w:val" and "val".
    if (local_name(attr.name) == local) return attr.value;
  }
  return std::nullopt;
}

std::optional<std::string_view> find_attribute_qualified(std::string_view attribute_region,
                                                         std::string_view qualified) {
  AttributeScanner scan(attribute_region);
  Attribute attr;
  while (scan.next(attr)) {
    // No prefix stripping: "r:id" does not match "id".
    if (attr.name == qualified) return attr.value;
  }
  return std::nullopt;
}

namespace {

// The code point of a character reference body ("#65", "#x41"); nullopt
// when it is not a number, is 0, a surrogate or above U+10FFFF.
std::optional<uint32_t> char_reference(std::string_view ref) {
  uint32_t base = 10;
  // ref is the body between '&' and ';', so ref[0] is '#'.
  size_t i = 1;  // after '#'
  // Only lowercase 'x' selects hex; "#X41" then fails, since 'X' is not a decimal digit.
  if (i < ref.size() && ref[i] == 'x') {
    base = 16;
    ++i;
  }
  // "#" or "#x" with no digits fails.
  if (i >= ref.size()) return std::nullopt;
  uint32_t cp = 0;
  for (; i < ref.size(); ++i) {
    const int d =
        base == 16 ? hex_digit(ref[i]) : (ref[i] >= '0' && ref[i] <= '9' ? ref[i] - '0' : -1);
    if (d < 0) return std::nullopt;
    // cp is at most 0x10FFFF before this step, so cp * 16 + 15 fits in 32 bits.
    cp = cp * base + static_cast<uint32_t>(d);
    // Stop before a long digit string can overflow.
    if (cp > 0x10FFFF) return std::nullopt;
  }
  if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return cp;
}

}  // namespace

std::optional<std::string_view> decode_text(std::string_view raw, std::string& scratch) {
  size_t amp = raw.find('&');
  if (amp == std::string_view::npos) return raw;
  scratch.clear();
  size_t done = 0;
  while (amp != std::string_view::npos) {
    scratch.append(raw, done, amp - done);
    const size_t semi = raw.find(';', amp + 1);
    // A '&' with no ';' after it fails the whole text.
    if (semi == std::string_view::npos) return std::nullopt;
    // For "a&lt;b": amp = 1, semi = 4, ref = "lt", and done becomes 5.
    const std::string_view ref = raw.substr(amp + 1, semi - amp - 1);
    if (ref == "lt") {
      scratch += '<';
    } else if (ref == "gt") {
      scratch += '>';
    } else if (ref == "amp") {
      scratch += '&';
    } else if (ref == "apos") {
      scratch += '\'';
    } else if (ref == "quot") {
      scratch += '"';
    } else if (!ref.empty() && ref[0] == '#') {
      const std::optional<uint32_t> cp = char_reference(ref);
      if (!cp) return std::nullopt;
      append_utf8(scratch, *cp);
    } else {
      return std::nullopt;
    }
    done = semi + 1;
    amp = raw.find('&', done);
  }
  // Appends the tail after the last reference.
  scratch.append(raw, done);
  return std::string_view(scratch);
}

}  // namespace bc::xml
