#include "xml/xml_reader.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bc::xml {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Byte classes for the scanning loops. A table keeps the inner loops to one
// load and one test per byte.
enum : unsigned char {
  kSpace = 1,     // XML white space: space, tab, CR, LF
  kNameEnd = 2,   // ends an element name: white space, '/', '>'
  kAttrStop = 4,  // ends an attribute name: white space, '=', quotes
};

struct ByteClasses {
  unsigned char c[256] = {};
  constexpr ByteClasses() {
    for (unsigned char s : {' ', '\t', '\r', '\n'}) {
      c[s] |= kSpace | kNameEnd | kAttrStop;
    }
    c['/'] |= kNameEnd;
    c['>'] |= kNameEnd;
    c['"'] |= kAttrStop;
    c['\''] |= kAttrStop;
    c['='] |= kAttrStop;
  }
};
constexpr ByteClasses kClasses;

inline bool has(char ch, unsigned char cls) {
  return (kClasses.c[static_cast<unsigned char>(ch)] & cls) != 0;
}

// First byte in [p, end) equal to one of the Ns, or end. Tags and attribute
// values are short, so an inline 16-byte compare beats a library call.
template <char... Ns>
inline const char* find_any(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = (_mm_cmpeq_epi8(x, _mm_set1_epi8(Ns)) | ...);
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && ((*p != Ns) && ...)) ++p;
  return p;
}

#if defined(__SSE2__)
// Bit i set when byte i of the 32 bytes at p equals c.
inline uint32_t eq_bits(__m128i lo, __m128i hi, char c) {
  const __m128i k = _mm_set1_epi8(c);
  const uint32_t l = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(lo, k)));
  const uint32_t h = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(hi, k)));
  return l | (h << 16);
}

// Bit i = XOR of bits 0..i: set from an opening quote up to, not including,
// its closing quote.
inline uint32_t prefix_xor(uint32_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  return x;
}
#endif

// Scans a start or empty-element tag from just after its "<": sets name_end
// to the first white space, '/' or '>', and returns the '>' that ends the
// tag (a '>' inside a quoted value does not), or nullptr when the input ends
// first.
const char* find_tag_end(const char* p, const char* end, const char*& name_end) {
  name_end = nullptr;
  char quote = 0;  // the quote of the value being skipped, or 0
#if defined(__SSE2__)
  // Each 32-byte block is loaded once and its bytes of interest become bit
  // masks. Most tags fit one block and quote their values with '"' only: the
  // quoted spans are then a prefix XOR of the quote bits, and the first '>'
  // outside them ends the tag. A block holding a '\'' is walked quote by
  // quote instead.
  while (end - p >= 32) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const uint32_t gt = eq_bits(lo, hi, '>');
    uint32_t live = ~0u;  // bits past the name
    if (name_end == nullptr) {
      const uint32_t stop = gt | eq_bits(lo, hi, ' ') | eq_bits(lo, hi, '/') |
                            eq_bits(lo, hi, '\n') | eq_bits(lo, hi, '\r') | eq_bits(lo, hi, '\t');
      if (stop == 0) {
        p += 32;
        continue;
      }
      const int k = __builtin_ctz(stop);
      name_end = p + k;
      live <<= k;
    }
    const uint32_t dq = eq_bits(lo, hi, '"') & live;
    const uint32_t sq = eq_bits(lo, hi, '\'') & live;
    if (sq == 0 && quote != '\'') {
      uint32_t inside = prefix_xor(dq);
      if (quote != 0) inside = ~inside;
      const uint32_t outside_gt = gt & live & ~inside;
      if (outside_gt != 0) return p + __builtin_ctz(outside_gt);
      quote = (inside >> 31) != 0 ? '"' : 0;
      p += 32;
      continue;
    }
    for (;;) {
      if (quote != 0) {
        const uint32_t m = (quote == '"' ? dq : sq) & live;
        if (m == 0) break;
        const int k = __builtin_ctz(m);
        quote = 0;
        live = k == 31 ? 0 : ~0u << (k + 1);
      } else {
        const uint32_t m = (gt | dq | sq) & live;
        if (m == 0) break;
        const int k = __builtin_ctz(m);
        if ((gt >> k) & 1) return p + k;
        quote = p[k];
        live = k == 31 ? 0 : ~0u << (k + 1);
      }
    }
    p += 32;
  }
#endif
  if (name_end == nullptr) {
    while (p < end && !has(*p, kNameEnd)) ++p;
    name_end = p;
  }
  for (;;) {
    if (quote != 0) {
      p = quote == '"' ? find_any<'"'>(p, end) : find_any<'\''>(p, end);
      if (p == end) return nullptr;
      ++p;
      quote = 0;
    }
    p = find_any<'>', '"', '\''>(p, end);
    if (p == end) return nullptr;
    if (*p == '>') return p;
    quote = *p++;
  }
}

// True when the bytes at p equal name. Names are short: a byte loop beats a
// library call.
inline bool same_bytes(const char* p, std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    if (p[i] != name[i]) return false;
  }
  return true;
}

// Offset of the first byte at or after from equal to ch, or npos.
inline size_t find_byte(std::string_view s, size_t from, char ch) {
  if (from >= s.size()) return std::string_view::npos;
  const void* hit = std::memchr(s.data() + from, ch, s.size() - from);
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - s.data())
             : std::string_view::npos;
}

constexpr std::string_view kSyntax = "syntax error: ";
constexpr std::string_view kIllFormed = "ill-formed document: ";

std::string syntax(std::string_view what) {
  std::string m(kSyntax);
  m += what;
  return m;
}

}  // namespace

Reader::Reader(std::string_view input) : in_(input) {
  if (in_.starts_with(kBom)) pos_ = kBom.size();
}

[[gnu::cold]] bool Reader::fail(std::string message, size_t at, Error& err) {
  failed_ = true;
  error_.message = std::move(message);
  error_.position = at;
  err = error_;
  return false;
}

bool Reader::read_markup(Event& ev, Error& err) {
  if (pos_ + 1 < in_.size()) {
    switch (in_[pos_ + 1]) {
      case '/':
        return read_end_tag(ev, err);
      case '!':
        return read_bang(ev, err);
      case '?':
        return read_question(ev, err);
      default:
        break;
    }
  }
  return read_tag(ev, err);
}

bool Reader::read_tag(Event& ev, Error& err) {
  const size_t start = pos_;
  const char* b = in_.data();
  const char* name_end_ptr = nullptr;
  const char* close = find_tag_end(b + start + 1, b + in_.size(), name_end_ptr);
  if (close == nullptr)
    return fail(syntax("tag not closed: `>` not found before end of input"), start, err);
  const size_t name_end = static_cast<size_t>(name_end_ptr - b);
  const size_t gt = static_cast<size_t>(close - b);

  ev.name = std::string_view(b + start + 1, name_end - start - 1);
  size_t region_end = gt;
  if (gt > name_end && b[gt - 1] == '/') {
    ev.kind = EventKind::EmptyTag;
    region_end = gt - 1;
  } else {
    ev.kind = EventKind::StartTag;
    open_.push_back(ev.name);
  }
  ev.text = std::string_view(b + name_end, region_end - name_end);
  ev.begin = start;
  ev.end = gt + 1;
  pos_ = gt + 1;
  return true;
}

bool Reader::read_end_tag(Event& ev, Error& err) {
  const size_t start = pos_;
  // The common case: the open element's name followed at once by '>'.
  if (!open_.empty()) {
    const std::string_view top = open_.back();
    const size_t after = start + 2 + top.size();
    if (after < in_.size() && in_[after] == '>' && same_bytes(in_.data() + start + 2, top)) {
      open_.pop_back();
      ev.kind = EventKind::EndTag;
      ev.name = std::string_view(in_.data() + start + 2, top.size());
      ev.end = after + 1;
      pos_ = after + 1;
      return true;
    }
  }
  const size_t gt = find_byte(in_, start + 2, '>');
  if (gt == std::string_view::npos) {
    return fail(syntax("tag not closed: `>` not found before end of input"), start, err);
  }
  size_t p = start + 2;
  while (p < gt && !has(in_[p], kSpace)) ++p;
  const std::string_view name = in_.substr(start + 2, p - start - 2);

  if (open_.empty()) {
    std::string m(kIllFormed);
    m += "close tag `</";
    m += name;
    m += ">` does not match any open tag";
    return fail(std::move(m), start, err);
  }
  if (open_.back() != name) {
    std::string m(kIllFormed);
    m += "expected `</";
    m += open_.back();
    m += ">`, but `</";
    m += name;
    m += ">` was found";
    return fail(std::move(m), start, err);
  }
  open_.pop_back();
  ev.kind = EventKind::EndTag;
  ev.name = name;
  ev.end = gt + 1;
  pos_ = gt + 1;
  return true;
}

bool Reader::next_other(Event& ev, Error& err) {
  if (failed_) {
    err = error_;
    return false;
  }
  ev.name = {};
  ev.text = {};
  ev.begin = pos_;
  if (pos_ >= in_.size()) {
    ev.kind = EventKind::Eof;
    ev.end = pos_;
    return true;
  }
  if (in_[pos_] == '<') return read_markup(ev, err);

  const char* b = in_.data();
  const size_t lt = static_cast<size_t>(find_any<'<'>(b + pos_, b + in_.size()) - b);
  ev.kind = EventKind::Text;
  ev.text = in_.substr(pos_, lt - pos_);
  ev.end = lt;
  pos_ = lt;
  return true;
}

bool Reader::read_bang(Event& ev, Error& err) {
  const size_t start = pos_;
  const std::string_view rest = in_.substr(start + 2);
  constexpr std::string_view kComment = "--";
  constexpr std::string_view kCData = "[CDATA[";
  constexpr std::string_view kDocType = "DOCTYPE";
  constexpr std::string_view kCommentOpen =
      "comment not closed: `-->` not found before end of input";
  constexpr std::string_view kCDataOpen = "CDATA not closed: `]]>` not found before end of input";
  constexpr std::string_view kDocTypeOpen = "DOCTYPE not closed: `>` not found before end of input";

  if (rest.starts_with(kComment)) {
    const size_t body = start + 2 + kComment.size();
    const size_t close = in_.find("-->", body);
    if (close == std::string_view::npos) return fail(syntax(kCommentOpen), start, err);
    ev.kind = EventKind::Comment;
    ev.text = in_.substr(body, close - body);
    pos_ = close + 3;
  } else if (rest.starts_with(kCData)) {
    const size_t body = start + 2 + kCData.size();
    const size_t close = in_.find("]]>", body);
    if (close == std::string_view::npos) return fail(syntax(kCDataOpen), start, err);
    ev.kind = EventKind::CData;
    ev.text = in_.substr(body, close - body);
    pos_ = close + 3;
  } else if (rest.starts_with(kDocType)) {
    // An internal subset holds markup of its own; count angle brackets so
    // its declarations do not end the document type early.
    const size_t body = start + 2 + kDocType.size();
    size_t depth = 1;
    size_t p = body;
    for (; p < in_.size(); ++p) {
      if (in_[p] == '<') {
        ++depth;
      } else if (in_[p] == '>' && --depth == 0) {
        break;
      }
    }
    if (p >= in_.size()) return fail(syntax(kDocTypeOpen), start, err);
    ev.kind = EventKind::DocType;
    ev.text = in_.substr(body, p - body);
    pos_ = p + 1;
  } else if (!rest.empty() && kComment.starts_with(rest)) {
    return fail(syntax(kCommentOpen), start, err);
  } else if (!rest.empty() && kCData.starts_with(rest)) {
    return fail(syntax(kCDataOpen), start, err);
  } else if (!rest.empty() && kDocType.starts_with(rest)) {
    return fail(syntax(kDocTypeOpen), start, err);
  } else {
    return fail(syntax("unknown or missed symbol in markup"), start, err);
  }
  ev.end = pos_;
  return true;
}

bool Reader::read_question(Event& ev, Error& err) {
  const size_t start = pos_;
  const size_t close = in_.find("?>", start + 2);
  if (close == std::string_view::npos) {
    return fail(syntax("processing instruction or xml declaration not closed: `?>` not found "
                       "before end of input"),
                start, err);
  }
  const std::string_view inside = in_.substr(start + 2, close - start - 2);
  size_t t = 0;
  while (t < inside.size() && !has(inside[t], kSpace)) ++t;
  ev.kind =
      inside.substr(0, t) == "xml" ? EventKind::Declaration : EventKind::ProcessingInstruction;
  ev.text = inside;
  ev.end = close + 2;
  pos_ = close + 2;
  return true;
}

[[gnu::always_inline]] inline bool AttributeScanner::seen_before(std::string_view name) {
  if (inline_count_ == kInlineNames) return seen_in_set(name);
  const size_t n = name.size();
  const unsigned char last = n ? static_cast<unsigned char>(name[n - 1]) : 0;
  const unsigned char middle = n ? static_cast<unsigned char>(name[n / 2]) : 0;
  const uint64_t bit = uint64_t{1} << ((n * 7 + last + middle) & 63);
  if ((inline_bits_ & bit) != 0) {
    for (size_t i = 0; i < inline_count_; ++i) {
      if (std::string_view(inline_names_[i].data, inline_names_[i].size) == name) return true;
    }
  }
  inline_bits_ |= bit;
  inline_names_[inline_count_++] = {name.data(), name.size()};
  return false;
}

[[gnu::noinline]] bool AttributeScanner::seen_in_set(std::string_view name) {
  if (!name_set_) {
    name_set_ = std::make_unique<std::unordered_set<std::string_view>>();
    for (const NameRef& seen : inline_names_) name_set_->emplace(seen.data, seen.size);
  }
  return !name_set_->insert(name).second;
}

bool AttributeScanner::next(Attribute& attr) {
  // Attribute names and values are short: plain byte loops beat vector
  // searches here.
  const char* const base = begin_;
  const char* const end = base + size_;
  const char* p = base + pos_;
  const auto skip_space = [&] {
    while (p < end && has(*p, kSpace)) ++p;
  };
  // The closing quote of the value opening at `open`, or end.
  const auto close_of = [&](const char* open) {
    const char quote = *open;
    const char* c = open + 1;
    while (c < end && *c != quote) ++c;
    return c;
  };
  for (;;) {
    skip_space();
    if (p >= end) break;
    if (*p == '"' || *p == '\'') {
      // A quoted value with no name before it.
      const char* close = close_of(p);
      p = close == end ? end : close + 1;
      continue;
    }
    if (*p == '=') {
      ++p;
      continue;
    }
    const char* name_start = p;
    while (p < end && !has(*p, kAttrStop)) ++p;
    const std::string_view name(name_start, static_cast<size_t>(p - name_start));
    if (p < end && *p != '=') skip_space();
    if (p >= end || *p != '=') continue;  // a name without "=": skip it alone
    ++p;
    if (p < end && has(*p, kSpace)) skip_space();
    if (p >= end) break;
    if (*p != '"' && *p != '\'') {
      while (p < end && !has(*p, kSpace)) ++p;  // an unquoted value: skip it
      continue;
    }
    const char* close = close_of(p);
    if (close == end) {
      p = end;
      break;
    }
    const std::string_view value(p + 1, static_cast<size_t>(close - p - 1));
    p = close + 1;
    if (seen_before(name)) continue;
    pos_ = static_cast<size_t>(p - base);
    attr.name = name;
    attr.value = value;
    return true;
  }
  pos_ = size_;
  return false;
}

}  // namespace bc::xml
