// The cells of a table the Markdown writer writes as HTML (one with merged
// cells or ragged rows). Markdown is not read inside an HTML block, so a
// cell's text is escaped as HTML only: kHtmlSpecials (markdown_chars.h) as
// references, and its recorded links (LinkSpan) as <a> elements.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "output/markdown_chars.h"
#include "output/markdown_inline.h"
#include "output/markdown_links.h"
#include "output/model.h"

namespace bc::markdown {

// Text in HTML: kHtmlSpecials as references, a line feed as <br> (in an
// attribute value, as a reference).
template <class Out>
void html_text(Out& out, std::string_view s, bool attribute = false) {
  const char* p = s.data();
  const char* const end = p + s.size();
  while (p < end) {
    const char* q = p;
    while (q < end && !kHtmlSet[static_cast<unsigned char>(*q)]) ++q;
    if (q != p) out.put(p, static_cast<size_t>(q - p));
    if (q == end) break;
    switch (*q) {
      case '&':
        put(out, "&amp;");
        break;
      case '<':
        put(out, "&lt;");
        break;
      case '>':
        put(out, "&gt;");
        break;
      case '"':
        put(out, "&quot;");
        break;
      case '\n':
        if (attribute) {
          put_reference(out, '\n');
        } else {
          put(out, "<br>");
        }
        break;
      default:
        put_reference(out, static_cast<unsigned char>(*q));
        break;
    }
    p = q + 1;
  }
}

// A cell's content, between its <td> and </td>: the text with its links and
// its marks at places (each_marked; mark(i) writes the i-th as text), then
// its pictures with their alt texts when images is set.
template <class Out, class Mark>
void html_cell(Out& out, const TableCell& cell, std::span<const LinkSpan> links,
               std::span<const uint32_t> places, Mark&& mark, bool images) {
  each_marked(
      cell.text, links, places, [&](std::string_view piece, bool) { html_text(out, piece); },
      [&](std::string_view label, std::string_view url, bool) {
        put(out, "<a href=\"");
        html_text(out, url, true);
        put(out, "\">");
        html_text(out, label);
        put(out, "</a>");
      },
      mark);
  if (!images) return;
  const CellWordView* word = cell.word.get();
  const bool alts = word && word->image_alts.size() == cell.images.size();
  for (size_t i = 0; i < cell.images.size(); ++i) {
    put(out, "<img src=\"");
    html_text(out, cell.images[i], true);
    put(out, "\" alt=\"");
    if (alts) html_text(out, word->image_alts[i], true);
    put(out, "\">");
  }
}

}  // namespace bc::markdown
