#include "output/markdown_links.h"

#include <algorithm>

#include "output/markdown_scan.h"

namespace bc {

bool LinkFinder::next(size_t pos, Link& link) {
  if (false_starts_ >= kMaxFalseStarts) return false;
  if (text_.find("](", pos) == std::string_view::npos) return false;
  // The open brackets since pos, innermost last.
  opens_.clear();
  const char* const base = text_.data();
  const char* const end = base + text_.size();
  // Brackets are among the bytes the Markdown scan stops at.
  for (const char* p = base + pos; (p = find_markdown_special(base, p, end, features_)) < end;
       ++p) {
    if (*p == '[') {
      opens_.push_back(static_cast<size_t>(p - base));
      continue;
    }
    if (*p != ']' || opens_.empty()) continue;
    if (p + 1 < end && p[1] == '(') {
      const auto i = static_cast<size_t>(p - base);
      size_t url_end;
      if (url_close(i + 2, url_end)) {
        link = Link{opens_.back(), i, url_end};
        return true;
      }
      if (++false_starts_ >= kMaxFalseStarts) return false;
    }
    opens_.pop_back();
  }
  return false;
}

bool LinkFinder::url_close(size_t from, size_t& close) const {
  int depth = 0;
  const size_t limit = std::min(text_.size(), from + kMaxUrlScan);
  for (size_t k = from; k < limit; ++k) {
    const char c = text_[k];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0) {
        close = k;
        return true;
      }
      --depth;
    }
  }
  return false;
}

}  // namespace bc
