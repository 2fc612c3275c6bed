// The hyperlinks the Markdown writer makes: only those the parser recorded
// (LinkSpan), never typed text that looks like one, and only to addresses a
// reader can follow without running anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "output/model.h"

namespace bc::markdown {

// Whether a link to url may be written: its scheme is http, https, mailto or
// ftp, or it has none (a relative reference or a fragment). The scheme is
// read as a browser reads it, after dropping the leading controls and spaces
// and every tab and line feed, so that "java\tscript:" is javascript: too.
bool is_safe_destination(std::string_view url);

// Whether span stands in text as a link at or after offset from: inside the
// text, with its brackets where it says.
bool link_fits(const LinkSpan& span, std::string_view text, size_t from);

// Walks text by its links: the text between them goes to plain(piece, tail),
// tail being true for the piece that ends the text; each link that may be
// written goes to linked(label, url, tail); a link that may not (no address,
// or one not safe) is its label, and goes to plain. Spans that do not fit
// the text, or overlap the one before, are ignored: their text is plain.
template <class Plain, class Linked>
void each_link(std::string_view text, std::span<const LinkSpan> links, Plain&& plain,
               Linked&& linked) {
  size_t pos = 0;
  for (const LinkSpan& span : links) {
    if (!link_fits(span, text, pos)) continue;
    if (span.start != pos) plain(text.substr(pos, span.start - pos), false);
    pos = span.end;
    const bool tail = pos == text.size();
    const std::string_view url = span.url(text);
    if (url.empty() || !is_safe_destination(url)) {
      plain(span.label(text), tail);
    } else {
      linked(span.label(text), url, tail);
    }
  }
  if (pos != text.size()) plain(text.substr(pos), true);
}

// each_link with marks (note references) at places, ascending byte offsets
// into text: mark(i) is called for the i-th where it stands, a mark before
// text[at] before it, one inside a link after the link, one past the text
// at its end. plain's tail is true only for the piece that ends the text
// with no mark after it.
template <class Plain, class Linked, class Mark>
void each_marked(std::string_view text, std::span<const LinkSpan> links,
                 std::span<const uint32_t> places, Plain&& plain, Linked&& linked, Mark&& mark) {
  size_t m = 0;
  const auto marks_to = [&](size_t at) {
    while (m < places.size() && places[m] <= at) mark(m++);
  };
  const auto offset = [&](std::string_view piece) {
    return static_cast<size_t>(piece.data() - text.data());
  };
  each_link(
      text, links,
      [&](std::string_view piece, bool tail) {
        size_t from = offset(piece);
        const size_t end = from + piece.size();
        marks_to(from);
        while (m < places.size() && places[m] < end) {
          plain(text.substr(from, places[m] - from), false);
          from = places[m];
          marks_to(from);
        }
        plain(text.substr(from, end - from), tail && m == places.size());
      },
      [&](std::string_view label, std::string_view url, bool tail) {
        // The "[" before the label; the ")" after the url ends the link.
        marks_to(offset(label) - 1);
        linked(label, url, tail && m == places.size());
        const size_t end = offset(url) + url.size() + 1;
        while (m < places.size() && places[m] < end) mark(m++);
      });
  while (m < places.size()) mark(m++);
}

}  // namespace bc::markdown
