// The records one extraction produces. Each record becomes one JSON object;
// json.h writes them in the key order noted on each field. Optional values
// (std::optional) are distinct from empty strings: an absent value leaves its
// key out, a present empty string is written as "".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/byte_buffer.h"
#include "output/format.h"

namespace bc {

struct DocumentMetadata {
  std::optional<std::string> title;             // "title"
  std::optional<std::string> author;            // "author"
  std::optional<std::string> last_modified_by;  // "last_modified_by"
  std::optional<std::string> created;           // "created"
  std::optional<std::string> modified;          // "modified"

  bool empty() const { return !title && !author && !last_modified_by && !created && !modified; }
  bool operator==(const DocumentMetadata&) const = default;
};

enum class SectionType : uint8_t { Heading, Paragraph, ListItem, Table };

// "heading", "paragraph", "list_item" or "table".
const char* section_type_name(SectionType type);

// Where a hyperlink stands in a text, by byte offsets: the text holds
// "[" LABEL "](" URL ")" from start to end, as the JSON shows a link. The
// parser records one for each hyperlink it writes, so that a writer can tell
// a link from typed text that looks the same; the JSON leaves them out (its
// text carries the link). In text order, none inside another. Offsets are
// 32 bits: a link that would end past 4 GiB into its text is not recorded,
// and reads as text.
struct LinkSpan {
  uint32_t start = 0;     // the "["
  uint32_t text_end = 0;  // the "](" after the label
  uint32_t end = 0;       // just past the ")" after the url

  std::string_view label(std::string_view text) const {
    return text.substr(start + 1, text_end - start - 1);
  }
  std::string_view url(std::string_view text) const {
    return text.substr(text_end + 2, end - text_end - 3);
  }
  bool operator==(const LinkSpan&) const = default;
};

struct TableSection;

// Tables nest at most this deep in the model, the top-level one counted:
// the word view keeps the text of tables nested deeper in the deepest cell
// kept, so that every writer's nesting stays bounded.
inline constexpr size_t kMaxTableDepth = 8;

// Where each note reference of a block stands: the byte offset into its text
// of the mark Word draws, one per entry of footnote_refs / endnote_refs and in
// their order. Recorded only by the word view; empty otherwise. An offset is
// at most the text's size, and never inside a hyperlink's "[...](...)": a
// mark in a link's label stands just after the link.
struct NotePlaces {
  std::vector<uint32_t> footnotes;  // "footnote_offsets", omitted when empty
  std::vector<uint32_t> endnotes;   // "endnote_offsets", omitted when empty
  bool empty() const { return footnotes.empty() && endnotes.empty(); }
  bool operator==(const NotePlaces&) const = default;
};

// A value kept on the heap, so that an object that seldom has it pays one
// pointer for it: copied deeply, compared by value (absent equal to
// default-made), absent until made.
template <class T>
class Boxed {
 public:
  Boxed() = default;
  Boxed(const Boxed& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  ~Boxed() = default;

  // nullptr when absent.
  const T* get() const { return p_.get(); }
  T& make() {
    if (!p_) p_ = std::make_unique<T>();
    return *p_;
  }
  bool operator==(const Boxed& o) const {
    if (!p_ || !o.p_) return (p_ ? *p_ : T{}) == (o.p_ ? *o.p_ : T{});
    return *p_ == *o.p_;
  }

 private:
  std::unique_ptr<T> p_;
};

// What the word view adds to a cell, each omitted when empty and written in
// this order after "images" ("image_alts", the notes' keys) or last
// ("tables"): the alt text of each picture (parallel to images), the cell's
// note references and their places, and the tables nested in the cell, each
// as a table section, in document order.
struct CellWordView {
  std::vector<std::string> image_alts;  // "image_alts"
  std::vector<uint32_t> footnote_refs;  // "footnote_refs"
  std::vector<uint32_t> endnote_refs;   // "endnote_refs"
  NotePlaces note_places;               // "footnote_offsets", "endnote_offsets"
  std::vector<TableSection> tables;     // "tables"
  bool operator==(const CellWordView&) const;
};

// What the word view adds to a heading, paragraph or list item, each
// omitted when empty: the alt text of each picture, parallel to images
// ("image_alts", after "images"), and where the note references stand
// ("footnote_offsets", "endnote_offsets", after "endnote_refs").
struct TextWordView {
  std::vector<std::string> image_alts;
  NotePlaces note_places;
  bool operator==(const TextWordView&) const = default;
};

struct TableCell {
  std::string text;                 // "text", always
  std::vector<std::string> images;  // "images", omitted when empty
  // Merged cells, read only with the styles-aware reading: the grid columns
  // and rows this cell covers. "col_span" and "row_span", each omitted when 1.
  uint32_t col_span = 1;
  uint32_t row_span = 1;
  // The word view's keys; absent in the markup view, so that its cells stay
  // as small as they were.
  Boxed<CellWordView> word;
  bool operator==(const TableCell&) const = default;
};

using TableRow = std::vector<TableCell>;

// The text-bearing fields shared by headings, paragraphs and list items.
struct TextContent {
  std::string text;                     // "text", always
  std::vector<std::string> images;      // "images", omitted when empty
  std::vector<uint32_t> footnote_refs;  // "footnote_refs", omitted when empty
  std::vector<uint32_t> endnote_refs;   // "endnote_refs", omitted when empty
  std::vector<LinkSpan> links;          // the hyperlinks in text; not in the JSON
  // The word view's keys (TextWordView); absent in the markup view, so that
  // its sections stay as small as they were.
  Boxed<TextWordView> word;
  bool operator==(const TextContent&) const = default;
};

struct HeadingSection {
  uint8_t level = 1;  // 1..9
  // In the word view, for a numbered heading: the label Word draws before it
  // ("3.1.1", "Article I."), "label" after "level"; omitted when absent.
  std::optional<std::string> label;
  TextContent content;
  bool operator==(const HeadingSection&) const = default;
};
struct ParagraphSection {
  TextContent content;
  bool operator==(const ParagraphSection&) const = default;
};
struct ListItemSection {
  uint8_t level = 0;  // nesting level from 0
  // With the styles-aware reading: the label Word draws before the item
  // ("label", after "level") and whether the list is numbered ("ordered",
  // after "label"); both omitted when absent.
  std::optional<std::string> label;
  std::optional<bool> ordered;
  TextContent content;
  bool operator==(const ListItemSection&) const = default;
};
// A hyperlink in the text of one cell of a table, by the cell's place.
struct TableLink {
  uint32_t row = 0;   // index into the table's rows
  uint32_t cell = 0;  // index into the row
  LinkSpan span;
  bool operator==(const TableLink&) const = default;
};

struct TableSection {
  std::vector<TableRow> rows;  // "rows", always
  // The hyperlinks in the cells' texts, in row and cell order and each
  // cell's in text order; not in the JSON. Kept by table rather than by cell,
  // so that cells stay small and a table without links costs nothing.
  std::vector<TableLink> links;
  bool operator==(const TableSection&) const = default;
};

inline bool CellWordView::operator==(const CellWordView&) const = default;

// A tagged variant: the alternative's index is its SectionType.
struct Section {
  std::variant<HeadingSection, ParagraphSection, ListItemSection, TableSection> value;

  SectionType type() const { return static_cast<SectionType>(value.index()); }
  // The text fields of a heading, paragraph or list item; nullptr for a table.
  const TextContent* content() const;
  TextContent* content();
  // The level of a heading or list item; nullopt otherwise.
  std::optional<uint8_t> level() const;

  static Section heading(uint8_t level, TextContent content) {
    return {HeadingSection{level, std::nullopt, std::move(content)}};
  }
  static Section paragraph(TextContent content) { return {ParagraphSection{std::move(content)}}; }
  static Section list_item(uint8_t level, TextContent content) {
    return {ListItemSection{level, std::nullopt, std::nullopt, std::move(content)}};
  }
  static Section table(std::vector<TableRow> rows, std::vector<TableLink> links = {}) {
    return {TableSection{std::move(rows), std::move(links)}};
  }

  bool operator==(const Section&) const = default;
};

struct HeaderFooterRecord {
  std::string type;               // "type", always
  std::vector<Section> sections;  // "sections", always
  bool operator==(const HeaderFooterRecord&) const = default;
};

struct NoteRecord {
  uint32_t id = 0;                // "id"
  std::vector<Section> sections;  // "sections", always
  bool operator==(const NoteRecord&) const = default;
};

struct TextAnchor {
  uint64_t section_index = 0;  // "section_index"
  uint64_t char_start = 0;     // "char_start", byte offset into UTF-8 text
  uint64_t char_end = 0;       // "char_end", exclusive
  bool operator==(const TextAnchor&) const = default;
};

struct CommentRecord {
  uint32_t id = 0;                    // "id"
  std::optional<std::string> author;  // "author", omitted when absent
  std::optional<std::string> date;    // "date", omitted when absent
  std::optional<TextAnchor> anchor;   // "anchor", omitted when absent
  std::vector<Section> sections;      // "sections", always
  bool operator==(const CommentRecord&) const = default;
};

enum class RevisionKind : uint8_t { Insert, Delete };

struct RevisionRecord {
  RevisionKind kind = RevisionKind::Insert;  // "kind": "insert" / "delete"
  std::optional<std::string> author;         // "author", omitted when absent
  std::optional<std::string> date;           // "date", omitted when absent
  std::optional<TextAnchor> anchor;          // "anchor", omitted when absent
  std::string text;                          // "text", always
  bool operator==(const RevisionRecord&) const = default;
};

struct ImageRecord {
  std::string id;         // "id": file name of the image part
  std::string mime_type;  // "mime_type"
  // "base64": the picture's bytes, written as RFC 4648 Base64 (padded, one
  // line) while the JSON is encoded: the text, a third larger, is never
  // held.
  ByteBuffer bytes;
  bool operator==(const ImageRecord& o) const {
    return id == o.id && mime_type == o.mime_type && bytes.view() == o.bytes.view();
  }
};

// The sections as the JSON encoder writes them inside the document's
// "sections" array (separators and indents included) in one layout, written
// ahead while a second thread still reads the rest of the document.
struct EncodedSections {
  JsonLayout layout = JsonLayout::Compact;
  size_t count = 0;  // the sections the text holds
  ByteBuffer text;
  bool operator==(const EncodedSections& o) const {
    return layout == o.layout && count == o.count && text.view() == o.text.view();
  }
};

// The top-level object. Keys in order: source, metadata, sections, headers,
// footers, footnotes, endnotes, comments, revisions, images.
struct ExtractedDocument {
  std::string source;                        // always
  std::optional<DocumentMetadata> metadata;  // omitted when absent
  std::vector<Section> sections;             // always
  // When set, the JSON of `sections` in its layout, which the JSON
  // encoders write as it stands instead of encoding them again.
  std::optional<EncodedSections> encoded_sections;
  std::vector<HeaderFooterRecord> headers;  // omitted when empty
  std::vector<HeaderFooterRecord> footers;  // omitted when empty
  std::vector<NoteRecord> footnotes;        // omitted when empty
  std::vector<NoteRecord> endnotes;         // omitted when empty
  std::vector<CommentRecord> comments;      // omitted when empty
  std::vector<RevisionRecord> revisions;    // omitted when empty
  std::vector<ImageRecord> images;          // always
  bool operator==(const ExtractedDocument&) const = default;
};

// The bytes of text the sections hold (texts, cell texts, picture names): a
// floor of their JSON's size, for bounding output before it is encoded.
uint64_t text_size(const std::vector<Section>& sections);

}  // namespace bc
