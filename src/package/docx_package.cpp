#include "package/docx_package.h"

namespace bc {

Result<DocxPackage> DocxPackage::from_source(std::unique_ptr<zip::ByteSource> source) {
  auto archive = zip::Archive::open(std::move(source));
  if (!archive) return unexpected(ExtractError::zip(archive.error().text()));
  return DocxPackage(std::move(archive).value());
}

Result<DocxPackage> DocxPackage::open(const std::string& path) {
  int err = 0;
  auto source = zip::open_file_source(path, &err);
  if (!source) return unexpected(ExtractError::io_errno(err));
  return from_source(std::move(source));
}

Result<DocxPackage> DocxPackage::open_memory(std::string_view bytes) {
  return from_source(zip::memory_source(bytes));
}

Expected<Part, zip::ZipError> DocxPackage::open_part(std::string_view name) {
  auto entry = archive_->open_entry(name);
  if (!entry) return unexpected(std::move(entry).error());
  return Part{entry.value()};
}

Result<Unit> DocxPackage::read_part_bytes(const Part& part, ByteBuffer& out) {
  auto r = archive_->read(part.entry, out);
  if (!r) return unexpected(ExtractError::io(std::move(r).error()));
  return Unit{};
}

Result<Unit> DocxPackage::read_part_text(const Part& part, ByteBuffer& out) {
  if (auto r = read_part_text_unchecked(part, out); !r) return r;
  return check_part_text(part, out);
}

Result<Unit> DocxPackage::read_part_text_unchecked(const Part& part, ByteBuffer& out) {
  auto r = archive_->read_unverified(part.entry, out);
  if (!r) return unexpected(ExtractError::io(std::move(r).error()));
  return Unit{};
}

Result<Unit> DocxPackage::check_part_text(const Part& part, std::string_view content) {
  // Text is checked for UTF-8 before its checksum: when both fail, the
  // encoding is what gets reported.
  if (!is_valid_utf8(content)) {
    return unexpected(ExtractError::io(std::string("stream did not contain valid UTF-8")));
  }
  if (!zip::Archive::checksum_matches(part.entry, content)) {
    return unexpected(ExtractError::io(std::string("Invalid checksum")));
  }
  return Unit{};
}

Result<ByteBuffer> DocxPackage::read_part_text(const Part& part) {
  ByteBuffer out;
  auto r = read_part_text(part, out);
  if (!r) return unexpected(std::move(r).error());
  return out;
}

Result<ByteBuffer> DocxPackage::read_part_bytes(const Part& part) {
  ByteBuffer out;
  auto r = read_part_bytes(part, out);
  if (!r) return unexpected(std::move(r).error());
  return out;
}

}  // namespace bc
