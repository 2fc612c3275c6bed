// The parts found beside the main document: footnotes and endnotes,
// comments, headers and footers. Each runs parse_body over its content.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/byte_buffer.h"
#include "base/error.h"
#include "output/model.h"
#include "parser/body_parser.h"

namespace bc {

class DocxPackage;

// The image relationships of the secondary parts read, one entry per part
// in reading order: the pictures they name follow the main document's in the
// images list. Each part's links and pictures resolve against its own
// relationships part, since every part numbers its relationships from rId1.
using PartImageTargets = std::vector<OrderedTargets>;

// Notes of part_name ("word/footnotes.xml") whose element has the local name
// element ("footnote"), in document order, resolved against the part's own
// relationships, whose image relationships are appended to images when the
// part was read. Empty when the part cannot be opened; Io when it cannot be
// read; Xml when it is malformed.
// With styles, each note is read with them.
Result<std::vector<NoteRecord>> parse_notes(DocxPackage& package, std::string_view part_name,
                                            std::string_view element, PartImageTargets& images,
                                            const DocumentStyles* styles = nullptr);
// The same over the text of a notes part, resolved against relationships.
// With a budget, its bounds end the parse with its Limit error.
Result<std::vector<NoteRecord>> parse_notes_text(std::string_view xml, std::string_view element,
                                                 const RelationshipMap& relationships,
                                                 Budget* budget = nullptr,
                                                 const DocumentStyles* styles = nullptr);

// Comments of the package's comments part (PartNames::comments,
// "word/comments.xml" in Word's layout), stably sorted by id, each with the
// anchor of its id when there is one; resolved and reported like
// parse_notes.
Result<std::vector<CommentRecord>> parse_comments(
    DocxPackage& package, const std::map<uint32_t, TextAnchor>& comment_anchors,
    PartImageTargets& images, const DocumentStyles* styles = nullptr);
Result<std::vector<CommentRecord>> parse_comments_text(
    std::string_view xml, const RelationshipMap& relationships,
    const std::map<uint32_t, TextAnchor>& comment_anchors, Budget* budget = nullptr,
    const DocumentStyles* styles = nullptr);
// Gives each comment the anchor of its id, when there is one.
void attach_comment_anchors(std::vector<CommentRecord>& comments,
                            const std::map<uint32_t, TextAnchor>& anchors);

// Headers and footers, found through the main document's references and
// relationships. One parser serves both lists of a run: each archive path is
// read and parsed once, however many references name it, and its sections
// are reused for every one of them.
class HeaderFooterParser {
 public:
  // main_relationships (and styles, when given: each part is read with
  // them) must outlive the parser.
  HeaderFooterParser(DocxPackage& package, const RelationshipMap& main_relationships,
                     const DocumentStyles* styles = nullptr)
      : package_(package), main_(main_relationships), styles_(styles) {}

  // Headers (kind "hdr": header_targets) or footers (any other kind:
  // footer_targets) named by refs, each relationship id followed once per
  // call. A part read for the first time resolves against its own
  // relationships, whose image relationships are appended to images. Fails
  // only with Io, when a part cannot be read.
  Result<std::vector<HeaderFooterRecord>> parse(const std::vector<HeaderFooterRef>& refs,
                                                std::string_view kind, PartImageTargets& images);

 private:
  DocxPackage& package_;
  const RelationshipMap& main_;
  const DocumentStyles* styles_;
  // By archive path: the part's sections, or nullopt when it cannot be opened.
  std::unordered_map<std::string, std::optional<std::vector<Section>>> parts_;
  // One buffer for every part: its pages are touched once, not once per part.
  ByteBuffer text_;
};

}  // namespace bc
