#include "output/json.h"

#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <variant>

#include "base/cpu.h"
#include "output/base64.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace bc {

namespace {

// For each byte: 0 when it is copied as is, otherwise the character that
// follows the backslash of its escape ('u' for the \u00XX form).
constexpr std::array<char, 256> kEscape = [] {
  std::array<char, 256> t{};
  for (int b = 0; b < 0x20; ++b) t[b] = 'u';
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}();

// For each byte: how many bytes its escape adds to the text.
constexpr std::array<uint8_t, 256> kEscapeExtra = [] {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = kEscape[b] == 0 ? 0 : kEscape[b] == 'u' ? 5 : 1;
  return t;
}();

// The longest text one input byte can become.
constexpr size_t kMaxEscapeLength = 6;

inline char* write_escape(char* out, unsigned char b) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char e = kEscape[b];
  out[0] = '\\';
  out[1] = e;
  if (e != 'u') return out + 2;
  out[2] = '0';
  out[3] = '0';
  out[4] = kHex[b >> 4];
  out[5] = kHex[b & 15];
  return out + 6;
}

#if defined(__SSE2__)
// One bit per byte of the 16 at p, set where the byte needs an escape.
inline unsigned escape_bits16(const char* p) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i top_control = _mm_set1_epi8(0x1f);
  // x <= 0x1f exactly when max(x, 0x1f) == 0x1f, comparing unsigned.
  const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(x, top_control), top_control);
  const __m128i quote = _mm_cmpeq_epi8(x, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))));
}
#endif

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

// A mask whose lowest set high bit marks the first byte of x (in memory
// order) that needs an escape. Bits above the lowest may be spurious
// (borrows run upward), so only the lowest is used.
inline uint64_t escape_mask8(uint64_t x) {
  const uint64_t below_space = (x - kOnes * 0x20) & ~x;
  const uint64_t q = x ^ (kOnes * '"');
  const uint64_t quote = (q - kOnes) & ~q;
  const uint64_t bs = x ^ (kOnes * '\\');
  const uint64_t backslash = (bs - kOnes) & ~bs;
  return (below_space | quote | backslash) & kHighs;
}

// The first byte in [p, end) that needs an escape, or end.
const char* find_escape(const char* p, const char* end, [[maybe_unused]] cpu::Features features) {
#if defined(__SSE2__)
  if (features.has(cpu::kSse2)) {
    for (; end - p >= 16; p += 16) {
      if (const unsigned bits = escape_bits16(p)) return p + std::countr_zero(bits);
    }
  }
#endif
  for (; end - p >= 8; p += 8) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    if (const uint64_t m = escape_mask8(x)) {
      if constexpr (std::endian::native == std::endian::little) {
        return p + (std::countr_zero(m) >> 3);
      } else {
        return p + (std::countl_zero(m) >> 3);
      }
    }
  }
  while (p < end && kEscape[static_cast<unsigned char>(*p)] == 0) ++p;
  return p;
}

// How many bytes the escapes of s add.
size_t escape_extra(std::string_view s, [[maybe_unused]] cpu::Features features) {
  const char* p = s.data();
  const char* const end = p + s.size();
  size_t extra = 0;
#if defined(__SSE2__)
  if (features.has(cpu::kSse2)) {
    for (; end - p >= 16; p += 16) {
      for (unsigned bits = escape_bits16(p); bits != 0; bits &= bits - 1) {
        extra += kEscapeExtra[static_cast<unsigned char>(p[std::countr_zero(bits)])];
      }
    }
  }
#endif
  for (; p < end; ++p) extra += kEscapeExtra[static_cast<unsigned char>(*p)];
  return extra;
}

#if defined(__SSE2__)
// write_escaped's loop over 16-byte blocks; moves p past the blocks done.
char* write_escaped_sse2(char* out, const char*& p, const char* end) {
  while (end - p >= 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    const unsigned bits = escape_bits16(p);
    if (bits == 0) {
      p += 16;
      out += 16;
      continue;
    }
    const int plain = std::countr_zero(bits);
    p += plain;
    out = write_escape(out + plain, static_cast<unsigned char>(*p++));
  }
  return out;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define BC_JSON_AVX2 1
// write_escaped's loop over 32-byte blocks, with the same whole-block stores;
// moves p past the blocks done.
[[gnu::target("avx2")]] char* write_escaped_avx2(char* out, const char*& p, const char* end) {
  const __m256i top_control = _mm256_set1_epi8(0x1f);
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i backslash = _mm256_set1_epi8('\\');
  while (end - p >= 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), x);
    const __m256i control = _mm256_cmpeq_epi8(_mm256_max_epu8(x, top_control), top_control);
    const __m256i special =
        _mm256_or_si256(_mm256_cmpeq_epi8(x, quote), _mm256_cmpeq_epi8(x, backslash));
    const auto bits =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(control, special)));
    if (bits == 0) {
      p += 32;
      out += 32;
      continue;
    }
    const int plain = std::countr_zero(bits);
    p += plain;
    out = write_escape(out + plain, static_cast<unsigned char>(*p++));
  }
  return out;
}
#endif

// Writes the escaped text of s at out, which has room for it, and returns
// its end. The vector paths store each block whole before its first escape
// is known: the bytes past that point are overwritten later, and never land
// beyond the end of the text because every remaining input byte yields at
// least one byte.
char* write_escaped(char* out, std::string_view s, [[maybe_unused]] cpu::Features features) {
  const char* p = s.data();
  const char* const end = p + s.size();
#ifdef BC_JSON_AVX2
  if (features.has(cpu::kAvx2) && s.size() >= 32) out = write_escaped_avx2(out, p, end);
#endif
#if defined(__SSE2__)
  if (features.has(cpu::kSse2)) out = write_escaped_sse2(out, p, end);
#endif
  for (; p < end; ++p) {
    const auto b = static_cast<unsigned char>(*p);
    if (kEscape[b] == 0) {
      *out++ = static_cast<char>(b);
    } else {
      out = write_escape(out, b);
    }
  }
  return out;
}

}  // namespace

size_t json_plain_prefix(std::string_view s, [[maybe_unused]] cpu::Features features) {
  const char* p = s.data();
  const char* const end = p + s.size();
#if defined(__SSE2__)
  if (features.has(cpu::kSse2)) {
    for (; end - p >= 16; p += 16) {
      const unsigned bits = escape_bits16(p);
      if (bits != 0) return static_cast<size_t>(p - s.data()) + std::countr_zero(bits);
    }
  }
#endif
  while (p != end && kEscape[static_cast<unsigned char>(*p)] == 0) ++p;
  return static_cast<size_t>(p - s.data());
}

namespace {

// Output policies for Encoder: each takes bytes through put(), and text
// through put_text() (a string's content, escaped).

// Only counts, so the real pass can write into memory sized once.
struct CountOut {
  cpu::Features features;
  size_t size = 0;
  void put(const char*, size_t n) { size += n; }
  void put(char) { ++size; }
  void put_text(std::string_view s) { size += s.size() + escape_extra(s, features); }
  void put_base64(std::string_view bytes) { size += base64_encoded_size(bytes.size()); }
};

// Writes into memory that CountOut has sized.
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

// Collects text in one reused buffer and hands it to a sink when full.
class ChunkOut {
 public:
  ChunkOut(JsonSink& sink, size_t limit, cpu::Features features)
      : sink_(sink), features_(features), limit_(limit < 64 ? 64 : limit), buf_(new char[limit_]) {}

  void put(const char* s, size_t n) {
    if (used_ + n <= limit_) {
      std::memcpy(buf_.get() + used_, s, n);
      used_ += n;
      return;
    }
    flush();
    if (n >= limit_) {
      if (ok_) ok_ = sink_.write({s, n});
    } else {
      std::memcpy(buf_.get(), s, n);
      used_ = n;
    }
  }
  void put(char c) {
    if (used_ == limit_) flush();
    buf_[used_++] = c;
  }
  void put_text(std::string_view s) {
    // Text that fits the buffer even when every byte is escaped is written
    // in place; longer text goes run by run, so that a long plain run can
    // pass to the sink uncopied.
    if (s.size() <= limit_ / kMaxEscapeLength) {
      if (used_ + s.size() * kMaxEscapeLength > limit_) flush();
      used_ = static_cast<size_t>(write_escaped(buf_.get() + used_, s, features_) - buf_.get());
      return;
    }
    const char* p = s.data();
    const char* const end = p + s.size();
    while (ok_) {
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
      size_t room = (limit_ - used_) / 4 * 3;
      if (room == 0) {
        if (!flush()) return;
        room = limit_ / 4 * 3;
      }
      // The last group may be short (padded); all others are whole.
      const size_t take = bytes.size() <= room ? bytes.size() : room;
      base64_encode(bytes.substr(0, take), buf_.get() + used_, features_);
      used_ += base64_encoded_size(take);
      bytes.remove_prefix(take);
    }
  }
  // Hands out what is buffered; false once the sink has refused a piece,
  // after which nothing more reaches the sink.
  bool flush() {
    if (ok_ && used_ != 0) ok_ = sink_.write({buf_.get(), used_});
    used_ = 0;
    return ok_;
  }

 private:
  JsonSink& sink_;
  cpu::Features features_;
  size_t limit_;
  std::unique_ptr<char[]> buf_;
  size_t used_ = 0;
  bool ok_ = true;
};

template <class Out>
void put_string(Out& out, std::string_view s) {
  out.put('"');
  out.put_text(s);
  out.put('"');
}

template <class Out>
void put_uint(Out& out, uint64_t v) {
  char digits[20];
  const auto r = std::to_chars(digits, digits + sizeof digits, v);
  out.put(digits, static_cast<size_t>(r.ptr - digits));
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
    sections(d.sections);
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

 private:
  // Containers nest at most nine deep (document, comments, comment,
  // sections, section, rows, row, cell, images).
  static constexpr int kMaxDepth = 16;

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
    static constexpr char kSpaces[] = "\n                                ";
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

  void section(const Section& s) {
    open('{');
    key("type");
    put_string(out_, section_type_name(s.type()));
    if (const auto* table = std::get_if<TableSection>(&s.value)) {
      key("rows");
      open('[');
      for (const TableRow& row : table->rows) {
        element();
        open('[');
        for (const TableCell& cell : row) {
          element();
          open('{');
          key("text");
          put_string(out_, cell.text);
          string_list("images", cell.images);
          if (cell.col_span > 1) {
            key("col_span");
            put_uint(out_, cell.col_span);
          }
          if (cell.row_span > 1) {
            key("row_span");
            put_uint(out_, cell.row_span);
          }
          close('}');
        }
        close(']');
      }
      close(']');
    } else {
      if (const auto level = s.level()) {
        key("level");
        put_uint(out_, *level);
      }
      if (const auto* item = std::get_if<ListItemSection>(&s.value)) {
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
      uint_list("footnote_refs", c.footnote_refs);
      uint_list("endnote_refs", c.endnote_refs);
    }
    close('}');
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
  CountOut count{features};
  Encoder<CountOut>(count, layout).document(doc);
  std::string text(count.size, '\0');
  SpanOut span{features, text.data()};
  Encoder<SpanOut>(span, layout).document(doc);
  assert(span.at == text.data() + text.size());
  return text;
}

uint64_t json_size(const ExtractedDocument& doc, JsonLayout layout, cpu::Features features) {
  CountOut count{features};
  Encoder<CountOut>(count, layout).document(doc);
  return count.size;
}

void append_json_string(std::string& out, std::string_view s, cpu::Features features) {
  CountOut count{features};
  put_string(count, s);
  const size_t old = out.size();
  out.resize(old + count.size);
  SpanOut span{features, out.data() + old};
  put_string(span, s);
}

bool encode_json_to(const ExtractedDocument& doc, JsonLayout layout, JsonSink& sink,
                    size_t chunk_size, cpu::Features features) {
  ChunkOut chunks(sink, chunk_size, features);
  Encoder<ChunkOut>(chunks, layout).document(doc);
  return chunks.flush();
}

}  // namespace bc
