#include "package/relationships.h"

#include "package/docx_package.h"
#include "xml/xml_reader.h"
#include "xml/xml_text.h"

namespace bc {

void OrderedTargets::insert(std::string id, std::string value) {
  auto [it, fresh] = index_.try_emplace(id, items_.size());
  if (!fresh) {
    items_[it->second].second = std::move(value);
    return;
  }
  items_.emplace_back(std::move(id), std::move(value));
}

const std::string* OrderedTargets::find(std::string_view id) const {
  const auto it = index_.find(id);
  return it == index_.end() ? nullptr : &items_[it->second].second;
}

namespace {

constexpr std::string_view kPartName = "word/_rels/document.xml.rels";

void add_relationship(std::string_view attributes, RelationshipMap& map) {
  std::optional<std::string_view> id;
  std::optional<std::string_view> target;
  std::string_view type;
  xml::AttributeScanner scan(attributes);
  xml::Attribute attr;
  // Later attributes with the same local name replace earlier ones.
  while (scan.next(attr)) {
    const std::string_view local = xml::local_name(attr.name);
    if (local == "Id") {
      id = attr.value;
    } else if (local == "Type") {
      type = attr.value;
    } else if (local == "Target") {
      target = attr.value;
    }
  }
  if (!id || !target) return;

  const size_t slash = type.rfind('/');
  const std::string_view kind = slash == std::string_view::npos ? type : type.substr(slash + 1);
  const auto in_word = [&] {
    std::string path = "word/";
    path += *target;
    return path;
  };
  if (kind == "image") {
    map.image_targets.insert(std::string(*id), in_word());
  } else if (kind == "header") {
    map.header_targets.insert(std::string(*id), in_word());
  } else if (kind == "footer") {
    map.footer_targets.insert(std::string(*id), in_word());
  } else if (kind == "hyperlink") {
    map.hyperlink_targets.insert(std::string(*id), std::string(*target));
  } else if (kind == "styles") {
    if (map.styles_target.empty()) map.styles_target = in_word();
  } else if (kind == "numbering") {
    if (map.numbering_target.empty()) map.numbering_target = in_word();
  }
}

}  // namespace

Result<RelationshipMap> parse_relationships(std::string_view xml_text) {
  RelationshipMap map;
  xml::Reader reader(xml_text);
  xml::Event ev;
  xml::Error err;
  for (;;) {
    if (!reader.next(ev, err))
      return unexpected(ExtractError::xml(std::move(err.message), err.position));
    if (ev.kind == xml::EventKind::Eof) return map;
    if ((ev.kind == xml::EventKind::StartTag || ev.kind == xml::EventKind::EmptyTag) &&
        xml::local_name(ev.name) == "Relationship") {
      add_relationship(ev.text, map);
    }
  }
}

Result<RelationshipMap> read_relationships(DocxPackage& package) {
  return package.parse_optional_part<RelationshipMap>(kPartName, parse_relationships);
}

std::string relationships_part_name(std::string_view part_name) {
  const size_t slash = part_name.rfind('/');
  const size_t file = slash == std::string_view::npos ? 0 : slash + 1;
  std::string name(part_name.substr(0, file));
  name += "_rels/";
  name += part_name.substr(file);
  name += ".rels";
  return name;
}

RelationshipMap read_part_relationships(DocxPackage& package, std::string_view part_name) {
  auto part = package.open_part(relationships_part_name(part_name));
  if (!part) return RelationshipMap{};
  auto text = package.read_part_text(*part);
  if (!text) return RelationshipMap{};
  auto map = parse_relationships(*text);
  if (!map) return RelationshipMap{};
  return std::move(map).value();
}

}  // namespace bc
