#include "xml/xml_reader.h"

#include <algorithm>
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
  kSpace = 1,      // XML white space: space, tab, CR, LF
  kNameEnd = 2,    // ends an element name: white space, '/', '>'
  kTagStop = 4,    // stops the tag scan: '>', '"', '\''
  kAttrStop = 8,   // ends an attribute name: white space, '=', quotes
};

struct ByteClasses {
  unsigned char c[256] = {};
  constexpr ByteClasses() {
    for (unsigned char s : {' ', '\t', '\r', '\n'}) {
      c[s] |= kSpace | kNameEnd | kAttrStop;
    }
    c['/'] |= kNameEnd;
    c['>'] |= kNameEnd | kTagStop;
    c['"'] |= kTagStop | kAttrStop;
    c['\''] |= kTagStop | kAttrStop;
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

// Scans a start or empty-element tag from just after its "<": sets name_end
// to the first white space, '/' or '>', and returns the '>' that ends the
// tag (a '>' inside a quoted value does not), or nullptr when the input ends
// first.
const char* find_tag_end(const char* p, const char* end, const char*& name_end) {
  name_end = nullptr;
  char quote = 0;  // the quote of the value being skipped, or 0
#if defined(__SSE2__)
  // Each 16-byte block is loaded once; the name end, quotes and '>' are
  // walked as bits of its masks.
  const auto eq = [](__m128i x, char c) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); };
  const auto bits = [](__m128i m) { return static_cast<uint32_t>(_mm_movemask_epi8(m)); };
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const uint32_t gt = bits(eq(x, '>'));
    uint32_t live = 0xFFFF;  // bits not yet walked
    if (name_end == nullptr) {
      const uint32_t stop = gt | bits(eq(x, ' ') | eq(x, '\t') | eq(x, '\r') | eq(x, '\n') | eq(x, '/'));
      if (stop == 0) {
        p += 16;
        continue;
      }
      const int k = __builtin_ctz(stop);
      name_end = p + k;
      live = (0xFFFFu << k) & 0xFFFF;
    }
    const uint32_t dq = bits(eq(x, '"'));
    const uint32_t sq = bits(eq(x, '\''));
    for (;;) {
      if (quote != 0) {
        const uint32_t m = (quote == '"' ? dq : sq) & live;
        if (m == 0) break;
        const int k = __builtin_ctz(m);
        quote = 0;
        live = (0xFFFFu << (k + 1)) & 0xFFFF;
      } else {
        const uint32_t m = (gt | dq | sq) & live;
        if (m == 0) break;
        const int k = __builtin_ctz(m);
        if ((gt >> k) & 1) return p + k;
        quote = p[k];
        live = (0xFFFFu << (k + 1)) & 0xFFFF;
      }
    }
    p += 16;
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

bool Reader::next(Event& ev, Error& err) {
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

  size_t lt = find_byte(in_, pos_, '<');
  if (lt == std::string_view::npos) lt = in_.size();
  ev.kind = EventKind::Text;
  ev.text = in_.substr(pos_, lt - pos_);
  ev.end = lt;
  pos_ = lt;
  return true;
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
  if (close == nullptr) return fail(syntax("tag not closed: `>` not found before end of input"), start, err);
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

bool Reader::read_bang(Event& ev, Error& err) {
  const size_t start = pos_;
  const std::string_view rest = in_.substr(start + 2);
  constexpr std::string_view kComment = "--";
  constexpr std::string_view kCData = "[CDATA[";
  constexpr std::string_view kDocType = "DOCTYPE";
  constexpr std::string_view kCommentOpen = "comment not closed: `-->` not found before end of input";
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
  ev.kind = inside.substr(0, t) == "xml" ? EventKind::Declaration : EventKind::ProcessingInstruction;
  ev.text = inside;
  ev.end = close + 2;
  pos_ = close + 2;
  return true;
}

bool AttributeScanner::seen_before(std::string_view name) {
  if (inline_count_ == kInlineNames) return seen_in_set(name);
  const size_t n = name.size();
  const unsigned char last = n ? static_cast<unsigned char>(name[n - 1]) : 0;
  const unsigned char middle = n ? static_cast<unsigned char>(name[n / 2]) : 0;
  const uint64_t bit = uint64_t{1} << ((n * 7 + last + middle) & 63);
  if ((inline_bits_ & bit) != 0) {
    for (size_t i = 0; i < inline_count_; ++i) {
      if (inline_names_[i] == name) return true;
    }
  }
  inline_bits_ |= bit;
  inline_names_[inline_count_++] = name;
  return false;
}

[[gnu::noinline]] bool AttributeScanner::seen_in_set(std::string_view name) {
  if (!name_set_) {
    name_set_ = std::make_unique<std::unordered_set<std::string_view>>(inline_names_.begin(),
                                                                       inline_names_.end());
  }
  return !name_set_->insert(name).second;
}

namespace {

// Up to 16 bytes at p, of which avail (> 0) lie before the region's end, as
// a vector with zeros past the end; never reads outside [begin, end).
inline uint32_t lane_masks(const char* begin, const char* p, const char* end, uint32_t& space,
                           uint32_t& equals, uint32_t& dquote, uint32_t& squote) {
  const size_t avail = static_cast<size_t>(end - p);
#if defined(__SSE2__)
  __m128i x;
  unsigned shift = 0;
  if (avail >= 16) {
    x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  } else if (end - begin >= 16) {
    // The region's last 16 bytes; the masks are shifted down to start at p.
    x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    shift = static_cast<unsigned>(16 - avail);
  } else {
    // A short region: assemble it from overlapping loads inside it.
    uint64_t lo = 0;
    uint64_t hi = 0;
    if (avail >= 8) {
      std::memcpy(&lo, p, 8);
      if (avail > 8) {
        std::memcpy(&hi, end - 8, 8);
        hi >>= 8 * (16 - avail);
      }
    } else if (avail >= 4) {
      uint32_t a;
      uint32_t b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, end - 4, 4);
      lo = a | (uint64_t{b} << (8 * (avail - 4)));
    } else {
      for (size_t i = 0; i < avail; ++i) lo |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    x = _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
  }
  const auto eq = [&](char c) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(c)))) >> shift;
  };
  space = eq(' ') | eq('\t') | eq('\r') | eq('\n');
  equals = eq('=');
  dquote = eq('"');
  squote = eq('\'');
#else
  (void)begin;
  space = equals = dquote = squote = 0;
  for (size_t i = 0; i < avail && i < 16; ++i) {
    const uint32_t bit = 1u << i;
    switch (p[i]) {
      case ' ': case '\t': case '\r': case '\n': space |= bit; break;
      case '=': equals |= bit; break;
      case '"': dquote |= bit; break;
      case '\'': squote |= bit; break;
      default: break;
    }
  }
#endif
  return avail >= 16 ? 0xFFFF : (1u << avail) - 1;
}

enum : int { kNonSpace, kSpace_, kNameStop, kDquote, kSquote };

}  // namespace

void AttributeScanner::classify(size_t at) {
  const char* begin = region_.data();
  const char* end = begin + region_.size();
  window_ = at;
  classified_ = true;
  valid_ = space_ = stop_ = dquote_ = squote_ = 0;
  for (unsigned lane = 0; lane < 4; ++lane) {
    const size_t off = at + 16 * lane;
    if (off >= region_.size()) break;
    uint32_t sp;
    uint32_t eq;
    uint32_t dq;
    uint32_t sq;
    const uint32_t valid = lane_masks(begin, begin + off, end, sp, eq, dq, sq);
    const unsigned shift = 16 * lane;
    valid_ |= uint64_t{valid} << shift;
    space_ |= uint64_t{sp} << shift;
    stop_ |= uint64_t{sp | eq | dq | sq} << shift;
    dquote_ |= uint64_t{dq} << shift;
    squote_ |= uint64_t{sq} << shift;
  }
}

// Offset of the first byte at or after from in the class, or the region's
// size when there is none.
template <int kClass>
size_t AttributeScanner::find(size_t from) {
  const size_t n = region_.size();
  for (;;) {
    if (from >= n) return n;
    if (!classified_ || from - window_ >= 64) classify(from);
    uint64_t cls;
    switch (kClass) {
      case kNonSpace: cls = ~space_; break;
      case kSpace_: cls = space_; break;
      case kNameStop: cls = stop_; break;
      case kDquote: cls = dquote_; break;
      default: cls = squote_; break;
    }
    const uint64_t hits = cls & valid_ & (~uint64_t{0} << (from - window_));
    if (hits != 0) return window_ + static_cast<size_t>(__builtin_ctzll(hits));
    from = window_ + 64;
  }
}

bool AttributeScanner::next(Attribute& attr) {
  const size_t n = region_.size();
  const char* const base = region_.data();
  size_t p = pos_;
  // The closing quote of a value that opens at `open`, or n.
  const auto close_of = [&](size_t open) {
    return base[open] == '"' ? find<kDquote>(open + 1) : find<kSquote>(open + 1);
  };
  for (;;) {
    p = find<kNonSpace>(p);
    if (p >= n) break;
    if (base[p] == '"' || base[p] == '\'') {
      // A quoted value with no name before it.
      p = close_of(p);
      if (p >= n) break;
      ++p;
      continue;
    }
    if (base[p] == '=') {
      ++p;
      continue;
    }
    const size_t name_end = find<kNameStop>(p);
    const std::string_view name(base + p, name_end - p);
    p = find<kNonSpace>(name_end);
    if (p >= n || base[p] != '=') continue;  // a name without "=": skip it alone
    const size_t open = find<kNonSpace>(p + 1);
    if (open >= n) break;
    if (base[open] != '"' && base[open] != '\'') {
      p = find<kSpace_>(open);  // an unquoted value: skip to the next white space
      continue;
    }
    const size_t close = close_of(open);
    if (close >= n) break;
    p = close + 1;
    if (seen_before(name)) continue;
    pos_ = p;
    attr.name = name;
    attr.value = std::string_view(base + open + 1, close - open - 1);
    return true;
  }
  pos_ = n;
  return false;
}

}  // namespace bc::xml
