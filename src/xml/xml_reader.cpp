#include "xml/xml_reader.h"

#include <algorithm>
#include <cstring>

namespace bc::xml {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Byte classes for the scanning loops. A table keeps the inner loops to one
// load and one test per byte.
enum : unsigned char {
  kSpace = 1,     // XML white space: space, tab, CR, LF
  kAttrStop = 2,  // ends an attribute name: white space, '=', quotes
};

struct ByteClasses {
  unsigned char c[256] = {};
  constexpr ByteClasses() {
    for (unsigned char s : {' ', '\t', '\r', '\n'}) {
      c[s] |= kSpace | kAttrStop;
    }
    for (unsigned char s : {'"', '\'', '='}) c[s] |= kAttrStop;
  }
};
constexpr ByteClasses kClasses;

inline bool has(char ch, unsigned char cls) {
  return (kClasses.c[static_cast<unsigned char>(ch)] & cls) != 0;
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

void Reader::load_window(size_t base) {
  window_base_ = base;
  if (in_.size() - base < kWindow) [[unlikely]]
    return load_last_window();
  scan_(in_.data() + base, window_);
}

// A window reaching past the end is read from a zero-padded copy, and its
// bits past the end are cleared.
[[gnu::noinline]] void Reader::load_last_window() {
  const size_t avail = in_.size() - window_base_;
  char tail[kWindow] = {};
  std::memcpy(tail, in_.data() + window_base_, avail);
  scan_(tail, window_);
  window_.stop &= (uint64_t{1} << avail) - 1;
}

// First white space, '/' or '>' at or after from; the input size when none.
size_t Reader::find_name_end(size_t from) {
  while (from < in_.size()) {
    const ScanBlock& w = window_at(from);
    // Bit i stands for byte from + i.
    const uint64_t m = w.stop >> (from - window_base_);
    if (m != 0) return from + static_cast<size_t>(__builtin_ctzll(m));
    from = window_base_ + kWindow;
  }
  return in_.size();
}

// The '>' at or after from that is not inside a quoted value (a value opens
// with '"' or '\'' and closes with the same quote); npos when none.
size_t Reader::find_tag_close(size_t from) {
  char quote = 0;  // the quote of the value being skipped, or 0
  while (from < in_.size()) {
    const ScanBlock& w = window_at(from);
    const size_t shift = from - window_base_;
    // Bit i stands for byte from + i.
    const uint64_t gt = w.gt >> shift;
    const uint64_t dq = w.dq >> shift;
    const uint64_t sq = w.sq >> shift;
    if (sq == 0 && quote != '\'') {
      // Only '"' quotes: the quoted spans are a prefix XOR of their bits.
      uint64_t inside = detail::prefix_xor(dq);
      if (quote != 0) inside = ~inside;
      const uint64_t outside = gt & ~inside;
      if (outside != 0) return from + static_cast<size_t>(__builtin_ctzll(outside));
      quote = (inside >> 63) != 0 ? '"' : 0;
    } else {
      // Mixed quotes: walk them one by one.
      uint64_t live = ~uint64_t{0};  // bits not yet walked
      for (;;) {
        const uint64_t m = (quote == 0 ? (gt | dq | sq) : quote == '"' ? dq : sq) & live;
        if (m == 0) break;
        const int k = __builtin_ctzll(m);
        live = k == 63 ? 0 : ~uint64_t{0} << (k + 1);
        if (quote != 0) {
          quote = 0;
        } else if ((gt >> k) & 1) {
          return from + static_cast<size_t>(k);
        } else {
          quote = in_[from + static_cast<size_t>(k)];
        }
      }
    }
    from = window_base_ + kWindow;
  }
  return std::string_view::npos;
}

Reader::Reader(std::string_view input, cpu::Features features)
    : in_(input), scan_(scan_kernel(features)) {
  if (in_.starts_with(kBom)) pos_ = kBom.size();
  if (pos_ < in_.size()) load_window(pos_);
}

Reader::Reader(std::string_view input, size_t start, std::span<const std::string_view> open,
               cpu::Features features)
    : in_(input),
      scan_(scan_kernel(features)),
      pos_(std::min(start, input.size())),
      open_(open.begin(), open.end()) {
  if (pos_ < in_.size()) load_window(pos_);
}

Reader::Reader(Feed& feed, cpu::Features features) : scan_(scan_kernel(features)), feed_(&feed) {
  // Enough for the byte order mark to be told.
  if (feed_) grow(kBom.size());
  if (in_.starts_with(kBom)) pos_ = kBom.size();
  if (pos_ < in_.size()) load_window(pos_);
}

void Reader::grow(size_t at_least) {
  const size_t had = in_.size();
  Feed::Fed fed{in_, false};
  do {
    fed = feed_->wait_beyond(fed.text.size());
  } while (!fed.complete && fed.text.size() < at_least);
  in_ = fed.text;
  if (fed.complete) feed_ = nullptr;
  // A window cut short by the old end has its bits past it cleared.
  if (window_base_ < had && had - window_base_ < kWindow) load_window(window_base_);
}

bool Reader::starve() {
  starved_ = true;
  return false;
}

[[gnu::noinline]] bool Reader::wait_and_read(Event& ev, Error& err) {
  // Every read that starves leaves the reader as it was: it is simply
  // repeated over the longer input, by the general path, which reads
  // every event the inline ones do. An event that starves again waits for
  // twice what it had, so that one long event (text, a comment) is scanned
  // a bounded number of times over, not once a block.
  size_t at_least = in_.size() + 1;
  for (;;) {
    starved_ = false;
    grow(at_least);
    if (next_other(slow_, err)) {
      ev = slow_;
      return true;
    }
    if (!starved_) return false;
    at_least = in_.size() + std::max<size_t>(in_.size() - pos_, 1);
  }
}

[[gnu::cold]] bool Reader::fail(std::string message, size_t at, Error& err) {
  // More input may still close what is open, or hold what was missing.
  if (feed_) return starve();
  failed_ = true;
  pos_ = in_.size();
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
  const size_t name_end = find_name_end(start + 1);
  const size_t gt = name_end < in_.size() ? find_tag_close(name_end) : std::string_view::npos;
  if (gt == std::string_view::npos)
    return fail(syntax("tag not closed: `>` not found before end of input"), start, err);
  set_tag(ev, start, name_end, gt);
  return true;
}

bool Reader::read_end_tag(Event& ev, Error& err) {
  // The common case, the open element's name followed at once by '>', was
  // tried inline by next() (end_tag_of_top).
  const size_t start = pos_;
  const size_t gt = find_byte(in_, start + 2, '>');
  if (gt == std::string_view::npos) {
    return fail(syntax("tag not closed: `>` not found before end of input"), start, err);
  }
  // Only white space may follow the name: anything else is part of what the
  // tag names, so "</a junk>" names "a junk" and closes no element "a".
  size_t p = gt;
  while (p > start + 2 && has(in_[p - 1], kSpace)) --p;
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
    if (feed_) return starve();
    ev.kind = EventKind::Eof;
    ev.end = pos_;
    return true;
  }
  if (in_[pos_] == '<') return read_markup(ev, err);

  size_t lt = find_byte(in_, pos_, '<');
  if (lt == std::string_view::npos) {
    // Text runs to the next markup, which may not have come yet.
    if (feed_) return starve();
    lt = in_.size();
  }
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
  // The closing quote of the value opening at `open`, or end. Bytes first;
  // a value longer than that (a URL, a relationship type) is searched.
  const auto close_of = [&](const char* open) {
    const char quote = *open;
    const char* c = open + 1;
    const char* const short_end = end - c > 16 ? c + 16 : end;
    while (c < short_end && *c != quote) ++c;
    if (c == short_end && c != end) {
      const void* hit = std::memchr(c, quote, static_cast<size_t>(end - c));
      c = hit ? static_cast<const char*>(hit) : end;
    }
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
