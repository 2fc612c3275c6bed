// One JSON Lines record per input, and reading back the leading keys of
// records an earlier run wrote (for --resume).
//
// A record's keys, in this order: "path", "path_base64", "size", "sha256", "status",
// "error" {"kind", "message", "part", "offset", "detected_type"},
// "warnings", "output", "document" (or "markdown", the Markdown text as a
// string). Keys with no
// value are left out; "document" is last, so the document's bytes follow the
// head unchanged and nothing after them but "}\n".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bc::batch {

enum class Status { Ok, Error, Skipped };

// The "kind" of a record's "error" when a lock file was skipped; every other
// kind is a library error's (error_kind_name).
inline constexpr std::string_view kLockFileKind = "lock_file";

std::string_view status_name(Status status);  // "ok", "error", "skipped"

struct RecordHead {
  // The input's path as opened: "path" holds its UTF-8 text and, when its
  // bytes are no UTF-8, "path_base64" the bytes themselves.
  std::string_view path;
  std::optional<uint64_t> size;  // bytes read; absent when the file was not read
  std::string_view sha256;       // "" when the file was not read
  Status status = Status::Ok;
  std::string_view error_kind;     // Error and Skipped: why
  std::string_view error_message;  // Error and Skipped: for a person
  // Error: where it lies, when the library says: the part being read ("" for
  // none) and the byte offset of the fault.
  std::string_view error_part;
  std::optional<uint64_t> error_offset;
  // not_a_docx: what the file plainly is instead ("pdf"), when the library
  // could tell; "" leaves the key out.
  std::string_view error_detected_type;
  std::span<const std::string_view> warnings;
  std::string_view output;  // --out-dir: the JSON file below the folder
};

// The record's text up to where the document goes: ends with `"document":`
// (or the document_key given) when with_document, otherwise with "}\n" (the
// whole line). Strings that are not UTF-8 have each bad byte replaced by
// U+FFFD.
std::string record_head(const RecordHead& head, bool with_document,
                        std::string_view document_key = "document");

// What follows the document: the record's end and its newline.
inline constexpr std::string_view kRecordTail = "}\n";

// Appends s as a JSON string, as append_json_string does, except that bytes
// that are not UTF-8 become U+FFFD (valid_utf8 of base/utf8.h).
void append_lossy_json_string(std::string& out, std::string_view s);

// What --resume knows an input by: its path's very bytes, which two inputs
// never share (their "path" may: each stray byte of a name is U+FFFD there).
// A path that is UTF-8 is its own key; one that is not, its base64 text
// after a NUL, which no path holds.
std::string resume_key(std::string_view path);

// The resume_key and "status" of a record line (without its newline), read
// from the keys before the first object or array ("path", or
// "path_base64" where the record has it); nullopt when the line is not a
// record or lacks "path" or "status".
struct RecordKey {
  std::string key;
  std::string status;
};
std::optional<RecordKey> read_record_key(std::string_view line);

}  // namespace bc::batch
