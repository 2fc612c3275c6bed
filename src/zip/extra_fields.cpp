#include "zip/extra_fields.h"

#include <libdeflate.h>

#include "zip/byte_reader.h"

namespace bc::zip {
namespace {

constexpr uint16_t kZip64 = 0x0001;
constexpr uint16_t kNtfs = 0x000a;
constexpr uint16_t kExtendedTimestamp = 0x5455;
constexpr uint16_t kUnicodePath = 0x7075;
constexpr uint16_t kAes = 0x9901;
constexpr uint32_t kSaturated32 = 0xffffffffu;

// A field's verdict: no detail when the field is fine. Kept free of strings
// until the one that fails is turned into a ZipError.
struct Problem {
  ZipError::Kind kind = ZipError::Kind::Invalid;
  const char* detail = nullptr;
};

constexpr Problem kFine{};
Problem invalid(const char* detail) {
  return {ZipError::Kind::Invalid, detail};
}
Problem unsupported(const char* detail) {
  return {ZipError::Kind::Unsupported, detail};
}

// The 64-bit values come in this order, each only when its 32-bit field is
// saturated.
Problem zip64(std::string_view body, Entry& e) {
  ByteReader r(body);
  uint64_t* const fields[3] = {&e.declared_size, &e.compressed_size, &e.local_header_offset};
  for (uint64_t* f : fields) {
    if (*f != kSaturated32) continue;
    const uint64_t v = r.u64();
    if (!r.ok()) return invalid("ZIP64 extra-data field is the wrong length");
    *f = v;
  }
  return kFine;
}

Problem aes(std::string_view body, Entry& e) {
  if (body.size() != 7) return unsupported("AES extra data field has an unsupported length");
  ByteReader r(body);
  const uint16_t version = r.u16();
  const std::string_view vendor = r.bytes(2);
  const uint8_t strength = r.u8();
  const uint16_t method = r.u16();
  if (version != 1 && version != 2) return invalid("Invalid AES vendor version");
  if (vendor != "AE") return invalid("Invalid AES vendor");
  if (strength < 1 || strength > 3) return invalid("Invalid AES encryption strength");
  e.has_aes_extra = true;
  e.aes_method = method;
  return kFine;
}

// Four reserved bytes, then one attribute: tag 1, 24 bytes of three times.
Problem ntfs(std::string_view body) {
  ByteReader r(body);
  r.skip(4);
  const uint16_t tag = r.u16();
  const uint16_t size = r.u16();
  if (!r.ok()) return unsupported("NTFS extra field has an unsupported length");
  if (tag != 1) return unsupported("NTFS extra field has an unsupported attribute tag");
  if (size != 24) return unsupported("NTFS extra field has an unsupported attribute size");
  if (!r.has(size)) return unsupported("NTFS extra field has an unsupported length");
  return kFine;
}

// A flags byte (bit 0 modification, 1 access, 2 creation time), then up to
// one 4-byte time per flag: central records usually keep only the first.
Problem extended_timestamp(std::string_view body) {
  if (body.empty()) return unsupported("flags and len don't match in extended timestamp field");
  const auto flags = static_cast<uint8_t>(body[0]);
  if (flags & ~0x07u)
    return unsupported("found unsupported timestamps in the extended timestamp header");
  const size_t times = (flags & 1u) + ((flags >> 1) & 1u) + ((flags >> 2) & 1u);
  if ((body.size() - 1) % 4 != 0 || (body.size() - 1) / 4 > times)
    return unsupported("flags and len don't match in extended timestamp field");
  return kFine;
}

// A version byte and the CRC-32 of the stored name, then the name in UTF-8.
Problem unicode_path(std::string_view body, std::string_view raw_name) {
  ByteReader r(body);
  r.skip(1);
  const uint32_t crc = r.u32();
  if (!r.ok()) return invalid("Unicode extra field is too small");
  if (crc != libdeflate_crc32(0, raw_name.data(), raw_name.size()))
    return invalid("CRC32 checksum failed on Unicode extra field");
  return kFine;
}

}  // namespace

Expected<Unit, ZipError> apply_extra_fields(std::string_view extra, std::string_view raw_name,
                                            Entry& e) {
  ByteReader r(extra);
  bool seen_zip64 = false;
  while (r.has(4)) {
    const uint16_t id = r.u16();
    const uint16_t len = r.u16();
    if (!r.has(len)) break;
    const std::string_view body = r.bytes(len);
    Problem done;
    switch (id) {
      case kZip64:
        if (!seen_zip64) done = zip64(body, e);
        seen_zip64 = true;
        break;
      case kAes:
        done = aes(body, e);
        break;
      case kNtfs:
        done = ntfs(body);
        break;
      case kExtendedTimestamp:
        done = extended_timestamp(body);
        break;
      case kUnicodePath:
        done = unicode_path(body, raw_name);
        break;
      default:
        break;
    }
    if (done.detail) return unexpected(ZipError::of(done.kind, done.detail));
  }
  return Unit{};
}

}  // namespace bc::zip
