#include "package/docx_package.h"

#include "base/utf8.h"
#include "package/file_kind.h"

namespace bc {
namespace {

// A failed read of a part, as the user reads it: "IO error: " and the
// reader's own words, whatever the kind.
ExtractError read_error(const zip::ZipError& error) {
  ExtractError e = ExtractError::io(error.message());
  e.part = error.entry;
  e.offset = error.offset;
  e.os_error = error.os_error;
  return e;
}

}  // namespace

Result<DocxPackage> DocxPackage::from_source(std::unique_ptr<zip::ByteSource> source) {
  // Looked at before the archive takes the source: the start of it, already
  // in memory or one short read, and all of it only for a compound file.
  const std::optional<FileKind> kind = detect_file_kind(*source);
  auto archive = zip::Archive::open(std::move(source));
  if (!archive) {
    ExtractError e = ExtractError::zip(archive.error().text());
    if (kind) e.detected_type = file_kind_name(*kind);
    e.offset = archive.error().offset;
    e.os_error = archive.error().os_error;
    return unexpected(std::move(e));
  }
  return DocxPackage(std::move(archive).value());
}

Result<DocxPackage> DocxPackage::from_opened(
    Expected<std::unique_ptr<zip::ByteSource>, zip::ZipError> source) {
  if (!source) {
    if (source.error().kind == zip::ZipError::Kind::OutOfMemory)
      return unexpected(ExtractError::out_of_memory());
    ExtractError e = ExtractError::io(source.error().message());
    e.os_error = source.error().os_error;
    return unexpected(std::move(e));
  }
  return from_source(std::move(source).value());
}

Result<DocxPackage> DocxPackage::open(const std::string& path) {
  return from_opened(zip::open_file_source(path));
}

Result<DocxPackage> DocxPackage::open_descriptor(int fd) {
  return from_opened(zip::open_descriptor_source(fd));
}

Result<DocxPackage> DocxPackage::open_memory(std::string_view bytes) {
  return from_source(zip::memory_source(bytes));
}

std::optional<Part> DocxPackage::open_main_part() {
  auto main = open_part(names_.main);
  if (main) return main.value();
  // Only a package without Word's name finds its main document another way:
  // one whose word/document.xml is there but unreadable is not a document.
  if (main.error().kind != zip::ZipError::Kind::FileNotFound) return std::nullopt;
  auto names = find_part_names(*this);
  if (!names) return std::nullopt;
  auto other = open_part(names->main);
  if (!other) return std::nullopt;
  names_ = std::move(*names);
  return other.value();
}

Expected<Part, zip::ZipError> DocxPackage::open_part(std::string_view name) {
  auto entry = archive_->open_entry(name);
  if (!entry) return unexpected(std::move(entry).error());
  return Part{entry.value()};
}

Result<Unit> DocxPackage::charge(const Part& part) {
  if (budget_ == nullptr) return Unit{};
  return budget_->charge_part(part.entry.entry->name, part.declared_size());
}

Result<Unit> DocxPackage::read_part_bytes(const Part& part, ByteBuffer& out) {
  if (auto c = charge(part); !c) return c;
  auto r = archive_->read(part.entry, out);
  if (!r) return unexpected(read_error(r.error()));
  return Unit{};
}

Result<Unit> DocxPackage::read_part_text(const Part& part, ByteBuffer& out) {
  if (auto r = read_part_text_unchecked(part, out); !r) return r;
  return check_part_text(part, out);
}

Result<bool> DocxPackage::read_optional_part_text(std::string_view name, ByteBuffer& out) {
  auto part = open_part(name);
  if (!part) return false;
  if (auto r = read_part_text(part.value(), out); !r) return unexpected(std::move(r).error());
  return true;
}

Result<Unit> DocxPackage::read_part_text_unchecked(const Part& part, ByteBuffer& out) {
  if (auto c = charge(part); !c) return c;
  return read_charged_part_text_unchecked(part, out);
}

Result<Unit> DocxPackage::read_charged_part_text_unchecked(const Part& part, ByteBuffer& out) {
  auto r = archive_->read_unverified(part.entry, out);
  if (!r) return unexpected(read_error(r.error()));
  return Unit{};
}

Result<Unit> DocxPackage::check_part_text(const Part& part, std::string_view content,
                                          bool checksum_known, bool utf8_known) {
  // Text is checked for UTF-8 before its checksum: when both fail, the
  // encoding is what gets reported.
  if (!utf8_known && !is_valid_utf8(content)) {
    return unexpected(ExtractError::io(std::string("stream did not contain valid UTF-8"))
                          .in_part(part.entry.entry->name));
  }
  if (checksum_known) return Unit{};
  if (auto r = zip::Archive::verify(part.entry, content); !r)
    return unexpected(read_error(r.error()));
  return Unit{};
}

Result<ByteBuffer> DocxPackage::read_part_text(const Part& part) {
  ByteBuffer out;
  if (auto r = read_part_text(part, out); !r) return unexpected(std::move(r).error());
  return out;
}

Result<ByteBuffer> DocxPackage::read_part_bytes(const Part& part) {
  ByteBuffer out;
  if (auto r = read_part_bytes(part, out); !r) return unexpected(std::move(r).error());
  return out;
}

}  // namespace bc
