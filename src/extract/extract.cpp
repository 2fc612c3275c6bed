#include "extract/extract.h"

#include <cstdint>

#include "base/path.h"
#include "base/utf8.h"
#include "extract/pipeline.h"
#include "extract/step.h"
#include "output/encode.h"
#include "package/docx_package.h"
#include "package/warnings.h"

namespace bc {
namespace {

ExtractError json_limit_error(uint64_t bound) {
  return ExtractError::limit(Budget::output_message(bound));
}

// The parsers charge the budget the text as they make it; the keys, escapes
// and layout come on top, so the JSON bound is held exactly only here.
Result<Unit> check_json_size(const ExtractedDocument& doc, const ExtractOptions& options) {
  const uint64_t bound = options.limits.json_bytes;
  // Counted, not written: the count sees every string once and writes none.
  if (bound == 0 || encoded_within(doc, encoding_of(options), bound)) return Unit{};
  return unexpected(json_limit_error(bound));
}

// Opens the package with open and runs the extraction over it; memory
// running out anywhere on this thread is an error too. The JSON bound is
// left to the caller, who knows whether the text is made.
template <class Open>
Result<ExtractedDocument> open_and_run(Open&& open, const std::string& path,
                                       const ExtractOptions& options, WarningSink& warnings) {
  // The clock of the deadline starts here, before the archive is read.
  Budget budget(options.limits);
  Result<ExtractedDocument> doc = ExtractedDocument{};
  run_step(doc, [&]() -> Result<ExtractedDocument> {
    auto package = open();
    if (!package) return unexpected(std::move(package).error());
    // Without limits nothing is charged at all.
    if (options.limits.any()) package->set_budget(&budget);
    return run_pipeline(package.value(), path, options, warnings);
  });
  return doc;
}

// The document, checked against the JSON bound by measuring its text.
template <class Open>
Result<ExtractedDocument> document(Open&& open, const std::string& path,
                                   const ExtractOptions& options, WarningSink& warnings) {
  Result<ExtractedDocument> doc = open_and_run(open, path, options, warnings);
  if (!doc) return doc;
  Result<Unit> fits = Unit{};
  run_step(fits, [&] { return check_json_size(*doc, options); });
  if (!fits) return unexpected(std::move(fits).error());
  return doc;
}

// The document's text, checked against the JSON bound.
template <class Open>
Result<std::string> json(Open&& open, const std::string& path, const ExtractOptions& options,
                         WarningSink& warnings) {
  Result<std::string> text = std::string();
  {
    ExtractOptions encoding = options;
    encoding.sections_as_json = true;
    Result<ExtractedDocument> doc = open_and_run(open, path, encoding, warnings);
    if (!doc) return unexpected(std::move(doc).error());
    run_step(text, [&] { return Result<std::string>(encode(*doc, encoding_of(options))); });
  }  // the document goes before the text is checked
  if (!text) return text;
  const uint64_t bound = options.limits.json_bytes;
  if (bound != 0 && text->size() > bound) return unexpected(json_limit_error(bound));
  return text;
}

}  // namespace

std::string source_name(const std::string& path) {
  // A file name is whatever bytes the file system holds; every output is UTF-8.
  return repair_utf8(last_path_component(path).value_or(path));
}

Result<ExtractedDocument> extract_document(const std::string& path, const ExtractOptions& options,
                                           WarningSink& warnings) {
  return document([&] { return DocxPackage::open(path); }, path, options, warnings);
}

Result<ExtractedDocument> extract_document(const std::string& path, const ExtractOptions& options) {
  StderrWarnings warnings;
  return extract_document(path, options, warnings);
}

Result<ExtractedDocument> extract_document_from_descriptor(int fd, const std::string& source_path,
                                                           const ExtractOptions& options,
                                                           WarningSink& warnings) {
  return open_and_run([&] { return DocxPackage::open_descriptor(fd); }, source_path, options,
                      warnings);
}

Result<ExtractedDocument> extract_document_from_memory(std::string_view bytes,
                                                       const std::string& source_path,
                                                       const ExtractOptions& options,
                                                       WarningSink& warnings) {
  return document([&] { return DocxPackage::open_memory(bytes); }, source_path, options, warnings);
}

Result<std::string> extract_text(const std::string& path, const ExtractOptions& options,
                                 WarningSink& warnings) {
  return json([&] { return DocxPackage::open(path); }, path, options, warnings);
}

Result<std::string> extract_text_from_memory(std::string_view bytes, const std::string& source_path,
                                             const ExtractOptions& options, WarningSink& warnings) {
  return json([&] { return DocxPackage::open_memory(bytes); }, source_path, options, warnings);
}

}  // namespace bc
