// A pull reader over XML text held in memory. Zero-copy: every view it hands
// out points into the input. No namespace processing, no entity expansion, no
// trimming; end-tag names are checked against the open element. Knows nothing
// about Word documents.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/cpu.h"
#include "xml/scan_kernels.h"

namespace bc::xml {

enum class EventKind {
  StartTag,               // <a ...>
  EndTag,                 // </a>
  EmptyTag,               // <a .../>
  Text,                   // raw character data, entities left in place
  CData,                  // <![CDATA[...]]>, content in `text`
  Comment,                // <!--...-->
  Declaration,            // <?xml ...?>
  ProcessingInstruction,  // <?target ...?>
  DocType,                // <!DOCTYPE ...>
  Eof,
};

struct Event {
  EventKind kind = EventKind::Eof;
  // Tags: the qualified name, e.g. "w:p". Empty for other kinds.
  std::string_view name;
  // StartTag/EmptyTag: the bytes after the name up to (not including) the
  // closing ">" or "/>" - the attribute region, for AttributeScanner.
  // Text/CData/Comment: the content. Declaration/ProcessingInstruction: the
  // bytes between "<?" and "?>". DocType: the bytes between "<!DOCTYPE" and
  // the closing ">". EndTag/Eof: empty.
  std::string_view text;
  // Byte offsets into the input given to the Reader: where the event starts
  // (its "<" for markup) and one past its last byte (after the ">").
  size_t begin = 0;
  size_t end = 0;
};

struct Error {
  // The full message, e.g. "syntax error: tag not closed: `>` not found
  // before end of input" or "ill-formed document: expected `</a>`, but
  // `</b>` was found".
  std::string message;
  size_t position = 0;  // byte offset of the fault
};

// Input that arrives over time into memory that never moves: a reader over
// it waits where the bytes so far end, and reads on when more come.
class Feed {
 public:
  struct Fed {
    std::string_view text;  // all of the input so far, from its first byte
    bool complete = false;  // no more will come
  };
  virtual ~Feed() = default;
  // Blocks until more than `have` bytes are there or the input is complete.
  // Every view returned starts at the same address and extends the last one.
  virtual Fed wait_beyond(size_t have) = 0;
};

class Reader {
 public:
  // input must outlive the reader. A UTF-8 byte order mark at its start is
  // skipped. features chooses the scanning path; the events are the same
  // with any set.
  explicit Reader(std::string_view input, cpu::Features features = cpu::features());
  // Reads input as it arrives through feed, which must outlive the reader.
  // The events, errors and offsets are those of a reader over the complete
  // input: an event is handed out only once every byte that decides it is
  // there.
  explicit Reader(Feed& feed, cpu::Features features = cpu::features());
  // Reads input from offset start on (the start of an event), as a reader
  // over all of it would that had read up to there with the elements named
  // in open (outermost first) still open.
  Reader(std::string_view input, size_t start, std::span<const std::string_view> open,
         cpu::Features features = cpu::features());

  // Reads the next event into ev. Returns false on a reader error (filled
  // into err); after an error or Eof every further call repeats it.
  // An element still open at the end of input is not an error.
  bool next(Event& ev, Error& err) {
    // Inline: start and end tags are nearly every event of a Word part.
    const size_t p = pos_;
    // A failed reader stands at the end of input, so this test fails too.
    if (p + 1 < in_.size() && in_[p] == '<') [[likely]] {
      const char c = in_[p + 1];
      if (c == '/') {
        if (end_tag_of_top(ev)) return true;
      } else if (c != '!' && c != '?') {
        if (tag_in_window(ev)) return true;
        // Most tags that miss the window fit one that starts at them.
        if (window_base_ != p && p + 1 < in_.size()) {
          load_window(p);
          if (tag_in_window(ev)) return true;
        }
        return took(read_tag(slow_, err), ev, err);
      }
    }
    return took(next_other(slow_, err), ev, err);
  }

  // Byte offset of the next unread byte: after an event, its `end`; after an
  // error, the input size.
  size_t position() const { return pos_; }

  // Number of elements currently open.
  size_t depth() const { return open_.size(); }
  // Their names, outermost first.
  std::span<const std::string_view> open_names() const { return open_; }

 private:
  // The common end tag: the open element's name followed at once by '>'.
  bool end_tag_of_top(Event& ev) {
    if (open_.empty()) return false;
    const std::string_view top = open_.back();
    const size_t start = pos_;
    const size_t after = start + 2 + top.size();
    if (after >= in_.size() || in_[after] != '>') return false;
    const char* p = in_.data() + start + 2;
    const size_t n = top.size();
    if (std::endian::native == std::endian::little && n - 1 < 8 && start + 10 <= in_.size()) {
      // Names of one to eight bytes, as nearly all are: one compare of two
      // words. Both are in the input (the open name lies before p), and
      // eight bytes from p are there.
      uint64_t here;
      uint64_t open;
      std::memcpy(&here, p, 8);
      std::memcpy(&open, top.data(), 8);
      if (((here ^ open) << (64 - 8 * n)) != 0) return false;
    } else {
      for (size_t i = 0; i < n; ++i) {
        if (p[i] != top[i]) return false;
      }
    }
    open_.pop_back();
    ev.kind = EventKind::EndTag;
    ev.name = std::string_view(p, top.size());
    ev.text = {};
    ev.begin = start;
    ev.end = after + 1;
    pos_ = after + 1;
    return true;
  }

  // The out-of-line paths fill slow_, which is copied out here: the
  // caller's event never has its address passed on, so it can live in
  // registers.
  bool took(bool ok, Event& ev, Error& err) {
    if (ok) [[likely]] {
      ev = slow_;
      return true;
    }
    return starved_ ? wait_and_read(ev, err) : false;
  }

  static constexpr size_t kWindow = 64;

  // A start or empty-element tag whose name and closing '>' lie in the
  // current window, with no '\'' before that '>' - nearly every tag - read
  // from the window's bits alone. False leaves everything as it was.
  bool tag_in_window(Event& ev) {
    const size_t start = pos_;
    const size_t rel = start + 1 - window_base_;
    if (rel >= kWindow) return false;
    // A tag that runs past the window usually has no '>' left in it at all:
    // that is found before any other work.
    if ((window_.gt >> rel) == 0) return false;
    const uint64_t stop = window_.stop >> rel;
    const size_t name_len = static_cast<size_t>(__builtin_ctzll(stop));
    const size_t name_end = start + 1 + name_len;
    const size_t at = rel + name_len;  // the name's end in the window
    // Inside a double-quoted value from the name's end on: the window's quote
    // parity, flipped when the quotes before the name's end are odd in
    // number (at >= 1: the '<' is in the window).
    const uint64_t flip = 0 - ((window_.dq_parity >> (at - 1)) & 1);
    const uint64_t inside = (window_.dq_parity ^ flip) >> at;
    const uint64_t outside = (window_.gt >> at) & ~inside;
    if (outside == 0) return false;
    const int k = __builtin_ctzll(outside);
    // The bits up to and including that '>' must hold no '\''. Most windows
    // have none at all.
    if (window_.sq != 0 && ((window_.sq >> at) << (63 - k)) != 0) return false;
    set_tag(ev, start, name_end, name_end + static_cast<size_t>(k));
    return true;
  }

  // Fills ev with the tag from start ('<') to gt ('>') whose name ends at
  // name_end, and moves past it.
  void set_tag(Event& ev, size_t start, size_t name_end, size_t gt) {
    const char* b = in_.data();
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
  }

  // The window holding byte `offset` (< input size): the current one, or a
  // new one starting there.
  const ScanBlock& window_at(size_t offset) {
    if (offset - window_base_ >= kWindow) load_window(offset);
    return window_;
  }
  void load_window(size_t base);
  void load_last_window();
  size_t find_name_end(size_t from);
  size_t find_tag_close(size_t from);

  bool next_other(Event& ev, Error& err);
  // The input so far ended before the next event was decided: waits for
  // more and reads the event again, until it is decided.
  bool wait_and_read(Event& ev, Error& err);
  // Takes in what the feed has beyond the input so far, waiting until
  // there are at least at_least bytes or the input is complete.
  void grow(size_t at_least);
  // Stops reading for want of input (starved_) where the complete input
  // would end or fail; false.
  bool starve();
  bool fail(std::string message, size_t at, Error& err);
  bool read_markup(Event& ev, Error& err);
  bool read_tag(Event& ev, Error& err);
  bool read_end_tag(Event& ev, Error& err);
  bool read_bang(Event& ev, Error& err);
  bool read_question(Event& ev, Error& err);

  std::string_view in_;
  ScanKernel scan_;  // chosen once, from the features
  size_t pos_ = 0;
  std::vector<std::string_view> open_;  // names of open elements, innermost last
  size_t window_base_ = 0;              // input offset of the window's first byte
  ScanBlock window_;                    // masks of the 64 bytes from there
  Event slow_;                          // the last event of an out-of-line path
  bool failed_ = false;
  Error error_;
  Feed* feed_ = nullptr;  // the input's source while more may come
  bool starved_ = false;  // the last read stopped at the end of the input so far
};

struct Attribute {
  std::string_view name;   // qualified name
  std::string_view value;  // raw bytes between the quotes
};

// Walks the attributes of a tag's attribute region (Event::text of a
// StartTag or EmptyTag) in document order. Malformed attributes are skipped
// and the scan goes on after them; an attribute whose qualified name was
// already seen on the same tag is skipped, so the first of two identical
// names counts.
//
// Recovery: a name not followed by "=" is skipped alone and the scan goes on
// with the next token; an unquoted value is skipped up to the next white
// space; a value whose closing quote is missing ends the scan.
class AttributeScanner {
 public:
  explicit AttributeScanner(std::string_view region)
      : begin_(region.data()), size_(region.size()) {}
  // Returns false when no attribute is left.
  bool next(Attribute& attr);

 private:
  bool seen_before(std::string_view name);
  bool seen_in_set(std::string_view name);

  // Names are checked linearly while few, then through a hash set, so a tag
  // with thousands of attributes stays linear.
  static constexpr size_t kInlineNames = 8;
  // The region as two words: copying it as a pair right after construction
  // would be a wide load of two narrow stores, which stalls.
  const char* begin_;
  size_t size_;
  size_t pos_ = 0;
  size_t inline_count_ = 0;
  uint64_t inline_bits_ = 0;  // a fingerprint bit per inline name: most names need no compare
  // [0, inline_count_) in use. A trivial type, so constructing a scanner per
  // tag does not zero the array.
  struct NameRef {
    const char* data;
    size_t size;
  };
  std::array<NameRef, kInlineNames> inline_names_;
  std::unique_ptr<std::unordered_set<std::string_view>> name_set_;
};

}  // namespace bc::xml
