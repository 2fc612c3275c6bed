// Runs the whole extraction over a package held in memory and encodes it as
// JSON and as Markdown; every picture is within the limit, every warning one
// line without control characters, and every text handed out (either
// encoding, each warning, the error's message and part, through the library
// and through the C API) well-formed UTF-8, whatever bytes the package and
// its name hold. The same extraction with the main document inflated on a
// second thread, a few bytes at a time, must give the same text or error,
// and so must the C API.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "brindlecut.h"
#include "extract/extract.h"
#include "output/encode.h"
#include "package/warnings.h"

namespace {

void check_utf8(std::string_view text) {
  if (!bc::is_valid_utf8(text)) __builtin_trap();
}

void check_error(const bc::ExtractError& error) {
  check_utf8(error.display());
  check_utf8(error.part);
  check_utf8(error.detected_type);
}

void check_warnings(const bc::CollectedWarnings& warnings) {
  for (const std::string& line : warnings.lines) {
    check_utf8(line);
    for (const char c : line)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) __builtin_trap();
  }
}

// The source name: the package's last bytes (its archive comment, when it
// has one) without NULs, which a C string cannot carry, so that names of
// any other bytes, cut characters among them, reach the output.
std::string name_of(std::string_view bytes) {
  std::string name(bytes.substr(bytes.size() - std::min<size_t>(bytes.size(), 8)));
  std::erase(name, '\0');
  return name + ".docx";
}

// The same extraction through the C API, with the options the reference
// run had; its text, message, part and warnings are those of the
// reference.
void check_c_api(std::string_view bytes, const std::string& name, const bc::ExtractOptions& options,
                 const bc::Result<std::string>& expected,
                 const bc::CollectedWarnings& expected_warnings) {
  brindlecut_options* opts = brindlecut_options_new();
  if (opts == nullptr) return;
  // The C API's defaults bound the input; the reference run has no bounds.
  brindlecut_options_clear_limits(opts);
  brindlecut_options_set_max_image_bytes(opts, options.max_image_bytes);
  (void)brindlecut_options_set_view(
      opts, options.view == bc::View::Word ? BRINDLECUT_VIEW_WORD : BRINDLECUT_VIEW_MARKUP);
  brindlecut_options_set_pretty(opts, 1);
  brindlecut_options_set_threads(opts, 1);
  brindlecut_options_set_format(opts, options.format == bc::OutputFormat::Markdown
                                          ? BRINDLECUT_FORMAT_MARKDOWN
                                          : BRINDLECUT_FORMAT_JSON);
  brindlecut_result* result =
      brindlecut_extract_memory(bytes.data(), bytes.size(), name.c_str(), opts);
  brindlecut_options_free(opts);
  if (result == nullptr) return;
  const std::string_view message = brindlecut_result_message(result);
  const std::string_view part = brindlecut_result_error_part(result);
  check_utf8(message);
  check_utf8(part);
  size_t size = 0;
  const char* text = brindlecut_result_text(result, &size);
  if (text != nullptr) check_utf8(std::string_view(text, size));
  const size_t count = brindlecut_result_warning_count(result);
  if (count != expected_warnings.lines.size()) __builtin_trap();
  for (size_t i = 0; i < count; ++i)
    if (brindlecut_result_warning(result, i) != expected_warnings.lines[i]) __builtin_trap();
  if (expected ? text == nullptr || std::string_view(text, size) != *expected
               : text != nullptr || message != expected.error().display() ||
                     part != expected.error().part) {
    __builtin_trap();
  }
  brindlecut_result_free(result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string name = name_of(bytes);
  bc::CollectedWarnings warnings;
  bc::ExtractOptions options;
  options.max_image_bytes = 1024;
  // Half of the inputs go through the word view as well, and a quarter are
  // read for Markdown, which reads no pictures.
  options.view = size % 2 == 1 ? bc::View::Word : bc::View::Markup;
  const bool markdown = size / 4 % 4 == 3;
  if (markdown) options.format = bc::OutputFormat::Markdown;
  options.layout = bc::JsonLayout::Indented;
  options.threads = 1;
  auto doc = bc::extract_document_from_memory(bytes, name, options, warnings);
  check_warnings(warnings);
  // The text in the format asked for, or the error; the document is
  // written in the other encoding too, to check its text.
  bc::Result<std::string> text = std::string();
  if (doc) {
    for (const bc::ImageRecord& image : doc.value().images)
      if (image.bytes.size() > options.max_image_bytes) __builtin_trap();
    text = bc::encode(doc.value(), bc::encoding_of(options));
    check_utf8(*text);
    bc::Encoding other = bc::encoding_of(options);
    other.format = markdown ? bc::OutputFormat::Json : bc::OutputFormat::Markdown;
    check_utf8(bc::encode(doc.value(), other));
  } else {
    check_error(doc.error());
    text = bc::unexpected(doc.error());
  }

  bc::ExtractOptions streamed = options;
  streamed.threads = 2;
  streamed.side_thread_from = 0;
  streamed.stream_main_from = 0;
  streamed.stream_block = size == 0 ? 1 : 1 + data[0] % 97u;
  // The body split wherever there is room for a tail, and half of the
  // inputs as text, whose sections may be written beside the notes.
  streamed.split_min_tail = 1;
  streamed.split_look_every = 1;
  bc::CollectedWarnings streamed_warnings;
  bc::Result<std::string> again = std::string();
  if (size % 4 < 2) {
    again = bc::extract_text_from_memory(bytes, name, streamed, streamed_warnings);
  } else {
    auto again_doc = bc::extract_document_from_memory(bytes, name, streamed, streamed_warnings);
    if (again_doc) {
      again = bc::encode(again_doc.value(), bc::encoding_of(streamed));
    } else {
      again = bc::unexpected(std::move(again_doc).error());
    }
  }
  if (again) {
    check_utf8(*again);
  } else {
    check_error(again.error());
  }
  if (text.ok() != again.ok()) __builtin_trap();
  if (text ? *text != again.value()
           : text.error().kind != again.error().kind ||
                 text.error().detail != again.error().detail ||
                 text.error().part != again.error().part ||
                 text.error().offset != again.error().offset) {
    __builtin_trap();
  }
  if (warnings.lines != streamed_warnings.lines) __builtin_trap();

  // A third of the inputs through the C API as well.
  if (size % 3 == 0) check_c_api(bytes, name, options, text, warnings);
  return 0;
}
