// The parts found beside the main document: footnotes and endnotes,
// comments, headers and footers. Each runs parse_body over its content.
#pragma once

#include <map>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "output/model.h"
#include "parser/body_parser.h"

namespace bc {

class DocxPackage;

// Notes of part_name ("word/footnotes.xml") whose element has the local name
// element ("footnote"), in document order. Empty when the part cannot be
// opened; Io when it cannot be read; Xml when it is malformed.
Result<std::vector<NoteRecord>> parse_notes(DocxPackage& package, std::string_view part_name,
                                            std::string_view element,
                                            const RelationshipMap& relationships);
// The same over the text of a notes part.
Result<std::vector<NoteRecord>> parse_notes_text(std::string_view xml, std::string_view element,
                                                 const RelationshipMap& relationships);

// Comments of "word/comments.xml", stably sorted by id, each with the anchor
// of its id when there is one.
Result<std::vector<CommentRecord>> parse_comments(
    DocxPackage& package, const RelationshipMap& relationships,
    const std::map<uint32_t, TextAnchor>& comment_anchors);
Result<std::vector<CommentRecord>> parse_comments_text(
    std::string_view xml, const RelationshipMap& relationships,
    const std::map<uint32_t, TextAnchor>& comment_anchors);
// Gives each comment the anchor of its id, when there is one.
void attach_comment_anchors(std::vector<CommentRecord>& comments,
                            const std::map<uint32_t, TextAnchor>& anchors);

// Headers (kind "hdr": header_targets) or footers (any other kind:
// footer_targets) named by refs, each relationship id followed once. Fails
// only with Io, when a part cannot be read.
Result<std::vector<HeaderFooterRecord>> parse_headers_footers(
    DocxPackage& package, const RelationshipMap& relationships,
    const std::vector<HeaderFooterRef>& refs, std::string_view kind);

}  // namespace bc
