#include "output/markdown.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "output/markdown_links.h"
#include "output/markdown_scan.h"
#include "output/sinks.h"

namespace bc {

namespace {

// The white space a CommonMark reader strips at the start and end of a block
// or line, and so must come as a character reference there: the spaces and
// tabs of the standard, and the Unicode white space that readers built on a
// language's trim() also strip. A few of those (U+000B, U+001C..U+001F,
// U+0085) are characters a reader will not take from a reference; they are
// left as they are.
bool is_strippable_space(uint32_t cp) {
  switch (cp) {
    case 0x09:
    case 0x0C:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// The code point starting at p and its length in bytes; malformed UTF-8
// yields a length of 1 and a value that is no space.
uint32_t decode(const char* p, const char* end, size_t& length) {
  const auto b0 = static_cast<unsigned char>(p[0]);
  length = 1;
  if (b0 < 0x80) return b0;
  const int n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (n == 0 || end - p < n) return 0xFFFFFFFF;
  uint32_t cp = b0 & (0x7F >> n);
  for (int i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(p[i]);
    if ((b & 0xC0) != 0x80) return 0xFFFFFFFF;
    cp = (cp << 6) | (b & 0x3F);
  }
  length = static_cast<size_t>(n);
  return cp;
}

// The length of the strippable space that ends [begin, end), or 0.
size_t trailing_space(const char* begin, const char* end) {
  if (begin == end) return 0;
  const auto last = static_cast<unsigned char>(end[-1]);
  if (last < 0x80) return last == ' ' || last == '\t' || last == '\f' ? 1 : 0;
  const char* p = end - 1;
  while (p > begin && end - p < 4 && (static_cast<unsigned char>(*p) & 0xC0) == 0x80) --p;
  size_t length;
  const uint32_t cp = decode(p, end, length);
  return p + length == end && is_strippable_space(cp) ? length : 0;
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// '&' followed by what could begin a named or numeric reference.
bool starts_reference(const char* p, const char* end) {
  return p + 1 < end && (is_ascii_alnum(p[1]) || p[1] == '#');
}

// A list label usable as an ordered list marker: 1 to 9 digits, then '.' or
// ')'.
bool is_ordered_marker(std::string_view label) {
  if (label.size() < 2 || label.size() > 10) return false;
  const char last = label.back();
  if (last != '.' && last != ')') return false;
  for (size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] < '0' || label[i] > '9') return false;
  }
  return true;
}

// The first bytes of a line that need a look: white space, the starts of
// list markers and underlines, and every non-ASCII byte (Unicode spaces).
constexpr std::array<bool, 256> kLineStartCare = [] {
  std::array<bool, 256> t{};
  for (char c : std::string_view(" \t\f\n-+=0123456789")) t[static_cast<unsigned char>(c)] = true;
  for (int b = 0x80; b < 256; ++b) t[b] = true;
  return t;
}();

// The bytes of a link destination that are escaped or written as references.
constexpr std::array<bool, 256> kDestinationCare = [] {
  std::array<bool, 256> t{};
  for (char c : std::string_view("\\<>|&\n\r")) t[static_cast<unsigned char>(c)] = true;
  return t;
}();

// Whether an ordered marker's number is 1 ("1.", "01)").
bool numbered_one(std::string_view marker) {
  const std::string_view digits = marker.substr(0, marker.size() - 1);
  return digits.back() == '1' && digits.find_first_not_of('0') == digits.size() - 1;
}

// A little more than the Markdown of sections takes unless most of its
// characters need escapes: the texts and picture names, an eighth more for
// escapes, and the markup around each section, cell and picture.
uint64_t estimate_size(const std::vector<Section>& sections) {
  uint64_t size = 0;
  for (const Section& s : sections) {
    size += 16;
    if (const TextContent* c = s.content()) {
      size += c->text.size() + 8 * (c->footnote_refs.size() + c->endnote_refs.size());
      for (const std::string& name : c->images) size += name.size() + 8;
    } else {
      for (const TableRow& row : std::get<TableSection>(s.value).rows) {
        size += 16;
        for (const TableCell& cell : row) {
          size += cell.text.size() + 24;
          for (const std::string& name : cell.images) size += name.size() + 32;
        }
      }
    }
  }
  return size + size / 8;
}

// How a line feed in the text is written, by where the text stands.
enum class Breaks {
  Hard,       // a paragraph or list item: backslash at the line's end
  Reference,  // a heading, which is one line: "&#10;"
  Html,       // a pipe-table cell, which is one line: "<br>"
};

template <class Out>
class Renderer {
 public:
  Renderer(Out& out, MarkdownOptions options, cpu::Features features)
      : out_(out), options_(options), features_(features) {}

  void document(const ExtractedDocument& d) {
    sort_notes(d.footnotes, footnotes_);
    sort_notes(d.endnotes, endnotes_);
    blocks(d.sections);
    notes(footnotes_, "");
    notes(endnotes_, "e");
  }

 private:
  [[gnu::always_inline]] void put(std::string_view s) { out_.put(s.data(), s.size()); }
  [[gnu::always_inline]] void put(char c) { out_.put(c); }
  [[gnu::always_inline]] void spaces(size_t n) {
    if (n == 0) return;
    static constexpr char kSpaces[] = "                                ";
    for (; n > sizeof kSpaces - 1; n -= sizeof kSpaces - 1) out_.put(kSpaces, sizeof kSpaces - 1);
    out_.put(kSpaces, n);
  }
  void put_uint(uint64_t v) { bc::put_uint(out_, v); }
  void reference(uint32_t cp) {
    put("&#");
    put_uint(cp);
    put(';');
  }

  // --- blocks -----------------------------------------------------------

  // Starts a block: a blank line after the block before, unless it is a
  // note's first block, which goes on the line of the note's label (or, for
  // a list, on the line below, so that its items nest by their indent);
  // then the indent of the notes.
  void open_block(bool blank) {
    if (note_lead_) {
      const bool list = note_lead_list_;
      note_lead_ = false;
      if (!list) {
        put(' ');
        return;
      }
      put('\n');
      spaces(indent_);
      return;
    }
    if (blank && wrote_block_) put('\n');
    wrote_block_ = true;
    spaces(indent_);
  }

  void blocks(const std::vector<Section>& list) {
    items_.clear();
    for (const Section& s : list) {
      switch (s.type()) {
        case SectionType::Heading:
          items_.clear();
          heading(std::get<HeadingSection>(s.value));
          break;
        case SectionType::Paragraph:
          items_.clear();
          paragraph(std::get<ParagraphSection>(s.value).content);
          break;
        case SectionType::ListItem:
          list_item(std::get<ListItemSection>(s.value));
          break;
        case SectionType::Table:
          items_.clear();
          table(std::get<TableSection>(s.value));
          break;
      }
    }
    items_.clear();
  }

  // Whether a section writes anything after its marker.
  bool has_inline(const TextContent& c) const {
    return !c.text.empty() || has_refs(c) || (options_.images && !c.images.empty());
  }

  void heading(const HeadingSection& h) {
    open_block(true);
    const int level = std::clamp<int>(h.level, 1, 6);
    put(std::string_view("######", static_cast<size_t>(level)));
    if (has_inline(h.content)) {
      put(' ');
      inline_content(h.content, Breaks::Reference, 0);
    }
    put('\n');
  }

  void paragraph(const TextContent& c) {
    // An empty paragraph has no Markdown form; the parser makes none.
    if (!has_inline(c)) return;
    open_block(true);
    inline_content(c, Breaks::Hard, indent_);
    put('\n');
  }

  // An open list item: where its marker stands, where its content begins and
  // what kind of list it is in ('-', '.' or ')').
  struct OpenItem {
    uint32_t level;
    size_t indent;
    size_t content;
    char kind;
  };

  // Items nest under the nearest item before them of a lower level, at its
  // content column (two spaces under a `-` item): deeper indentation without
  // such an item would make an indented code block.
  void list_item(const ListItemSection& item) {
    const bool numbered = item.ordered.value_or(false) && item.label.has_value();
    const bool label_marker = numbered && is_ordered_marker(*item.label);
    const bool label_text = numbered && !label_marker && !item.label->empty();
    const std::string_view marker = label_marker ? std::string_view(*item.label) : "-";
    const char kind = label_marker ? marker.back() : '-';

    const bool continues_run = !items_.empty();
    bool sibling_same_kind = false;
    while (!items_.empty() && items_.back().level > item.level) items_.pop_back();
    size_t indent = 0;
    if (!items_.empty() && items_.back().level == item.level) {
      sibling_same_kind = items_.back().kind == kind;
      indent = items_.back().indent;
      items_.pop_back();
    } else if (!items_.empty()) {
      indent = items_.back().content;
    }
    const bool empty = !label_text && !has_inline(item.content);
    // A new list can break into the paragraph of the item before only when
    // it is a bullet or starts at 1, and is not empty; otherwise it needs a
    // blank line first.
    const bool blank = !continues_run ||
                       (!sibling_same_kind && (empty || (label_marker && !numbered_one(marker))));
    open_block(blank);
    spaces(indent);
    put(marker);
    const size_t content = indent + marker.size() + 1;
    items_.push_back(OpenItem{item.level, indent, content, kind});
    if (!empty) {
      put(' ');
      const size_t continuation = indent_ + content;
      if (label_text) {
        line_start_ = true;
        breaks_ = Breaks::Hard;
        continuation_ = continuation;
        text(*item.label, false);
        text(" ", !has_inline(item.content));
        inline_content(item.content, Breaks::Hard, continuation, false);
      } else {
        inline_content(item.content, Breaks::Hard, continuation);
      }
    }
    put('\n');
  }

  void table(const TableSection& t) {
    open_block(true);
    const size_t columns = t.rows.empty() ? 0 : t.rows.front().size();
    bool pipe = columns != 0;
    for (const TableRow& row : t.rows) {
      if (row.size() != columns) pipe = false;
      for (const TableCell& cell : row) {
        if (cell.col_span > 1 || cell.row_span > 1) pipe = false;
      }
    }
    if (pipe) {
      pipe_table(t, columns);
    } else {
      html_table(t);
    }
  }

  void pipe_table(const TableSection& t, size_t columns) {
    bool first = true;
    for (const TableRow& row : t.rows) {
      if (!first) spaces(indent_);
      put('|');
      for (const TableCell& cell : row) {
        put(' ');
        line_start_ = true;
        breaks_ = Breaks::Html;
        const bool images = options_.images && !cell.images.empty();
        linked_text(cell.text, !images);
        if (images) image_list(cell.images);
        put(" |");
      }
      put('\n');
      if (first) {
        spaces(indent_);
        put('|');
        for (size_t i = 0; i < columns; ++i) put(" --- |");
        put('\n');
        first = false;
      }
    }
  }

  void html_table(const TableSection& t) {
    put("<table>\n");
    for (const TableRow& row : t.rows) {
      spaces(indent_);
      put("<tr>");
      for (const TableCell& cell : row) {
        put("<td");
        span("colspan", cell.col_span);
        span("rowspan", cell.row_span);
        put('>');
        html_cell(cell);
        put("</td>");
      }
      put("</tr>\n");
    }
    spaces(indent_);
    put("</table>\n");
  }

  void span(std::string_view name, uint32_t n) {
    if (n <= 1) return;
    put(' ');
    put(name);
    put("=\"");
    put_uint(n);
    put('"');
  }

  // Footnotes or endnotes after the body, in id order, each as a footnote
  // definition whose later blocks are indented by four spaces.
  static void sort_notes(const std::vector<NoteRecord>& list,
                         std::vector<const NoteRecord*>& sorted) {
    sorted.clear();
    sorted.reserve(list.size());
    for (const NoteRecord& n : list) sorted.push_back(&n);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const NoteRecord* a, const NoteRecord* b) { return a->id < b->id; });
  }

  // A reference to a note the document lacks is left out: a reader would
  // show it as text.
  static bool has_note(const std::vector<const NoteRecord*>& sorted, uint32_t id) {
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), id,
                                     [](const NoteRecord* n, uint32_t v) { return n->id < v; });
    return it != sorted.end() && (*it)->id == id;
  }

  bool has_refs(const TextContent& c) const {
    if (c.footnote_refs.empty() && c.endnote_refs.empty()) [[likely]]
      return false;
    for (uint32_t id : c.footnote_refs) {
      if (has_note(footnotes_, id)) return true;
    }
    for (uint32_t id : c.endnote_refs) {
      if (has_note(endnotes_, id)) return true;
    }
    return false;
  }

  void notes(const std::vector<const NoteRecord*>& sorted, std::string_view prefix) {
    for (const NoteRecord* n : sorted) {
      if (wrote_block_) put('\n');
      wrote_block_ = true;
      put("[^");
      put(prefix);
      put_uint(n->id);
      put("]:");
      indent_ = 4;
      note_lead_ = true;
      note_lead_list_ = !n->sections.empty() && n->sections.front().type() == SectionType::ListItem;
      blocks(n->sections);
      if (note_lead_) put('\n');
      note_lead_ = false;
      indent_ = 0;
    }
  }

  // --- inline text ------------------------------------------------------

  // A section's text with its note references and pictures after it.
  void inline_content(const TextContent& c, Breaks breaks, size_t continuation,
                      bool line_start = true) {
    line_start_ = line_start;
    breaks_ = breaks;
    continuation_ = continuation;
    const bool images = options_.images && !c.images.empty();
    linked_text(c.text, !images && !has_refs(c));
    for (uint32_t id : c.footnote_refs) {
      if (!has_note(footnotes_, id)) continue;
      put("[^");
      put_uint(id);
      put(']');
    }
    for (uint32_t id : c.endnote_refs) {
      if (!has_note(endnotes_, id)) continue;
      put("[^e");
      put_uint(id);
      put(']');
    }
    if (images) image_list(c.images);
    line_start_ = false;
  }

  void image_list(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      put("![](");
      destination(name);
      put(')');
    }
  }

  // Walks s: the text between its hyperlinks goes to plain(text, tail), tail
  // being true for what follows the last one; each hyperlink goes to
  // linked(label, url, end), end being the offset just past it.
  template <class Plain, class Linked>
  void each_link(std::string_view s, Plain&& plain, Linked&& linked) {
    if (s.find("](") == std::string_view::npos) {
      plain(s, true);
      return;
    }
    LinkFinder finder(s, opens_, features_);
    size_t pos = 0;
    Link link;
    while (finder.next(pos, link)) {
      plain(s.substr(pos, link.start - pos), false);
      pos = link.url_end + 1;
      linked(link.text(s), link.url(s), pos);
    }
    plain(s.substr(pos), true);
  }

  // Text whose hyperlinks become Markdown links; `last` when nothing of the
  // block follows it.
  void linked_text(std::string_view s, bool last) {
    each_link(
        s, [&](std::string_view t, bool tail) { text(t, tail && last); },
        [&](std::string_view label, std::string_view url, size_t end) {
          if (url.empty()) {
            // A link without an address is its text.
            text(label, end >= s.size() && last);
            return;
          }
          put('[');
          line_start_ = false;
          text(label, false);
          put("](");
          destination(url);
          put(')');
          line_start_ = false;
        });
  }

  // A link destination: bare, or in angle brackets when it holds white
  // space, control characters or parentheses. Backslashes, angle brackets
  // and pipes (which would end a table cell) are escaped, '&' before a
  // possible entity name too, and line endings are character references (a
  // destination is one line).
  void destination(std::string_view url) {
    bool pointy = !url.empty() && url.front() == '<';
    for (char c : url) {
      if (static_cast<unsigned char>(c) <= 0x20 || c == '(' || c == ')') pointy = true;
    }
    if (pointy) put('<');
    const char* p = url.data();
    const char* const end = p + url.size();
    while (p < end) {
      const char* q = p;
      while (q < end && !kDestinationCare[static_cast<unsigned char>(*q)]) ++q;
      if (q != p) out_.put(p, static_cast<size_t>(q - p));
      if (q == end) break;
      const char c = *q;
      if (c == '\n' || c == '\r') {
        reference(static_cast<unsigned char>(c));
      } else {
        if (c != '&' || starts_reference(q, end)) put('\\');
        put(c);
      }
      p = q + 1;
    }
    if (pointy) put('>');
  }

  // Writes the start of a line: white space as a character reference (a
  // reader would strip it or take it for indentation), and the characters
  // that would begin a list, a thematic break or a setext underline escaped.
  // Returns where ordinary escaping goes on.
  const char* line_start(const char* p, const char* end) {
    if (!kLineStartCare[static_cast<unsigned char>(*p)]) return p;
    size_t length;
    const uint32_t cp = decode(p, end, length);
    if (is_strippable_space(cp) || (cp == '\n' && breaks_ == Breaks::Hard)) {
      reference(cp);
      return p + length;
    }
    const char c = *p;
    if (c == '-' || c == '+' || c == '=') {
      put('\\');
      put(c);
      return p + 1;
    }
    if (c >= '0' && c <= '9') {
      const char* q = p;
      while (q < end && q - p < 10 && *q >= '0' && *q <= '9') ++q;
      if (q - p <= 9 && q < end && (*q == '.' || *q == ')') &&
          (q + 1 == end || q[1] == ' ' || q[1] == '\t' || q[1] == '\n' || q[1] == '\r')) {
        out_.put(p, static_cast<size_t>(q - p));
        put('\\');
        put(*q);
        return q + 1;
      }
    }
    return p;
  }

  // Writes s with every markup character escaped. `last`: nothing of the
  // block follows s, so white space at its end would be stripped.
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
          reference(decode(q - space, q, length));
          run = 0;
        }
      } else if (q == end && run != 0 && (q[-1] == '!' || q[-1] == '^')) {
        // Before the "[" of a link, a note reference or a picture, "!"
        // would make a picture of it and "^" an inline footnote.
        out_.put(p, run - 1);
        put('\\');
        put(q[-1]);
        run = 0;
      }
      if (run != 0) out_.put(p, run);
      if (q == end) break;
      special(q, end, last);
      p = q + 1;
    }
  }

  void special(const char* q, const char* end, bool last) {
    switch (*q) {
      case '\n':
        if (breaks_ == Breaks::Html) {
          put("<br>");
        } else if (breaks_ == Breaks::Reference || (q + 1 == end && last)) {
          reference('\n');
        } else {
          put("\\\n");
          spaces(continuation_);
          line_start_ = true;
        }
        break;
      case '\r':
        reference('\r');
        break;
      case '&':
        if (starts_reference(q, end)) put('\\');
        put('&');
        break;
      default:
        put('\\');
        put(*q);
        break;
    }
  }

  // --- HTML table cells ---------------------------------------------------

  void html_cell(const TableCell& cell) {
    each_link(
        cell.text, [&](std::string_view t, bool) { html_text(t); },
        [&](std::string_view label, std::string_view url, size_t) {
          if (url.empty()) {
            html_text(label);
            return;
          }
          put("<a href=\"");
          html_text(url, true);
          put("\">");
          html_text(label);
          put("</a>");
        });
    if (!options_.images) return;
    for (const std::string& name : cell.images) {
      put("<img src=\"");
      html_text(name, true);
      put("\" alt=\"\">");
    }
  }

  // Text in HTML, where Markdown is not read: the characters HTML would
  // read as markup as references, line feeds as <br> (in an attribute, a
  // reference).
  void html_text(std::string_view s, bool attribute = false) {
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p < end) {
      const char* q = p;
      while (q < end && *q != '&' && *q != '<' && *q != '>' && *q != '"' && *q != '\n' &&
             *q != '\r')
        ++q;
      if (q != p) out_.put(p, static_cast<size_t>(q - p));
      if (q == end) break;
      switch (*q) {
        case '&':
          put("&amp;");
          break;
        case '<':
          put("&lt;");
          break;
        case '>':
          put("&gt;");
          break;
        case '"':
          put("&quot;");
          break;
        case '\n':
          if (attribute) {
            reference('\n');
          } else {
            put("<br>");
          }
          break;
        default:
          reference(static_cast<unsigned char>(*q));
          break;
      }
      p = q + 1;
    }
  }

  Out& out_;
  const MarkdownOptions options_;
  const cpu::Features features_;
  // Block state: the indent of every line (four inside a note), whether a
  // block has been written, whether the next block goes on a note's label
  // line, and the list items open before the current section.
  size_t indent_ = 0;
  bool wrote_block_ = false;
  bool note_lead_ = false;
  bool note_lead_list_ = false;
  std::vector<OpenItem> items_;
  std::vector<size_t> opens_;  // LinkFinder's
  // The notes in id order.
  std::vector<const NoteRecord*> footnotes_;
  std::vector<const NoteRecord*> endnotes_;
  // Inline state: whether the next character begins a line, how line feeds
  // are written, and the indent of a line after a hard break.
  bool line_start_ = false;
  Breaks breaks_ = Breaks::Hard;
  size_t continuation_ = 0;
};

}  // namespace

std::string encode_markdown(const ExtractedDocument& doc, MarkdownOptions options,
                            cpu::Features features) {
  uint64_t estimate = estimate_size(doc.sections);
  for (const auto* notes : {&doc.footnotes, &doc.endnotes}) {
    for (const NoteRecord& n : *notes) estimate += estimate_size(n.sections) + 16;
  }
  std::string text;
  text.reserve(static_cast<size_t>(estimate));
  AppendOut out{text};
  Renderer<AppendOut>(out, options, features).document(doc);
  return text;
}

uint64_t markdown_size(const ExtractedDocument& doc, MarkdownOptions options,
                       cpu::Features features) {
  CountOut count;
  Renderer<CountOut>(count, options, features).document(doc);
  return count.size;
}

bool encode_markdown_to(const ExtractedDocument& doc, MarkdownOptions options, TextSink& sink,
                        size_t chunk_size, cpu::Features features) {
  ChunkOut chunks(sink, chunk_size);
  Renderer<ChunkOut>(chunks, options, features).document(doc);
  return chunks.flush();
}

}  // namespace bc
