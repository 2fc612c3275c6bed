// brindlecut._native: the extraction for the Python package, with options
// set through the C API and the document's records made into dicts
// straight away. The GIL is released while a document is extracted so
// threads run side by side; on the main thread the extraction runs on a
// second one, so that Ctrl-C stops it at once.
#include <pthread.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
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

// ---- One extraction, without the GIL ----

// What one extraction came to: the document (for dicts, made straight from
// its records) or its text, or the failure as the C API reports it (its
// status, message and place), and the warnings met either way.
struct Outcome {
  int status = BRINDLECUT_OK;
  std::string message;
  std::vector<std::string> warnings;
  std::string part;
  std::optional<uint64_t> offset;
  std::string detected_type;
  int os_error = 0;
  std::optional<bc::ExtractedDocument> document;
  std::optional<std::string> text;  // the JSON bytes, or the Markdown
};

class LineWarnings final : public bc::WarningSink {
 public:
  explicit LineWarnings(std::vector<std::string>& lines) : lines_(lines) {}
  void warn(std::string_view line) override { lines_.emplace_back(line); }

 private:
  std::vector<std::string>& lines_;
};

// Runs extract(warnings), which gives a document or its text, into out, as
// the C API runs an extraction: memory running out is a failure too.
template <class Extract>
void extract_into(Outcome& out, Extract&& extract) {
  try {
    LineWarnings warnings(out.warnings);
    auto result = extract(warnings);
    if (!result) {
      const bc::ExtractError& error = result.error();
      out.status = static_cast<int>(bc::error_kind(error));
      out.message = error.display();
      out.part = error.part;
      out.offset = error.offset;
      out.detected_type = error.detected_type;
      out.os_error = error.os_error;
      return;
    }
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(*result)>, bc::ExtractedDocument>) {
      out.document.emplace(std::move(result).value());
    } else {
      out.text.emplace(std::move(result).value());
    }
  } catch (const std::bad_alloc&) {
    out.document.reset();
    out.text.reset();
    out.status = BRINDLECUT_ERROR_OUT_OF_MEMORY;
    out.message = bc::kOutOfMemory;
  }
}

// How often the main thread lets Python's signal handlers run while an
// extraction works: Ctrl-C ends it within about twice this.
constexpr auto kSignalPoll = std::chrono::milliseconds(50);

// The thread Python runs signal handlers on; read once, at import.
unsigned long main_thread_id = 0;

// Whether signal handlers can run on this thread: elsewhere
// PyErr_CheckSignals does nothing, and handing the work over would only
// cost.
bool handles_signals() {
  return PyThread_get_thread_ident() == main_thread_id;
}

// The one thread that runs the main thread's extractions while the main
// thread waits for signals. Made on first use and kept: a thread made for
// each extraction cost more than a small document takes (its stack and its
// allocator arena are fresh memory each time, and the first write to a page
// is slow). Only the main thread hands it work, with the GIL held, so it
// has one job at a time; its fields are guarded by mutex_.
class SignalWorker {
 public:
  // The worker; nullptr when no thread could be had.
  static SignalWorker* get() {
    if (!current_) {
      auto* made = new (std::nothrow) SignalWorker;
      if (!made) return nullptr;
      try {
        std::thread([made] { made->loop(); }).detach();
      } catch (const std::system_error&) {
        delete made;
        return nullptr;
      }
      current_ = made;
    }
    return current_;
  }

  // A child of fork has no worker thread: it makes its own on first use,
  // and the parent's (its locks in whatever state the fork found them) is
  // left alone.
  static void forget_after_fork() { current_ = nullptr; }

  void start(const std::function<void()>& job) {
    std::lock_guard lock(mutex_);
    job_ = &job;
    done_ = false;
    wake_.notify_one();
  }

  // Whether the job ended within wait.
  bool wait(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, wait, [&] { return done_; });
  }

 private:
  [[noreturn]] void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return job_ != nullptr; });
      const std::function<void()>* job = job_;
      lock.unlock();
      (*job)();
      lock.lock();
      job_ = nullptr;
      done_ = true;
      ended_.notify_one();
    }
  }

  static inline SignalWorker* current_ = nullptr;  // read and set with the GIL held
  std::mutex mutex_;
  std::condition_variable wake_;   // a job arrived
  std::condition_variable ended_;  // the job is done
  const std::function<void()>* job_ = nullptr;
  bool done_ = false;
};

// Runs work without the GIL. On the main thread it runs on the
// SignalWorker while this thread wakes every kSignalPoll to run the signal
// handlers: when one raises (Ctrl-C's KeyboardInterrupt), cancel stops the
// work at its budget's next check, and the exception is thrown here once
// the work has ended. Elsewhere, or without a worker, the work runs here.
template <class Work>
void run_without_gil(bool poll, std::atomic<bool>& cancel, Work&& work) {
  std::exception_ptr thrown;
  const std::function<void()> guarded = [&] {
    try {
      work();
    } catch (...) {
      thrown = std::current_exception();
    }
  };
  SignalWorker* worker = poll ? SignalWorker::get() : nullptr;
  if (!worker) {
    py::gil_scoped_release unlocked;
    guarded();
  } else {
    bool raised = false;
    PyThreadState* state = PyEval_SaveThread();
    worker->start(guarded);
    while (!worker->wait(kSignalPoll)) {
      if (raised) continue;
      PyEval_RestoreThread(state);
      raised = PyErr_CheckSignals() != 0;
      state = PyEval_SaveThread();
      if (raised) cancel.store(true, std::memory_order_relaxed);
    }
    PyEval_RestoreThread(state);
    // The handler's exception, set on this thread, wins over the outcome.
    if (raised) throw py::error_already_set();
  }
  if (thrown) std::rethrow_exception(thrown);
}

// (status, message, body or None, [warning lines], error part or None,
// error offset or None, detected type, OS error number); the body is the
// JSON bytes, the document's dict, or the Markdown text. The records are
// freed with the GIL held: a few per cent of building the dict, and cheaper
// than handing the GIL over once more.
py::tuple to_python(Outcome& r, int body_kind) {
  py::list warnings;
  for (const std::string& line : r.warnings) warnings.append(decode(line.c_str()));
  py::object body = py::none();
  if (r.document) {
    body = py::reinterpret_steal<py::object>(bc::python::document_objects(*r.document));
    if (!body) throw py::error_already_set();
  } else if (r.text && body_kind == kMarkdown) {
    PyObject* s =
        PyUnicode_DecodeUTF8(r.text->data(), static_cast<Py_ssize_t>(r.text->size()), "replace");
    if (!s) throw py::error_already_set();
    body = py::reinterpret_steal<py::object>(s);
  } else if (r.text) {
    body = py::bytes(r.text->data(), r.text->size());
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
    uint64_t total_bytes, uint64_t json_bytes, uint64_t deadline_ms, int view, unsigned threads) {
  std::unique_ptr<brindlecut_options, OptionsFree> o(brindlecut_options_new());
  if (!o) throw std::bad_alloc();
  // The package passes the C API's own numbers; BRINDLECUT_VIEW_DEFAULT
  // leaves the view to the format.
  if (brindlecut_options_set_view(o.get(), static_cast<brindlecut_view>(view)) != BRINDLECUT_OK)
    throw py::value_error("view must be 'word', 'markup' or None");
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

// The options set through the C API (the one source of their meaning) as
// the extraction takes them, with cancel as the caller's stop when poll.
bc::ExtractOptions extract_options(const brindlecut_options* options, bool poll,
                                   const std::atomic<bool>& cancel) {
  bc::ExtractOptions o = bc::options_of(options);
  if (poll) o.limits.cancel = &cancel;
  return o;
}

// The extraction with the GIL released, the document (document(o, w)) or
// its text (text(o, w)) as body asks, cancelled by a signal when this thread
// handles them.
template <class Document, class Text>
Outcome run_extraction(const brindlecut_options* options, int body, Document&& document,
                       Text&& text) {
  const bool poll = handles_signals();
  std::atomic<bool> cancel{false};
  const bc::ExtractOptions o = extract_options(options, poll, cancel);
  Outcome outcome;
  run_without_gil(poll, cancel, [&] {
    if (body == kObjects) {
      extract_into(outcome, [&](bc::WarningSink& w) { return document(o, w); });
    } else {
      extract_into(outcome, [&](bc::WarningSink& w) { return text(o, w); });
    }
  });
  return outcome;
}

py::tuple extract_path(const py::bytes& path, int body, bool images, uint64_t max_image_bytes,
                       bool pretty, uint64_t part_bytes, uint64_t total_bytes, uint64_t json_bytes,
                       uint64_t deadline_ms, int view, unsigned threads) {
  auto options = make_options(body, images, max_image_bytes, pretty, part_bytes, total_bytes,
                              json_bytes, deadline_ms, view, threads);
  std::string p = path;
  if (p.find('\0') != std::string::npos) throw py::value_error("embedded null byte in path");
  Outcome outcome = run_extraction(
      options.get(), body,
      [&](const bc::ExtractOptions& o, bc::WarningSink& w) {
        return bc::extract_document(p, o, w);
      },
      [&](const bc::ExtractOptions& o, bc::WarningSink& w) { return bc::extract_text(p, o, w); });
  return to_python(outcome, body);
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
                         uint64_t total_bytes, uint64_t json_bytes, uint64_t deadline_ms, int view,
                         unsigned threads) {
  auto options = make_options(body, images, max_image_bytes, pretty, part_bytes, total_bytes,
                              json_bytes, deadline_ms, view, threads);
  // The name's bytes as the file system gave them; the library makes the
  // "source" it fills UTF-8. Without one, named as the C API names bytes
  // without a name.
  std::string name = name_bytes;
  if (name.empty()) name = bc::kUnnamedSource;
  ExportedBuffer exported(data);
  std::string copy;
  const std::string_view bytes = exported.bytes(copy);
  Outcome outcome = run_extraction(
      options.get(), body,
      [&](const bc::ExtractOptions& o, bc::WarningSink& w) {
        return bc::extract_document_from_memory(bytes, name, o, w);
      },
      [&](const bc::ExtractOptions& o, bc::WarningSink& w) {
        return bc::extract_text_from_memory(bytes, name, o, w);
      });
  return to_python(outcome, body);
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
  // The view each format reads unless one is asked for, by its name.
  const auto view_name = [](brindlecut_view view) {
    return view == BRINDLECUT_VIEW_WORD ? "word" : "markup";
  };
  py::dict views;
  views["json"] = view_name(brindlecut_format_view(BRINDLECUT_FORMAT_JSON));
  views["markdown"] = view_name(brindlecut_format_view(BRINDLECUT_FORMAT_MARKDOWN));
  d["views"] = views;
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
  main_thread_id =
      py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  pthread_atfork(nullptr, nullptr, [] { SignalWorker::forget_after_fork(); });
}
