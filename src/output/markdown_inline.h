// The Markdown writer's inline text: the escaping of a text (the character
// classes are in markdown_chars.h), its recorded links, link destinations
// and picture lists. A template over the output policy of sinks.h; the block
// layout (markdown.cpp) tells it, for each piece of content, how line feeds
// are written and how far a line after a hard break is indented.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/cpu.h"
#include "output/markdown_chars.h"
#include "output/markdown_links.h"
#include "output/markdown_scan.h"
#include "output/model.h"
#include "output/sinks.h"

namespace bc::markdown {

// How a line feed in the text is written, by where the text stands.
enum class Breaks {
  Hard,       // a paragraph or list item: backslash at the line's end
  Reference,  // a heading, which is one line: "&#10;"
  Html,       // a pipe-table cell, which is one line: "<br>"
};

template <class Out>
[[gnu::always_inline]] inline void put(Out& out, std::string_view s) {
  out.put(s.data(), s.size());
}

template <class Out>
void put_spaces(Out& out, size_t n) {
  if (n == 0) return;
  static constexpr char kSpaces[] = "                                ";
  for (; n > sizeof kSpaces - 1; n -= sizeof kSpaces - 1) out.put(kSpaces, sizeof kSpaces - 1);
  out.put(kSpaces, n);
}

// A numeric character reference: "&#" cp ";".
template <class Out>
void put_reference(Out& out, uint32_t cp) {
  put(out, "&#");
  bc::put_uint(out, cp);
  out.put(';');
}

template <class Out>
class InlineWriter {
 public:
  InlineWriter(Out& out, cpu::Features features) : out_(out), features_(features) {}

  // Sets how the text from here on is written: line feeds, the indent of a
  // line after a hard break, and whether the next character begins a line.
  void begin(Breaks breaks, size_t continuation, bool line_start = true) {
    breaks_ = breaks;
    continuation_ = continuation;
    line_start_ = line_start;
  }
  // After markup that the text goes on from, not at a line's start.
  void mid_line() { line_start_ = false; }

  // Text with its recorded links as Markdown links; `last` when nothing of
  // the block follows it.
  void linked_text(std::string_view s, std::span<const LinkSpan> links, bool last) {
    if (links.empty()) [[likely]] {
      text(s, last);
      return;
    }
    each_link(
        s, links, [&](std::string_view piece, bool tail) { text(piece, tail && last); },
        [&](std::string_view label, std::string_view url, bool) { link(label, url); });
  }

  // linked_text with marks at places (each_marked): put_mark(i) writes the
  // i-th.
  template <class PutMark>
  void marked_text(std::string_view s, std::span<const LinkSpan> links,
                   std::span<const uint32_t> places, PutMark&& put_mark, bool last) {
    each_marked(
        s, links, places, [&](std::string_view piece, bool tail) { text(piece, tail && last); },
        [&](std::string_view label, std::string_view url, bool) { link(label, url); },
        [&](size_t i) {
          put_mark(i);
          line_start_ = false;
        });
  }

  void link(std::string_view label, std::string_view url) {
    out_.put('[');
    line_start_ = false;
    text(label, false);
    put(out_, "](");
    destination(url);
    out_.put(')');
    line_start_ = false;
  }

  // Pictures as "![ALT](NAME)", with the alt texts parallel to names when
  // there are (the word view): escaped as text on one line.
  void image_list(const std::vector<std::string>& names,
                  const std::vector<std::string>& alts = {}) {
    const bool with_alts = alts.size() == names.size();
    for (size_t i = 0; i < names.size(); ++i) {
      put(out_, "![");
      if (with_alts && !alts[i].empty()) {
        const Breaks breaks = breaks_;
        breaks_ = Breaks::Reference;
        line_start_ = false;
        text(alts[i], false);
        breaks_ = breaks;
      }
      put(out_, "](");
      destination(names[i]);
      out_.put(')');
    }
  }

  // A link destination: bare, or in angle brackets when it holds white
  // space, control characters or parentheses; kDestinationSpecials escaped
  // or as references.
  void destination(std::string_view url) {
    bool pointy = !url.empty() && url.front() == '<';
    for (char c : url) {
      if (static_cast<unsigned char>(c) <= 0x20 || c == '(' || c == ')') pointy = true;
    }
    if (pointy) out_.put('<');
    const char* p = url.data();
    const char* const end = p + url.size();
    while (p < end) {
      const char* q = p;
      while (q < end && !kDestinationSet[static_cast<unsigned char>(*q)]) ++q;
      if (q != p) out_.put(p, static_cast<size_t>(q - p));
      if (q == end) break;
      const char c = *q;
      if (c == '\n' || c == '\r') {
        put_reference(out_, static_cast<unsigned char>(c));
      } else {
        if (c != '&' || starts_reference(q, end)) out_.put('\\');
        out_.put(c);
      }
      p = q + 1;
    }
    if (pointy) out_.put('>');
  }

  // Writes s with every markup character escaped: kInlineSpecials anywhere,
  // kLineStartSpecials at a line's start, kBeforeBracketSpecials at its end.
  // `last`: nothing of the block follows s, so white space at its end would
  // be stripped.
  void text(std::string_view s, bool last) {
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p < end) {
      if (line_start_) {
        line_start_ = false;
        p = line_start(p, end);
        if (p == end) break;
      }
      const char* q = find_markdown_special(s.data(), p, end, features_);
      const bool line_end =
          q == end ? last : *q == '\n' && breaks_ == Breaks::Hard && !(q + 1 == end && last);
      size_t run = static_cast<size_t>(q - p);
      if (line_end) {
        const size_t space = trailing_space(p, q);
        if (space != 0) {
          out_.put(p, run - space);
          size_t length;
          put_reference(out_, decode(q - space, q, length));
          run = 0;
        }
      } else if (q == end && run != 0 &&
                 kBeforeBracketSpecials.find(q[-1]) != std::string_view::npos) {
        // A "[" of markup may follow: a link, a note reference or a picture.
        out_.put(p, run - 1);
        out_.put('\\');
        out_.put(q[-1]);
        run = 0;
      }
      if (run != 0) out_.put(p, run);
      if (q == end) break;
      special(q, end, last);
      p = q + 1;
    }
  }

 private:
  // Writes the start of a line: white space as a character reference (a
  // reader would strip it or take it for indentation), and the characters
  // that would begin a list, a thematic break or a setext underline escaped.
  // Returns where ordinary escaping goes on.
  const char* line_start(const char* p, const char* end) {
    if (!kLineStartSet[static_cast<unsigned char>(*p)]) return p;
    size_t length;
    const uint32_t cp = decode(p, end, length);
    if (is_strippable_space(cp) || (cp == '\n' && breaks_ == Breaks::Hard)) {
      put_reference(out_, cp);
      return p + length;
    }
    const char c = *p;
    if (c == '-' || c == '+' || c == '=') {
      out_.put('\\');
      out_.put(c);
      return p + 1;
    }
    if (c >= '0' && c <= '9') {
      // An ordered list marker: 1 to 9 digits, '.' or ')', then white space
      // or the end of the line.
      const char* q = p;
      while (q < end && q - p < 10 && *q >= '0' && *q <= '9') ++q;
      if (q - p <= 9 && q < end && (*q == '.' || *q == ')') &&
          (q + 1 == end || q[1] == ' ' || q[1] == '\t' || q[1] == '\n' || q[1] == '\r')) {
        out_.put(p, static_cast<size_t>(q - p));
        out_.put('\\');
        out_.put(*q);
        return q + 1;
      }
    }
    return p;
  }

  // One byte of kInlineSpecials.
  void special(const char* q, const char* end, bool last) {
    switch (*q) {
      case '\n':
        if (breaks_ == Breaks::Html) {
          put(out_, "<br>");
        } else if (breaks_ == Breaks::Reference || (q + 1 == end && last)) {
          put_reference(out_, '\n');
        } else {
          put(out_, "\\\n");
          put_spaces(out_, continuation_);
          line_start_ = true;
        }
        break;
      case '\r':
        put_reference(out_, '\r');
        break;
      case '&':
        if (starts_reference(q, end)) out_.put('\\');
        out_.put('&');
        break;
      default:  // '#', '*', '[', '|' and the rest: a backslash
        out_.put('\\');
        out_.put(*q);
        break;
    }
  }

  Out& out_;
  const cpu::Features features_;
  bool line_start_ = false;
  Breaks breaks_ = Breaks::Hard;
  size_t continuation_ = 0;
};

}  // namespace bc::markdown
