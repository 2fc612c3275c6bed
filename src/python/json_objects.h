// Python objects straight from the JSON text the extraction writes: what
// json.loads gives for it, built without its general-purpose scanner.
#pragma once

#include <Python.h>

#include <string_view>

namespace bc::python {

// A new reference to the value of text (dicts, lists, str, int, float, bool,
// None), equal to json.loads(text); nullptr with a Python exception set
// (ValueError for text that is not JSON, MemoryError). Nesting deeper than
// json.loads allows raises RecursionError as json.loads does.
PyObject* json_objects(std::string_view text);

}  // namespace bc::python
