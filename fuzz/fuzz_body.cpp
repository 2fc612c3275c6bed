// Runs the body parser over the input with a few known relationships, and,
// when the input is UTF-8 as every part the pipeline parses is, the other
// parsers of part text too: notes, comments (with the body's anchors),
// relationships and core properties. Here mutations reach the markup
// directly, which in a whole package they rarely do through compression.
// The notes are also checked against a plain reference that parses each note
// from a slice of its own.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "output/json.h"
#include "package/core_properties.h"
#include "package/docx_package.h"
#include "package/relationships.h"
#include "package/xml_text.h"
#include "parser/body_split.h"
#include "parser/document_styles.h"
#include "parser/secondary_parts.h"
#include "xml/xml_text.h"

namespace {

// Notes the plain way: cut each kept note element out by its offsets and
// parse the slice on its own. The notes parser reads them in place instead;
// both must agree.
std::optional<std::vector<bc::NoteRecord>> notes_by_slices(std::string_view text,
                                                           const bc::RelationshipMap& rels) {
  std::vector<bc::NoteRecord> notes;
  bc::xml::Reader reader(text);
  bc::xml::Event ev;
  bc::xml::Error err;
  size_t depth = 0;
  size_t start = 0;
  bool keep = false;
  uint32_t id = 0;
  for (;;) {
    if (!reader.next(ev, err)) return std::nullopt;
    if (ev.kind == bc::xml::EventKind::Eof) return notes;
    const bool named = bc::xml::local_name(ev.name) == "footnote";
    if (ev.kind == bc::xml::EventKind::StartTag && named) {
      if (depth++ == 0) {
        start = ev.begin;
        keep = false;
        bool separator = false;
        bc::xml::AttributeScanner scan(ev.text);
        bc::xml::Attribute attr;
        while (scan.next(attr)) {
          const std::string_view name = bc::xml::local_name(attr.name);
          if (name == "type") {
            separator =
                separator || attr.value == "separator" || attr.value == "continuationSeparator";
          } else if (name == "id") {
            const std::optional<int64_t> n = bc::parse_i64(attr.value);
            if (n && *n >= 1) {
              keep = true;
              id = static_cast<uint32_t>(static_cast<uint64_t>(*n) & 0xffffffffu);
            }
          }
        }
        keep = keep && !separator;
      }
    } else if (ev.kind == bc::xml::EventKind::EndTag && depth > 0 && named && --depth == 0 &&
               keep) {
      bc::BodyParseResult body = bc::parse_body(text.substr(start, ev.end - start), rels);
      if (!body.sections.empty()) notes.push_back(bc::NoteRecord{id, std::move(body.sections)});
    }
  }
}

}  // namespace

// The whole text at once, as a finished stream hands it over.
class WholeText final : public bc::xml::Feed {
 public:
  explicit WholeText(std::string_view text) : text_(text) {}
  Fed wait_beyond(size_t) override { return {text_, true}; }

 private:
  std::string_view text_;
};

// The body split at an offset picked from the input: whether the head
// stops there or reads on, the joined halves must be the one parse.
void check_split(std::string_view input, const bc::RelationshipMap& rels,
                 const bc::BodyParseResult& one) {
  if (input.size() < 2) return;
  // The n-th '<' from the end, n taken from the last byte.
  size_t at = input.size();
  for (unsigned n = static_cast<unsigned char>(input.back()) % 16 + 1; n > 0 && at > 0; --n) {
    at = input.rfind('<', at - 1);
    if (at == std::string_view::npos || at == 0) return;
  }
  bc::BodySplit split;
  split.events_between_looks = 1;
  split.propose(at);
  WholeText feed(input);
  auto head = bc::parse_body_head(feed, rels, nullptr, split);
  if (!head) __builtin_trap();
  if (split.head() == bc::BodySplit::Head::Stopped) {
    auto tail = bc::parse_body_tail(input, rels, nullptr, split);
    if (!tail) __builtin_trap();
    if (!bc::join_body_tail(*head, std::move(*tail))) __builtin_trap();
  }
  if (head->sections != one.sections || head->revisions != one.revisions ||
      head->header_refs != one.header_refs || head->footer_refs != one.footer_refs ||
      head->comment_anchors != one.comment_anchors) {
    __builtin_trap();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bc::RelationshipMap relationships = [] {
    bc::RelationshipMap map;
    map.image_targets.insert("rId1", "word/media/image1.png");
    map.image_targets.insert("rId2", "word/..");
    map.hyperlink_targets.insert("rId3", "https://example.org/");
    map.header_targets.insert("rId4", "word/header1.xml");
    return map;
  }();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  bc::BodyParseResult result = bc::parse_body(input, relationships);
  check_split(input, relationships, result);
  bc::ExtractedDocument doc;
  doc.sections = std::move(result.sections);
  doc.revisions = std::move(result.revisions);

  const bool valid = bc::is_valid_utf8(input);
  if (valid != bc::is_valid_utf8(input, bc::cpu::Features{})) __builtin_trap();
  if (valid) {
    auto notes = bc::parse_notes_text(input, "footnote", relationships);
    const auto sliced = notes_by_slices(input, relationships);
    if (notes.ok() != sliced.has_value() || (notes.ok() && notes.value() != *sliced)) {
      __builtin_trap();
    }
    if (notes) doc.footnotes = std::move(notes).value();
    if (auto comments = bc::parse_comments_text(input, relationships, result.comment_anchors))
      doc.comments = std::move(comments).value();
    if (auto metadata = bc::parse_core_properties(input))
      doc.metadata = std::move(metadata).value();
    // The input as styles and numbering parts, and the body read with them.
    bc::DocumentStyles styles{bc::parse_styles(input),
                              bc::LazyNumbering(bc::parse_numbering(input))};
    if (auto styled = bc::parse_body(input, relationships, nullptr, &styles)) {
      for (bc::Section& section : styled->sections) doc.sections.push_back(std::move(section));
    }
    if (auto rels = bc::parse_relationships(input)) {
      // A map built from the input resolves the input's own references.
      bc::BodyParseResult again = bc::parse_body(input, rels.value());
      doc.endnotes.push_back(bc::NoteRecord{1, std::move(again.sections)});
    }
  }
  // The escaping of every text, by the vector paths and by the plain one.
  if (bc::encode_json(doc, bc::JsonLayout::Compact) !=
      bc::encode_json(doc, bc::JsonLayout::Compact, bc::cpu::Features{})) {
    __builtin_trap();
  }
  return 0;
}
