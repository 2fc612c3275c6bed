// The Markdown writer's block layout: headings, paragraphs, nested list
// items, tables and notes, with their blank lines, markers and indents. The
// text inside them is written by markdown_inline.h (escaping, links,
// pictures; the escaped characters are in markdown_chars.h), and the cells of
// HTML tables by markdown_html.h.
#include "output/markdown.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "output/markdown_html.h"
#include "output/markdown_inline.h"
#include "output/sinks.h"

namespace bc {

namespace {

using markdown::Breaks;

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

template <class Out>
class Renderer {
 public:
  Renderer(Out& out, MarkdownOptions options, cpu::Features features)
      : out_(out), options_(options), inline_(out, features) {}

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
  [[gnu::always_inline]] void spaces(size_t n) { markdown::put_spaces(out_, n); }
  void put_uint(uint64_t v) { bc::put_uint(out_, v); }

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
    // A numbered heading's label goes before its text, as Word draws it.
    const bool label = h.label && !h.label->empty();
    const bool content = has_inline(h.content);
    if (label) {
      put(' ');
      inline_.begin(Breaks::Reference, 0);
      inline_.text(*h.label, !content);
      if (content) {
        inline_.text(" ", false);
        inline_content(h.content, Breaks::Reference, 0, false);
      }
    } else if (content) {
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

  // Word's lists have nine levels (0 to 8); an item of a deeper level, which
  // only hand-made markup has, is written at the ninth. Nested deeper, a
  // reader may stop reading the document (markdown-it does at its nesting
  // limit, from the tenth list in a list).
  static constexpr uint32_t kDeepestLevel = 8;

  // Items nest under the nearest item before them of a lower level, at its
  // content column (two spaces under a `-` item): deeper indentation without
  // such an item would make an indented code block.
  void list_item(const ListItemSection& item) {
    const uint32_t level = std::min<uint32_t>(item.level, kDeepestLevel);
    const bool numbered = item.ordered.value_or(false) && item.label.has_value();
    const bool label_marker = numbered && is_ordered_marker(*item.label);
    const bool label_text = numbered && !label_marker && !item.label->empty();
    const std::string_view marker = label_marker ? std::string_view(*item.label) : "-";
    const char kind = label_marker ? marker.back() : '-';

    const bool continues_run = !items_.empty();
    bool sibling_same_kind = false;
    while (!items_.empty() && items_.back().level > level) items_.pop_back();
    size_t indent = 0;
    if (!items_.empty() && items_.back().level == level) {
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
    items_.push_back(OpenItem{level, indent, content, kind});
    if (!empty) {
      put(' ');
      const size_t continuation = indent_ + content;
      if (label_text) {
        inline_.begin(Breaks::Hard, continuation);
        inline_.text(*item.label, false);
        inline_.text(" ", !has_inline(item.content));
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

  // The links of the cell at (row, cell) of t, whose links before it have
  // been passed: a view of cell_links_, valid until the next call.
  std::span<const LinkSpan> cell_links(const TableSection& t, size_t& next, size_t row,
                                       size_t cell) {
    if (next >= t.links.size()) [[likely]]
      return {};
    const auto before = [&](const TableLink& l) {
      return l.row < row || (l.row == row && l.cell < cell);
    };
    // Links of no cell (out of order) are passed over: no link is written
    // into the wrong cell.
    while (next < t.links.size() && before(t.links[next])) ++next;
    cell_links_.clear();
    for (; next < t.links.size() && t.links[next].row == row && t.links[next].cell == cell; ++next)
      cell_links_.push_back(t.links[next].span);
    return cell_links_;
  }

  void pipe_table(const TableSection& t, size_t columns) {
    bool first = true;
    size_t next_link = 0;
    for (size_t r = 0; r < t.rows.size(); ++r) {
      const TableRow& row = t.rows[r];
      if (!first) spaces(indent_);
      put('|');
      for (size_t c = 0; c < row.size(); ++c) {
        const TableCell& cell = row[c];
        put(' ');
        inline_.begin(Breaks::Html, 0);
        const bool images = options_.images && !cell.images.empty();
        const CellWordView& word = cell_word(cell);
        linked_text_with_refs(cell.text, cell_links(t, next_link, r, c), word.footnote_refs,
                              word.endnote_refs, word.note_places, !images);
        if (images) inline_.image_list(cell.images, word.image_alts);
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
    size_t next_link = 0;
    for (size_t r = 0; r < t.rows.size(); ++r) {
      spaces(indent_);
      put("<tr>");
      for (size_t c = 0; c < t.rows[r].size(); ++c) {
        const TableCell& cell = t.rows[r][c];
        put("<td");
        span("colspan", cell.col_span);
        span("rowspan", cell.row_span);
        put('>');
        const std::span<const LinkSpan> links = cell_links(t, next_link, r, c);
        std::span<const uint32_t> places;
        const CellWordView& word = cell_word(cell);
        if (place_marks(cell.text.size(), word.footnote_refs, word.endnote_refs, word.note_places))
          places = mark_places_;
        markdown::html_cell(
            out_, cell, links, places, [&](size_t i) { note_mark(marks_[i]); }, options_.images);
        put("</td>");
      }
      put("</tr>\n");
    }
    spaces(indent_);
    put("</table>\n");
  }

  static const CellWordView& cell_word(const TableCell& cell) {
    static const CellWordView kNone;
    const CellWordView* word = cell.word.get();
    return word ? *word : kNone;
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

  bool has_refs(const TextContent& c) const { return has_refs(c.footnote_refs, c.endnote_refs); }
  bool has_refs(const std::vector<uint32_t>& footnotes,
                const std::vector<uint32_t>& endnotes) const {
    if (footnotes.empty() && endnotes.empty()) [[likely]]
      return false;
    for (uint32_t id : footnotes) {
      if (has_note(footnotes_, id)) return true;
    }
    for (uint32_t id : endnotes) {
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

  // A section's text with its note references where they stand (the word
  // view) or after it, then its pictures.
  void inline_content(const TextContent& c, Breaks breaks, size_t continuation,
                      bool line_start = true) {
    inline_.begin(breaks, continuation, line_start);
    const bool images = options_.images && !c.images.empty();
    static const TextWordView kNone;
    const TextWordView& word = c.word.get() ? *c.word.get() : kNone;
    linked_text_with_refs(c.text, c.links, c.footnote_refs, c.endnote_refs, word.note_places,
                          !images);
    if (images) inline_.image_list(c.images, word.image_alts);
    inline_.mid_line();
  }

  void linked_text_with_refs(std::string_view text, std::span<const LinkSpan> links,
                             const std::vector<uint32_t>& footnotes,
                             const std::vector<uint32_t>& endnotes, const NotePlaces& places,
                             bool last) {
    if (place_marks(text.size(), footnotes, endnotes, places)) [[unlikely]] {
      inline_.marked_text(
          text, links, mark_places_, [&](size_t i) { note_mark(marks_[i]); }, last);
      return;
    }
    inline_.linked_text(text, links, last);
  }

  // A note reference as "[^N]" or "[^eN]"; in an HTML cell, where Markdown
  // is not read, as that text.
  struct Mark {
    uint32_t at;
    uint32_t id;
    bool endnote;
  };
  void note_mark(const Mark& m) {
    put(m.endnote ? "[^e" : "[^");
    put_uint(m.id);
    put(']');
  }

  // The references of notes the document has into marks_, in text order,
  // and their places into mark_places_: where they stand when every
  // reference has a place (the word view), else all at the text's end.
  // False when there are none.
  bool place_marks(size_t text_size, const std::vector<uint32_t>& footnotes,
                   const std::vector<uint32_t>& endnotes, const NotePlaces& places) {
    if (!has_refs(footnotes, endnotes)) [[likely]]
      return false;
    const bool placed =
        places.footnotes.size() == footnotes.size() && places.endnotes.size() == endnotes.size();
    marks_.clear();
    const auto add = [&](const std::vector<uint32_t>& ids, const std::vector<uint32_t>& at,
                         const std::vector<const NoteRecord*>& notes, bool endnote) {
      for (size_t i = 0; i < ids.size(); ++i) {
        if (!has_note(notes, ids[i])) continue;
        const size_t where = placed ? std::min<size_t>(at[i], text_size) : text_size;
        const auto place = static_cast<uint32_t>(where);
        marks_.push_back(Mark{place, ids[i], endnote});
      }
    };
    add(footnotes, places.footnotes, footnotes_, false);
    add(endnotes, places.endnotes, endnotes_, true);
    std::stable_sort(marks_.begin(), marks_.end(),
                     [](const Mark& a, const Mark& b) { return a.at < b.at; });
    mark_places_.clear();
    for (const Mark& m : marks_) mark_places_.push_back(m.at);
    return !marks_.empty();
  }

  Out& out_;
  const MarkdownOptions options_;
  markdown::InlineWriter<Out> inline_;
  // Block state: the indent of every line (four inside a note), whether a
  // block has been written, whether the next block goes on a note's label
  // line, and the list items open before the current section.
  size_t indent_ = 0;
  bool wrote_block_ = false;
  bool note_lead_ = false;
  bool note_lead_list_ = false;
  std::vector<OpenItem> items_;
  std::vector<LinkSpan> cell_links_;  // cell_links'
  // place_marks'.
  std::vector<Mark> marks_;
  std::vector<uint32_t> mark_places_;
  // The notes in id order.
  std::vector<const NoteRecord*> footnotes_;
  std::vector<const NoteRecord*> endnotes_;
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
