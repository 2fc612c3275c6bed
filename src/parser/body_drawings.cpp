// The word view's reading of drawings: a picture's alt text, and markup
// compatibility's alternatives (mc:AlternateContent), of which one is read:
// the first mc:Choice whose required namespaces the parser reads, else the
// mc:Fallback. Word saves a text box both as a drawing (in a choice that
// requires wps) and as VML (in the fallback), so reading both would give
// its text twice.
#include <array>
#include <string_view>

#include "parser/body_state.h"
#include "xml/xml_reader.h"
#include "xml/xml_text.h"

namespace bc::body {

namespace {

// The namespaces, by the prefixes Word declares for them, whose content the
// parser reads as it reads the rest: shapes, groups, canvases and ink
// (text boxes inside them), Word 2010 and later additions to
// WordprocessingML and DrawingML, and VML. A choice that requires any other
// (charts, say, or w16se's symbols, whose character only the fallback's
// text holds) is passed over for what follows it.
constexpr std::array<std::string_view, 16> kUnderstood = {
    "wps",    "wpg",    "wpc",   "wpi", "wp14", "w14", "w15", "w16",
    "w16cid", "w16cex", "w16du", "a14", "pic",  "v",   "o",   "w10"};

bool understood(std::string_view requires_list) {
  bool any = false;
  size_t pos = 0;
  while (pos < requires_list.size()) {
    const size_t end = std::min(requires_list.find(' ', pos), requires_list.size());
    const std::string_view prefix = requires_list.substr(pos, end - pos);
    pos = end + 1;
    if (prefix.empty()) continue;
    bool known = false;
    for (const std::string_view u : kUnderstood) known = known || u == prefix;
    if (!known) return false;
    any = true;
  }
  return any;
}

}  // namespace

void BodyParser::picture_alt(Tag tag, std::string_view attributes) {
  std::optional<std::string_view> raw;
  if (tag == Tag::DocPr) {
    raw = xml::find_attribute(attributes, "descr");
    if (!raw || raw->empty()) raw = xml::find_attribute(attributes, "title");
  } else {
    raw = xml::find_attribute(attributes, "alt");
  }
  open_.picture_alt.clear();
  if (!raw || raw->empty()) return;
  if (const std::optional<std::string_view> alt = xml::decode_text(*raw, decode_scratch_)) {
    open_.picture_alt.assign(*alt);
    charge(alt->size());
  }
}

void BodyParser::alternate_start() {
  open_.alternate_taken.push_back(false);
}

void BodyParser::alternate_end() {
  if (!open_.alternate_taken.empty()) open_.alternate_taken.pop_back();
}

// True when the alternative is not the one read: its content is then passed
// over whole.
bool BodyParser::choose_alternative(Tag tag, std::string_view attributes) {
  // A choice or fallback outside any AlternateContent is read as it stands.
  if (open_.alternate_taken.empty()) return false;
  if (open_.alternate_taken.back()) return true;
  if (tag == Tag::Choice && !understood(xml::find_attribute(attributes, "Requires").value_or("")))
    return true;
  open_.alternate_taken.back() = true;
  return false;
}

}  // namespace bc::body
