#include "package/pipeline.h"

#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "images/image_extractor.h"
#include "package/core_properties.h"
#include "package/docx_package.h"
#include "package/relationships.h"
#include "package/warnings.h"
#include "parser/body_parser.h"
#include "parser/secondary_parts.h"

namespace bc {
namespace {

constexpr std::string_view kMainDocument = "word/document.xml";

#define BC_TRY(var, expr)                                     \
  auto var##_result = (expr);                                 \
  if (!var##_result) return unexpected(std::move(var##_result).error()); \
  auto var = std::move(var##_result).value()

// Parts at least this large have their UTF-8 and checksum verified on a
// second thread while the body is parsed; smaller ones are not worth a thread.
constexpr size_t kCheckAsideFrom = size_t{1} << 20;

// Parses the main document while its checks run: parsing never depends on
// them (any bytes parse), and a failed check discards the parse, so the
// outcome is the one of checking first.
Result<BodyParseResult> checked_parse_body(const Part& part, std::string_view text,
                                           const RelationshipMap& relationships) {
  if (text.size() >= kCheckAsideFrom) {
    Result<Unit> check = Unit{};
    bool check_out_of_memory = false;
    std::optional<std::jthread> checker;
    try {
      checker.emplace([&] {
        try {
          check = DocxPackage::check_part_text(part, text);
        } catch (const std::bad_alloc&) {
          check_out_of_memory = true;
        }
      });
    } catch (const std::system_error&) {
      // No thread to be had: check here, below.
    }
    if (checker) {
      BodyParseResult body = parse_body(text, relationships);
      checker.reset();  // joins
      if (check_out_of_memory) throw std::bad_alloc();
      if (!check) return unexpected(std::move(check).error());
      return body;
    }
  }
  if (auto check = DocxPackage::check_part_text(part, text); !check)
    return unexpected(std::move(check).error());
  return parse_body(text, relationships);
}

Result<ExtractedDocument> run(DocxPackage& package, const std::string& path,
                              const ExtractOptions& options, WarningSink& warnings) {
  // The first opening only checks that the main document can be read at all;
  // whatever the reason it cannot, the file is not a usable document.
  if (!package.open_part(kMainDocument)) return unexpected(ExtractError::missing_main_document());

  BC_TRY(relationships, read_relationships(package));

  auto main_part = package.open_part(kMainDocument);
  if (!main_part) return unexpected(ExtractError::zip(main_part.error().text()));
  zip::ByteBuffer main_text;
  if (auto r = package.read_part_text_unchecked(main_part.value(), main_text); !r)
    return unexpected(std::move(r).error());
  BC_TRY(body, checked_parse_body(main_part.value(), main_text, relationships));

  ExtractedDocument doc;
  {
    BC_TRY(headers, parse_headers_footers(package, relationships, body.header_refs, "hdr"));
    doc.headers = std::move(headers);
  }
  {
    BC_TRY(footers, parse_headers_footers(package, relationships, body.footer_refs, "ftr"));
    doc.footers = std::move(footers);
  }
  {
    BC_TRY(notes, parse_notes(package, "word/footnotes.xml", "footnote", relationships));
    doc.footnotes = std::move(notes);
  }
  {
    BC_TRY(notes, parse_notes(package, "word/endnotes.xml", "endnote", relationships));
    doc.endnotes = std::move(notes);
  }
  {
    BC_TRY(comments, parse_comments(package, relationships, body.comment_anchors));
    doc.comments = std::move(comments);
  }
  if (options.include_images) {
    BC_TRY(images, extract_images(package, relationships, options.max_image_bytes, warnings));
    doc.images = std::move(images);
  }
  {
    BC_TRY(metadata, read_core_properties(package));
    doc.metadata = std::move(metadata);
  }
  doc.source = source_name(path);
  doc.sections = std::move(body.sections);
  doc.revisions = std::move(body.revisions);
  return doc;
}

#undef BC_TRY

}  // namespace

std::string source_name(const std::string& path) {
  std::string_view last;
  bool have = false;
  size_t i = 0;
  const bool absolute = !path.empty() && path[0] == '/';
  bool first = true;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string_view comp(path.data() + i, j - i);
    // A "." counts only as the very first component of a relative path.
    if (!comp.empty() && !(comp == "." && !(first && !absolute))) {
      last = comp;
      have = true;
    }
    if (!comp.empty() || j == 0) first = false;
    i = j + 1;
  }
  if (!have || last == "." || last == "..") return path;
  return std::string(last);
}

Result<ExtractedDocument> extract_document(const std::string& path, const ExtractOptions& options,
                                           WarningSink& warnings) {
  auto package = DocxPackage::open(path);
  if (!package) return unexpected(std::move(package).error());
  return run(package.value(), path, options, warnings);
}

Result<ExtractedDocument> extract_document(const std::string& path, const ExtractOptions& options) {
  StderrWarnings warnings;
  return extract_document(path, options, warnings);
}

Result<ExtractedDocument> extract_document_from_memory(std::string_view bytes,
                                                       const std::string& source_path,
                                                       const ExtractOptions& options,
                                                       WarningSink& warnings) {
  auto package = DocxPackage::open_memory(bytes);
  if (!package) return unexpected(std::move(package).error());
  return run(package.value(), source_path, options, warnings);
}

}  // namespace bc
