// The C face of the extraction library (include/brindlecut.h): options and
// results as opaque objects, each extraction a call that never throws and
// never prints.
#include "brindlecut.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "extract/extract.h"
#include "output/json.h"
#include "package/warnings.h"

#ifndef BRINDLECUT_VERSION_STRING
#error "BRINDLECUT_VERSION_STRING must come from the build"
#endif

struct brindlecut_options {
  brindlecut_options() { extract.limits = bc::Limits::untrusted(); }
  bc::ExtractOptions extract;
  bool pretty = false;
};

struct brindlecut_result {
  brindlecut_status status = BRINDLECUT_OK;
  std::string message;
  std::string json;
  std::vector<std::string> warnings;
  // What kind of failure: brindlecut_result_detected_type, _os_error.
  std::string detected_type;
  int os_error = 0;
};

namespace {

brindlecut_status status_of(const bc::ExtractError& error) {
  // The message stays the command line's, which calls these ZIP errors: the
  // archive reader met them. What the caller learns is what went wrong.
  if (!error.detected_type.empty()) return BRINDLECUT_ERROR_NOT_A_DOCX;
  if (error.os_error != 0) return BRINDLECUT_ERROR_IO;
  switch (error.kind) {
    case bc::ExtractError::Kind::Io:
      return BRINDLECUT_ERROR_IO;
    case bc::ExtractError::Kind::Zip:
      return BRINDLECUT_ERROR_ZIP;
    case bc::ExtractError::Kind::Xml:
      return BRINDLECUT_ERROR_XML;
    case bc::ExtractError::Kind::MissingMainDocument:
      return BRINDLECUT_ERROR_NOT_A_DOCX;
    case bc::ExtractError::Kind::OutOfMemory:
      return BRINDLECUT_ERROR_OUT_OF_MEMORY;
    case bc::ExtractError::Kind::Limit:
      return BRINDLECUT_ERROR_LIMIT;
  }
  return BRINDLECUT_ERROR_IO;
}

// Warnings go straight into the result, so those met before a failure are
// kept too.
class ResultWarnings final : public bc::WarningSink {
 public:
  explicit ResultWarnings(std::vector<std::string>& lines) : lines_(lines) {}
  void warn(std::string_view line) override { lines_.emplace_back(line); }

 private:
  std::vector<std::string>& lines_;
};

const brindlecut_options kDefaults{};

template <class Extract>
brindlecut_result* run(const brindlecut_options* options, Extract&& extract) {
  auto* result = new (std::nothrow) brindlecut_result;
  if (!result) return nullptr;
  const brindlecut_options& opts = options ? *options : kDefaults;
  try {
    ResultWarnings warnings(result->warnings);
    auto doc = extract(opts.extract, warnings);
    if (!doc) {
      result->status = status_of(doc.error());
      result->message = doc.error().display();
      result->detected_type = doc.error().detected_type;
      result->os_error = doc.error().os_error;
      return result;
    }
    result->json =
        bc::encode_json(*doc, opts.pretty ? bc::JsonLayout::Indented : bc::JsonLayout::Compact);
    // The parsers bound the text as they make it; the keys and escapes come
    // on top, so the bound is held exactly here.
    const uint64_t json_limit = opts.extract.limits.json_bytes;
    if (json_limit != 0 && result->json.size() > json_limit) {
      result->json = std::string();
      result->status = BRINDLECUT_ERROR_LIMIT;
      result->message = bc::Budget::output_message(json_limit);
    }
  } catch (const std::bad_alloc&) {
    result->json = std::string();
    result->json.shrink_to_fit();
    result->status = BRINDLECUT_ERROR_OUT_OF_MEMORY;
    result->message = bc::kOutOfMemory;
  }
  return result;
}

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

extern "C" {

const char* brindlecut_status_name(brindlecut_status status) {
  switch (status) {
    case BRINDLECUT_OK:
      return "ok";
    case BRINDLECUT_ERROR_IO:
      return "io";
    case BRINDLECUT_ERROR_ZIP:
      return "zip";
    case BRINDLECUT_ERROR_XML:
      return "xml";
    case BRINDLECUT_ERROR_NOT_A_DOCX:
      return "not_a_docx";
    case BRINDLECUT_ERROR_LIMIT:
      return "limit";
    case BRINDLECUT_ERROR_OUT_OF_MEMORY:
      return "out_of_memory";
    case BRINDLECUT_ERROR_ARGUMENT:
      return "argument";
  }
  return "unknown";
}

const char* brindlecut_version(void) {
  return BRINDLECUT_VERSION_STRING;
}

brindlecut_options* brindlecut_options_new(void) {
  return new (std::nothrow) brindlecut_options;
}

void brindlecut_options_free(brindlecut_options* options) {
  delete options;
}

void brindlecut_options_set_images(brindlecut_options* options, int on) {
  if (options) options->extract.include_images = on != 0;
}

void brindlecut_options_set_max_image_bytes(brindlecut_options* options, uint64_t bytes) {
  if (options) options->extract.max_image_bytes = bytes;
}

void brindlecut_options_set_pretty(brindlecut_options* options, int on) {
  if (options) options->pretty = on != 0;
}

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

void brindlecut_options_clear_limits(brindlecut_options* options) {
  if (options) options->extract.limits = bc::Limits::none();
}

brindlecut_result* brindlecut_extract_file(const char* path, const brindlecut_options* options) {
  if (!path) return argument_error("no path given");
  return run(options, [&](const bc::ExtractOptions& o, bc::WarningSink& w) {
    return bc::extract_document(path, o, w);
  });
}

brindlecut_result* brindlecut_extract_memory(const void* data, size_t size, const char* source_name,
                                             const brindlecut_options* options) {
  if (!data && size != 0) return argument_error("no data given");
  const std::string_view bytes(data ? static_cast<const char*>(data) : "", size);
  return run(options, [&](const bc::ExtractOptions& o, bc::WarningSink& w) {
    // Bytes without a name are named as standard input is.
    const bool named = source_name && *source_name;
    return bc::extract_document_from_memory(
        bytes, named ? std::string(source_name) : std::string(bc::kUnnamedSource), o, w);
  });
}

brindlecut_status brindlecut_result_status(const brindlecut_result* result) {
  return result ? result->status : BRINDLECUT_ERROR_ARGUMENT;
}

const char* brindlecut_result_message(const brindlecut_result* result) {
  return result ? result->message.c_str() : "";
}

const char* brindlecut_result_json(const brindlecut_result* result, size_t* size) {
  const bool ok = result && result->status == BRINDLECUT_OK;
  if (size) *size = ok ? result->json.size() : 0;
  return ok ? result->json.data() : nullptr;
}

size_t brindlecut_result_warning_count(const brindlecut_result* result) {
  return result ? result->warnings.size() : 0;
}

const char* brindlecut_result_warning(const brindlecut_result* result, size_t index) {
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
