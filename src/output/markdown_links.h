// The hyperlinks of an extracted text. The body parser writes a hyperlink
// into the text as "[" TEXT "](" URL ")", and nothing marks it apart from
// typed text that looks the same: the Markdown encoder takes either for a
// link, which reads back as the same text.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/cpu.h"

namespace bc {

// Where a link stands in its text, by byte offsets.
struct Link {
  size_t start;     // the "["
  size_t text_end;  // the "](" after the text
  size_t url_end;   // the ")" after the url

  std::string_view text(std::string_view s) const {
    return s.substr(start + 1, text_end - start - 1);
  }
  std::string_view url(std::string_view s) const {
    return s.substr(text_end + 2, url_end - text_end - 2);
  }
};

// Finds the links of one text, left to right. A link's "[" is the one that
// balances the brackets before its "](", and its url ends at the first ")"
// that balances the parentheses after it. A url is scanned no further than
// kMaxUrlScan bytes, and the search gives up after kMaxFalseStarts "](" that
// begin no link, so that text full of brackets costs linear time; what is
// not taken for a link stays plain text.
class LinkFinder {
 public:
  static constexpr size_t kMaxUrlScan = size_t{64} << 10;
  static constexpr int kMaxFalseStarts = 64;

  // opens: a list reused for the open brackets, so a search allocates
  // nothing once it has grown.
  LinkFinder(std::string_view text, std::vector<size_t>& opens, cpu::Features features)
      : text_(text), opens_(opens), features_(features) {}

  // The first link that starts at or after pos; false when there is none.
  bool next(size_t pos, Link& link);

 private:
  bool url_close(size_t from, size_t& close) const;

  std::string_view text_;
  std::vector<size_t>& opens_;
  const cpu::Features features_;
  int false_starts_ = 0;
};

}  // namespace bc
