// The state of one parse_body call, shared by the files of the body parser:
// the context of the current event, what is open or pending (OpenState), the
// paragraph and table being built. Internal to src/parser.
//
// Who implements what: body_parser.cpp the event loop, dispatch, text
// routing and paragraphs; body_names.h the element names; body_state.cpp
// the state types' own members; body_properties.cpp headings and list
// items; body_inline.cpp links, images, references and text boxes;
// body_tables.cpp tables; body_revisions.cpp revisions and comment anchors;
// body_fields.cpp fields, form fields and check box content controls;
// body_split.cpp the head and tail of a body split between two threads,
// which watch the parse from outside (ParseWatch).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/budget.h"
#include "base/utf8.h"
#include "output/model.h"
#include "parser/body_fields.h"
#include "parser/body_names.h"
#include "parser/body_parser.h"
#include "parser/document_styles.h"
#include "parser/numbering.h"

namespace bc::body {

enum class ContextKind : uint8_t {
  Root,
  Paragraph,
  ParagraphProperties,
  NumberingProperties,
  CellProperties,
  Run,
  Text,
  Insertion,
  Deletion,
  Table,
  Row,
  Cell,
  PastProperties,
};
inline constexpr size_t kContextKindCount = 13;

// The stack of context kinds, innermost last. Everything the parser asks of
// it is about one kind at a time - is one on the stack, how many, remove the
// most recent one - and never about the order between kinds, so one count
// per kind holds all it can say. Every operation is O(1) at any depth.
class ContextStack {
 public:
  void push(ContextKind kind) { ++counts_[index(kind)]; }
  // Removes the most recent entry of kind; does nothing when there is none.
  void remove_most_recent(ContextKind kind) {
    size_t& n = counts_[index(kind)];
    if (n != 0) --n;
  }
  bool contains(ContextKind kind) const { return counts_[index(kind)] != 0; }
  size_t count(ContextKind kind) const { return counts_[index(kind)]; }
  // Number of Table entries anywhere on the stack.
  size_t table_depth() const { return count(ContextKind::Table); }
  bool operator==(const ContextStack&) const = default;

 private:
  static size_t index(ContextKind kind) { return static_cast<size_t>(kind); }
  std::array<size_t, kContextKindCount> counts_{};
};

// Image names without duplicates, in the order first met. Names are views
// into the RelationshipMap, which outlives the parse, so nothing is copied
// until the list is taken. Lookups stay O(1) for any number of names.
class ImageNames {
 public:
  // False when name was there already.
  bool add(std::string_view name);

  bool empty() const { return names_.empty(); }
  // The names as owned strings; leaves the list empty.
  std::vector<std::string> take() {
    // Most paragraphs and cells have no picture: they cost no call.
    if (names_.empty()) return {};
    return take_names();
  }
  void clear() {
    names_.clear();
    // clear() would wipe every bucket of a set grown by one huge list, again
    // at each later reset; dropping the set keeps a reset proportional to
    // what it held.
    if (!index_.empty()) std::unordered_set<std::string_view>().swap(index_);
  }
  bool operator==(const ImageNames&) const = default;

 private:
  std::vector<std::string> take_names();
  // Below this size a scan is cheaper than hashing.
  static constexpr size_t kLinearLimit = 8;
  std::vector<std::string_view> names_;
  std::unordered_set<std::string_view> index_;  // filled once names_ outgrows the scan
};

// The paragraph properties only the styles-aware reading uses.
struct StyleProperties {
  std::optional<uint32_t> num_id;
  bool numbering_off = false;
  bool has_list_level = false;
  bool outline_body = false;  // w:outlineLvl 9: body text
  bool operator==(const StyleProperties&) const = default;
};

// A block's note references in the order met and, in the word view, where
// each stands in the block's text (NotePlaces, parallel to the lists).
struct NoteRefs {
  std::vector<uint32_t> footnotes;
  std::vector<uint32_t> endnotes;
  NotePlaces places;
  bool empty() const { return footnotes.empty() && endnotes.empty(); }
  void clear() {
    footnotes.clear();
    endnotes.clear();
    places.footnotes.clear();
    places.endnotes.clear();
  }
  bool operator==(const NoteRefs&) const = default;
};

// What a paragraph holds apart from its outline level: the part of the
// paragraph being built that a text box sets aside, so that the box's
// paragraphs start empty and the outer one gets it back whole.
struct ParagraphContent {
  std::string text;
  std::vector<LinkSpan> links;  // the hyperlinks written into text
  ImageNames images;
  // The word view's: the alt text of each of images, emptied where taken
  // and by paragraph_start.
  std::vector<std::string> image_alts;
  NoteRefs notes;
  std::optional<std::string_view> style_id;  // view into the input
  bool is_list = false;
  uint8_t list_level = 0;
  // Read only with styles: the w:num id of the paragraph's own numbering,
  // numbering switched off by numId 0, an ilvl written, outline level 9.
  StyleProperties styled;
  bool operator==(const ParagraphContent&) const = default;
};

// The paragraph being built at table depth 0.
struct ParagraphState {
  ParagraphContent content;
  // Not set aside by a text box: the box's paragraphs see the outer one's.
  std::optional<uint8_t> outline_level;

  // Empties everything; text keeps its capacity for the next paragraph.
  void reset();
  // Empties the properties read from w:pPr only.
  void reset_properties();
  bool operator==(const ParagraphState&) const = default;
};

// A cell that later rows' continuation cells (w:vMerge) merge into: where
// it is in the table, and the last row it reaches so far.
struct MergeOwner {
  size_t row = 0;
  size_t cell = 0;
  size_t last_row = 0;
};

struct TableState {
  // The top-level table (depth 1).
  std::string cell_text;
  std::vector<LinkSpan> cell_links;  // the hyperlinks written into cell_text
  ImageNames cell_images;
  // The word view's, as in ParagraphContent.
  std::vector<std::string> cell_image_alts;
  NoteRefs cell_notes;
  std::vector<TableCell> row_cells;
  std::vector<TableRow> table_rows;
  std::vector<TableLink> table_links;
  // Merged cells, read only with styles: the current cell's spans, the grid
  // column the next cell of the row starts at, whether the row had cells
  // (all of them continuing merges when none is left), and by grid column
  // the cells vertical merges may continue.
  uint32_t cell_col_span = 1;
  enum class VMerge : uint8_t { None, Restart, Continue } cell_vmerge = VMerge::None;
  uint64_t row_column = 0;
  bool row_had_cells = false;
  std::unordered_map<uint64_t, MergeOwner> merge_owners;
  // Shared by every table at depth 2 or more.
  std::string nested_text;
  std::vector<std::string> nested_row;
  std::vector<std::vector<std::string>> nested_rows;
};

// A hyperlink whose end tag has not come yet. The target is a view into the
// RelationshipMap or, for an anchor, into the input.
struct OpenLink {
  std::string_view target;
  bool is_anchor = false;  // the url is "#" + target
  size_t start = 0;        // byte offset into the chosen buffer
  bool operator==(const OpenLink&) const = default;
};

// Revisions keep the attribute region of their start tag (a view into the
// input) and look up author and date only when they make a record.
struct OpenInsertion {
  std::string_view attributes;
  size_t start = 0;
  bool in_table = false;
  bool operator==(const OpenInsertion&) const = default;
};

// Deleted text goes only to the most recent open deletion, so the texts of
// all open deletions live in one buffer, stacked: a deletion's text is the
// buffer from its text_start to the end.
struct OpenDeletion {
  std::string_view attributes;
  size_t text_start = 0;
  bool in_table = false;
  bool operator==(const OpenDeletion&) const = default;
};

struct OpenCommentRange {
  std::optional<uint64_t> end_override;
  uint64_t section_index = 0;
  uint64_t start = 0;
  bool in_table = false;
  bool operator==(const OpenCommentRange&) const = default;
};

// What is open or pending after the current event: all that the parse from
// here on sees of the text before it, apart from the table buffers (each is
// emptied when its table, row or cell starts, before anything reads it) and
// the list counters (styles only). A split body's head stops only where this
// equals a fresh parse's (body_split.cpp), so a member added here is part of
// that comparison without more ado.
struct OpenState {
  ContextStack stack;
  // The tags of the open elements, innermost last: the reader pairs every
  // end tag with the open element, so its tag is popped, not looked up.
  std::vector<Tag> tags;
  ParagraphState paragraph;

  std::optional<OpenLink> link;
  // With styles, the open link's w:anchor beside its r:id (a view into the
  // input): its address's fragment. Apart from OpenLink, which every link
  // copies.
  std::string_view link_fragment;
  FieldState fields;  // with styles
  // The word view's: the alt text of the picture whose drawing (wp:docPr)
  // or VML shape is open, for its image reference; and for each open
  // mc:AlternateContent, whether one of its choices was taken.
  std::string picture_alt;
  std::vector<bool> alternate_taken;
  size_t text_box_depth = 0;
  std::optional<ParagraphContent> saved_paragraph;

  std::vector<OpenInsertion> insertions;
  std::vector<OpenDeletion> deletions;
  std::string deleted_text;  // texts of the open deletions, see OpenDeletion
  std::vector<size_t> pending_revisions;
  std::unordered_map<uint32_t, OpenCommentRange> comment_ranges;
  std::vector<uint32_t> pending_comment_ids;

  bool operator==(const OpenState&) const = default;
};

class BodyParser;

// What follows a parse from outside it: the split of a body between two
// threads (body_split.cpp). Asked between two events at every checkpoint,
// and when the reader stands at stop_at. A parse without a watch compares
// no offsets: its event loop is another instantiation.
class ParseWatch {
 public:
  // The reader offset at which at_offset is asked; SIZE_MAX for none.
  size_t stop_at = SIZE_MAX;
  // False ends the parse.
  virtual bool at_checkpoint(const xml::Reader& reader) = 0;
  // The reader stands at stop_at, every event before it handled: true ends
  // the parse there.
  virtual bool at_offset(const xml::Reader& reader, const BodyParser& parser) = 0;
  // The parse has ended, whatever ended it.
  virtual void at_end() = 0;

 protected:
  ~ParseWatch() = default;
};

class BodyParser {
 public:
  // styles may be nullptr: the reading without styles.
  BodyParser(const RelationshipMap& relationships, Budget* budget,
             const DocumentStyles* styles = nullptr)
      : rels_(relationships),
        budget_(budget),
        styles_(styles),
        check_in_(budget ? kCheckEvery : SIZE_MAX) {
    if (styles_) counters_.emplace(styles_->numbering, styles_->styles);
  }
  // Lets watch follow the parse, asked every `events` events.
  void watch_with(ParseWatch& watch, size_t events) {
    watch_ = &watch;
    check_in_ = check_every_ = events;
  }
  // Reads the start tags of the elements named, as if the text began with
  // them: the state a tail starts in.
  void seed(std::span<const std::string_view> open);
  BodyParseResult run(std::string_view xml);
  BodyParseResult run(xml::Feed& xml);
  BodyParseResult run(xml::Reader& reader);
  ElementParse run_element(xml::Reader& reader, const xml::Event& start, BodyParseResult& out,
                           xml::Error& err);

  const OpenState& open_state() const { return open_; }
  bool reads_styles() const { return styles_ != nullptr; }

 private:
  // body_parser.cpp: dispatch, text routing, paragraphs.
  template <bool kWatched>
  void run_events(xml::Reader& reader);
  void handle(const xml::Event& ev);
  void on_start(Tag tag, std::string_view attributes);
  void on_end(Tag tag);
  void on_empty(Tag tag, std::string_view attributes);
  void on_text(std::string_view raw);
  void start_run();
  void append_text(std::string_view piece);
  void paragraph_start();
  void paragraph_end();

  // body_properties.cpp: headings and list items.
  void set_paragraph_style(std::string_view attributes);
  void set_outline_level(std::string_view attributes);
  void set_numbering_id(std::string_view attributes);
  void set_list_level(std::string_view attributes);
  Section make_paragraph_section(TextContent content) const;
  // With styles: the paragraph's structure, counters advanced, and its
  // section; the section only when the paragraph is emitted (content set).
  struct StyledParagraph {
    SectionType type = SectionType::Paragraph;
    uint8_t level = 0;
    std::optional<ListLabel> label;
  };
  StyledParagraph resolve_styled_paragraph();
  Section make_styled_section(StyledParagraph styled, TextContent content);

  // body_inline.cpp: hyperlinks, images, note and header/footer references,
  // text boxes.
  void hyperlink_start(std::string_view attributes);
  void hyperlink_end();
  // Writes "[" at start and "](" url ")" at the end of the active buffer,
  // "#" before url when fragment, with its span, when start still stands in
  // that buffer's text.
  void write_link(size_t start, bool fragment, std::string_view url);
  void image_reference(std::string_view attributes);
  void note_reference(Tag tag, std::string_view attributes);
  void header_footer_reference(Tag tag, std::string_view attributes);
  void text_box_start();
  void text_box_end();
  // The word view's: a picture's alt text; markup compatibility.
  void picture_alt(Tag tag, std::string_view attributes);
  void alternate_start();
  void alternate_end();
  bool choose_alternative(Tag tag, std::string_view attributes);

  // body_fields.cpp: fields and content controls, with styles only.
  // The start tag's Tag is open_.tags.back().
  void field_start(std::string_view attributes);
  void field_end(Tag tag);
  void field_empty(Tag tag, std::string_view attributes);
  void field_code_text(std::string_view raw);
  // True when the piece is not shown: it is a field's code or a hidden
  // result, and went there.
  bool divert_field_text(std::string_view piece);
  bool field_mark(std::string_view attributes);
  bool field_begin(bool simple);
  void field_separate();
  void field_close();
  void add_field_code(OpenField& field, std::string_view piece);
  void form_value(Tag tag, std::string_view attributes);
  void fields_at_paragraph_end();
  void control_content_start();

  // body_tables.cpp.
  void table_start();
  void row_start();
  void cell_start();
  void cell_merge_property(Tag tag, std::string_view attributes);
  bool merge_cell();
  void drop_merged_row();
  void grid_before(std::string_view attributes);
  void cell_end();
  Boxed<CellWordView> take_cell_word_view(size_t lead, size_t size);
  void row_end();
  void table_end();
  void flatten_nested_table();

  // body_revisions.cpp: revisions and comment anchors.
  void insertion_start(std::string_view attributes);
  void insertion_end();
  void deletion_start(std::string_view attributes);
  void deletion_end();
  void comment_range_start(std::string_view attributes);
  void comment_range_end(std::string_view attributes);
  void correct_pending(size_t lead, size_t rest);
  size_t active_length(bool in_table) const {
    return in_table ? table_.cell_text.size() : open_.paragraph.content.text.size();
  }
  bool in_table() const { return open_.stack.table_depth() >= 1; }

  // The budget's bounds: text made is charged where one piece of markup can
  // make much of it (a link's target, a picture's name, a revision's copy of
  // its text), and the deadline is looked at every kCheckEvery events. A
  // failed charge ends the parse at the next event.
  static constexpr size_t kCheckEvery = 4096;
  void charge(size_t bytes) {
    if (budget_ && !budget_->charge_output(bytes)) check_in_ = 1;
  }
  // Every check_every_ events: false when the parse must end here.
  bool checkpoint(const xml::Reader& reader);

  // Set once.
  const RelationshipMap& rels_;
  Budget* budget_;
  const DocumentStyles* styles_;
  ParseWatch* watch_ = nullptr;
  size_t check_every_ = kCheckEvery;
  // Events to the next checkpoint.
  size_t check_in_;

  // The parse: what is open (compared by the split), the work buffers and
  // the results.
  OpenState open_;
  TableState table_;
  std::string decode_scratch_;
  std::optional<ListCounters> counters_;  // with styles
  BodyParseResult result_;
};

// BodyParser's members, in their order: one added to BodyParser fails the
// static_assert beside it (body_parser.cpp), so that whoever adds it
// decides whether the split's comparison must see it, in OpenState, or not.
struct BodyParserMembers {
  const RelationshipMap* rels;
  Budget* budget;
  const DocumentStyles* styles;
  ParseWatch* watch;
  size_t check_every;
  size_t check_in;
  OpenState open;
  TableState table;
  std::string decode_scratch;
  std::optional<ListCounters> counters;
  BodyParseResult result;
};

// True when pos is a valid cut point of the UTF-8 text: inside it, at its end,
// and not on a continuation byte.
inline bool is_char_boundary(std::string_view text, size_t pos) {
  return pos <= text.size() && is_utf8_boundary(text, pos);
}

// body_inline.cpp: the links of a text trimmed to its [lead, lead + size)
// bytes, at the trimmed text's offsets: as a list of their own, or added to a
// table's as those of the cell at (row, cell). links is left empty, with its
// capacity kept for the next text.
std::vector<LinkSpan> take_links(std::vector<LinkSpan>& links, size_t lead, size_t size);
void take_cell_links(std::vector<LinkSpan>& links, size_t lead, size_t size, uint32_t row,
                     uint32_t cell, std::vector<TableLink>& out);

// body_inline.cpp: the places of notes at the same offsets of the text
// trimmed to its [lead, lead + size) bytes; a mark in the white space trimmed
// away stands at the nearer end. places is left empty.
NotePlaces take_note_places(NotePlaces& places, size_t lead, size_t size);

}  // namespace bc::body
