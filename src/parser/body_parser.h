// parse_body: WordprocessingML content (a whole part, or one note or comment
// element cut out of a part) into sections, in one streaming pass.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/budget.h"
#include "output/model.h"
#include "package/relationships.h"
#include "xml/xml_reader.h"

namespace bc {

struct DocumentStyles;

struct HeaderFooterRef {
  std::string type;             // w:type as written, "default" when absent
  std::string relationship_id;  // r:id, unresolved
  bool operator==(const HeaderFooterRef&) const = default;
};

struct BodyParseResult {
  std::vector<Section> sections;
  std::vector<RevisionRecord> revisions;  // in order of their end tags
  std::vector<HeaderFooterRef> header_refs;
  std::vector<HeaderFooterRef> footer_refs;
  std::map<uint32_t, TextAnchor> comment_anchors;
};

// Never fails: a reader error ends the parse with what was completed before
// it. Writes nothing.
BodyParseResult parse_body(std::string_view xml, const RelationshipMap& relationships);

// The same under a budget (none when nullptr): fails with the budget's Limit
// error when its deadline or output bound ends the parse, or was exceeded
// meanwhile by another user of the budget. With styles, headings and lists
// follow the document's styles and numbering, list items get labels and
// merged cells their spans.
Result<BodyParseResult> parse_body(std::string_view xml, const RelationshipMap& relationships,
                                   Budget* budget, const DocumentStyles* styles = nullptr);
// The same over text that arrives as it is parsed (xml::Reader over a
// feed): the result is that of the complete text.
Result<BodyParseResult> parse_body(xml::Feed& xml, const RelationshipMap& relationships,
                                   Budget* budget, const DocumentStyles* styles = nullptr);

// How parse_body_element ended.
enum class ElementParse {
  Complete,    // the element's end tag was read
  Unfinished,  // the input ended with the element still open
  Failed,      // the reader failed: err holds why
  Stopped,     // the budget ended the parse
};

// Parses one element (a note or comment) in place: start is the start tag
// the reader has just delivered, and the reader is left after the element's
// end tag. The result is that of parse_body over the element's text, without
// reading that text a second time. On Unfinished, out holds no sections.
ElementParse parse_body_element(xml::Reader& reader, const xml::Event& start,
                                const RelationshipMap& relationships, BodyParseResult& out,
                                xml::Error& err, Budget* budget = nullptr,
                                const DocumentStyles* styles = nullptr);

}  // namespace bc
