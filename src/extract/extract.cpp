#include "extract/extract.h"

#include <exception>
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

#define BC_TRY(var, expr)                                                \
  auto var##_result = (expr);                                            \
  if (!var##_result) return unexpected(std::move(var##_result).error()); \
  auto var = std::move(var##_result).value()

// From this size on, the main document is parsed on this thread while a
// second one does the work that does not need the body (SideWork); below it
// a thread is not worth its start.
constexpr size_t kSideThreadFrom = size_t{1} << 20;

// The steps that need only the package: the main part's checks, the notes
// and the comments (each resolved against its own part's relationships; the
// comments' anchors come from the body and are attached afterwards). Their
// outcomes are kept and looked at in the order the steps are defined in, so
// running them early, or beside the body parse, changes nothing but the time
// taken.
struct SideWork {
  enum Step { kCheck, kFootnotes, kEndnotes, kComments, kNone };

  Result<Unit> check = Unit{};
  Result<std::vector<NoteRecord>> footnotes = std::vector<NoteRecord>{};
  Result<std::vector<NoteRecord>> endnotes = std::vector<NoteRecord>{};
  Result<std::vector<CommentRecord>> comments = std::vector<CommentRecord>{};
  // The image relationships of the notes and comments parts that were read.
  PartImageTargets footnote_images, endnote_images, comment_images;
  // A step that ended in an exception (out of memory); later steps did not run.
  Step thrown_at = kNone;
  std::exception_ptr thrown;

  void run(DocxPackage& package, const Part& main_part, std::string_view main_text) {
    Step step = kCheck;
    try {
      check = DocxPackage::check_part_text(main_part, main_text);
      if (!check) return;
      step = kFootnotes;
      footnotes = parse_notes(package, "word/footnotes.xml", "footnote", footnote_images);
      step = kEndnotes;
      endnotes = parse_notes(package, "word/endnotes.xml", "endnote", endnote_images);
      step = kComments;
      comments = parse_comments(package, {}, comment_images);
    } catch (...) {
      thrown_at = step;
      thrown = std::current_exception();
    }
  }

  // Rethrows the exception of this step, if it is the one that threw.
  void rethrow_if(Step step) const {
    if (thrown_at == step) std::rethrow_exception(thrown);
  }
};

Result<ExtractedDocument> run(DocxPackage& package, const std::string& path,
                              const ExtractOptions& options, WarningSink& warnings) {
  // The first opening only checks that the main document can be read at all;
  // whatever the reason it cannot, the file is not a usable document.
  if (!package.open_part(kMainDocument)) return unexpected(ExtractError::missing_main_document());

  BC_TRY(relationships, read_relationships(package));

  auto main_part = package.open_part(kMainDocument);
  if (!main_part) return unexpected(ExtractError::zip(main_part.error().text()));
  ByteBuffer main_text;
  if (auto r = package.read_part_text_unchecked(main_part.value(), main_text); !r)
    return unexpected(std::move(r).error());

  // The body parse touches neither the package nor the side work's results,
  // so the two may run at once. The package is used by one thread at a time:
  // the side thread until it is joined, this one after.
  SideWork side;
  std::optional<BodyParseResult> body;
  {
    std::optional<std::jthread> side_thread;
    if (main_text.size() >= kSideThreadFrom) {
      try {
        side_thread.emplace([&] { side.run(package, main_part.value(), main_text); });
      } catch (const std::system_error&) {
        // No thread to be had: the work is done here, below.
      }
    }
    if (!side_thread) side.run(package, main_part.value(), main_text);
    try {
      body = parse_body(main_text, relationships);
    } catch (const std::bad_alloc&) {
      // A failed check comes first, as it would had the checks run first.
      side_thread.reset();
      side.rethrow_if(SideWork::kCheck);
      if (!side.check) return unexpected(std::move(side.check).error());
      throw;
    }
  }  // joins the side thread
  side.rethrow_if(SideWork::kCheck);
  if (!side.check) return unexpected(std::move(side.check).error());

  ExtractedDocument doc;
  // The image relationships of the headers and footers read, in reading order.
  PartImageTargets header_footer_images;
  {
    HeaderFooterParser header_footer(package, relationships);
    BC_TRY(headers, header_footer.parse(body->header_refs, "hdr", header_footer_images));
    doc.headers = std::move(headers);
    BC_TRY(footers, header_footer.parse(body->footer_refs, "ftr", header_footer_images));
    doc.footers = std::move(footers);
  }
  side.rethrow_if(SideWork::kFootnotes);
  {
    BC_TRY(notes, std::move(side.footnotes));
    doc.footnotes = std::move(notes);
  }
  side.rethrow_if(SideWork::kEndnotes);
  {
    BC_TRY(notes, std::move(side.endnotes));
    doc.endnotes = std::move(notes);
  }
  side.rethrow_if(SideWork::kComments);
  {
    BC_TRY(comments, std::move(side.comments));
    attach_comment_anchors(comments, body->comment_anchors);
    doc.comments = std::move(comments);
  }
  if (options.include_images) {
    // The main document's pictures first, then those of the secondary parts
    // in the order they were read.
    std::vector<const OrderedTargets*> image_targets{&relationships.image_targets};
    for (const PartImageTargets* part_images : {&header_footer_images, &side.footnote_images,
                                                &side.endnote_images, &side.comment_images}) {
      for (const OrderedTargets& targets : *part_images) image_targets.push_back(&targets);
    }
    BC_TRY(images, extract_images(package, image_targets, options.max_image_bytes, warnings));
    doc.images = std::move(images);
  }
  {
    BC_TRY(metadata, read_core_properties(package));
    doc.metadata = std::move(metadata);
  }
  doc.source = source_name(path);
  doc.sections = std::move(body->sections);
  doc.revisions = std::move(body->revisions);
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
