#include "parser/document_styles.h"

#include "package/docx_package.h"
#include "package/relationships.h"

namespace bc {

namespace {

// The text of the part at path; false when it is absent or unreadable, and
// the budget's error when the budget refuses it.
Result<bool> read_quietly(DocxPackage& package, const std::string& path, ByteBuffer& text) {
  if (path.empty()) return false;
  auto found = package.read_optional_part_text(path, text);
  if (found) return *found;
  if (found.error().kind == ErrorKind::Limit) return unexpected(std::move(found).error());
  return false;
}

}  // namespace

Result<DocumentStyles> read_document_styles(DocxPackage& package,
                                            const RelationshipMap& relationships) {
  DocumentStyles out;
  ByteBuffer text;
  auto styles = read_quietly(package, relationships.styles_target, text);
  if (!styles) return unexpected(std::move(styles).error());
  if (*styles) out.styles = parse_styles(text);
  ByteBuffer numbering_text;
  auto numbering = read_quietly(package, relationships.numbering_target, numbering_text);
  if (!numbering) return unexpected(std::move(numbering).error());
  if (*numbering) out.numbering = LazyNumbering(std::move(numbering_text));
  return out;
}

}  // namespace bc
