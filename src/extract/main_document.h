// The main document read: its relationships, text, styles and body, with the
// side work (the text's checks, the notes and the comments) done on this
// thread or beside the body parse on a second one (schedule.h).
#pragma once

#include <optional>

#include "base/byte_buffer.h"
#include "base/error.h"
#include "extract/extract.h"
#include "extract/side_work.h"
#include "package/docx_package.h"
#include "package/relationships.h"
#include "parser/body_parser.h"
#include "parser/document_styles.h"

namespace bc {

struct MainDocument {
  std::optional<RelationshipMap> relationships;
  // The main part's text; once the side work has checked it, the memory may
  // hold the sections' JSON instead (encoded).
  ByteBuffer text;
  std::optional<DocumentStyles> styles;  // in the word view (reads_styles)
  SideWork side;
  Result<BodyParseResult> body = BodyParseResult{};
  // With options.sections_as_json, when the sections' JSON was written
  // beside the side work.
  std::optional<Result<EncodedSections>> encoded;

  const DocumentStyles* styles_or_null() const { return styles ? &*styles : nullptr; }
};

// Reads main_part of package into main, every outcome that of the
// one-thread order: the relationships, the main part's text, the styles,
// the body, then the text's checks, notes and comments. Fails with the
// first of those steps' errors; the notes' and comments' own outcomes stay
// in main.side for the caller to take in its order.
Result<Unit> read_main_document(DocxPackage& package, const Part& main_part,
                                const ExtractOptions& options, MainDocument& main);

// The styles, when options ask for them; nothing otherwise.
Result<Unit> read_styles(DocxPackage& package, const RelationshipMap& relationships,
                         const ExtractOptions& options, std::optional<DocumentStyles>& styles);

}  // namespace bc
