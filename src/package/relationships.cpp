/*
 * Reads relationships parts. scan_relationships walks the XML and hands each Relationship element
 * with an Id and a Target to a callback, its type cut to the text after the last slash.
 * parse_relationships sorts those into a RelationshipMap, naming parts either as "word/" plus the
 * target or against a source part's folder through resolve_target. read_relationships does this
 * for the main document's part as PartNames names it. read_part_relationships does it for any
 * other part and yields an empty map on every failure.
 */
#include "package/relationships.h"

#include <vector>

#include "package/docx_package.h"
#include "package/xml_text.h"
#include "xml/xml_reader.h"
#include "xml/xml_text.h"

namespace bc {

// index_ maps each id to its slot in items_, so a repeated id keeps the position it first had but
// takes the latest value.
void OrderedTargets::insert(std::string id, std::string value) {
  auto [it, fresh] = index_.try_emplace(id, items_.size());
  if (!fresh) {
    items_[it->second].second = std::move(value);
    return;
  }
  items_.emplace_back(std::move(id), std::move(value));
}

// The pointer points into items_, so a later insert that grows the vector can leave it dangling.
const std::string* OrderedTargets::find(std::string_view id) const {
  const auto it = index_.find(id);
  return it == index_.end() ? nullptr : &items_[it->second].second;
}

namespace {

// Fills r from one element's attributes; false without an Id or a Target.
bool read_relationship(std::string_view attributes, Relationship& r) {
  std::optional<std::string_view> id;
  std::optional<std::string_view> target;
  std::string_view type;
  std::string_view mode;
  xml::AttributeScanner scan(attributes);
  xml::Attribute attr;
  while (scan.next(attr)) {
    const std::string_view local = xml::local_name(attr.name);
    if (local == "Id") {
      id = attr.value;
    } else if (local == "Type") {
      type = attr.value;
    } else if (local == "Target") {
      target = attr.value;
    } else if (local == "TargetMode") {
      mode = attr.value;
    }
  }
  // Type and TargetMode may be absent: an empty kind then matches no case in parse_relationships,
  // and the target counts as internal.
  if (!id || !target) return false;
  const size_t slash = type.rfind('/');
  r.id = *id;
  // Only the type's last segment is kept: "a/b/image" gives "image", and a type with no slash
  // stays whole.
  r.kind = slash == std::string_view::npos ? type : type.substr(slash + 1);
  r.target = *target;
  r.external = mode == "External";
  return true;
}

}  // namespace

Result<Unit> scan_relationships(std::string_view xml_text,
                                const std::function<void(const Relationship&)>& on_relationship) {
  xml::Reader reader(xml_text);
  xml::Event ev;
  xml::Error err;
  // r is reused for every element; read_relationship writes all four fields before it returns
  // true, so nothing carries over from an earlier element.
  Relationship r;
  for (;;) {
    if (!reader.next(ev, err))
      return unexpected(ExtractError::xml(std::move(err.message), err.position));
    if (ev.kind == xml::EventKind::Eof) return Unit{};
    // Element and attribute names compare by local name, so a prefixed Relationship element
    // matches as well.
    if ((ev.kind == xml::EventKind::StartTag || ev.kind == xml::EventKind::EmptyTag) &&
        xml::local_name(ev.name) == "Relationship" && read_relationship(ev.text, r)) {
      on_relationship(r);
    }
  }
}

Result<RelationshipMap> parse_relationships(std::string_view xml_text,
                                            std::optional<std::string_view> resolve_against) {
  RelationshipMap map;
  const auto part_of = [&](std::string_view target) {
    if (resolve_against) return resolve_target(*resolve_against, target);
    std::string path = "word/";
    path += target;
    return path;
  };
  auto scanned = scan_relationships(xml_text, [&](const Relationship& r) {
    // For an id seen twice, the id-keyed maps keep its latest target, while styles and numbering
    // keep the first target named. Hyperlink targets stay exactly as written.
    if (r.kind == "image") {
      map.image_targets.insert(std::string(r.id), part_of(r.target));
    } else if (r.kind == "header") {
      map.header_targets.insert(std::string(r.id), part_of(r.target));
    } else if (r.kind == "footer") {
      map.footer_targets.insert(std::string(r.id), part_of(r.target));
    } else if (r.kind == "hyperlink") {
      map.hyperlink_targets.insert(std::string(r.id), std::string(r.target));
    } else if (r.kind == "styles") {
      if (map.styles_target.empty()) map.styles_target = part_of(r.target);
    } else if (r.kind == "numbering") {
      if (map.numbering_target.empty()) map.numbering_target = part_of(r.target);
    }
  });
  if (!scanned) return unexpected(std::move(scanned).error());
  return map;
}

Result<RelationshipMap> read_relationships(DocxPackage& package) {
  const PartNames& names = package.part_names();
  return package.parse_optional_part<RelationshipMap>(
      names.main_relationships, [&](std::string_view text) {
        return parse_relationships(text, names.resolve_targets
                                             ? std::optional<std::string_view>(names.main)
                                             : std::nullopt);
      });
}

// For example, source "word/document.xml" and target "../media/a.png" add "word", pop it on "..",
// and give "media/a.png". A target that starts with "/" ignores the source folder. A ".." with
// nothing left to pop is dropped, and the result never starts with a slash.
std::string resolve_target(std::string_view source_part, std::string_view target) {
  std::vector<std::string_view> segments;
  const auto add = [&](std::string_view path) {
    while (!path.empty()) {
      const size_t slash = path.find('/');
      const std::string_view segment = path.substr(0, slash);
      path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
      if (segment.empty() || segment == ".") continue;
      if (segment == "..") {
        if (!segments.empty()) segments.pop_back();
        continue;
      }
      segments.push_back(segment);
    }
  };
  if (!target.starts_with('/')) {
    const size_t slash = source_part.rfind('/');
    if (slash != std::string_view::npos) add(source_part.substr(0, slash));
  }
  add(target);
  std::string name;
  for (const std::string_view segment : segments) {
    if (!name.empty()) name += '/';
    name += segment;
  }
  return name;
}

// For example, "word/document.xml" gives "word/_rels/document.xml.rels", and "" gives
// "_rels/.rels".
std::string relationships_part_name(std::string_view part_name) {
  const size_t slash = part_name.rfind('/');
  const size_t file = slash == std::string_view::npos ? 0 : slash + 1;
  std::string name(part_name.substr(0, file));
  name += "_rels/";
  name += part_name.substr(file);
  name += ".rels";
  return name;
}

// Failing to open, read or parse all look alike here: the caller gets an empty map and no error.
RelationshipMap read_part_relationships(DocxPackage& package, std::string_view part_name) {
  auto part = package.open_part(relationships_part_name(part_name));
  if (!part) return RelationshipMap{};
  auto text = package.read_part_text(*part);
  if (!text) return RelationshipMap{};
  auto map = parse_relationships(*text, package.part_names().resolve_targets
                                            ? std::optional<std::string_view>(part_name)
                                            : std::nullopt);
  if (!map) return RelationshipMap{};
  return std::move(map).value();
}

}  // namespace bc
