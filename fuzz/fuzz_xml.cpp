// Reads every event of the input, scans every tag's attributes and decodes
// every text. Every start and empty-element tag is checked against a plain
// byte-by-byte scan of the same rules: the name ends at the first white
// space, '/' or '>'; the tag ends at the first '>' after it outside a value
// quoted with '"' or '\''. A second reader on the plain scanning path must
// give the same events and the same error, and so must a third one that
// gets the input a few bytes at a time, as from an inflating thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "package/xml_text.h"
#include "xml/xml_reader.h"
#include "xml/xml_text.h"

namespace {

bool ends_name(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

// The tag starting with '<' at `begin`: its name and the offset after its
// '>'; end == 0 when it is not closed.
struct PlainTag {
  std::string_view name;
  size_t end = 0;
};

PlainTag scan_tag(std::string_view in, size_t begin) {
  size_t p = begin + 1;
  while (p < in.size() && !ends_name(in[p])) ++p;
  PlainTag t{in.substr(begin + 1, p - begin - 1)};
  char quote = 0;
  for (; p < in.size(); ++p) {
    const char c = in[p];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      t.end = p + 1;
      break;
    }
  }
  return t;
}

// Hands out the input `step` bytes more at each wait.
class DripFeed final : public bc::xml::Feed {
 public:
  DripFeed(std::string_view input, size_t step) : input_(input), step_(step) {}
  Fed wait_beyond(size_t have) override {
    const size_t out = have + step_ < input_.size() ? have + step_ : input_.size();
    return {input_.substr(0, out), out == input_.size()};
  }

 private:
  std::string_view input_;
  size_t step_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  bc::xml::Reader reader(input);
  bc::xml::Reader reference(input, bc::cpu::Features{});
  // The drip's size from the input's last byte: 1 to 64 bytes, or 65 and
  // more, across the reader's 64-byte windows.
  DripFeed drip(input, size == 0 ? 1 : 1 + data[size - 1] % 67u);
  bc::xml::Reader dripped(drip);
  bc::xml::Event drip_ev;
  bc::xml::Error drip_err;
  bc::xml::Event ev;
  bc::xml::Event plain_ev;
  bc::xml::Error err;
  bc::xml::Error plain_err;
  std::string scratch;
  size_t checksum = 0;
  for (;;) {
    const bool ok = reader.next(ev, err);
    if (ok != reference.next(plain_ev, plain_err)) __builtin_trap();
    if (ok != dripped.next(drip_ev, drip_err)) __builtin_trap();
    if (!ok) {
      if (err.message != plain_err.message || err.position != plain_err.position) __builtin_trap();
      if (err.message != drip_err.message || err.position != drip_err.position) __builtin_trap();
      break;
    }
    for (const bc::xml::Event* other : {&plain_ev, &drip_ev}) {
      if (ev.kind != other->kind || ev.name != other->name || ev.text != other->text ||
          ev.begin != other->begin || ev.end != other->end) {
        __builtin_trap();
      }
    }
    if (ev.kind == bc::xml::EventKind::Eof) break;
    if (ev.begin > ev.end || ev.end > input.size()) __builtin_trap();
    if (ev.kind == bc::xml::EventKind::StartTag || ev.kind == bc::xml::EventKind::EmptyTag) {
      const PlainTag plain = scan_tag(input, ev.begin);
      if (plain.name != ev.name || plain.end != ev.end) __builtin_trap();
      bc::xml::AttributeScanner scan(ev.text);
      bc::xml::Attribute attr;
      while (scan.next(attr)) checksum += attr.value.size() + bc::xml::local_name(attr.name).size();
      checksum += bc::xml::find_attribute(ev.text, "id").has_value();
    } else if (ev.kind == bc::xml::EventKind::Text) {
      if (auto text = bc::xml::decode_text(ev.text, scratch)) {
        checksum += bc::trim_unicode_whitespace(*text).size();
      }
    }
  }
  return checksum == 1 ? 1 : 0;
}
