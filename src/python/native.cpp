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

// What extract_path and extract_buffer answer with: the JSON bytes, the
// value they hold (made from the records), or the Markdown text as str.
enum Body : int {
  kJsonBytes = 0,
  kObjects = 1,
  kMarkdown = 2,
};

// (status, message, body or None, [warning lines], error part or None,
// error offset or None, detected type, OS error number); the body is the
// JSON bytes, or the Markdown text.
py::tuple to_python(const brindlecut_result* r, int body_kind) {
  if (!r) throw std::bad_alloc();
  py::list warnings;
  for (size_t i = 0; i < brindlecut_result_warning_count(r); ++i)
    warnings.append(decode(brindlecut_result_warning(r, i)));
  size_t size = 0;
  const char* json = brindlecut_result_json(r, &size);
  py::object body = py::none();
  if (json && body_kind == kMarkdown) {
    PyObject* s = PyUnicode_DecodeUTF8(json, static_cast<Py_ssize_t>(size), "replace");
    if (!s) throw py::error_already_set();
    body = py::reinterpret_steal<py::object>(s);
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
  std::string detected_type;
  int os_error = 0;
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
      out.detected_type = error.detected_type;
      out.os_error = error.os_error;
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
  return py::make_tuple(r.status, decode(r.message.c_str()), body, warnings, part, offset,
                        decode(r.detected_type.c_str()), r.os_error);
}

std::unique_ptr<brindlecut_options, OptionsFree> make_options(
    int body, bool images, uint64_t max_image_bytes, bool pretty, uint64_t part_bytes,
    uint64_t total_bytes, uint64_t json_bytes, uint64_t deadline_ms, bool styles,
    unsigned threads) {
  std::unique_ptr<brindlecut_options, OptionsFree> o(brindlecut_options_new());
  if (!o) throw std::bad_alloc();
  brindlecut_options_set_styles(o.get(), styles ? 1 : 0);
  // The package checked the value: anything refused here is its fault.
  if (brindlecut_options_set_threads(o.get(), threads) != BRINDLECUT_OK)
    throw py::value_error("threads must be an int from 1 to 64");
  brindlecut_options_set_images(o.get(), images);
  brindlecut_options_set_max_image_bytes(o.get(), max_image_bytes);
  brindlecut_options_set_pretty(o.get(), pretty);
  if (body == kMarkdown) brindlecut_options_set_format(o.get(), BRINDLECUT_FORMAT_MARKDOWN);
  brindlecut_options_set_limit(o.get(), BRINDLECUT_LIMIT_PART_BYTES, part_bytes);
  brindlecut_options_set_limit(o.get(), BRINDLECUT_LIMIT_TOTAL_BYTES, total_bytes);
  brindlecut_options_set_limit(o.get(), BRINDLECUT_LIMIT_JSON_BYTES, json_bytes);
  brindlecut_options_set_limit(o.get(), BRINDLECUT_LIMIT_DEADLINE_MS, deadline_ms);
  return o;
}

py::tuple extract_path(const py::bytes& path, int body, bool images, uint64_t max_image_bytes,
                       bool pretty, uint64_t part_bytes, uint64_t total_bytes, uint64_t json_bytes,
                       uint64_t deadline_ms, bool styles, unsigned threads) {
  auto options = make_options(body, images, max_image_bytes, pretty, part_bytes, total_bytes,
                              json_bytes, deadline_ms, styles, threads);
  std::string p = path;
  if (p.find('\0') != std::string::npos) throw py::value_error("embedded null byte in path");
  if (body == kObjects) {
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
  return to_python(r.get(), body);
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
py::tuple extract_buffer(const py::buffer& data, const py::bytes& name_bytes, int body, bool images,
                         uint64_t max_image_bytes, bool pretty, uint64_t part_bytes,
                         uint64_t total_bytes, uint64_t json_bytes, uint64_t deadline_ms,
                         bool styles, unsigned threads) {
  auto options = make_options(body, images, max_image_bytes, pretty, part_bytes, total_bytes,
                              json_bytes, deadline_ms, styles, threads);
  // The name's bytes as the file system gave them; the library makes the
  // "source" it fills UTF-8.
  const std::string source_name = name_bytes;
  ExportedBuffer exported(data);
  std::string copy;
  const std::string_view bytes = exported.bytes(copy);
  if (body == kObjects) {
    // Named as the C API names bytes without a name.
    const std::string name = source_name.empty() ? std::string(bc::kUnnamedSource) : source_name;
    Records records;
    {
      py::gil_scoped_release unlocked;
      extract_records(records, [&](bc::WarningSink& w) {
        return bc::extract_document_from_memory(bytes, name, bc::options_of(options.get()), w);
      });
    }
    return to_python(records);
  }
  std::unique_ptr<brindlecut_result, ResultFree> r;
  {
    py::gil_scoped_release unlocked;
    r.reset(
        brindlecut_extract_memory(bytes.data(), bytes.size(), source_name.c_str(), options.get()));
  }
  return to_python(r.get(), body);
}

// ---- The library's defaults ----

// The options an extraction runs with when the caller gives none, read from
// the C API so that the package restates none of them; a limit of 0 is off.
py::dict defaults() {
  py::dict d;
  d["images"] = brindlecut_options_get_images(nullptr) != 0;
  d["max_image_bytes"] = brindlecut_options_get_max_image_bytes(nullptr);
  d["pretty"] = brindlecut_options_get_pretty(nullptr) != 0;
  d["styles"] = brindlecut_options_get_styles(nullptr) != 0;
  d["threads"] = brindlecut_options_get_threads(nullptr);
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
