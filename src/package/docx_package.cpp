#include "package/docx_package.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

Result<Unit> DocxPackage::read_part_bytes(const Part& part, std::string& out) {
  auto r = archive_->read(part.entry, out);
  if (!r) return unexpected(ExtractError::io(std::move(r).error()));
  return Unit{};
}

Result<Unit> DocxPackage::read_part_text(const Part& part, std::string& out) {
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

Result<std::string> DocxPackage::read_part_text(const Part& part) {
  std::string out;
  auto r = read_part_text(part, out);
  if (!r) return unexpected(std::move(r).error());
  return out;
}

Result<std::string> DocxPackage::read_part_bytes(const Part& part) {
  std::string out;
  auto r = read_part_bytes(part, out);
  if (!r) return unexpected(std::move(r).error());
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    // Skip ASCII in blocks: almost every part is mostly ASCII.
#if defined(__SSE2__)
    while (end - p >= 64) {
      const auto* v = reinterpret_cast<const __m128i*>(p);
      const __m128i any = _mm_or_si128(
          _mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
          _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
      if (_mm_movemask_epi8(any) != 0) break;
      p += 64;
    }
#endif
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p >= end) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    size_t need;
    uint32_t min;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      need = 1, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      need = 2, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      need = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    if (static_cast<size_t>(end - p) <= need) return false;
    for (size_t i = 1; i <= need; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += need + 1;
  }
  return true;
}

}  // namespace bc
