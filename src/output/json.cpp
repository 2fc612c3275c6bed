#include "output/json.h"

#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <variant>

#include "base/cpu.h"
#include "output/base64.h"
#include "output/escape_kernels.h"
#include "output/sinks.h"

namespace bc {

namespace {

using json_escape::escape_extra;
using json_escape::find_escape;
using json_escape::kMaxEscapeLength;
using json_escape::write_escape;
using json_escape::write_escaped;

}  // namespace

size_t json_plain_prefix(std::string_view s, cpu::Features features) {
  return static_cast<size_t>(find_escape(s.data(), s.data() + s.size(), features) - s.data());
}

namespace {

// Output policies for Encoder: the shared sinks (output/sinks.h), each with
// put_text() for a string's content, escaped, and put_base64() for picture
// data.

// CountOut, so the real pass can write into memory sized once.
struct CountJson : CountOut {
  explicit CountJson(cpu::Features f) : features(f) {}
  cpu::Features features;
  void put_text(std::string_view s) { size += s.size() + escape_extra(s, features); }
  void put_base64(std::string_view bytes) { size += base64_encoded_size(bytes.size()); }
};

// Counts every string as if each byte took the longest escape, so no
// string's bytes are read: a bound on CountJson's size at a fraction of its
// cost, which settles a size limit without the exact count whenever the
// text is far enough below it.
struct BoundJson : CountOut {
  void put_text(std::string_view s) { size += uint64_t{s.size()} * kMaxEscapeLength; }
  void put_base64(std::string_view bytes) { size += base64_encoded_size(bytes.size()); }
};

// Writes into memory that CountJson has sized.
struct SpanOut {
  cpu::Features features;
  char* at;
  void put(const char* s, size_t n) {
    std::memcpy(at, s, n);
    at += n;
  }
  void put(char c) { *at++ = c; }
  void put_text(std::string_view s) { at = write_escaped(at, s, features); }
  void put_base64(std::string_view bytes) {
    base64_encode(bytes, at, features);
    at += base64_encoded_size(bytes.size());
  }
};

// ChunkOut, escaping and encoding straight into its buffer.
class ChunkJson : public ChunkOut {
 public:
  ChunkJson(TextSink& sink, size_t limit, cpu::Features features)
      : ChunkOut(sink, limit), features_(features) {}

  void put_text(std::string_view s) {
    // Text that fits the buffer even when every byte is escaped is written
    // in place; longer text goes run by run, so that a long plain run can
    // pass to the sink uncopied.
    if (s.size() <= capacity() / kMaxEscapeLength) {
      if (s.size() * kMaxEscapeLength > room()) flush();
      commit(write_escaped(next(), s, features_));
      return;
    }
    const char* p = s.data();
    const char* const end = p + s.size();
    while (ok()) {
      const char* q = find_escape(p, end, features_);
      if (q != p) put(p, static_cast<size_t>(q - p));
      if (q == end) break;
      char seq[kMaxEscapeLength];
      put(seq, static_cast<size_t>(write_escape(seq, static_cast<unsigned char>(*q)) - seq));
      p = q + 1;
    }
  }
  // Encodes straight into the buffer, whole 3-byte groups at a time, so the
  // text goes out in buffer-sized pieces and is never held whole.
  void put_base64(std::string_view bytes) {
    while (!bytes.empty()) {
      size_t groups = room() / 4 * 3;
      if (groups == 0) {
        if (!flush()) return;
        groups = capacity() / 4 * 3;
      }
      // The last group may be short (padded); all others are whole.
      const size_t take = bytes.size() <= groups ? bytes.size() : groups;
      char* at = next();
      base64_encode(bytes.substr(0, take), at, features_);
      commit(at + base64_encoded_size(take));
      bytes.remove_prefix(take);
    }
  }

 private:
  cpu::Features features_;
};

// Appends to a buffer that grows as it must; once memory has run out it
// writes nothing more.
class GrowOut {
 public:
  GrowOut(ByteBuffer& buf, cpu::Features features)
      : buf_(buf), features_(features), used_(buf.size()) {}
  ~GrowOut() { buf_.truncate(used_); }
  GrowOut(const GrowOut&) = delete;
  GrowOut& operator=(const GrowOut&) = delete;

  void put(const char* s, size_t n) {
    if (char* at = room(n)) {
      std::memcpy(at, s, n);
      used_ += n;
    }
  }
  void put(char c) {
    if (char* at = room(1)) {
      *at = c;
      ++used_;
    }
  }
  void put_text(std::string_view s) {
    // Room for every byte escaped: the text is written once, unmeasured.
    if (s.size() > SIZE_MAX / kMaxEscapeLength) {
      failed_ = true;
      return;
    }
    if (char* at = room(s.size() * kMaxEscapeLength)) {
      used_ = static_cast<size_t>(write_escaped(at, s, features_) - buf_.data());
    }
  }
  bool failed() const { return failed_; }

 private:
  // Where n more bytes go, or nullptr when they cannot be had.
  char* room(size_t n) {
    if (failed_) return nullptr;
    if (n > buf_.size() - used_ &&
        (n > SIZE_MAX / 2 - used_ || !buf_.grow_keeping(uint64_t{used_} + n))) {
      failed_ = true;
      return nullptr;
    }
    return buf_.data() + used_;
  }

  ByteBuffer& buf_;
  cpu::Features features_;
  size_t used_;
  bool failed_ = false;
};

template <class Out>
void put_string(Out& out, std::string_view s) {
  out.put('"');
  out.put_text(s);
  out.put('"');
}

// Walks the records in key order. The layout only changes the whitespace
// between tokens, so both layouts share every other decision.
template <class Out>
class Encoder {
 public:
  Encoder(Out& out, JsonLayout layout) : out_(out), indented_(layout == JsonLayout::Indented) {}

  void document(const ExtractedDocument& d) {
    open('{');
    key("source");
    put_string(out_, d.source);
    if (d.metadata) {
      key("metadata");
      metadata(*d.metadata);
    }
    key("sections");
    if (d.encoded_sections) {
      encoded_sections(*d.encoded_sections);
    } else {
      sections(d.sections);
    }
    header_footers("headers", d.headers);
    header_footers("footers", d.footers);
    notes("footnotes", d.footnotes);
    notes("endnotes", d.endnotes);
    if (!d.comments.empty()) {
      key("comments");
      open('[');
      for (const CommentRecord& c : d.comments) {
        element();
        comment(c);
      }
      close(']');
    }
    if (!d.revisions.empty()) {
      key("revisions");
      open('[');
      for (const RevisionRecord& r : d.revisions) {
        element();
        revision(r);
      }
      close(']');
    }
    key("images");
    open('[');
    for (const ImageRecord& img : d.images) {
      element();
      open('{');
      key("id");
      put_string(out_, img.id);
      key("mime_type");
      put_string(out_, img.mime_type);
      key("base64");
      out_.put('"');
      out_.put_base64(img.bytes.view());
      out_.put('"');
      close('}');
    }
    close(']');
    close('}');
  }

  // Goes on with the document's "sections" array, which holds `had`
  // sections so far.
  void more_sections(std::span<const Section> list, size_t had) {
    depth_ = kSectionsDepth;
    has_member_[depth_] = had != 0;
    for (const Section& s : list) {
      element();
      section(s);
    }
  }

 private:
  // Containers nest at most nine deep (document, comments, comment,
  // sections, section, rows, row, cell, images), and five more for each
  // table nested in a cell (tables, table, rows, row, cell).
  static constexpr int kMaxDepth = 9 + 5 * (static_cast<int>(kMaxTableDepth) - 1);
  // The document's object, then its "sections" array.
  static constexpr int kSectionsDepth = 2;

  void open(char c) {
    out_.put(c);
    ++depth_;
    assert(depth_ < kMaxDepth);
    has_member_[depth_] = false;
  }
  void close(char c) {
    const bool had = has_member_[depth_];
    --depth_;
    if (indented_ && had) newline();
    out_.put(c);
  }
  // Separator and indent before a member or element.
  void element() {
    if (has_member_[depth_]) out_.put(',');
    has_member_[depth_] = true;
    if (indented_) newline();
  }
  void newline() {
    static constexpr char kSpaces[] =
        "\n                                                                "
        "                                                                "
        "                ";
    static_assert(sizeof kSpaces - 2 >= 2 * kMaxDepth);
    out_.put(kSpaces, 1 + 2 * static_cast<size_t>(depth_));
  }
  // Keys are fixed lower-case ASCII names: nothing to escape.
  void key(std::string_view name) {
    element();
    out_.put('"');
    out_.put(name.data(), name.size());
    if (indented_) {
      out_.put("\": ", 3);
    } else {
      out_.put("\":", 2);
    }
  }

  void optional_string(std::string_view name, const std::optional<std::string>& v) {
    if (!v) return;
    key(name);
    put_string(out_, *v);
  }
  void string_list(std::string_view name, const std::vector<std::string>& list) {
    if (list.empty()) return;
    key(name);
    open('[');
    for (const std::string& s : list) {
      element();
      put_string(out_, s);
    }
    close(']');
  }
  void uint_list(std::string_view name, const std::vector<uint32_t>& list) {
    if (list.empty()) return;
    key(name);
    open('[');
    for (uint32_t v : list) {
      element();
      put_uint(out_, v);
    }
    close(']');
  }

  void metadata(const DocumentMetadata& m) {
    open('{');
    optional_string("title", m.title);
    optional_string("author", m.author);
    optional_string("last_modified_by", m.last_modified_by);
    optional_string("created", m.created);
    optional_string("modified", m.modified);
    close('}');
  }

  void sections(const std::vector<Section>& list) {
    open('[');
    for (const Section& s : list) {
      element();
      section(s);
    }
    close(']');
  }

  void encoded_sections(const EncodedSections& e) {
    assert((e.layout == JsonLayout::Indented) == indented_);
    open('[');
    assert(depth_ == kSectionsDepth);
    out_.put(e.text.data(), e.text.size());
    has_member_[depth_] = e.count != 0;
    close(']');
  }

  void section(const Section& s) {
    open('{');
    key("type");
    put_string(out_, section_type_name(s.type()));
    if (const auto* table = std::get_if<TableSection>(&s.value)) {
      rows(*table);
    } else {
      if (const auto level = s.level()) {
        key("level");
        put_uint(out_, *level);
      }
      if (const auto* h = std::get_if<HeadingSection>(&s.value)) {
        optional_string("label", h->label);
      } else if (const auto* item = std::get_if<ListItemSection>(&s.value)) {
        optional_string("label", item->label);
        if (item->ordered) {
          key("ordered");
          if (*item->ordered) {
            out_.put("true", 4);
          } else {
            out_.put("false", 5);
          }
        }
      }
      const TextContent& c = *s.content();
      key("text");
      put_string(out_, c.text);
      string_list("images", c.images);
      const TextWordView* word = c.word.get();
      if (word) [[unlikely]]
        string_list("image_alts", word->image_alts);
      uint_list("footnote_refs", c.footnote_refs);
      uint_list("endnote_refs", c.endnote_refs);
      if (word) [[unlikely]]
        note_places(word->note_places);
    }
    close('}');
  }

  void note_places(const NotePlaces& places) {
    uint_list("footnote_offsets", places.footnotes);
    uint_list("endnote_offsets", places.endnotes);
  }

  void rows(const TableSection& table) {
    key("rows");
    open('[');
    for (const TableRow& row : table.rows) {
      element();
      open('[');
      for (const TableCell& cell : row) {
        element();
        open('{');
        key("text");
        put_string(out_, cell.text);
        string_list("images", cell.images);
        const CellWordView* word = cell.word.get();
        if (word) [[unlikely]]
          cell_word_view(*word);
        if (cell.col_span > 1) {
          key("col_span");
          put_uint(out_, cell.col_span);
        }
        if (cell.row_span > 1) {
          key("row_span");
          put_uint(out_, cell.row_span);
        }
        if (word && !word->tables.empty()) [[unlikely]]
          nested_tables(word->tables);
        close('}');
      }
      close(']');
    }
    close(']');
  }

  // The word view's keys of a cell before its spans: apart, so that the
  // markup view's loop over cells stays as it was.
  [[gnu::noinline]] void cell_word_view(const CellWordView& word) {
    string_list("image_alts", word.image_alts);
    uint_list("footnote_refs", word.footnote_refs);
    uint_list("endnote_refs", word.endnote_refs);
    note_places(word.note_places);
  }

  [[gnu::noinline]] void nested_tables(const std::vector<TableSection>& tables) {
    key("tables");
    open('[');
    for (const TableSection& nested : tables) {
      element();
      open('{');
      key("type");
      put_string(out_, "table");
      rows(nested);
      close('}');
    }
    close(']');
  }

  void header_footers(std::string_view name, const std::vector<HeaderFooterRecord>& list) {
    if (list.empty()) return;
    key(name);
    open('[');
    for (const HeaderFooterRecord& r : list) {
      element();
      open('{');
      key("type");
      put_string(out_, r.type);
      key("sections");
      sections(r.sections);
      close('}');
    }
    close(']');
  }

  void notes(std::string_view name, const std::vector<NoteRecord>& list) {
    if (list.empty()) return;
    key(name);
    open('[');
    for (const NoteRecord& n : list) {
      element();
      open('{');
      key("id");
      put_uint(out_, n.id);
      key("sections");
      sections(n.sections);
      close('}');
    }
    close(']');
  }

  void anchor(const std::optional<TextAnchor>& a) {
    if (!a) return;
    key("anchor");
    open('{');
    key("section_index");
    put_uint(out_, a->section_index);
    key("char_start");
    put_uint(out_, a->char_start);
    key("char_end");
    put_uint(out_, a->char_end);
    close('}');
  }

  void comment(const CommentRecord& c) {
    open('{');
    key("id");
    put_uint(out_, c.id);
    optional_string("author", c.author);
    optional_string("date", c.date);
    anchor(c.anchor);
    key("sections");
    sections(c.sections);
    close('}');
  }

  void revision(const RevisionRecord& r) {
    open('{');
    key("kind");
    put_string(out_, r.kind == RevisionKind::Insert ? "insert" : "delete");
    optional_string("author", r.author);
    optional_string("date", r.date);
    anchor(r.anchor);
    key("text");
    put_string(out_, r.text);
    close('}');
  }

  Out& out_;
  const bool indented_;
  int depth_ = 0;
  std::array<bool, kMaxDepth + 1> has_member_{};
};

}  // namespace

std::string encode_json(const ExtractedDocument& doc, JsonLayout layout, cpu::Features features) {
  // Sizing first means the text is written once into memory allocated once:
  // fresh pages are the dominant cost, so none are touched twice.
  CountJson count{features};
  Encoder<CountJson>(count, layout).document(doc);
  std::string text(count.size, '\0');
  SpanOut span{features, text.data()};
  Encoder<SpanOut>(span, layout).document(doc);
  assert(span.at == text.data() + text.size());
  return text;
}

SectionsJsonWriter::SectionsJsonWriter(JsonLayout layout, ByteBuffer storage,
                                       cpu::Features features)
    : features_(features) {
  text_.layout = layout;
  text_.text = std::move(storage);
  text_.text.clear();
}

bool SectionsJsonWriter::append(std::span<const Section> sections) {
  GrowOut out(text_.text, features_);
  Encoder<GrowOut>(out, text_.layout).more_sections(sections, text_.count);
  if (out.failed()) failed_ = true;
  text_.count += sections.size();
  return !failed_;
}

EncodedSections SectionsJsonWriter::take() {
  return std::move(text_);
}

uint64_t json_size(const ExtractedDocument& doc, JsonLayout layout, cpu::Features features) {
  CountJson count{features};
  Encoder<CountJson>(count, layout).document(doc);
  return count.size;
}

uint64_t json_size_bound(const ExtractedDocument& doc, JsonLayout layout) {
  BoundJson bound;
  Encoder<BoundJson>(bound, layout).document(doc);
  return bound.size;
}

void append_json_string(std::string& out, std::string_view s, cpu::Features features) {
  CountJson count{features};
  put_string(count, s);
  const size_t old = out.size();
  out.resize(old + count.size);
  SpanOut span{features, out.data() + old};
  put_string(span, s);
}

bool encode_json_to(const ExtractedDocument& doc, JsonLayout layout, TextSink& sink,
                    size_t chunk_size, cpu::Features features) {
  ChunkJson chunks(sink, chunk_size, features);
  Encoder<ChunkJson>(chunks, layout).document(doc);
  return chunks.flush();
}

void append_number(std::string& out, uint64_t n) {
  AppendOut append{out};
  put_uint(append, n);
}

}  // namespace bc
