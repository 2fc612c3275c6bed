// The Markdown encoder: an ExtractedDocument as GitHub Flavored Markdown
// (CommonMark with pipe tables and footnotes), for readers that split on
// headings and want the text exactly as extracted.
//
// What is written, section by section: headings as `#` lines (levels past 6
// as 6), a numbered heading's label, a space and its text; paragraphs with line breaks as hard
// breaks; list items as `-` items, or with the item's label as marker when it is a number and `.`
// or `)`, nested under the item before them, nine levels deep at most; tables as pipe tables when
// every row has the same number of cells and none spans, otherwise as HTML tables. The hyperlinks
// the parser recorded (LinkSpan) are links when their address is http, https, mailto, ftp, relative
// or a fragment, and their text otherwise; a section's pictures follow its text as `![](NAME)`, its
// note references as `[^N]` (footnotes) and `[^eN]` (endnotes), and the notes come after the body
// in id order. Headers, footers, comments, revisions, metadata and image data are left out. Every
// other character a CommonMark reader would take as markup is escaped, typed
// brackets too, so that it reads back as the text of the JSON with no link
// but the document's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/cpu.h"
#include "output/model.h"
#include "output/sinks.h"

namespace bc {

struct MarkdownOptions {
  // Write `![](NAME)` for the pictures a section refers to.
  bool images = true;
};

// The complete text, ending in one newline (empty when nothing is written).
// Cannot fail. The features choose the vector scans; the text is the same
// with any set.
std::string encode_markdown(const ExtractedDocument& doc, MarkdownOptions options = {},
                            cpu::Features features = cpu::features());

// The size of encode_markdown's text, counted without writing it.
uint64_t markdown_size(const ExtractedDocument& doc, MarkdownOptions options = {},
                       cpu::Features features = cpu::features());

// Encodes doc into sink, producing exactly the bytes of encode_markdown, in
// one reused buffer of about chunk_size bytes handed out whenever it fills.
// Returns false when the sink refused a piece; nothing more is written after
// that.
bool encode_markdown_to(const ExtractedDocument& doc, MarkdownOptions options, TextSink& sink,
                        size_t chunk_size = kChunkSize, cpu::Features features = cpu::features());

}  // namespace bc
