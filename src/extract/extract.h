// extract_document: one .docx file in, one ExtractedDocument out, or the
// first error met.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/budget.h"
#include "base/error.h"
#include "extract/view.h"
#include "output/encode.h"
#include "output/format.h"
#include "output/model.h"

namespace bc {

class WarningSink;

struct ExtractOptions {
  uint64_t max_image_bytes = 10485760;
  bool include_images = true;
  // The layout the JSON is written in: the JSON bound counts its bytes.
  JsonLayout layout = JsonLayout::Compact;
  // The encoding of extract_text's text, whose bytes the JSON bound counts.
  // Markdown holds no picture data, so none is read for it; include_images
  // then says whether pictures are named.
  OutputFormat format = OutputFormat::Json;
  // Bounds for untrusted input; none by default, as the command line runs.
  // Every bound holds exactly, the JSON's included, for the document and for
  // its text alike.
  Limits limits = Limits::none();
  // From this size of the main document's text on, a second thread checks
  // that text and reads the notes and comments while this one parses the
  // body; below it a thread is not worth its start. The result is the same
  // either way: 0 always takes the second thread, UINT64_MAX never does.
  uint64_t side_thread_from = uint64_t{1} << 20;
  // The threads one extraction may use. 1: every step on the calling
  // thread, the reference the others must match byte for byte. 2 or more:
  // a second thread as side_thread_from says, and for a large main document
  // (plain deflate data recording at least stream_main_from bytes) that
  // thread inflates it while this one reads the relationships and styles,
  // and checks it while this one parses it.
  unsigned threads = kDefaultThreads;
  static constexpr unsigned kDefaultThreads = 2;
  static constexpr unsigned kMaxThreads = 64;
  uint64_t stream_main_from = uint64_t{4} << 20;
  // The bytes the checks of the inflated text take at a time (each while it
  // is in the cache); tests make it tiny.
  size_t stream_block = size_t{256} << 10;
  // For a caller that encodes the JSON in layout: when the main document
  // streams, its sections are encoded while the second thread reads the
  // notes and comments, and the document holds that text as
  // encoded_sections. The JSON is the same either way.
  bool sections_as_json = false;
  // With a streaming main document and no styles: once the text is out,
  // the second thread parses the body's last part while this one parses up
  // to it, when the two can be joined into the one parse's result.
  bool split_body = true;
  // The least tail worth a split, and the least the head must still have
  // to read before it; tests make it tiny.
  uint64_t split_min_tail = uint64_t{1} << 20;
  // How often the head looks whether the second thread asks it to stop, in
  // events; tests make it 1.
  size_t split_look_every = 4096;
  // The reading: View::Word takes Word's own structure from the document's
  // styles and numbering (word/styles.xml, word/numbering.xml): headings and
  // lists by style, list labels, the spans of merged cells. View::Markup
  // follows the XML's markup alone. Unset, the format's own
  // (default_view): see view_of.
  std::optional<View> view;
};

// The view an extraction with options reads: the one set, or the format's.
inline View view_of(const ExtractOptions& options) {
  return options.view.value_or(default_view(options.format));
}

// Whether the parser is given the document's styles: in the word view.
inline bool reads_styles(const ExtractOptions& options) {
  return view_of(options) == View::Word;
}

// The encoding options ask for: the format, with the JSON's layout and
// whether Markdown names pictures.
inline Encoding encoding_of(const ExtractOptions& options) {
  return Encoding{options.format, options.layout, MarkdownOptions{options.include_images}};
}

// Runs the whole extraction over the file at path. Image warnings go to
// warnings (standard error by default). Fails with the first error met;
// memory running out while the content is built is OutOfMemory; a bound of
// options.limits exceeded is Limit. With a JSON bound the text is measured
// (in options.layout) without being kept: a caller that wants the text takes
// extract_text instead, which makes it once.
Result<ExtractedDocument> extract_document(const std::string& path, const ExtractOptions& options);
Result<ExtractedDocument> extract_document(const std::string& path, const ExtractOptions& options,
                                           WarningSink& warnings);

// The same over an open descriptor (standard input, say), which stays the
// caller's; source_path only fills `source`.
Result<ExtractedDocument> extract_document_from_descriptor(int fd, const std::string& source_path,
                                                           const ExtractOptions& options,
                                                           WarningSink& warnings);

// The name `source` gets for a document that comes without one: from
// standard input, or as bytes without a name.
inline constexpr std::string_view kUnnamedSource = "stdin";

// The same over a package held in memory; source_path only fills `source`.
Result<ExtractedDocument> extract_document_from_memory(std::string_view bytes,
                                                       const std::string& source_path,
                                                       const ExtractOptions& options,
                                                       WarningSink& warnings);

// The document's text in options.format (JSON in options.layout, without a
// trailing newline; or Markdown): extract_document and the encoder in one,
// failing as extract_document does.
Result<std::string> extract_text(const std::string& path, const ExtractOptions& options,
                                 WarningSink& warnings);
Result<std::string> extract_text_from_memory(std::string_view bytes, const std::string& source_path,
                                             const ExtractOptions& options, WarningSink& warnings);

// The last_path_component of path, or the whole path when it has none (a
// root, ".", or a path ending in ".."), with the bytes that are not UTF-8
// replaced by U+FFFD (valid_utf8).
std::string source_name(const std::string& path);

}  // namespace bc
