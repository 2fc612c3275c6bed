// run_pipeline: one opened package in, its ExtractedDocument out.
#pragma once

#include <string>

#include "base/error.h"
#include "extract/extract.h"
#include "package/docx_package.h"
#include "package/warnings.h"

namespace bc {

// Every step of the extraction over package, in the order of their
// outcomes: the first that fails gives the error. path fills `source`.
// The JSON bound is left to the caller, who knows whether the text is made.
Result<ExtractedDocument> run_pipeline(DocxPackage& package, const std::string& path,
                                       const ExtractOptions& options, WarningSink& warnings);

}  // namespace bc
