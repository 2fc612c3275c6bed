// A pull reader over XML text held in memory. Zero-copy: every view it hands
// out points into the input. No namespace processing, no entity expansion, no
// trimming; end-tag names are checked against the open element. Knows nothing
// about Word documents.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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
  // Text/CData/Comment: the content. Other kinds: the inside of the markup.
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

class Reader {
 public:
  // input must outlive the reader. A UTF-8 byte order mark at its start is
  // skipped.
  explicit Reader(std::string_view input);

  // Reads the next event into ev. Returns false on a reader error (filled
  // into err); after an error or Eof every further call repeats it.
  // An element still open at the end of input is not an error.
  bool next(Event& ev, Error& err);

  // Byte offset of the next unread byte.
  size_t position() const { return pos_; }

 private:
  std::string_view in_;
  size_t pos_ = 0;
  std::vector<std::string_view> open_;  // names of open elements
  bool failed_ = false;
  Error error_;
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
class AttributeScanner {
 public:
  explicit AttributeScanner(std::string_view region);
  // Returns false when no attribute is left.
  bool next(Attribute& attr);

 private:
  std::string_view region_;
  size_t pos_ = 0;
  std::vector<std::string_view> seen_;
};

}  // namespace bc::xml
