// Python objects of an extracted document, made straight from its records:
// the dicts, lists, str, int and bool json.loads gives for the document's
// JSON text, with the keys in the same order, and no text in between.
#pragma once

#include <Python.h>

#include "output/model.h"

namespace bc::python {

// A new reference to the dict of doc, equal to json.loads of its JSON text
// (key order included); nullptr with a Python exception set (MemoryError, or
// UnicodeDecodeError for text that is not UTF-8). Needs the GIL.
PyObject* document_objects(const ExtractedDocument& doc);

}  // namespace bc::python
