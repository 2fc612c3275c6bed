// The walk that notes and comments parts share: their records are elements
// of one name, each parsed in place by the body parser.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "parser/body_parser.h"
#include "xml/xml_reader.h"
#include "xml/xml_text.h"

namespace bc {

// Walks xml_text for the outermost elements whose local name is element.
// read_attributes gets each one's start tag text and returns its record's
// attributes, or nothing (an empty optional) to skip the element together
// with all it holds, elements of the same name included. With styles, each
// element is read with them. A kept element is
// parsed whole where it starts, and when it ends complete, keep(attributes,
// body) receives its content. Fails with Xml (message and offset) when the
// part is malformed, and with the budget's Limit error when it ends a parse.
template <class ReadAttributes, class Keep>
Result<Unit> walk_part_elements(std::string_view xml_text, std::string_view element,
                                const RelationshipMap& relationships,
                                ReadAttributes&& read_attributes, Keep&& keep,
                                Budget* budget = nullptr, const DocumentStyles* styles = nullptr) {
  xml::Reader reader(xml_text);
  xml::Event ev;
  xml::Error err;
  // The open elements named `element` inside one that is skipped, so that one
  // nested in it stays part of it.
  size_t skipped_depth = 0;
  for (;;) {
    if (!reader.next(ev, err)) return unexpected(ExtractError::xml(err.message, err.position));
    if (ev.kind == xml::EventKind::Eof) return Unit{};
    if (ev.kind == xml::EventKind::StartTag && xml::local_name(ev.name) == element) {
      if (skipped_depth == 0) {
        if (auto attributes = read_attributes(ev.text)) {
          BodyParseResult body;
          const ElementParse parsed =
              parse_body_element(reader, ev, relationships, body, err, budget, styles);
          if (parsed == ElementParse::Failed)
            return unexpected(ExtractError::xml(err.message, err.position));
          if (parsed == ElementParse::Stopped) return unexpected(*budget->failure());
          if (parsed == ElementParse::Complete) keep(std::move(*attributes), body);
          continue;
        }
      }
      ++skipped_depth;
    } else if (ev.kind == xml::EventKind::EndTag && skipped_depth > 0 &&
               xml::local_name(ev.name) == element) {
      --skipped_depth;
    }
  }
}

}  // namespace bc
