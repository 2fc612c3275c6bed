// brindlecut._native: the C API for the Python package (and, for dicts, the
// extraction's records themselves), with the GIL
// released while a document is extracted so threads run side by side.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "brindlecut.h"
#include "extract/extract.h"
#include "extract/options_of.h"
#include "package/warnings.h"
#include "python/objects.h"

namespace py = pybind11;

namespace {

struct OptionsFree {
  void operator()(brindlecut_options* o) const { brindlecut_options_free(o); }
};
struct ResultFree {
  void operator()(brindlecut_result* r) const { brindlecut_result_free(r); }
};

py::str decode(const char* text) {
  PyObject* s = PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(std::strlen(text)), "replace");
  if (!s) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// (status, message, body or None, [warning lines], error part or None,
// error offset or None); the body is the JSON bytes.
py::tuple to_python(const brindlecut_result* r) {
  if (!r) throw std::bad_alloc();
  py::list warnings;
  for (size_t i = 0; i < brindlecut_result_warning_count(r); ++i)
    warnings.append(decode(brindlecut_result_warning(r, i)));
  size_t size = 0;
  const char* json = brindlecut_result_json(r, &size);
  py::object body = py::none();
  if (json) body = py::bytes(json, size);
  // Where an error lies.
  py::object part = py::none();
  if (*brindlecut_result_error_part(r) != '\0') part = decode(brindlecut_result_error_part(r));
  py::object offset = py::none();
  if (uint64_t at = 0; brindlecut_result_error_offset(r, &at)) offset = py::int_(at);
  return py::make_tuple(static_cast<int>(brindlecut_result_status(r)),
                        decode(brindlecut_result_message(r)), body, warnings, part, offset);
}

// ---- Dicts straight from the records ----

// One extraction to records, run without the GIL: the document, or the
// failure as the C API reports it (its status, message and place), and the
// warnings met either way.
struct Records {
  int status = BRINDLECUT_OK;
  std::string message;
  std::vector<std::string> warnings;
  std::string part;
  std::optional<uint64_t> offset;
  std::optional<bc::ExtractedDocument> document;
};

class LineWarnings final : public bc::WarningSink {
 public:
  explicit LineWarnings(std::vector<std::string>& lines) : lines_(lines) {}
  void warn(std::string_view line) override { lines_.emplace_back(line); }

 private:
  std::vector<std::string>& lines_;
};

template <class Extract>
void extract_records(Records& out, Extract&& extract) {
  try {
    LineWarnings warnings(out.warnings);
    bc::Result<bc::ExtractedDocument> doc = extract(warnings);
    if (!doc) {
      const bc::ExtractError& error = doc.error();
      out.status = static_cast<int>(bc::error_kind(error));
      out.message = error.display();
      out.part = error.part;
      out.offset = error.offset;
      return;
    }
    out.document.emplace(std::move(doc).value());
  } catch (const std::bad_alloc&) {
    out.document.reset();
    out.status = BRINDLECUT_ERROR_OUT_OF_MEMORY;
    out.message = bc::kOutOfMemory;
  }
}

// The tuple of to_python with the document's dict as the body. The records
// are freed with the GIL held: a few per cent of building the dict, and
// cheaper than handing the GIL over once more.
py::tuple to_python(Records& r) {
  py::list warnings;
  for (const std::string& line : r.warnings) warnings.append(decode(line.c_str()));
  py::object body = py::none();
  if (r.document) {
    body = py::reinterpret_steal<py::object>(bc::python::document_objects(*r.document));
    if (!body) throw py::error_already_set();
  }
  py::object part = py::none();
  if (!r.part.empty()) part = decode(r.part.c_str());
  py::object offset = py::none();
  if (r.offset) offset = py::int_(*r.offset);
  return py::make_tuple(r.status, decode(r.message.c_str()), body, warnings, part, offset);
}

std::unique_ptr<brindlecut_options, OptionsFree> make_options(bool images, uint64_t max_image_bytes,
                                                              bool pretty, uint64_t part_bytes,
                                                              uint64_t total_bytes,
                                                              uint64_t json_bytes,
                                                              uint64_t deadline_ms) {
  std::unique_ptr<brindlecut_options, OptionsFree> o(brindlecut_options_new());
  if (!o) throw std::bad_alloc();
  brindlecut_options_set_images(o.get(), images);
  brindlecut_options_set_max_image_bytes(o.get(), max_image_bytes);
  brindlecut_options_set_pretty(o.get(), pretty);
  brindlecut_options_set_limit(o.get(), BRINDLECUT_LIMIT_PART_BYTES, part_bytes);
  brindlecut_options_set_limit(o.get(), BRINDLECUT_LIMIT_TOTAL_BYTES, total_bytes);
  brindlecut_options_set_limit(o.get(), BRINDLECUT_LIMIT_JSON_BYTES, json_bytes);
  brindlecut_options_set_limit(o.get(), BRINDLECUT_LIMIT_DEADLINE_MS, deadline_ms);
  return o;
}

py::tuple extract_path(const py::bytes& path, bool objects, bool images, uint64_t max_image_bytes,
                       bool pretty, uint64_t part_bytes, uint64_t total_bytes, uint64_t json_bytes,
                       uint64_t deadline_ms) {
  auto options = make_options(images, max_image_bytes, pretty, part_bytes, total_bytes, json_bytes,
                              deadline_ms);
  std::string p = path;
  if (p.find('\0') != std::string::npos) throw py::value_error("embedded null byte in path");
  if (objects) {
    Records records;
    {
      py::gil_scoped_release unlocked;
      extract_records(records, [&](bc::WarningSink& w) {
        return bc::extract_document(p, bc::options_of(options.get()), w);
      });
    }
    return to_python(records);
  }
  std::unique_ptr<brindlecut_result, ResultFree> r;
  {
    py::gil_scoped_release unlocked;
    r.reset(brindlecut_extract_file(p.c_str(), options.get()));
  }
  return to_python(r.get());
}

// data is any object with the buffer protocol; the buffer stays exported
// (so a bytearray cannot be resized) until the extraction is over.
py::tuple extract_buffer(const py::buffer& data, const std::string& source_name, bool objects,
                         bool images, uint64_t max_image_bytes, bool pretty, uint64_t part_bytes,
                         uint64_t total_bytes, uint64_t json_bytes, uint64_t deadline_ms) {
  auto options = make_options(images, max_image_bytes, pretty, part_bytes, total_bytes, json_bytes,
                              deadline_ms);
  py::buffer_info info = data.request();
  if (info.ndim > 1 && info.strides.back() != info.itemsize)
    throw py::value_error("the buffer must be contiguous");
  const auto size = static_cast<size_t>(info.size * info.itemsize);
  if (objects) {
    Records records;
    {
      py::gil_scoped_release unlocked;
      const std::string_view bytes(info.ptr ? static_cast<const char*>(info.ptr) : "", size);
      extract_records(records, [&](bc::WarningSink& w) {
        return bc::extract_document_from_memory(bytes, source_name, bc::options_of(options.get()),
                                                w);
      });
    }
    return to_python(records);
  }
  std::unique_ptr<brindlecut_result, ResultFree> r;
  {
    py::gil_scoped_release unlocked;
    r.reset(brindlecut_extract_memory(info.ptr, size, source_name.c_str(), options.get()));
  }
  return to_python(r.get());
}

// ---- The library's defaults ----

// The options an extraction runs with when the caller gives none, read from
// the C API so that the package restates none of them; a limit of 0 is off.
py::dict defaults() {
  py::dict d;
  d["images"] = brindlecut_options_get_images(nullptr) != 0;
  d["max_image_bytes"] = brindlecut_options_get_max_image_bytes(nullptr);
  d["pretty"] = brindlecut_options_get_pretty(nullptr) != 0;
  const struct {
    const char* key;
    brindlecut_limit limit;
  } limits[] = {
      {"part_bytes", BRINDLECUT_LIMIT_PART_BYTES},
      {"total_bytes", BRINDLECUT_LIMIT_TOTAL_BYTES},
      {"json_bytes", BRINDLECUT_LIMIT_JSON_BYTES},
      {"deadline_ms", BRINDLECUT_LIMIT_DEADLINE_MS},
  };
  for (const auto& l : limits) {
    uint64_t value = 0;
    (void)brindlecut_options_get_limit(nullptr, l.limit, &value);
    d[l.key] = value;
  }
  return d;
}

}  // namespace

PYBIND11_MODULE(_native, m) {
  m.doc() = "The C extraction library behind the brindlecut package.";
  m.def("version", &brindlecut_version);
  m.def("defaults", &defaults);
  m.def("extract_path", &extract_path);
  m.def("extract_buffer", &extract_buffer);
}
