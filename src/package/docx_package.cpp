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

Result<Unit> DocxPackage::read_part_bytes(const Part& part, zip::ByteBuffer& out) {
  auto r = archive_->read(part.entry, out);
  if (!r) return unexpected(ExtractError::io(std::move(r).error()));
  return Unit{};
}

Result<Unit> DocxPackage::read_part_text(const Part& part, zip::ByteBuffer& out) {
  static constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";
  auto r = archive_->read(part.entry, out);
  if (!r) {
    // Text is checked for UTF-8 before its checksum: when both fail, the
    // encoding is what gets reported. A checksum failure leaves the whole
    // content in out.
    if (r.error() == "Invalid checksum" && !is_valid_utf8(out))
      return unexpected(ExtractError::io(std::string(kNotUtf8)));
    return unexpected(ExtractError::io(std::move(r).error()));
  }
  if (!is_valid_utf8(out)) return unexpected(ExtractError::io(std::string(kNotUtf8)));
  return Unit{};
}

Result<zip::ByteBuffer> DocxPackage::read_part_text(const Part& part) {
  zip::ByteBuffer out;
  auto r = read_part_text(part, out);
  if (!r) return unexpected(std::move(r).error());
  return out;
}

Result<zip::ByteBuffer> DocxPackage::read_part_bytes(const Part& part) {
  zip::ByteBuffer out;
  auto r = read_part_bytes(part, out);
  if (!r) return unexpected(std::move(r).error());
  return out;
}

}  // namespace bc
