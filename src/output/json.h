// The JSON encoder: compact or indented text of an ExtractedDocument, in the
// key order of model.h, absent values and empty optional lists left out.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "base/cpu.h"
#include "output/format.h"
#include "output/model.h"
#include "output/sinks.h"

namespace bc {

// Every function here takes the CPU features its escaping and Base64 may use;
// the text is the same with any set.

// The complete text; no newline after the closing brace. Cannot fail.
std::string encode_json(const ExtractedDocument& doc, JsonLayout layout,
                        cpu::Features features = cpu::features());

// The size of encode_json(doc, layout), counted without writing the text.
uint64_t json_size(const ExtractedDocument& doc, JsonLayout layout,
                   cpu::Features features = cpu::features());

// Never less than json_size(doc, layout), and counted without reading any
// string's bytes: each string (names of types and kinds included) counts as
// if every byte took the longest escape; images' Base64 counts exactly. A
// limit this is within holds; above it, only json_size can tell.
uint64_t json_size_bound(const ExtractedDocument& doc, JsonLayout layout);

// Encodes sections ahead of the document: the text is what encode_json
// writes inside the document's "sections" array, so a document that holds
// it as encoded_sections encodes to the same bytes.
class SectionsJsonWriter {
 public:
  // The text goes into storage, over whatever it holds.
  explicit SectionsJsonWriter(JsonLayout layout, ByteBuffer storage = {},
                              cpu::Features features = cpu::features());
  // Encodes the next sections in order. False once memory has run out; the
  // text is then incomplete and no use.
  bool append(std::span<const Section> sections);
  // The text of every section appended so far.
  EncodedSections take();

 private:
  cpu::Features features_;
  EncodedSections text_;
  bool failed_ = false;
};

// Appends s to out as a JSON string (quotes and escapes included).
void append_json_string(std::string& out, std::string_view s,
                        cpu::Features features = cpu::features());

// Appends n in decimal, as the JSON of a number.
void append_number(std::string& out, uint64_t n);

// The length of s's leading run of bytes that a JSON string holds as they
// are: up to the first quote, backslash or control character, or all of s.
// A reader of the encoder's text finds a string's end with it.
size_t json_plain_prefix(std::string_view s, cpu::Features features = cpu::features());

// Encodes doc into sink, producing exactly the bytes of encode_json(doc,
// layout). Text is collected in one reused buffer of about chunk_size bytes
// and handed out whenever it fills; a plain run of a string longer than that
// (an image's Base64 text) goes to the sink straight from the document,
// uncopied. Returns false when the sink refused a piece; nothing more is
// written after that.
bool encode_json_to(const ExtractedDocument& doc, JsonLayout layout, TextSink& sink,
                    size_t chunk_size = kChunkSize, cpu::Features features = cpu::features());

}  // namespace bc
