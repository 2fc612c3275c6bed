// The C face of the extraction library (include/brindlecut.h): options and
// results as opaque objects, each extraction a call that never throws and
// never prints.
#include "brindlecut.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_kind.h"
#include "extract/extract.h"
#include "extract/options_of.h"
#include "output/json.h"
#include "package/warnings.h"

// The library's defaults are those of ExtractOptions, with the bounds for
// untrusted input: every front end reads them back through the getters.
struct brindlecut_options {
  // Every new options object starts with the untrusted limits; kDefaults is built the same way, so
  // a null options pointer gets the same bounds.
  brindlecut_options() { extract.limits = bc::Limits::untrusted(); }
  bc::ExtractOptions extract;
};

// On success json holds the encoded text; on failure status, message and the error's location and
// kind are filled in. Warnings are kept in both cases.
struct brindlecut_result {
  brindlecut_status status = BRINDLECUT_OK;
  std::string message;
  std::string json;
  std::vector<std::string> warnings;
  // Where the error lies, when the extraction knows.
  std::string error_part;
  // Absent when the error carries no offset; brindlecut_result_error_offset then returns 0.
  std::optional<uint64_t> error_offset;
  // What kind of failure: brindlecut_result_detected_type, _os_error.
  std::string detected_type;
  int os_error = 0;
};

namespace {

// The statuses are the shared error kinds' numbers (checked below).
brindlecut_status status_of(const bc::ExtractError& error) {
  // The cast is valid because the static_asserts below pin each error status to its ErrorKind
  // number.
  return static_cast<brindlecut_status>(bc::error_kind(error));
}

// Warnings go straight into the result, so those met before a failure are
// kept too.
class ResultWarnings final : public bc::WarningSink {
 public:
  // Holds a reference to the result's vector; it is only used inside run, while that result is
  // alive.
  explicit ResultWarnings(std::vector<std::string>& lines) : lines_(lines) {}
  void warn(std::string_view line) override { lines_.emplace_back(line); }

 private:
  std::vector<std::string>& lines_;
};

// The fallback for every null options pointer: in run, in options_of and in each getter.
const brindlecut_options kDefaults{};

template <class Extract>
brindlecut_result* run(const brindlecut_options* options, Extract&& extract) {
  // nothrow: if even the result cannot be allocated, the caller gets nullptr, which
  // brindlecut_result_status reports as an argument error.
  auto* result = new (std::nothrow) brindlecut_result;
  if (!result) return nullptr;
  const brindlecut_options& opts = options ? *options : kDefaults;
  try {
    ResultWarnings warnings(result->warnings);
    // The callable runs the extraction and returns either the text or an ExtractError; any
    // warnings are already in result->warnings by then.
    auto text = extract(opts.extract, warnings);
    if (!text) {
      // Every detail of the error is copied so the result's accessors can report it after the
      // error itself is gone.
      result->status = status_of(text.error());
      result->message = text.error().display();
      result->error_part = text.error().part;
      result->error_offset = text.error().offset;
      result->detected_type = text.error().detected_type;
      result->os_error = text.error().os_error;
      return result;
    }
    // Moved rather than copied, so a large output is never held twice.
    result->json = std::move(text).value();
  } catch (const std::bad_alloc&) {
    // Assigning an empty string and shrinking releases the memory any partial text held before the
    // out-of-memory status is set; warnings gathered so far stay.
    result->json = std::string();
    result->json.shrink_to_fit();
    result->status = BRINDLECUT_ERROR_OUT_OF_MEMORY;
    result->message = bc::kOutOfMemory;
  }
  return result;
}

// Only the two concrete views map here; an unset view is resolved before this is called.
brindlecut_view view_code(bc::View view) {
  return view == bc::View::Word ? BRINDLECUT_VIEW_WORD : BRINDLECUT_VIEW_MARKUP;
}

// If copying the message runs out of memory, the result still comes back, now as an out-of-memory
// error with an empty message.
brindlecut_result* argument_error(const char* message) {
  auto* result = new (std::nothrow) brindlecut_result;
  if (!result) return nullptr;
  result->status = BRINDLECUT_ERROR_ARGUMENT;
  try {
    result->message = message;
  } catch (const std::bad_alloc&) {
    result->status = BRINDLECUT_ERROR_OUT_OF_MEMORY;
  }
  return result;
}

}  // namespace

// Lets library code outside this file resolve a null options pointer to the same defaults.
const bc::ExtractOptions& bc::options_of(const brindlecut_options* options) {
  return (options ? *options : kDefaults).extract;
}

// These asserts make both status_of and brindlecut_status_name's casts valid: each C error status
// equals its ErrorKind's number.
static_assert(BRINDLECUT_ERROR_IO == static_cast<int>(bc::ErrorKind::Io));
static_assert(BRINDLECUT_ERROR_ZIP == static_cast<int>(bc::ErrorKind::Zip));
static_assert(BRINDLECUT_ERROR_XML == static_cast<int>(bc::ErrorKind::Xml));
static_assert(BRINDLECUT_ERROR_NOT_A_DOCX == static_cast<int>(bc::ErrorKind::NotADocx));
static_assert(BRINDLECUT_ERROR_LIMIT == static_cast<int>(bc::ErrorKind::Limit));
static_assert(BRINDLECUT_ERROR_OUT_OF_MEMORY == static_cast<int>(bc::ErrorKind::OutOfMemory));
static_assert(BRINDLECUT_ERROR_ARGUMENT == static_cast<int>(bc::ErrorKind::Argument));

extern "C" {

const char* brindlecut_status_name(brindlecut_status status) {
  if (status == BRINDLECUT_OK) return "ok";
  // Values from IO to ARGUMENT are read as ErrorKind numbers; anything outside that range,
  // including unknown negative values, is named "unknown".
  if (status < BRINDLECUT_ERROR_IO || status > BRINDLECUT_ERROR_ARGUMENT) return "unknown";
  // The names are the shared error kinds', whose numbers the statuses are
  // (checked below); each is a view of a literal, so it ends in a NUL.
  return bc::error_kind_name(static_cast<bc::ErrorKind>(status)).data();
}

const char* brindlecut_version(void) {
  return BRINDLECUT_VERSION_STRING;
}

unsigned brindlecut_version_number(void) {
  return BRINDLECUT_VERSION_NUMBER;
}

// Returns nullptr when memory runs out; the new object carries the untrusted limits.
brindlecut_options* brindlecut_options_new(void) {
  return new (std::nothrow) brindlecut_options;
}

// Deleting null does nothing, so freeing a null pointer is harmless.
void brindlecut_options_free(brindlecut_options* options) {
  delete options;
}

// Any nonzero value turns images on.
void brindlecut_options_set_images(brindlecut_options* options, int on) {
  if (options) options->extract.include_images = on != 0;
}

void brindlecut_options_set_max_image_bytes(brindlecut_options* options, uint64_t bytes) {
  if (options) options->extract.max_image_bytes = bytes;
}

void brindlecut_options_set_pretty(brindlecut_options* options, int on) {
  if (options)
    options->extract.layout = on != 0 ? bc::JsonLayout::Indented : bc::JsonLayout::Compact;
}

// A null options pointer or a limit value outside the four known ones gives an argument error and
// changes nothing. A json_bytes of 0 means no JSON bound (check_json_size).
brindlecut_status brindlecut_options_set_limit(brindlecut_options* options, brindlecut_limit limit,
                                               uint64_t value) {
  if (!options) return BRINDLECUT_ERROR_ARGUMENT;
  bc::Limits& limits = options->extract.limits;
  switch (limit) {
    case BRINDLECUT_LIMIT_PART_BYTES:
      limits.part_bytes = value;
      return BRINDLECUT_OK;
    case BRINDLECUT_LIMIT_TOTAL_BYTES:
      limits.total_bytes = value;
      return BRINDLECUT_OK;
    case BRINDLECUT_LIMIT_JSON_BYTES:
      limits.json_bytes = value;
      return BRINDLECUT_OK;
    case BRINDLECUT_LIMIT_DEADLINE_MS:
      limits.deadline_ms = value;
      return BRINDLECUT_OK;
  }
  return BRINDLECUT_ERROR_ARGUMENT;
}

// Unlike a fresh options object, which carries the untrusted limits, this removes every bound.
void brindlecut_options_clear_limits(brindlecut_options* options) {
  if (options) options->extract.limits = bc::Limits::none();
}

// Turning styles off resets the view to the format's default rather than to markup: with markdown,
// whose default the library reports through brindlecut_format_view, off means that default.
void brindlecut_options_set_styles(brindlecut_options* options, int on) {
  (void)brindlecut_options_set_view(options,
                                    on != 0 ? BRINDLECUT_VIEW_WORD : BRINDLECUT_VIEW_DEFAULT);
}

// ---- Threads ----

brindlecut_status brindlecut_options_set_threads(brindlecut_options* options, unsigned threads) {
  // Out of range (0 or above kMaxThreads) or a null options pointer leaves the options unchanged.
  if (!options || threads < 1 || threads > bc::ExtractOptions::kMaxThreads)
    return BRINDLECUT_ERROR_ARGUMENT;
  options->extract.threads = threads;
  return BRINDLECUT_OK;
}

unsigned brindlecut_options_get_threads(const brindlecut_options* options) {
  return (options ? *options : kDefaults).extract.threads;
}

// ---- Reading options and their defaults ----

int brindlecut_options_get_images(const brindlecut_options* options) {
  return (options ? *options : kDefaults).extract.include_images ? 1 : 0;
}

// Reads the resolved view, so it gives 1 whenever the effective view is word, including when word
// is only the format's default.
int brindlecut_options_get_styles(const brindlecut_options* options) {
  return brindlecut_options_get_view(options) == BRINDLECUT_VIEW_WORD ? 1 : 0;
}

uint64_t brindlecut_options_get_max_image_bytes(const brindlecut_options* options) {
  return (options ? *options : kDefaults).extract.max_image_bytes;
}

int brindlecut_options_get_pretty(const brindlecut_options* options) {
  return (options ? *options : kDefaults).extract.layout == bc::JsonLayout::Indented ? 1 : 0;
}

brindlecut_status brindlecut_options_get_limit(const brindlecut_options* options,
                                               brindlecut_limit limit, uint64_t* value) {
  // Only the output pointer is required; a null options pointer reads the defaults.
  if (!value) return BRINDLECUT_ERROR_ARGUMENT;
  const bc::Limits& limits = (options ? *options : kDefaults).extract.limits;
  switch (limit) {
    case BRINDLECUT_LIMIT_PART_BYTES:
      *value = limits.part_bytes;
      return BRINDLECUT_OK;
    case BRINDLECUT_LIMIT_TOTAL_BYTES:
      *value = limits.total_bytes;
      return BRINDLECUT_OK;
    case BRINDLECUT_LIMIT_JSON_BYTES:
      *value = limits.json_bytes;
      return BRINDLECUT_OK;
    case BRINDLECUT_LIMIT_DEADLINE_MS:
      *value = limits.deadline_ms;
      return BRINDLECUT_OK;
  }
  return BRINDLECUT_ERROR_ARGUMENT;
}

// ---- Output format ----

brindlecut_status brindlecut_options_set_format(brindlecut_options* options,
                                                brindlecut_format format) {
  if (!options) return BRINDLECUT_ERROR_ARGUMENT;
  switch (format) {
    case BRINDLECUT_FORMAT_JSON:
      options->extract.format = bc::OutputFormat::Json;
      return BRINDLECUT_OK;
    case BRINDLECUT_FORMAT_MARKDOWN:
      options->extract.format = bc::OutputFormat::Markdown;
      return BRINDLECUT_OK;
  }
  return BRINDLECUT_ERROR_ARGUMENT;
}

brindlecut_format brindlecut_options_get_format(const brindlecut_options* options) {
  // Any format other than Markdown is reported as JSON.
  return (options ? *options : kDefaults).extract.format == bc::OutputFormat::Markdown
             ? BRINDLECUT_FORMAT_MARKDOWN
             : BRINDLECUT_FORMAT_JSON;
}

// ---- View ----

brindlecut_status brindlecut_options_set_view(brindlecut_options* options, brindlecut_view view) {
  if (!options) return BRINDLECUT_ERROR_ARGUMENT;
  // An unknown view value falls out of the switch as an argument error.
  switch (view) {
    case BRINDLECUT_VIEW_MARKUP:
      options->extract.view = bc::View::Markup;
      return BRINDLECUT_OK;
    case BRINDLECUT_VIEW_WORD:
      options->extract.view = bc::View::Word;
      return BRINDLECUT_OK;
    case BRINDLECUT_VIEW_DEFAULT:
      options->extract.view.reset();
      return BRINDLECUT_OK;
  }
  return BRINDLECUT_ERROR_ARGUMENT;
}

brindlecut_view brindlecut_options_get_view(const brindlecut_options* options) {
  // view_code only ever returns WORD or MARKUP, so this getter never reports
  // BRINDLECUT_VIEW_DEFAULT: an unset view comes back resolved.
  return view_code(bc::view_of((options ? *options : kDefaults).extract));
}

brindlecut_view brindlecut_format_view(brindlecut_format format) {
  // Any format value other than markdown is treated as JSON.
  return view_code(bc::default_view(
      format == BRINDLECUT_FORMAT_MARKDOWN ? bc::OutputFormat::Markdown : bc::OutputFormat::Json));
}

const char* brindlecut_result_text(const brindlecut_result* result, size_t* size) {
  return brindlecut_result_json(result, size);
}

brindlecut_result* brindlecut_extract_file(const char* path, const brindlecut_options* options) {
  // A null path still yields a result object, with an argument error, rather than nullptr.
  if (!path) return argument_error("no path given");
  return run(options, [&](const bc::ExtractOptions& o, bc::WarningSink& w) {
    return bc::extract_text(path, o, w);
  });
}

brindlecut_result* brindlecut_extract_memory(const void* data, size_t size, const char* source_name,
                                             const brindlecut_options* options) {
  // Null data with size 0 is accepted as empty input: the view then spans zero bytes of "".
  if (!data && size != 0) return argument_error("no data given");
  const std::string_view bytes(data ? static_cast<const char*>(data) : "", size);
  return run(options, [&](const bc::ExtractOptions& o, bc::WarningSink& w) {
    // Bytes without a name are named as standard input is.
    const bool named = source_name && *source_name;
    return bc::extract_text_from_memory(
        bytes, named ? std::string(source_name) : std::string(bc::kUnnamedSource), o, w);
  });
}

brindlecut_status brindlecut_result_status(const brindlecut_result* result) {
  // A null result reads as an argument error, which also covers run returning nullptr when it
  // could not allocate.
  return result ? result->status : BRINDLECUT_ERROR_ARGUMENT;
}

const char* brindlecut_result_message(const brindlecut_result* result) {
  // The returned strings live until brindlecut_result_free; a null result gets a static empty
  // string.
  return result ? result->message.c_str() : "";
}

const char* brindlecut_result_json(const brindlecut_result* result, size_t* size) {
  // Text is given only for a successful result; otherwise nullptr and, when size is given, 0.
  const bool ok = result && result->status == BRINDLECUT_OK;
  if (size) *size = ok ? result->json.size() : 0;
  return ok ? result->json.data() : nullptr;
}

// ---- Where an error lies ----

const char* brindlecut_result_error_part(const brindlecut_result* result) {
  return result ? result->error_part.c_str() : "";
}

int brindlecut_result_error_offset(const brindlecut_result* result, uint64_t* offset) {
  // Writes the offset and returns 1 only when the result has one and the output pointer is given.
  if (!result || !result->error_offset || !offset) return 0;
  *offset = *result->error_offset;
  return 1;
}

size_t brindlecut_result_warning_count(const brindlecut_result* result) {
  return result ? result->warnings.size() : 0;
}

const char* brindlecut_result_warning(const brindlecut_result* result, size_t index) {
  // An index past the last warning gives nullptr, not an empty string.
  if (!result || index >= result->warnings.size()) return nullptr;
  return result->warnings[index].c_str();
}

void brindlecut_result_free(brindlecut_result* result) {
  delete result;
}

// ---- What kind of failure ----------------------------------------------

const char* brindlecut_result_detected_type(const brindlecut_result* result) {
  return result ? result->detected_type.c_str() : "";
}

int brindlecut_result_os_error(const brindlecut_result* result) {
  return result ? result->os_error : 0;
}

}  // extern "C"
