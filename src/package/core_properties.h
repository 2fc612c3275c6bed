// The package's core properties (docProps/core.xml).
#pragma once

#include <optional>
#include <string_view>

#include "base/error.h"
#include "output/model.h"

namespace bc {

class DocxPackage;

// Parses the text of a core-properties part; nullopt when none of the five
// fields is found. Fails with Xml on a reader error.
Result<std::optional<DocumentMetadata>> parse_core_properties(std::string_view xml);

// Opens and parses the package's core properties (PartNames, in Word's
// layout "docProps/core.xml"): nullopt when the part cannot be opened; Io
// when it cannot be read; Xml when it is malformed.
Result<std::optional<DocumentMetadata>> read_core_properties(DocxPackage& package);

}  // namespace bc
