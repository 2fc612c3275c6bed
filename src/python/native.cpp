// brindlecut._native: the C API for the Python package, with the GIL
// released while a document is extracted so threads run side by side.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "brindlecut.h"
#include "python/json_objects.h"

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
// error offset or None, detected type, OS error number); the body is the
// JSON bytes, or with objects the value they hold, made straight from the
// result's buffer.
py::tuple to_python(const brindlecut_result* r, bool objects) {
  if (!r) throw std::bad_alloc();
  py::list warnings;
  for (size_t i = 0; i < brindlecut_result_warning_count(r); ++i)
    warnings.append(decode(brindlecut_result_warning(r, i)));
  size_t size = 0;
  const char* json = brindlecut_result_json(r, &size);
  py::object body = py::none();
  if (json && objects) {
    body =
        py::reinterpret_steal<py::object>(bc::python::json_objects(std::string_view(json, size)));
    if (!body) throw py::error_already_set();
  } else if (json) {
    body = py::bytes(json, size);
  }
  // Where an error lies.
  py::object part = py::none();
  if (*brindlecut_result_error_part(r) != '\0') part = decode(brindlecut_result_error_part(r));
  py::object offset = py::none();
  if (uint64_t at = 0; brindlecut_result_error_offset(r, &at)) offset = py::int_(at);
  return py::make_tuple(static_cast<int>(brindlecut_result_status(r)),
                        decode(brindlecut_result_message(r)), body, warnings, part, offset,
                        decode(brindlecut_result_detected_type(r)), brindlecut_result_os_error(r));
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
  std::unique_ptr<brindlecut_result, ResultFree> r;
  {
    py::gil_scoped_release unlocked;
    r.reset(brindlecut_extract_file(p.c_str(), options.get()));
  }
  return to_python(r.get(), objects);
}

// A buffer exported by an object, released when it goes.
class ExportedBuffer {
 public:
  // Any layout: strided (a reversed or sliced memoryview), multi-dimensional
  // or indirect; fails as Python does for an object without the protocol.
  explicit ExportedBuffer(const py::buffer& data) {
    if (PyObject_GetBuffer(data.ptr(), &view_, PyBUF_FULL_RO) != 0) throw py::error_already_set();
  }
  ~ExportedBuffer() { PyBuffer_Release(&view_); }
  ExportedBuffer(const ExportedBuffer&) = delete;
  ExportedBuffer& operator=(const ExportedBuffer&) = delete;

  // The bytes in C order, as bytes(memoryview(data)) has them: the buffer
  // itself when it is C-contiguous, otherwise a copy made into copy.
  std::string_view bytes(std::string& copy) {
    const auto size = static_cast<size_t>(view_.len);
    if (PyBuffer_IsContiguous(&view_, 'C')) return {static_cast<const char*>(view_.buf), size};
    copy.resize(size);
    if (PyBuffer_ToContiguous(copy.data(), &view_, view_.len, 'C') != 0)
      throw py::error_already_set();
    return copy;
  }

 private:
  Py_buffer view_{};
};

// data is any object with the buffer protocol; the buffer stays exported
// (so a bytearray cannot be resized) until the extraction is over.
py::tuple extract_buffer(const py::buffer& data, const std::string& source_name, bool objects,
                         bool images, uint64_t max_image_bytes, bool pretty, uint64_t part_bytes,
                         uint64_t total_bytes, uint64_t json_bytes, uint64_t deadline_ms) {
  auto options = make_options(images, max_image_bytes, pretty, part_bytes, total_bytes, json_bytes,
                              deadline_ms);
  ExportedBuffer exported(data);
  std::string copy;
  const std::string_view bytes = exported.bytes(copy);
  std::unique_ptr<brindlecut_result, ResultFree> r;
  {
    py::gil_scoped_release unlocked;
    r.reset(
        brindlecut_extract_memory(bytes.data(), bytes.size(), source_name.c_str(), options.get()));
  }
  return to_python(r.get(), objects);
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
  m.def("json_objects", [](const py::bytes& text) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(text.ptr(), &data, &size) != 0) throw py::error_already_set();
    auto value = py::reinterpret_steal<py::object>(
        bc::python::json_objects(std::string_view(data, static_cast<size_t>(size))));
    if (!value) throw py::error_already_set();
    return value;
  });
}
