// The one place an output format picks its encoder: every front end names
// a format (OutputFormat) and gets its text from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "output/format.h"
#include "output/json.h"
#include "output/markdown.h"
#include "output/model.h"
#include "output/sinks.h"

namespace bc {

// A format and its settings; each encoder reads only its own.
struct Encoding {
  OutputFormat format = OutputFormat::Json;
  JsonLayout layout = JsonLayout::Compact;  // JSON
  MarkdownOptions markdown;                 // Markdown
};

// The complete text of doc in encoding. Cannot fail.
std::string encode(const ExtractedDocument& doc, const Encoding& encoding);

// Writes exactly encode's bytes into sink, a piece of about chunk_size
// bytes at a time. False when the sink refused a piece; nothing more is
// written after that.
bool encode_to(const ExtractedDocument& doc, const Encoding& encoding, TextSink& sink,
               size_t chunk_size = kChunkSize);

// Whether encode's text is at most bound bytes, measured without writing it
// (and, for JSON far below the bound, without reading any string).
bool encoded_within(const ExtractedDocument& doc, const Encoding& encoding, uint64_t bound);

}  // namespace bc
