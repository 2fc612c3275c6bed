// PartNames: where a package keeps the parts an extraction reads. Word
// writes its main document as word/document.xml, with the notes, comments
// and core properties at fixed names; a package may instead name its main
// document through its own relationships (_rels/.rels) and the other parts
// through the main document's.
#pragma once

#include <optional>
#include <string>

namespace bc {

class DocxPackage;

struct PartNames {
  std::string main = "word/document.xml";
  std::string main_relationships = "word/_rels/document.xml.rels";
  // Empty when the package names no such part: it then counts as absent.
  std::string footnotes = "word/footnotes.xml";
  std::string endnotes = "word/endnotes.xml";
  std::string comments = "word/comments.xml";
  std::string core_properties = "docProps/core.xml";
  // false: a relationship's target is "word/" + Target as written, which is
  // right for Word's own layout; true: targets resolve against the folder
  // of the part that names them (resolve_target).
  bool resolve_targets = false;
};

// The part names of a package whose main document is not at Word's fixed
// name: the target of the first package relationship of type
// officeDocument in "_rels/.rels", the relationships part beside it, the
// notes and comments named by that part's relationships and the core
// properties by the package's (each empty when none is named), targets
// resolved. nullopt when "_rels/.rels" cannot be opened, read or parsed, or
// names no main document. Whether the parts exist is left to their readers.
std::optional<PartNames> find_part_names(DocxPackage& package);

}  // namespace bc
