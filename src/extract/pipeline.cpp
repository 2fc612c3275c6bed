#include "extract/pipeline.h"

#include <vector>

#include "extract/main_document.h"
#include "extract/step.h"
#include "images/image_extractor.h"
#include "package/core_properties.h"
#include "parser/secondary_parts.h"

namespace bc {

namespace {

// The pictures named by the main document and then by the secondary parts
// in the order those were read, each charged to the budget as the Base64 it
// is written as.
Result<std::vector<ImageRecord>> read_images(DocxPackage& package, const MainDocument& main,
                                             const PartImageTargets& header_footer_images,
                                             const ExtractOptions& options, WarningSink& warnings) {
  std::vector<const OrderedTargets*> image_targets{&main.relationships->image_targets};
  for (const PartImageTargets* part_images :
       {&header_footer_images, &main.side.footnote_images, &main.side.endnote_images,
        &main.side.comment_images}) {
    for (const OrderedTargets& targets : *part_images) image_targets.push_back(&targets);
  }
  BC_TRY(images, extract_images(package, image_targets, options.max_image_bytes, warnings));
  if (Budget* budget = package.budget()) {
    for (const ImageRecord& image : images) {
      // Written as Base64: four characters for every three bytes.
      if (auto charged = budget->charge_output_or_fail((image.bytes.size() + 2) / 3 * 4); !charged)
        return unexpected(std::move(charged).error());
    }
  }
  return images;
}

}  // namespace

Result<ExtractedDocument> run_pipeline(DocxPackage& package, const std::string& path,
                                       const ExtractOptions& options, WarningSink& warnings) {
  // Whatever the reason the main document cannot be opened, the file is not
  // a usable document.
  auto main_part = package.open_main_part();
  if (!main_part) return unexpected(ExtractError::missing_main_document());

  // The relationships, the main part's text, its styles and body, the
  // text's checks, and the notes and comments (kept in main.side, taken
  // below in their turn).
  MainDocument main;
  if (auto read = read_main_document(package, *main_part, options, main); !read)
    return unexpected(std::move(read).error());
  BodyParseResult& body = *main.body;

  ExtractedDocument doc;
  // The image relationships of the headers and footers read, in reading order.
  PartImageTargets header_footer_images;
  {
    HeaderFooterParser header_footer(package, *main.relationships, main.styles_or_null());
    BC_TRY(headers, header_footer.parse(body.header_refs, "hdr", header_footer_images));
    doc.headers = std::move(headers);
    BC_TRY(footers, header_footer.parse(body.footer_refs, "ftr", header_footer_images));
    doc.footers = std::move(footers);
  }
  {
    BC_TRY(notes, std::move(main.side.footnotes));
    doc.footnotes = std::move(notes);
  }
  {
    BC_TRY(notes, std::move(main.side.endnotes));
    doc.endnotes = std::move(notes);
  }
  {
    BC_TRY(comments, std::move(main.side.comments));
    attach_comment_anchors(comments, body.comment_anchors);
    doc.comments = std::move(comments);
  }
  // Markdown holds no picture data, so none is read for it.
  if (options.include_images && options.format == OutputFormat::Json) {
    BC_TRY(images, read_images(package, main, header_footer_images, options, warnings));
    doc.images = std::move(images);
  }
  {
    BC_TRY(metadata, read_core_properties(package));
    doc.metadata = std::move(metadata);
  }
  doc.source = source_name(path);
  doc.sections = std::move(body.sections);
  if (main.encoded) {
    // Memory running out there counts last, where the encoder would meet it.
    if (!*main.encoded) return unexpected(std::move(*main.encoded).error());
    doc.encoded_sections = std::move(*main.encoded).value();
  }
  doc.revisions = std::move(body.revisions);
  return doc;
}

}  // namespace bc
