// The styles cutter: table and character styles and the latent-style list
// cut out of a styles part's text by searches for their names, before the
// XML reader sees it. parse_styles_uncut is the reading it must agree with.
#include "parser/styles_cutter.h"

#include <string.h>

#include "xml/xml_reader.h"
#include "xml/xml_text.h"

namespace bc {

namespace {

bool is_xml_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The offset of the next 'y' at or after from; npos when there is none.
// Both names the cutting below looks for, "style" and "latentStyles", hold
// a 'y', a letter rare in the markup around them: memchr for it is far
// cheaper than a substring search, which stops at every '<'.
size_t next_y(std::string_view xml, size_t from) {
  if (from >= xml.size()) return std::string_view::npos;
  const void* at = memchr(xml.data() + from, 'y', xml.size() - from);
  return at == nullptr ? std::string_view::npos
                       : static_cast<size_t>(static_cast<const char*>(at) - xml.data());
}

// Whether xml holds text at offset at (which may lie outside it).
bool text_at(std::string_view xml, size_t at, std::string_view text) {
  return at <= xml.size() && xml.substr(at, text.size()) == text;
}

// Offset of the first opener (a byte mark preceded by '<') at or after from.
size_t find_opener(std::string_view xml, char mark, size_t from) {
  for (;;) {
    if (from >= xml.size()) return std::string_view::npos;
    const void* found = memchr(xml.data() + from, mark, xml.size() - from);
    if (found == nullptr) return std::string_view::npos;
    const size_t at = static_cast<size_t>(static_cast<const char*>(found) - xml.data());
    if (at > 0 && xml[at - 1] == '<') return at - 1;
    from = at + 1;
  }
}

// The end of the start tag that begins at lt (the offset of its '>'), with
// quoted values skipped whole; npos when the text ends first.
size_t start_tag_end(std::string_view xml, size_t lt) {
  char quote = 0;
  for (size_t i = lt + 1; i < xml.size(); ++i) {
    const char c = xml[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// The offset just past the end tag </qname> (white space allowed before its
// '>') that closes an element whose start tag ends before `from`; npos when
// there is none. Elements of the same name opened on the way are closed
// first: well-formed text may nest styles where no schema allows it, and the
// XML reader pairs the tags so. qname ends in the local name whose 'y' is at
// y_in_local.
size_t end_tag_after(std::string_view xml, std::string_view qname, size_t y_in_local, size_t from) {
  const size_t colon = qname.rfind(':');
  const size_t prefix = colon == std::string_view::npos ? 0 : colon + 1;
  // Offsets of the 'y' from the '<' of an end tag and of a start tag.
  const size_t y_in_end = 2 + prefix + y_in_local;
  const size_t y_in_start = 1 + prefix + y_in_local;
  size_t open = 0;
  for (size_t y = next_y(xml, from); y != std::string_view::npos; y = next_y(xml, y + 1)) {
    if (y >= from + y_in_end) {
      const size_t lt = y - y_in_end;
      if (text_at(xml, lt, "</") && text_at(xml, lt + 2, qname)) {
        size_t i = lt + 2 + qname.size();
        while (i < xml.size() && is_xml_space(xml[i])) ++i;
        if (i < xml.size() && xml[i] == '>') {
          if (open == 0) return i + 1;
          --open;
          y = i;
          continue;
        }
      }
    }
    if (y >= from + y_in_start) {
      const size_t lt = y - y_in_start;
      const size_t after = lt + 1 + qname.size();
      if (xml[lt] == '<' && text_at(xml, lt + 1, qname) && after < xml.size() &&
          (is_xml_space(xml[after]) || xml[after] == '>' || xml[after] == '/')) {
        const size_t gt = start_tag_end(xml, lt);
        if (gt == std::string_view::npos) return std::string_view::npos;
        if (xml[gt - 1] != '/') ++open;
        y = gt;
      }
    }
  }
  return std::string_view::npos;
}

// The '<' that opens the tag whose local name starts at `local`, when that
// name is an element's (after '<' or '<prefix:'); npos otherwise.
size_t tag_open_before(std::string_view xml, size_t local) {
  if (local == 0) return std::string_view::npos;
  if (xml[local - 1] == '<') return local - 1;
  if (xml[local - 1] != ':') return std::string_view::npos;
  size_t i = local - 1;
  while (i > 0 && xml[i - 1] != '<' && xml[i - 1] != ':' && xml[i - 1] != '/' &&
         !is_xml_space(xml[i - 1]) && xml[i - 1] != '>' && xml[i - 1] != '"' && xml[i - 1] != '\'')
    --i;
  return i > 0 && i < local - 1 && xml[i - 1] == '<' ? i - 1 : std::string_view::npos;
}

// Comments, CDATA sections and processing instructions, which may hold
// text that looks like markup: where the next one starts and ends.
class Opaque {
 public:
  explicit Opaque(std::string_view xml) : xml_(xml) {}
  // Moves past every such span that starts before `at`; false when one is
  // not closed. Then `end()` is where the last one passed ends (or 0).
  bool pass_before(size_t at) {
    for (;;) {
      if (next_ == kUnknown || next_ < from_) find_next();
      if (next_ == std::string_view::npos || next_ >= at) return true;
      const void* found =
          memmem(xml_.data() + next_ + 2, xml_.size() - next_ - 2, close_.data(), close_.size());
      if (found == nullptr) return false;
      const size_t close = static_cast<size_t>(static_cast<const char*>(found) - xml_.data());
      from_ = close + close_.size();
      next_ = kUnknown;
    }
  }
  size_t end() const { return from_; }

 private:
  static constexpr size_t kUnknown = std::string_view::npos - 1;
  void find_next() {
    next_ = find_opener(xml_, '?', from_);
    if (next_ != std::string_view::npos) close_ = "?>";
    for (size_t bang = find_opener(xml_, '!', from_); bang < next_;
         bang = find_opener(xml_, '!', bang + 2)) {
      if (text_at(xml_, bang, "<!--")) {
        next_ = bang;
        close_ = "-->";
      } else if (text_at(xml_, bang, "<![CDATA[")) {
        next_ = bang;
        close_ = "]]>";
      }
    }
  }
  std::string_view xml_;
  size_t from_ = 0;
  size_t next_ = kUnknown;
  std::string_view close_;
};

}  // namespace

// The elements are found by searches for their names alone, the end tag of
// a cut element by searching for it, counting any element of the same name
// inside; comments, CDATA sections and processing instructions are stepped
// over whole, and one inside a cut element stops the cutting. When an end
// tag or the end of a comment is missing, the rest of the text is kept as it
// is.
bool cut_unused_styles(std::string_view xml, std::string& kept) {
  Opaque opaque(xml);
  size_t keep_from = 0;
  bool cut = false;
  for (size_t y = next_y(xml, 0); y != std::string_view::npos; y = next_y(xml, y + 1)) {
    // The name around this 'y', if it is one of the two.
    size_t y_in_local;
    if (y >= 2 && text_at(xml, y - 2, "style")) {
      y_in_local = 2;
    } else if (y >= 8 && text_at(xml, y - 8, "latentStyles")) {
      y_in_local = 8;
    } else {
      continue;
    }
    const bool latent = y_in_local == 8;
    const size_t local = y - y_in_local;
    const size_t after = local + (latent ? 12 : 5);
    const size_t lt = tag_open_before(xml, local);
    if (lt == std::string_view::npos || after >= xml.size() ||
        !(is_xml_space(xml[after]) || xml[after] == '>' || xml[after] == '/'))
      continue;
    if (!opaque.pass_before(lt)) break;
    if (lt < opaque.end()) {  // inside a comment or the like
      y = opaque.end() - 1;
      continue;
    }
    const size_t gt = start_tag_end(xml, lt);
    if (gt == std::string_view::npos) break;
    y = gt;
    if (xml[gt - 1] == '/') continue;  // empty: nothing worth cutting
    if (!latent) {
      std::string_view type = "paragraph";
      xml::AttributeScanner scan(xml.substr(after, gt - after));
      xml::Attribute attr;
      while (scan.next(attr)) {
        if (xml::local_name(attr.name) == "type") type = attr.value;
      }
      if (type != "table" && type != "character") continue;
    }
    const size_t end = end_tag_after(xml, xml.substr(lt + 1, after - lt - 1), y_in_local, gt + 1);
    if (end == std::string_view::npos || !opaque.pass_before(end)) break;
    // A comment or the like inside the element may hold text that looks
    // like its tags, which the search above counted: keep the rest as it is.
    if (opaque.end() > lt) break;
    if (!cut) kept.reserve(xml.size() / 4);
    kept.append(xml.substr(keep_from, lt - keep_from));
    keep_from = end;
    y = end - 1;
    cut = true;
  }
  if (cut) kept.append(xml.substr(keep_from));
  return cut;
}

}  // namespace bc
