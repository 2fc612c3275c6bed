// SideWork: the steps of an extraction that need only the package and the
// main document's text, so that they may run beside the body parse.
#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/gate.h"
#include "output/model.h"
#include "package/docx_package.h"
#include "parser/secondary_parts.h"

namespace bc {

struct DocumentStyles;

// The main part's checks, the notes and the comments (each resolved against
// its own part's relationships; the comments' anchors come from the body and
// are attached afterwards). Their outcomes are kept and looked at in the
// order the steps are defined in, so running them early, or beside the body
// parse, changes nothing but the time taken. The first step that fails ends
// the work: the outcomes after it stay as they were, but are never looked
// at, since the failed one is looked at first.
struct SideWork {
  Result<Unit> check = Unit{};
  Result<std::vector<NoteRecord>> footnotes = std::vector<NoteRecord>{};
  Result<std::vector<NoteRecord>> endnotes = std::vector<NoteRecord>{};
  Result<std::vector<CommentRecord>> comments = std::vector<CommentRecord>{};
  // The image relationships of the notes and comments parts that were read.
  PartImageTargets footnote_images, endnote_images, comment_images;

  // Read with styles, when not null.
  const DocumentStyles* styles = nullptr;

  // checksum_known, utf8_known: the main text's checksum was verified, and
  // its UTF-8 found well-formed, as it came.
  // text_done, when given, opens once main_text is checked and sound, and
  // closes when it is not: either way it is read no further.
  void run(DocxPackage& package, const Part& main_part, std::string_view main_text,
           bool checksum_known = false, bool utf8_known = false, Gate* text_done = nullptr);
};

}  // namespace bc
