#include "output/encode.h"

namespace bc {

std::string encode(const ExtractedDocument& doc, const Encoding& encoding) {
  switch (encoding.format) {
    case OutputFormat::Markdown:
      return encode_markdown(doc, encoding.markdown);
    case OutputFormat::Json:
      break;
  }
  return encode_json(doc, encoding.layout);
}

bool encode_to(const ExtractedDocument& doc, const Encoding& encoding, TextSink& sink,
               size_t chunk_size) {
  switch (encoding.format) {
    case OutputFormat::Markdown:
      return encode_markdown_to(doc, encoding.markdown, sink, chunk_size);
    case OutputFormat::Json:
      break;
  }
  return encode_json_to(doc, encoding.layout, sink, chunk_size);
}

bool encoded_within(const ExtractedDocument& doc, const Encoding& encoding, uint64_t bound) {
  switch (encoding.format) {
    case OutputFormat::Markdown:
      return markdown_size(doc, encoding.markdown) <= bound;
    case OutputFormat::Json:
      break;
  }
  // The bound reads no string's bytes; only a text that may come near the
  // limit pays for the escape scan of the exact count.
  return json_size_bound(doc, encoding.layout) <= bound || json_size(doc, encoding.layout) <= bound;
}

}  // namespace bc
