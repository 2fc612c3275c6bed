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

ElementParse parse_body_element(xml::Reader& reader, const xml::Event& start,
                                const RelationshipMap& relationships, BodyParseResult& out,
                                xml::Error& err, Budget* budget, const DocumentStyles* styles) {
  return body::BodyParser(relationships, budget, styles).run_element(reader, start, out, err);
}

namespace body {

static_assert(sizeof(BodyParser) == sizeof(BodyParserMembers),
              "a member added to BodyParser: put it in OpenState when the split's "
              "comparison must see it, and list it in BodyParserMembers either way");

// One event of the parse; Eof is left to the caller.
[[gnu::always_inline]] inline void BodyParser::handle(const xml::Event& ev) {
  switch (ev.kind) {
    // Most elements of a Word part are ones the parser ignores (run and
    // paragraph formatting): those cost no call.
    case xml::EventKind::StartTag: {
      const Tag tag = classify(xml::local_name(ev.name));
      open_.tags.push_back(tag);
      if (tag != Tag::Other) on_start(tag, ev.text);
      break;
    }
    case xml::EventKind::EndTag: {
      const Tag tag = open_.tags.back();
      open_.tags.pop_back();
      if (tag != Tag::Other) on_end(tag);
      break;
    }
    case xml::EventKind::EmptyTag: {
      const Tag tag = classify(xml::local_name(ev.name));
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
  if (watch_) {
    run_events<true>(reader);
    watch_->at_end();
  } else {
    run_events<false>(reader);
  }
  return std::move(result_);
}

// Only a watched parse compares the reader's offset after each event.
template <bool kWatched>
void BodyParser::run_events(xml::Reader& reader) {
  xml::Event ev;
  xml::Error err;
  // A reader error ends the parse as if the input ended there; so does the
  // budget, whose error parse_body then returns.
  while (reader.next(ev, err) && ev.kind != xml::EventKind::Eof) {
    if (--check_in_ == 0 && !checkpoint(reader)) break;
    handle(ev);
    if constexpr (kWatched) {
      if (reader.position() == watch_->stop_at && watch_->at_offset(reader, *this)) break;
    }
  }
}

bool BodyParser::checkpoint(const xml::Reader& reader) {
  check_in_ = check_every_;
  if (watch_ && !watch_->at_checkpoint(reader)) return false;
  return !budget_ || (budget_->on_time() && !budget_->stopped());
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
  if (open_.stack.contains(K::PastProperties)) {
    // Everything inside reads as unknown, end tags included: their pops
    // then undo nothing.
    open_.tags.back() = Tag::Other;
    return;
  }
  switch (tag) {
    case Tag::Body:
    case Tag::Hdr:
    case Tag::Ftr:
    case Tag::Footnote:
    case Tag::Endnote:
    case Tag::Comment:
      if (!open_.stack.contains(K::Root)) open_.stack.push(K::Root);
      break;
    case Tag::P:
      if (open_.stack.contains(K::Root)) paragraph_start();
      break;
    case Tag::PPr:
      if (open_.stack.contains(K::Paragraph) || open_.stack.contains(K::Cell)) {
        open_.stack.push(K::ParagraphProperties);
      }
      break;
    case Tag::NumPr:
      if (open_.stack.contains(K::ParagraphProperties)) open_.stack.push(K::NumberingProperties);
      break;
    case Tag::R:
      start_run();
      break;
    case Tag::T:
      if (open_.stack.contains(K::Run)) open_.stack.push(K::Text);
      break;
    case Tag::DelText:
      if (open_.stack.contains(K::Run) && open_.stack.contains(K::Deletion))
        open_.stack.push(K::Text);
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
      if (open_.stack.contains(K::Root)) hyperlink_start(attributes);
      break;
    case Tag::TxbxContent:
      if (open_.stack.contains(K::Root)) text_box_start();
      break;
    case Tag::PastProperties:
      open_.stack.push(K::PastProperties);
      break;
    case Tag::DocPr:
    case Tag::Shape:
      if (styles_) picture_alt(tag, attributes);
      break;
    case Tag::AlternateContent:
      if (styles_) alternate_start();
      break;
    case Tag::Choice:
    case Tag::Fallback:
      // An alternative not read is passed over as a past property is, its
      // end tag included.
      if (styles_ && choose_alternative(tag, attributes)) {
        open_.tags.back() = Tag::PastProperties;
        open_.stack.push(K::PastProperties);
      }
      break;
    case Tag::Tbl:
      if (open_.stack.contains(K::Root)) table_start();
      break;
    case Tag::Tr:
      if (open_.stack.table_depth() >= 1) row_start();
      break;
    case Tag::Tc:
      if (open_.stack.table_depth() >= 1 && open_.stack.contains(K::Row)) cell_start();
      break;
    case Tag::TcPr:
      if (styles_ && open_.stack.table_depth() == 1 && open_.stack.contains(K::Cell)) {
        open_.stack.push(K::CellProperties);
      }
      break;
    case Tag::Blip:
    case Tag::ImageData:
      // Word writes most pictures as <a:blip r:embed="..."><a:extLst>...
      // with children, so a picture counts in either form.
      if (open_.stack.contains(K::Run)) image_reference(attributes);
      break;
    case Tag::FldSimple:
    case Tag::FldChar:
    case Tag::InstrText:
    case Tag::CheckBox:
    case Tag::Checked:
    case Tag::Default:
    case Tag::DdList:
    case Tag::Result:
    case Tag::ListEntry:
    case Tag::SdtPr:
    case Tag::SdtContent:
      // The field code reads the tag from open_.tags: a tag passed here
      // would cost every start tag a copy.
      if (styles_) field_start(attributes);
      break;
    default:
      break;  // unknown elements are transparent; their children still count
  }
}

// Which buffer a run feeds depends on the table depth; runs in a deletion are
// always tracked so that deleted text is collected anywhere.
void BodyParser::start_run() {
  using K = ContextKind;
  const size_t depth = open_.stack.table_depth();
  bool push = false;
  if (depth == 0) {
    push = open_.stack.contains(K::Paragraph);
  } else if (depth == 1) {
    push = open_.stack.contains(K::Cell);
  } else {
    push = open_.stack.contains(K::Root);
  }
  if (push || open_.stack.contains(K::Deletion)) open_.stack.push(K::Run);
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
      open_.stack.remove_most_recent(K::Root);
      break;
    case Tag::P:
      if (open_.stack.contains(K::Root) && open_.stack.contains(K::Paragraph)) paragraph_end();
      break;
    case Tag::PPr:
      open_.stack.remove_most_recent(K::ParagraphProperties);
      break;
    case Tag::NumPr:
      open_.stack.remove_most_recent(K::NumberingProperties);
      break;
    case Tag::R:
      open_.stack.remove_most_recent(K::Run);
      break;
    case Tag::T:
    case Tag::DelText:
      open_.stack.remove_most_recent(K::Text);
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
      if (open_.stack.contains(K::Root)) hyperlink_end();
      break;
    case Tag::TxbxContent:
      if (open_.stack.contains(K::Root)) text_box_end();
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
      open_.stack.remove_most_recent(K::CellProperties);
      break;
    case Tag::PastProperties:
      open_.stack.remove_most_recent(K::PastProperties);
      break;
    // One case a tag: one that passed tag on would cost every end tag a copy.
    case Tag::FldSimple:
      if (styles_) field_end(Tag::FldSimple);
      break;
    case Tag::FldChar:
      if (styles_) field_end(Tag::FldChar);
      break;
    case Tag::InstrText:
      if (styles_) field_end(Tag::InstrText);
      break;
    case Tag::CheckBox:
      if (styles_) field_end(Tag::CheckBox);
      break;
    case Tag::DdList:
      if (styles_) field_end(Tag::DdList);
      break;
    case Tag::SdtPr:
      if (styles_) field_end(Tag::SdtPr);
      break;
    case Tag::SdtContent:
      if (styles_) field_end(Tag::SdtContent);
      break;
    case Tag::AlternateContent:
      if (styles_) alternate_end();
      break;
    default:
      break;
  }
}

void BodyParser::on_empty(Tag tag, std::string_view attributes) {
  using K = ContextKind;
  if (open_.stack.contains(K::PastProperties)) return;
  switch (tag) {
    case Tag::Tab:
      if (open_.stack.contains(K::Run)) append_text("\t");
      break;
    case Tag::Br:
    case Tag::Cr:
      if (open_.stack.contains(K::Run)) append_text(open_.stack.table_depth() == 0 ? "\n" : " ");
      break;
    case Tag::NoBreakHyphen:
      if (open_.stack.contains(K::Run))
        append_text("\xE2\x80\x91");  // U+2011, a hyphen no line breaks at
      break;
    case Tag::Blip:
    case Tag::ImageData:
      if (open_.stack.contains(K::Run)) image_reference(attributes);
      break;
    case Tag::PStyle:
      if (open_.stack.contains(K::ParagraphProperties)) set_paragraph_style(attributes);
      break;
    case Tag::OutlineLvl:
      if (open_.stack.contains(K::ParagraphProperties)) set_outline_level(attributes);
      break;
    case Tag::NumId:
      if (open_.stack.contains(K::NumberingProperties)) set_numbering_id(attributes);
      break;
    case Tag::Ilvl:
      if (open_.stack.contains(K::NumberingProperties)) set_list_level(attributes);
      break;
    case Tag::FootnoteReference:
    case Tag::EndnoteReference:
      // The word view keeps a cell's references too.
      if (open_.stack.contains(K::Run) && (open_.stack.table_depth() == 0 || styles_))
        note_reference(tag, attributes);
      break;
    case Tag::HeaderReference:
    case Tag::FooterReference:
      if (open_.stack.contains(K::Root)) header_footer_reference(tag, attributes);
      break;
    case Tag::CommentRangeStart:
      if (open_.stack.contains(K::Root)) comment_range_start(attributes);
      break;
    case Tag::CommentRangeEnd:
      if (open_.stack.contains(K::Root)) comment_range_end(attributes);
      break;
    case Tag::GridSpan:
    case Tag::VMerge:
      // Only the top-level table's own cells; a nested table's cells are
      // flattened into text.
      if (open_.stack.contains(K::CellProperties) && open_.stack.table_depth() == 1) {
        cell_merge_property(tag, attributes);
      }
      break;
    case Tag::DocPr:
    case Tag::Shape:
      if (styles_) picture_alt(tag, attributes);
      break;
    case Tag::Choice:
      if (styles_) choose_alternative(tag, attributes);
      break;
    case Tag::GridBefore:
      if (styles_ && open_.stack.table_depth() == 1 && open_.stack.contains(K::Row) &&
          !open_.stack.contains(K::Cell)) {
        grid_before(attributes);
      }
      break;
    case Tag::FldSimple:
    case Tag::FldChar:
    case Tag::InstrText:
    case Tag::CheckBox:
    case Tag::Checked:
    case Tag::Default:
    case Tag::DdList:
    case Tag::Result:
    case Tag::ListEntry:
    case Tag::SdtPr:
    case Tag::SdtContent:
      if (styles_) field_empty(tag, attributes);
      break;
    default:
      break;
  }
}

void BodyParser::on_text(std::string_view raw) {
  if (!open_.stack.contains(ContextKind::Text) ||
      open_.stack.contains(ContextKind::PastProperties)) {
    if (open_.fields.in_code_text) [[unlikely]]
      field_code_text(raw);
    return;
  }
  // Text that fails to decode is dropped whole, without a message.
  if (std::optional<std::string_view> text = xml::decode_text(raw, decode_scratch_)) {
    append_text(*text);
  }
}

// Every piece of text goes to exactly one buffer.
void BodyParser::append_text(std::string_view piece) {
  if (!open_.deletions.empty()) {
    open_.deleted_text.append(piece);
    return;
  }
  if (open_.fields.diverts && divert_field_text(piece)) [[unlikely]]
    return;
  const size_t depth = open_.stack.table_depth();
  if (depth == 0) {
    open_.paragraph.content.text.append(piece);
  } else if (depth == 1) {
    if (open_.stack.contains(ContextKind::Cell)) table_.cell_text.append(piece);
  } else {
    table_.nested_text.append(piece);
  }
}

void BodyParser::paragraph_start() {
  open_.stack.push(ContextKind::Paragraph);
  const size_t depth = open_.stack.table_depth();
  if (depth == 0) {
    open_.paragraph.reset();
    if (styles_) {
      open_.paragraph.content.notes.clear();
      open_.paragraph.content.image_alts.clear();
    }
    return;
  }
  // A cell's paragraphs advance list counters too, each by its own
  // properties.
  if (styles_) open_.paragraph.reset_properties();
  if (depth == 1) {
    // No check of the last byte: an empty paragraph in a cell shows as a
    // blank line.
    if (open_.stack.contains(ContextKind::Cell) && !table_.cell_text.empty()) {
      table_.cell_text.push_back('\n');
    }
  } else {
    std::string& nested = table_.nested_text;
    if (!nested.empty() && nested.back() != '\n') nested.push_back('\n');
  }
}

void BodyParser::paragraph_end() {
  open_.stack.remove_most_recent(ContextKind::Paragraph);
  // Every numbered paragraph counts, shown or not, as Word counts it.
  std::optional<StyledParagraph> styled;
  if (styles_) {
    if (open_.fields.diverts) fields_at_paragraph_end();
    styled = resolve_styled_paragraph();
  }
  if (open_.stack.table_depth() != 0) return;  // part of the cell text

  const std::string_view text = open_.paragraph.content.text;
  const std::string_view trimmed = trim_unicode_whitespace(text);
  // The word view keeps a paragraph of only a note's mark: it is the note's
  // reference.
  if (!trimmed.empty() || !open_.paragraph.content.images.empty() ||
      (styles_ && !open_.paragraph.content.notes.empty())) {
    // Pending revisions and comment ranges wait for the next paragraph that
    // is emitted, so they are corrected only here, not for dropped ones.
    // The trimmed text is a view into text.
    const auto lead = static_cast<size_t>(trimmed.data() - text.data());
    correct_pending(lead, text.size() - lead);
    NoteRefs& notes = open_.paragraph.content.notes;
    TextContent content{std::string(trimmed), open_.paragraph.content.images.take(),
                        std::move(notes.footnotes), std::move(notes.endnotes),
                        open_.paragraph.content.links.empty()
                            ? std::vector<LinkSpan>{}
                            : take_links(open_.paragraph.content.links, lead, trimmed.size())};
    if (!open_.paragraph.content.image_alts.empty()) [[unlikely]] {
      content.word.make().image_alts = std::move(open_.paragraph.content.image_alts);
      open_.paragraph.content.image_alts.clear();
    }
    if (!notes.places.empty()) [[unlikely]]
      content.word.make().note_places = take_note_places(notes.places, lead, trimmed.size());
    result_.sections.push_back(styled ? make_styled_section(std::move(*styled), std::move(content))
                                      : make_paragraph_section(std::move(content)));
  }
  open_.paragraph.reset();
}

}  // namespace body
}  // namespace bc
