// The body parser's event loop: dispatch of start, end and empty-element tags
// by local name, routing of text to exactly one buffer, and paragraph start
// and end.
#include "parser/body_parser.h"

#include <utility>

#include "package/xml_text.h"
#include "parser/body_state.h"
#include "xml/xml_reader.h"
#include "xml/xml_text.h"

namespace bc {

BodyParseResult parse_body(std::string_view xml, const RelationshipMap& relationships) {
  return body::BodyParser(relationships, nullptr).run(xml);
}

namespace {

template <class Input>
Result<BodyParseResult> parse_budgeted(Input& xml, const RelationshipMap& relationships,
                                       Budget* budget, const DocumentStyles* styles) {
  BodyParseResult result = body::BodyParser(relationships, budget, styles).run(xml);
  // The budget ends a parse where it stands, or (when charged by another
  // thread) not at all; either way what was made is no result.
  if (budget && budget->stopped()) return unexpected(*budget->failure());
  return result;
}

}  // namespace

Result<BodyParseResult> parse_body(std::string_view xml, const RelationshipMap& relationships,
                                   Budget* budget, const DocumentStyles* styles) {
  return parse_budgeted(xml, relationships, budget, styles);
}

Result<BodyParseResult> parse_body(xml::Feed& xml, const RelationshipMap& relationships,
                                   Budget* budget, const DocumentStyles* styles) {
  return parse_budgeted(xml, relationships, budget, styles);
}

Result<BodyParseResult> parse_body_head(xml::Feed& xml, const RelationshipMap& relationships,
                                        Budget* budget, BodySplit& split) {
  body::BodyParser parser(relationships, budget);
  parser.as_head(split);
  BodyParseResult result = parser.run(xml);
  if (budget && budget->stopped()) return unexpected(*budget->failure());
  return result;
}

Result<BodyParseResult> parse_body_tail(std::string_view text, const RelationshipMap& relationships,
                                        Budget* budget, const BodySplit& split) {
  std::array<std::string_view, 2> roots;
  const size_t offset = split.proposed();
  if (offset == 0 || !split.body_roots(roots)) return BodyParseResult{};
  body::BodyParser parser(relationships, budget);
  parser.as_tail(split);
  parser.seed(roots);
  xml::Reader reader(text, offset, roots);
  BodyParseResult result = parser.run(reader);
  if (budget && budget->stopped()) return unexpected(*budget->failure());
  return result;
}

void join_body_tail(BodyParseResult& head, BodyParseResult&& tail) {
  const size_t shift = head.sections.size();
  head.sections.reserve(shift + tail.sections.size());
  for (Section& s : tail.sections) head.sections.push_back(std::move(s));
  for (RevisionRecord& r : tail.revisions) {
    if (r.anchor) r.anchor->section_index += shift;
    head.revisions.push_back(std::move(r));
  }
  for (HeaderFooterRef& r : tail.header_refs) head.header_refs.push_back(std::move(r));
  for (HeaderFooterRef& r : tail.footer_refs) head.footer_refs.push_back(std::move(r));
  // A later range of the same comment replaces the earlier one.
  for (auto& [id, anchor] : tail.comment_anchors) {
    anchor.section_index += shift;
    head.comment_anchors[id] = anchor;
  }
}

ElementParse parse_body_element(xml::Reader& reader, const xml::Event& start,
                                const RelationshipMap& relationships, BodyParseResult& out,
                                xml::Error& err, Budget* budget, const DocumentStyles* styles) {
  return body::BodyParser(relationships, budget, styles).run_element(reader, start, out, err);
}

namespace body {

namespace {

// The element names the parser knows, found by a perfect hash of length,
// first and last byte: one table slot and one compare decide any name.
constexpr KnownName kKnownNames[] = {
    {"body", Tag::Body},
    {"br", Tag::Br},
    {"cr", Tag::Cr},
    {"blip", Tag::Blip},
    {"comment", Tag::Comment},
    {"commentRangeStart", Tag::CommentRangeStart},
    {"commentRangeEnd", Tag::CommentRangeEnd},
    {"del", Tag::Del},
    {"delText", Tag::DelText},
    {"moveFrom", Tag::MoveFrom},
    {"moveTo", Tag::MoveTo},
    {"noBreakHyphen", Tag::NoBreakHyphen},
    {"endnote", Tag::Endnote},
    {"endnoteReference", Tag::EndnoteReference},
    {"ftr", Tag::Ftr},
    {"footnote", Tag::Footnote},
    {"footnoteReference", Tag::FootnoteReference},
    {"footerReference", Tag::FooterReference},
    {"hdr", Tag::Hdr},
    {"hyperlink", Tag::Hyperlink},
    {"headerReference", Tag::HeaderReference},
    {"ins", Tag::Ins},
    {"ilvl", Tag::Ilvl},
    {"imagedata", Tag::ImageData},
    {"numPr", Tag::NumPr},
    {"numId", Tag::NumId},
    {"outlineLvl", Tag::OutlineLvl},
    {"p", Tag::P},
    {"pPr", Tag::PPr},
    {"pStyle", Tag::PStyle},
    {"pPrChange", Tag::PastProperties},
    {"rPrChange", Tag::PastProperties},
    {"sectPrChange", Tag::PastProperties},
    {"tblPrChange", Tag::PastProperties},
    {"trPrChange", Tag::PastProperties},
    {"tcPrChange", Tag::PastProperties},
    {"numberingChange", Tag::PastProperties},
    {"r", Tag::R},
    {"t", Tag::T},
    {"tbl", Tag::Tbl},
    {"tr", Tag::Tr},
    {"tc", Tag::Tc},
    {"tcPr", Tag::TcPr},
    {"gridSpan", Tag::GridSpan},
    {"vMerge", Tag::VMerge},
    {"gridBefore", Tag::GridBefore},
    {"tab", Tag::Tab},
    {"txbxContent", Tag::TxbxContent},
};

constexpr size_t kSlots = 256;

// Multipliers an address computation does in one step.
constexpr size_t slot_of(std::string_view n) {
  const size_t first = static_cast<unsigned char>(n.front());
  const size_t last = static_cast<unsigned char>(n.back());
  return (n.size() + (first + last) * 9) % kSlots;
}

// A slot may also hold a twin: a name of the same tag and length that the
// hash cannot tell from the slot's own (trPrChange and tcPrChange differ in
// their second byte only). It is compared only when the slot's name is not
// the one looked up.
struct NameTable {
  KnownName slots[kSlots] = {};
  std::string_view twins[kSlots] = {};
  bool collision = false;
  constexpr NameTable() {
    for (const KnownName& k : kKnownNames) {
      const size_t i = slot_of(k.name);
      if (slots[i].name.empty()) {
        slots[i] = k;
      } else if (slots[i].tag == k.tag && slots[i].name.size() == k.name.size() &&
                 twins[i].empty()) {
        twins[i] = k.name;
      } else {
        collision = true;
      }
    }
  }
};
constexpr NameTable kNameTable;
static_assert(!kNameTable.collision, "two known names share a slot: change slot_of");

}  // namespace

std::span<const KnownName> known_names() {
  return kKnownNames;
}

namespace {

// Built into the event loop, which asks it of every start and empty-element
// tag: a call there costs more than the lookup.
[[gnu::always_inline]] inline Tag classify_name(std::string_view n) {
  if (n.empty()) return Tag::Other;
  const size_t slot = slot_of(n);
  const KnownName& k = kNameTable.slots[slot];
  if (k.name.size() != n.size()) return Tag::Other;
  for (size_t i = 0; i < n.size(); ++i) {
    if (k.name[i] != n[i]) return kNameTable.twins[slot] == n ? k.tag : Tag::Other;
  }
  return k.tag;
}

}  // namespace

Tag classify(std::string_view n) {
  return classify_name(n);
}

void ImageNames::add(std::string_view name) {
  if (names_.size() < kLinearLimit) {
    for (std::string_view known : names_) {
      if (known == name) return;
    }
  } else {
    if (index_.empty()) index_.insert(names_.begin(), names_.end());
    if (!index_.insert(name).second) return;
  }
  names_.push_back(name);
}

std::vector<std::string> ImageNames::take_names() {
  std::vector<std::string> out;
  out.reserve(names_.size());
  for (std::string_view name : names_) out.emplace_back(name);
  clear();
  return out;
}

void ParagraphState::reset() {
  content.text.clear();
  content.links.clear();
  content.images.clear();
  content.footnote_refs.clear();
  content.endnote_refs.clear();
  reset_properties();
}

void ParagraphState::reset_properties() {
  content.style_id.reset();
  content.is_list = false;
  content.list_level = 0;
  outline_level.reset();
  content.styled = StyleProperties{};
}

// One event of the parse; Eof is left to the caller.
[[gnu::always_inline]] inline void BodyParser::handle(const xml::Event& ev) {
  switch (ev.kind) {
    // Most elements of a Word part are ones the parser ignores (run and
    // paragraph formatting): those cost no call.
    case xml::EventKind::StartTag: {
      const Tag tag = classify_name(xml::local_name(ev.name));
      open_tags_.push_back(tag);
      if (tag != Tag::Other) on_start(tag, ev.text);
      break;
    }
    case xml::EventKind::EndTag: {
      const Tag tag = open_tags_.back();
      open_tags_.pop_back();
      if (tag != Tag::Other) on_end(tag);
      break;
    }
    case xml::EventKind::EmptyTag: {
      const Tag tag = classify_name(xml::local_name(ev.name));
      if (tag != Tag::Other) on_empty(tag, ev.text);
      break;
    }
    case xml::EventKind::Text:
      on_text(ev.text);
      break;
    default:
      break;  // CDATA, comments, declarations: never text
  }
}

BodyParseResult BodyParser::run(std::string_view xml) {
  xml::Reader reader(xml);
  return run(reader);
}

BodyParseResult BodyParser::run(xml::Feed& xml) {
  xml::Reader reader(xml);
  return run(reader);
}

BodyParseResult BodyParser::run(xml::Reader& reader) {
  xml::Event ev;
  xml::Error err;
  // A reader error ends the parse as if the input ended there; so does the
  // budget, whose error parse_body then returns.
  while (reader.next(ev, err) && ev.kind != xml::EventKind::Eof) {
    if (--check_in_ == 0 && !checkpoint(reader)) break;
    handle(ev);
    if (reader.position() == split_at_ && stop_at_split(reader)) break;
  }
  if (split_) split_->set_head(BodySplit::Head::Passed);
  return std::move(result_);
}

bool BodyParser::checkpoint(const xml::Reader& reader) {
  check_in_ = check_every_;
  if (split_) {
    const size_t at = reader.position();
    split_->set_head_position(at);
    if (reader.depth() >= 2) split_->set_roots(reader.open_names()[0], reader.open_names()[1]);
    if (split_at_ == SIZE_MAX) {
      if (const size_t offset = split_->proposed(); offset > at) {
        split_at_ = offset;
      } else if (offset != 0) {
        split_->set_head(BodySplit::Head::Passed);
        split_ = nullptr;
      }
    } else if (at > split_at_) {
      // The offset was inside an event (a comment, say): no place to stop.
      split_->set_head(BodySplit::Head::Passed);
      split_ = nullptr;
      split_at_ = SIZE_MAX;
    }
  }
  if (tail_of_ && tail_of_->head() == BodySplit::Head::Passed) return false;
  return !budget_ || (budget_->on_time() && !budget_->stopped());
}

bool BodyParser::stop_at_split(const xml::Reader& reader) {
  split_at_ = SIZE_MAX;
  std::array<std::string_view, 2> roots;
  bool clean = split_->body_roots(roots) && reader.depth() == 2 &&
               reader.open_names()[0] == roots[0] && reader.open_names()[1] == roots[1];
  if (clean) {
    BodyParser fresh(rels_, nullptr, styles_);
    fresh.seed(roots);
    clean = same_context_as(fresh);
  }
  split_->set_head(clean ? BodySplit::Head::Stopped : BodySplit::Head::Passed);
  split_ = nullptr;
  return clean;
}

bool BodyParser::same_context_as(const BodyParser& other) const {
  // Table buffers are left out: each is emptied when a table, row or cell
  // starts, before anything reads it.
  const ParagraphContent& p = paragraph_.content;
  return !styles_ && !other.styles_ && stack_ == other.stack_ && open_tags_ == other.open_tags_ &&
         p.text.empty() && p.images.empty() && p.footnote_refs.empty() && p.endnote_refs.empty() &&
         !p.style_id && !p.is_list && p.list_level == 0 && !paragraph_.outline_level &&
         !open_link_ && text_box_depth_ == 0 && !saved_paragraph_ && open_insertions_.empty() &&
         open_deletions_.empty() && deleted_text_.empty() && pending_revisions_.empty() &&
         open_comment_ranges_.empty() && pending_comment_ids_.empty();
}

void BodyParser::seed(std::span<const std::string_view> open) {
  for (const std::string_view name : open) {
    xml::Event ev;
    ev.kind = xml::EventKind::StartTag;
    ev.name = name;
    handle(ev);
  }
}

ElementParse BodyParser::run_element(xml::Reader& reader, const xml::Event& start,
                                     BodyParseResult& out, xml::Error& err) {
  // The element's own end tag takes the reader below this depth.
  const size_t depth = reader.depth();
  handle(start);
  xml::Event ev;
  while (reader.next(ev, err)) {
    if (ev.kind == xml::EventKind::Eof) return ElementParse::Unfinished;
    if (--check_in_ == 0 && !checkpoint(reader)) return ElementParse::Stopped;
    handle(ev);
    if (ev.kind == xml::EventKind::EndTag && reader.depth() < depth) {
      out = std::move(result_);
      return ElementParse::Complete;
    }
  }
  return ElementParse::Failed;
}

void BodyParser::on_start(Tag tag, std::string_view attributes) {
  using K = ContextKind;
  if (stack_.contains(K::PastProperties)) {
    // Everything inside reads as unknown, end tags included: their pops
    // then undo nothing.
    open_tags_.back() = Tag::Other;
    return;
  }
  switch (tag) {
    case Tag::Body:
    case Tag::Hdr:
    case Tag::Ftr:
    case Tag::Footnote:
    case Tag::Endnote:
    case Tag::Comment:
      if (!stack_.contains(K::Root)) stack_.push(K::Root);
      break;
    case Tag::P:
      if (stack_.contains(K::Root)) paragraph_start();
      break;
    case Tag::PPr:
      if (stack_.contains(K::Paragraph) || stack_.contains(K::Cell)) {
        stack_.push(K::ParagraphProperties);
      }
      break;
    case Tag::NumPr:
      if (stack_.contains(K::ParagraphProperties)) stack_.push(K::NumberingProperties);
      break;
    case Tag::R:
      start_run();
      break;
    case Tag::T:
      if (stack_.contains(K::Run)) stack_.push(K::Text);
      break;
    case Tag::DelText:
      if (stack_.contains(K::Run) && stack_.contains(K::Deletion)) stack_.push(K::Text);
      break;
    // Moved text counts once: where it went as inserted, where it was as
    // deleted.
    case Tag::Ins:
    case Tag::MoveTo:
      insertion_start(attributes);
      break;
    case Tag::Del:
    case Tag::MoveFrom:
      deletion_start(attributes);
      break;
    case Tag::Hyperlink:
      if (stack_.contains(K::Root)) hyperlink_start(attributes);
      break;
    case Tag::TxbxContent:
      if (stack_.contains(K::Root)) text_box_start();
      break;
    case Tag::PastProperties:
      stack_.push(K::PastProperties);
      break;
    case Tag::Tbl:
      if (stack_.contains(K::Root)) table_start();
      break;
    case Tag::Tr:
      if (stack_.table_depth() >= 1) row_start();
      break;
    case Tag::Tc:
      if (stack_.table_depth() >= 1 && stack_.contains(K::Row)) cell_start();
      break;
    case Tag::TcPr:
      if (styles_ && stack_.table_depth() == 1 && stack_.contains(K::Cell)) {
        stack_.push(K::CellProperties);
      }
      break;
    case Tag::Blip:
    case Tag::ImageData:
      // Word writes most pictures as <a:blip r:embed="..."><a:extLst>...
      // with children, so a picture counts in either form.
      if (stack_.contains(K::Run)) image_reference(attributes);
      break;
    default:
      break;  // unknown elements are transparent; their children still count
  }
}

// Which buffer a run feeds depends on the table depth; runs in a deletion are
// always tracked so that deleted text is collected anywhere.
void BodyParser::start_run() {
  using K = ContextKind;
  const size_t depth = stack_.table_depth();
  bool push = false;
  if (depth == 0) {
    push = stack_.contains(K::Paragraph);
  } else if (depth == 1) {
    push = stack_.contains(K::Cell);
  } else {
    push = stack_.contains(K::Root);
  }
  if (push || stack_.contains(K::Deletion)) stack_.push(K::Run);
}

void BodyParser::on_end(Tag tag) {
  using K = ContextKind;
  switch (tag) {
    case Tag::Body:
    case Tag::Hdr:
    case Tag::Ftr:
    case Tag::Footnote:
    case Tag::Endnote:
    case Tag::Comment:
      stack_.remove_most_recent(K::Root);
      break;
    case Tag::P:
      if (stack_.contains(K::Root) && stack_.contains(K::Paragraph)) paragraph_end();
      break;
    case Tag::PPr:
      stack_.remove_most_recent(K::ParagraphProperties);
      break;
    case Tag::NumPr:
      stack_.remove_most_recent(K::NumberingProperties);
      break;
    case Tag::R:
      stack_.remove_most_recent(K::Run);
      break;
    case Tag::T:
    case Tag::DelText:
      stack_.remove_most_recent(K::Text);
      break;
    case Tag::Ins:
    case Tag::MoveTo:
      insertion_end();
      break;
    case Tag::Del:
    case Tag::MoveFrom:
      deletion_end();
      break;
    case Tag::Hyperlink:
      if (stack_.contains(K::Root)) hyperlink_end();
      break;
    case Tag::TxbxContent:
      if (stack_.contains(K::Root)) text_box_end();
      break;
    case Tag::Tbl:
      table_end();
      break;
    case Tag::Tr:
      row_end();
      break;
    case Tag::Tc:
      cell_end();
      break;
    case Tag::TcPr:
      stack_.remove_most_recent(K::CellProperties);
      break;
    case Tag::PastProperties:
      stack_.remove_most_recent(K::PastProperties);
      break;
    default:
      break;
  }
}

void BodyParser::on_empty(Tag tag, std::string_view attributes) {
  using K = ContextKind;
  if (stack_.contains(K::PastProperties)) return;
  switch (tag) {
    case Tag::Tab:
      if (stack_.contains(K::Run)) append_text("\t");
      break;
    case Tag::Br:
    case Tag::Cr:
      if (stack_.contains(K::Run)) append_text(stack_.table_depth() == 0 ? "\n" : " ");
      break;
    case Tag::NoBreakHyphen:
      if (stack_.contains(K::Run))
        append_text("\xE2\x80\x91");  // U+2011, a hyphen no line breaks at
      break;
    case Tag::Blip:
    case Tag::ImageData:
      if (stack_.contains(K::Run)) image_reference(attributes);
      break;
    case Tag::PStyle:
      if (stack_.contains(K::ParagraphProperties)) set_paragraph_style(attributes);
      break;
    case Tag::OutlineLvl:
      if (stack_.contains(K::ParagraphProperties)) set_outline_level(attributes);
      break;
    case Tag::NumId:
      if (stack_.contains(K::NumberingProperties)) set_numbering_id(attributes);
      break;
    case Tag::Ilvl:
      if (stack_.contains(K::NumberingProperties)) set_list_level(attributes);
      break;
    case Tag::FootnoteReference:
    case Tag::EndnoteReference:
      if (stack_.contains(K::Run) && stack_.table_depth() == 0) note_reference(tag, attributes);
      break;
    case Tag::HeaderReference:
    case Tag::FooterReference:
      if (stack_.contains(K::Root)) header_footer_reference(tag, attributes);
      break;
    case Tag::CommentRangeStart:
      if (stack_.contains(K::Root)) comment_range_start(attributes);
      break;
    case Tag::CommentRangeEnd:
      if (stack_.contains(K::Root)) comment_range_end(attributes);
      break;
    case Tag::GridSpan:
    case Tag::VMerge:
      // Only the top-level table's own cells; a nested table's cells are
      // flattened into text.
      if (stack_.contains(K::CellProperties) && stack_.table_depth() == 1) {
        cell_merge_property(tag, attributes);
      }
      break;
    case Tag::GridBefore:
      if (styles_ && stack_.table_depth() == 1 && stack_.contains(K::Row) &&
          !stack_.contains(K::Cell)) {
        grid_before(attributes);
      }
      break;
    default:
      break;
  }
}

void BodyParser::on_text(std::string_view raw) {
  if (!stack_.contains(ContextKind::Text) || stack_.contains(ContextKind::PastProperties)) return;
  // Text that fails to decode is dropped whole, without a message.
  if (std::optional<std::string_view> text = xml::decode_text(raw, decode_scratch_)) {
    append_text(*text);
  }
}

// Every piece of text goes to exactly one buffer.
void BodyParser::append_text(std::string_view piece) {
  if (!open_deletions_.empty()) {
    deleted_text_.append(piece);
    return;
  }
  const size_t depth = stack_.table_depth();
  if (depth == 0) {
    paragraph_.content.text.append(piece);
  } else if (depth == 1) {
    if (stack_.contains(ContextKind::Cell)) table_.cell_text.append(piece);
  } else {
    table_.nested_text.append(piece);
  }
}

void BodyParser::paragraph_start() {
  stack_.push(ContextKind::Paragraph);
  const size_t depth = stack_.table_depth();
  if (depth == 0) {
    paragraph_.reset();
    return;
  }
  // A cell's paragraphs advance list counters too, each by its own
  // properties.
  if (styles_) paragraph_.reset_properties();
  if (depth == 1) {
    // No check of the last byte: an empty paragraph in a cell shows as a
    // blank line.
    if (stack_.contains(ContextKind::Cell) && !table_.cell_text.empty()) {
      table_.cell_text.push_back('\n');
    }
  } else {
    std::string& nested = table_.nested_text;
    if (!nested.empty() && nested.back() != '\n') nested.push_back('\n');
  }
}

void BodyParser::paragraph_end() {
  stack_.remove_most_recent(ContextKind::Paragraph);
  // Every numbered paragraph counts, shown or not, as Word counts it.
  std::optional<StyledParagraph> styled;
  if (styles_) styled = resolve_styled_paragraph();
  if (stack_.table_depth() != 0) return;  // part of the cell text

  const std::string_view text = paragraph_.content.text;
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (!trimmed.empty() || !paragraph_.content.images.empty()) {
    // Pending revisions and comment ranges wait for the next paragraph that
    // is emitted, so they are corrected only here, not for dropped ones.
    // The trimmed text is a view into text.
    const auto lead = static_cast<size_t>(trimmed.data() - text.data());
    correct_pending(lead, text.size() - lead);
    TextContent content{std::string(trimmed), paragraph_.content.images.take(),
                        std::move(paragraph_.content.footnote_refs),
                        std::move(paragraph_.content.endnote_refs),
                        paragraph_.content.links.empty()
                            ? std::vector<LinkSpan>{}
                            : take_links(paragraph_.content.links, lead, trimmed.size())};
    result_.sections.push_back(styled ? make_styled_section(std::move(*styled), std::move(content))
                                      : make_paragraph_section(std::move(content)));
  }
  paragraph_.reset();
}

}  // namespace body
}  // namespace bc
