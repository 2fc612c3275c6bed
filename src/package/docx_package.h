// DocxPackage: the opened .docx file, a ZIP archive whose entries are the
// document's parts. Parts are opened by exact name and read whole.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/budget.h"
#include "base/byte_buffer.h"
#include "base/error.h"
#include "package/part_names.h"
#include "zip/zip_archive.h"

namespace bc {

// A part that open_part() accepted; valid while its package lives.
struct Part {
  zip::OpenEntry entry;
  uint64_t declared_size() const { return entry.entry->declared_size; }
  // The CRC-32 the archive records for the content.
  uint32_t recorded_crc32() const { return entry.entry->crc32; }
};

class DocxPackage {
 public:
  // Opens the file at path; a pipe, FIFO or character device is read whole
  // into memory first (zip::open_file_source). Fails with Io (the file
  // cannot be opened or streamed: OS text, or too large a stream),
  // OutOfMemory, or Zip (the archive cannot be read: the reader's message).
  static Result<DocxPackage> open(const std::string& path);
  // The same over an open descriptor (standard input, say), which stays the
  // caller's (zip::open_descriptor_source).
  static Result<DocxPackage> open_descriptor(int fd);
  // Opens an archive held in memory; bytes must outlive the package.
  static Result<DocxPackage> open_memory(std::string_view bytes);

  // Opens the main document: "word/document.xml" when the archive has an
  // entry of that name; only when it has none, the part named by the
  // package relationship of type officeDocument in "_rels/.rels", with the
  // other parts named by relationships too (find_part_names). Sets
  // part_names() to match. nullopt when the main document cannot be opened,
  // whatever the reason.
  std::optional<Part> open_main_part();
  // Where the parts are; Word's fixed names until open_main_part finds
  // otherwise.
  const PartNames& part_names() const { return names_; }

  // The part with exactly this name, or the reader's error. Callers decide
  // what a failure means.
  Expected<Part, zip::ZipError> open_part(std::string_view name);

  // Reads the whole part into out (reusing its capacity) as UTF-8 text: fails
  // with Io "stream did not contain valid UTF-8", Io "Invalid checksum", or
  // Io with the decompressor's or OS's text. A byte order mark is kept.
  // Errors name the part.
  Result<Unit> read_part_text(const Part& part, ByteBuffer& out);
  // The same without the UTF-8 check.
  Result<Unit> read_part_bytes(const Part& part, ByteBuffer& out);

  // read_part_text for a part the document may lack: false, with out
  // untouched, when the part cannot be opened (whatever the reason: a part
  // that cannot be opened is taken as absent); true once its text is in out.
  // Fails as read_part_text does.
  Result<bool> read_optional_part_text(std::string_view name, ByteBuffer& out);

  // The text of the part `name`, read as read_optional_part_text does and
  // handed to parse, which returns a Result<T>; `absent` when the part cannot
  // be opened. Errors of the parse are given the part's name.
  template <class T, class Parse>
  Result<T> parse_optional_part(std::string_view name, Parse&& parse, T absent = T{}) {
    ByteBuffer text;
    auto found = read_optional_part_text(name, text);
    if (!found) return unexpected(std::move(found).error());
    if (!*found) return absent;
    Result<T> parsed = parse(std::string_view(text));
    if (!parsed) return unexpected(std::move(parsed).error().in_part(name));
    return parsed;
  }

  // read_part_text in two steps: the content, then its checks (UTF-8 first,
  // then the checksum, with the same errors). The checks touch nothing but
  // their arguments, so they may run on another thread while the content is
  // parsed; the content must not be used as a result until they pass.
  Result<Unit> read_part_text_unchecked(const Part& part, ByteBuffer& out);
  // checksum_known: the caller has verified the checksum already, and only
  // the UTF-8 is left to check; utf8_known: the caller found the UTF-8
  // well-formed already.
  static Result<Unit> check_part_text(const Part& part, std::string_view content,
                                      bool checksum_known = false, bool utf8_known = false);

  // read_part_text_unchecked in pieces, for a caller that inflates the part
  // itself: charge_part charges the budget as the read would (and fails as
  // it would); deflate_data and read_raw are zip::Archive's, so read_raw may
  // run on another thread while this one goes on with the package; after
  // charge_part, read_charged_part_text_unchecked reads as
  // read_part_text_unchecked does.
  Result<Unit> charge_part(const Part& part) { return charge(part); }
  std::optional<zip::Archive::DeflateData> deflate_data(const Part& part) const {
    return archive_->deflate_data(part.entry);
  }
  bool read_raw(uint64_t offset, char* dst, size_t len) const {
    return archive_->read_raw(offset, dst, len).ok();
  }
  Result<Unit> read_charged_part_text_unchecked(const Part& part, ByteBuffer& out);

  // Convenience forms returning a fresh buffer.
  Result<ByteBuffer> read_part_text(const Part& part);
  Result<ByteBuffer> read_part_bytes(const Part& part);

  // Charges every part read from now on to budget, which must outlive the
  // package (or until the next call); nullptr charges nothing. A part larger
  // than its bound fails to read with the budget's Limit error, before any
  // of it is decompressed: decoders never write past an entry's recorded
  // size.
  void set_budget(Budget* budget) { budget_ = budget; }
  Budget* budget() const { return budget_; }

 private:
  explicit DocxPackage(std::unique_ptr<zip::Archive> archive) : archive_(std::move(archive)) {}
  Result<Unit> charge(const Part& part);
  static Result<DocxPackage> from_source(std::unique_ptr<zip::ByteSource> source);
  // from_source, or the Io or OutOfMemory error of a source not opened.
  static Result<DocxPackage> from_opened(
      Expected<std::unique_ptr<zip::ByteSource>, zip::ZipError> source);
  std::unique_ptr<zip::Archive> archive_;
  Budget* budget_ = nullptr;
  PartNames names_;
};

}  // namespace bc
