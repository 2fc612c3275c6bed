/*
 * Builds the JSON head of each record line and reads back the leading keys of lines an earlier run
 * wrote. record_head writes keys in a fixed order and leaves the document's bytes to the caller,
 * while HeadReader scans just far enough into a line for read_record_key to pull out "path",
 * "path_base64" and "status". resume_key gives both sides one key per path, so a record written by
 * record_head matches its input on a later run.
 */
#include "batch/record.h"

#include <cstddef>

#include "base/ascii.h"
#include "base/utf8.h"
#include "output/base64.h"
#include "output/json.h"

namespace bc::batch {

std::string_view status_name(Status status) {
  switch (status) {
    case Status::Ok:
      return "ok";
    case Status::Error:
      return "error";
    case Status::Skipped:
      return "skipped";
  }
  // Only a value outside the three enumerators gets here, and it gets an empty name.
  return {};
}

namespace {

void append_key(std::string& out, std::string_view key) {
  out += ",\"";
  out += key;
  out += "\":";
}

}  // namespace

void append_lossy_json_string(std::string& out, std::string_view s) {
  if (is_valid_utf8(s)) {
    append_json_string(out, s);
  } else {
    append_json_string(out, repair_utf8(s));
  }
}

std::string resume_key(std::string_view path) {
  if (is_valid_utf8(path)) return std::string(path);
  // The NUL prefix keeps base64 keys apart from UTF-8 paths, since no path contains a NUL byte.
  return '\0' + base64_encode(path);
}

std::string record_head(const RecordHead& head, bool with_document, std::string_view document_key) {
  std::string out = "{\"path\":";
  append_lossy_json_string(out, head.path);
  // Two different byte sequences can give the same "path" once bad bytes become U+FFFD, so the
  // exact bytes follow in base64.
  if (!is_valid_utf8(head.path)) {
    append_key(out, "path_base64");
    out += '"';
    out += base64_encode(head.path);
    out += '"';
  }
  if (head.size) {
    append_key(out, "size");
    append_number(out, *head.size);
  }
  if (!head.sha256.empty()) {
    append_key(out, "sha256");
    append_lossy_json_string(out, head.sha256);
  }
  append_key(out, "status");
  append_lossy_json_string(out, status_name(head.status));
  // Ok records carry no "error" object; Error and Skipped both do.
  if (head.status != Status::Ok) {
    append_key(out, "error");
    out += "{\"kind\":";
    append_lossy_json_string(out, head.error_kind);
    out += ",\"message\":";
    append_lossy_json_string(out, head.error_message);
    if (!head.error_part.empty()) {
      append_key(out, "part");
      append_lossy_json_string(out, head.error_part);
    }
    if (head.error_offset) {
      append_key(out, "offset");
      append_number(out, *head.error_offset);
    }
    if (!head.error_detected_type.empty()) {
      append_key(out, "detected_type");
      append_json_string(out, head.error_detected_type);
    }
    out += '}';
  }
  if (!head.warnings.empty()) {
    append_key(out, "warnings");
    out += '[';
    for (size_t i = 0; i < head.warnings.size(); ++i) {
      if (i > 0) out += ',';
      append_lossy_json_string(out, head.warnings[i]);
    }
    out += ']';
  }
  if (!head.output.empty()) {
    append_key(out, "output");
    append_lossy_json_string(out, head.output);
  }
  // With a document the head ends on the key and its colon, and the caller writes the document and
  // kRecordTail after it.
  if (with_document) {
    append_key(out, document_key);
  } else {
    out += kRecordTail;
  }
  return out;
}

namespace {

// Just enough of a JSON reader for the flat keys at the start of a record.
class HeadReader {
 public:
  explicit HeadReader(std::string_view text) : s_(text) {}

  // Whitespace before the character is skipped; on a mismatch nothing but that whitespace is
  // consumed.
  bool eat(char c) {
    skip_space();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }

  bool at_container() {
    skip_space();
    return i_ < s_.size() && (s_[i_] == '{' || s_[i_] == '[');
  }

  // A string; its value decoded into out. False when malformed.
  bool string(std::string& out) {
    out.clear();
    if (!eat('"')) return false;
    while (i_ < s_.size()) {
      const char c = s_[i_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) return false;
      const char e = s_[i_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(i_).starts_with("\\u")) {
            i_ += 2;
            uint32_t low = 0;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
          }
          append_utf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  // A number, true, false or null.
  bool scalar() {
    skip_space();
    const size_t start = i_;
    while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ' ') ++i_;
    return i_ > start;
  }

  bool at_string() {
    skip_space();
    return i_ < s_.size() && s_[i_] == '"';
  }

 private:
  void skip_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
  }

  bool hex4(uint32_t& value) {
    // Fewer than four characters left fails before any is read.
    if (s_.size() - i_ < 4) return false;
    for (int k = 0; k < 4; ++k) {
      const int digit = hex_digit(s_[i_++]);
      if (digit < 0) return false;
      value = value << 4 | static_cast<uint32_t>(digit);
    }
    return true;
  }

  std::string_view s_;
  size_t i_ = 0;
};

}  // namespace

std::optional<RecordKey> read_record_key(std::string_view line) {
  HeadReader reader(line);
  if (!reader.eat('{')) return std::nullopt;
  std::optional<std::string> path;
  std::optional<std::string> path_base64;
  std::optional<std::string> status;
  std::string key;
  std::string value;
  // Keys are read until both "path" and "status" are seen; records put "path_base64" between them,
  // so it has been read by then.
  for (bool first = true; !(path && status); first = false) {
    if (!first && !reader.eat(',')) return std::nullopt;
    if (!reader.string(key) || !reader.eat(':')) return std::nullopt;
    // An object or array before both keys ends the search, as this reader cannot skip one.
    if (reader.at_container()) return std::nullopt;
    if (reader.at_string()) {
      if (!reader.string(value)) return std::nullopt;
      if (key == "path") path = value;
      if (key == "path_base64") path_base64 = value;
      if (key == "status") status = value;
    } else if (!reader.scalar()) {
      return std::nullopt;
    }
  }
  // The base64 text is compared as it is: the program writes one text for
  // given bytes.
  if (path_base64) return RecordKey{'\0' + std::move(*path_base64), std::move(*status)};
  // With no "path_base64" the path's text is itself the key, as resume_key gives for a UTF-8 path.
  return RecordKey{std::move(*path), std::move(*status)};
}

}  // namespace bc::batch
