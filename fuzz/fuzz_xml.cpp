// Reads every event of the input, scans every tag's attributes and decodes
// every text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "package/xml_text.h"
#include "xml/xml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  bc::xml::Reader reader(input);
  bc::xml::Event ev;
  bc::xml::Error err;
  std::string scratch;
  size_t checksum = 0;
  while (reader.next(ev, err) && ev.kind != bc::xml::EventKind::Eof) {
    if (ev.begin > ev.end || ev.end > input.size()) __builtin_trap();
    if (ev.kind == bc::xml::EventKind::StartTag || ev.kind == bc::xml::EventKind::EmptyTag) {
      bc::xml::AttributeScanner scan(ev.text);
      bc::xml::Attribute attr;
      while (scan.next(attr)) checksum += attr.value.size() + bc::local_name(attr.name).size();
      checksum += bc::find_attribute(ev.text, "id").has_value();
    } else if (ev.kind == bc::xml::EventKind::Text) {
      if (auto text = bc::decode_text(ev.text, scratch)) {
        checksum += bc::trim_unicode_whitespace(*text).size();
      }
    }
  }
  return checksum == 1 ? 1 : 0;
}
