// The styles and numbering parts of a document, read together for the
// styles-aware reading of its paragraphs and lists.
#pragma once

#include "base/error.h"
#include "parser/numbering.h"
#include "parser/styles.h"

namespace bc {

class DocxPackage;
struct RelationshipMap;

struct DocumentStyles {
  StyleSheet styles;
  LazyNumbering numbering;
};

// Reads the parts the main document's relationships of type styles and
// numbering name. A part that is absent, unreadable or malformed counts as
// empty, as it would without styles; the only failure is the package
// budget's Limit error, since those parts count against its bounds too.
Result<DocumentStyles> read_document_styles(DocxPackage& package,
                                            const RelationshipMap& relationships);

}  // namespace bc
