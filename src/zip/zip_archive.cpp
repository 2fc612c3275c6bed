#include "zip/zip_archive.h"

#include <libdeflate.h>

#include <algorithm>
#include <optional>

#include "zip/byte_reader.h"
#include "zip/cp437.h"
#include "zip/extra_fields.h"
#include "zip/methods.h"

namespace bc::zip {
namespace {

constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEocdSig = 0x06054b50;
constexpr uint32_t kEocd64Sig = 0x06064b50;
constexpr uint32_t kLocatorSig = 0x07064b50;
constexpr uint32_t kDigitalSignatureSig = 0x05054b50;

constexpr uint64_t kEocdSize = 22;
constexpr uint64_t kMaxComment = 0xffff;
constexpr uint64_t kLocatorSize = 20;
constexpr uint64_t kEocd64Size = 56;  // fixed part, signature included
constexpr uint64_t kEocd64Lead = 12;  // signature and the record-size field
constexpr uint64_t kCentralSize = 46;
constexpr uint64_t kLocalSize = 30;

// The whole central directory is held in memory while it is read; one larger
// than this would describe millions of entries, which no document has.
constexpr uint64_t kMaxCentralDirectory = uint64_t{1} << 30;

constexpr uint16_t kMethodAes = static_cast<uint16_t>(Method::Aes);
constexpr uint16_t kFlagUtf8 = 0x800;

// A local-header offset past any directory: open_entry finds no header there.
constexpr uint64_t kNoLocalHeader = UINT64_MAX;

ZipError invalid(const char* detail) {
  return ZipError::invalid(detail);
}
ZipError unsupported(const char* detail) {
  return ZipError::unsupported(detail);
}
Unexpected<ZipError> out_of_memory() {
  return unexpected(ZipError::of(ZipError::Kind::OutOfMemory));
}

// The method that decides how the data is decoded: for AES entries the one
// the AES field names.
uint16_t effective_method(const Entry& e) {
  return (e.method == kMethodAes && e.has_aes_extra) ? e.aes_method : e.method;
}

}  // namespace

// Reads the end records and the central directory into an Archive.
class ArchiveBuilder {
 public:
  explicit ArchiveBuilder(Archive& a) : a_(a), src_(*a.source_), size_(src_.size()) {}

  Expected<Unit, ZipError> build() {
    auto dir = find_directory();
    if (!dir) return unexpected(std::move(dir).error());
    return read_entries(*dir);
  }

 private:
  struct Directory {
    uint64_t offset = 0;  // where the directory was found
    uint64_t size = 0;
    uint64_t count = 0;
    // How far the directory lies from its recorded offset (modulo 2^64, so a
    // move towards the start is a wrapped negative): data in front of the
    // archive moves every recorded offset by the same amount, so this is
    // added to each local-header offset too.
    uint64_t shift = 0;
  };

  // len bytes at off, which the caller has checked lie inside the source: a
  // view into memory sources, otherwise read into buf.
  Expected<std::string_view, ZipError> bytes_at(uint64_t off, uint64_t len, ByteBuffer& buf) {
    const std::string_view whole = src_.contiguous();
    if (whole.data() != nullptr) return whole.substr(off, len);
    if (!buf.size_for_overwrite(len)) return out_of_memory();
    auto read = src_.read_at(off, buf.data(), len);
    if (!read) return unexpected(std::move(read).error());
    return buf.view();
  }

  // Whether the four bytes at `at` are the signature sig.
  bool signature_at(uint64_t at, uint32_t sig) {
    if (at > size_ || size_ - at < 4) return false;
    ByteBuffer buf;
    auto b = bytes_at(at, 4, buf);
    return b && ByteReader(*b).u32() == sig;
  }

  Expected<Directory, ZipError> find_directory() {
    if (size_ < kEocdSize) return unexpected(invalid("Could not find EOCD"));
    // The record sits at the very end unless a comment (at most 64 KiB)
    // follows it; a comment may itself hold the signature, so a record whose
    // comment ends exactly at the end of the file is preferred to any other.
    const uint64_t tail_len = std::min(size_, kEocdSize + kMaxComment);
    const uint64_t tail_start = size_ - tail_len;
    ByteBuffer buf;
    auto tail = bytes_at(tail_start, tail_len, buf);
    if (!tail) return unexpected(std::move(tail).error());

    const char* first_problem = nullptr;
    // Records whose comment ends before the end of the file, last first.
    std::vector<uint64_t> inside;
    for (uint64_t pos = tail_len - kEocdSize + 1; pos-- > 0;) {
      ByteReader r(tail->substr(pos));
      if (r.u32() != kEocdSig) continue;
      r.skip(16);
      const uint64_t end = pos + kEocdSize + r.u16();
      if (end == tail_len) return directory_of(tail->substr(pos, kEocdSize), tail_start + pos);
      if (!first_problem)
        first_problem =
            end > tail_len ? "EOCD comment exceeds file boundary" : "Invalid EOCD comment length";
      if (end < tail_len) inside.push_back(pos);
    }

    // Bytes after the record (a padding byte, a download tool's suffix), as
    // common ZIP readers accept: the last record whose comment fits and whose
    // directory is there is taken, unless it lies in the comment of one taken
    // before it. An empty directory proves nothing: record-like bytes in a
    // comment would have one.
    std::optional<Directory> taken;
    uint64_t comment_end = 0;  // of the record taken
    for (auto it = inside.rbegin(); it != inside.rend(); ++it) {
      if (*it < comment_end) continue;
      const std::string_view record = tail->substr(*it, kEocdSize);
      auto dir = directory_of(record, tail_start + *it);
      if (!dir || dir->count == 0 || !signature_at(dir->offset, kCentralSig)) continue;
      taken = *dir;
      comment_end = *it + kEocdSize + ByteReader(record.substr(20)).u16();
    }
    if (taken) return *taken;
    return unexpected(invalid(first_problem ? first_problem : "Could not find EOCD"));
  }

  // The directory that the end record `record`, found at eocd_abs, describes.
  Expected<Directory, ZipError> directory_of(std::string_view record, uint64_t eocd_abs) {
    ByteReader r(record);
    r.skip(4);
    const uint16_t disk = r.u16();
    const uint16_t cd_disk = r.u16();
    const uint16_t on_disk = r.u16();
    const uint16_t total = r.u16();
    Directory dir;
    dir.size = r.u32();
    dir.offset = r.u32();
    dir.count = total;

    // 0xFFFF defers to the ZIP64 record; anything else but 0 is a split set.
    const auto other_disk = [](uint16_t d) { return d != 0 && d != 0xffff; };
    if (other_disk(disk) || other_disk(cd_disk))
      return unexpected(unsupported("Support for multi-disk files is not implemented"));

    uint64_t limit = eocd_abs;  // the directory must end before this
    if (eocd_abs >= kLocatorSize && has_locator(eocd_abs - kLocatorSize)) {
      auto z = read_zip64(eocd_abs - kLocatorSize, dir, limit);
      if (!z) return unexpected(std::move(z).error());
    } else if (disk != 0 || cd_disk != 0 || on_disk != total) {
      return unexpected(unsupported("Support for multi-disk files is not implemented"));
    }

    // Data in front of the archive (a self-extractor's stub) or offsets moved
    // by a tool leave the directory elsewhere than recorded; it still ends
    // right before the end records, and every offset moved with it.
    const bool at_recorded = dir.offset <= limit && dir.size <= limit - dir.offset &&
                             (dir.count == 0 || signature_at(dir.offset, kCentralSig));
    if (!at_recorded && dir.count > 0 && dir.size <= limit &&
        signature_at(limit - dir.size, kCentralSig)) {
      const uint64_t found = limit - dir.size;
      dir.shift = found - dir.offset;
      dir.offset = found;
    }

    if (dir.offset > limit) return unexpected(invalid("Invalid CDFH offset in EOCD"));
    if (dir.size > limit - dir.offset)
      return unexpected(invalid("Invalid central directory size or offset"));
    if (dir.size > kMaxCentralDirectory)
      return unexpected(unsupported("Oversized central directory"));
    return dir;
  }

  bool has_locator(uint64_t at) {
    ByteBuffer buf;
    auto b = bytes_at(at, 4, buf);
    return b && ByteReader(*b).u32() == kLocatorSig;
  }

  // Reads the ZIP64 locator at `locator` and the record it points to into
  // dir; limit becomes the record's offset.
  Expected<Unit, ZipError> read_zip64(uint64_t locator, Directory& dir, uint64_t& limit) {
    ByteBuffer buf;
    auto loc = bytes_at(locator, kLocatorSize, buf);
    if (!loc) return unexpected(std::move(loc).error());
    ByteReader lr(*loc);
    lr.skip(4);
    const uint32_t record_disk = lr.u32();
    uint64_t record_at = lr.u64();
    const uint32_t disks = lr.u32();
    if (disks > 1) return unexpected(invalid("Multi-disk ZIP files are not supported"));
    // Moved with the archive (see directory_of), the record is not where the
    // locator says, but its fixed-size form ends right before the locator.
    if (locator >= kEocd64Size && !signature_at(record_at, kEocd64Sig) &&
        signature_at(locator - kEocd64Size, kEocd64Sig)) {
      record_at = locator - kEocd64Size;
    }
    if (record_at > locator || locator - record_at < kEocd64Size)
      return unexpected(invalid("Invalid EOCD64 Locator CD offset"));

    auto rec = bytes_at(record_at, kEocd64Size, buf);
    if (!rec) return unexpected(std::move(rec).error());
    ByteReader r(*rec);
    if (r.u32() != kEocd64Sig) return unexpected(invalid("Could not find EOCD64"));
    const uint64_t record_size = r.u64();
    if (record_size < kEocd64Size - kEocd64Lead)
      return unexpected(invalid("Low EOCD64 record size"));
    const uint64_t room = locator - record_at - kEocd64Lead;
    if (record_size > room) return unexpected(invalid("EOCD64 extends beyond EOCD64 locator"));
    if (record_size < room) return unexpected(invalid("Invalid EOCD64: inconsistent length"));
    r.skip(4);  // versions
    const uint32_t disk = r.u32();
    const uint32_t cd_disk = r.u32();
    const uint64_t on_disk = r.u64();
    const uint64_t total = r.u64();
    dir.size = r.u64();
    dir.offset = r.u64();
    dir.count = total;
    if (disk != record_disk)
      return unexpected(invalid("Invalid EOCD64: inconsistency with Locator data"));
    if (disk != 0 || cd_disk != 0)
      return unexpected(invalid("Multi-disk ZIP files are not supported"));
    if (on_disk != total)
      return unexpected(invalid("Invalid EOCD64: inconsistent number of files"));
    limit = record_at;
    return Unit{};
  }

  Expected<Unit, ZipError> read_entries(const Directory& dir) {
    ByteBuffer buf;
    auto cd = bytes_at(dir.offset, dir.size, buf);
    if (!cd) return unexpected(std::move(cd).error());

    // The count is a claim; the records must be there to back it.
    std::vector<Entry>& entries = a_.entries_;
    entries.reserve(static_cast<size_t>(std::min(dir.count, dir.size / kCentralSize)));
    ByteReader r(*cd);
    for (uint64_t i = 0; i < dir.count; ++i) {
      const uint64_t record_at = dir.offset + r.position();
      const auto bad = [&](const char* detail) {
        return unexpected(invalid(detail).at(record_at));
      };
      const char* bad_header = i == 0 ? "No CDFH found" : "Invalid Central Directory header";
      if (!r.has(kCentralSize) || r.u32() != kCentralSig) return bad(bad_header);
      Entry e;
      r.skip(4);  // versions
      e.flags = r.u16();
      e.method = r.u16();
      r.skip(4);  // time, date
      e.crc32 = r.u32();
      e.compressed_size = r.u32();
      e.declared_size = r.u32();
      const uint16_t name_len = r.u16();
      const uint16_t extra_len = r.u16();
      const uint16_t comment_len = r.u16();
      r.skip(8);  // disk, internal and external attributes
      e.local_header_offset = r.u32();
      const std::string_view raw_name = r.bytes(name_len);
      const std::string_view extra = r.bytes(extra_len);
      r.skip(comment_len);
      if (!r.ok()) return bad("Invalid Central Directory header");

      e.name = (e.flags & kFlagUtf8) ? std::string(raw_name) : decode_cp437(raw_name);
      auto applied = apply_extra_fields(extra, raw_name, e);
      if (!applied) return unexpected(std::move(applied).error().at(record_at));
      if (dir.shift > UINT64_MAX / 2 && e.local_header_offset < 0 - dir.shift) {
        // Moved before the first byte, the header cannot be found: that
        // entry fails to open, as one whose header is not where it says.
        e.local_header_offset = kNoLocalHeader;
      } else if ((e.local_header_offset += dir.shift) >= dir.offset) {
        return bad("A local file entry can't start after the central directory");
      }
      if (e.method == kMethodAes && !e.has_aes_extra)
        return bad("AES encryption without AES extra data field");
      entries.push_back(std::move(e));
    }

    // What may follow the records is a digital signature: its length must
    // stay inside the directory.
    const uint64_t signature_at = dir.offset + r.position();
    if (r.has(4) && r.u32() == kDigitalSignatureSig) {
      const uint16_t len = r.u16();
      if (!r.ok() || !r.has(len))
        return unexpected(invalid("Invalid digital signature header").at(signature_at));
    }

    // Names are indexed only now: the views point into entries that no
    // longer move. emplace keeps the first of equal names.
    a_.index_.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) a_.index_.emplace(entries[i].name, i);
    a_.data_offsets_.assign(entries.size(), 0);
    a_.central_directory_start_ = dir.offset;
    return Unit{};
  }

  Archive& a_;
  ByteSource& src_;
  uint64_t size_;
};

Expected<std::unique_ptr<Archive>, ZipError> Archive::open(std::unique_ptr<ByteSource> source) {
  std::unique_ptr<Archive> a(new Archive());
  a->source_ = std::move(source);
  ArchiveBuilder builder(*a);
  auto built = builder.build();
  if (!built) return unexpected(std::move(built).error());
  return a;
}

const Entry* Archive::find(std::string_view name) const {
  const auto it = index_.find(name);
  return it == index_.end() ? nullptr : &entries_[it->second];
}

Expected<OpenEntry, ZipError> Archive::open_entry(std::string_view name) {
  const Entry* e = find(name);
  if (!e) {
    ZipError missing = ZipError::of(ZipError::Kind::FileNotFound);
    missing.entry = name;
    return unexpected(std::move(missing));
  }
  const uint64_t at = e->local_header_offset;
  // Every failure below names the entry and its local header.
  const auto fail = [&](ZipError error) {
    error.entry = e->name;
    return unexpected(std::move(error).at(at));
  };
  if (e->encrypted()) return fail(unsupported("Password required to decrypt file"));

  uint64_t& data_offset = data_offsets_[static_cast<size_t>(e - entries_.data())];
  if (data_offset == 0) {
    const uint64_t cd = central_directory_start_;
    if (at > cd || cd - at < kLocalSize) return fail(invalid("Invalid local file header"));
    char header[kLocalSize];
    auto read = source_->read_at(at, header, sizeof header);
    if (!read) return fail(std::move(read).error());
    ByteReader r(std::string_view(header, sizeof header));
    if (r.u32() != kLocalSig) return fail(invalid("Invalid local file header"));
    r.skip(22);
    const uint64_t name_len = r.u16();
    const uint64_t extra_len = r.u16();
    const uint64_t start = at + kLocalSize + name_len + extra_len;
    if (start > cd) return fail(invalid("File data can't start after the central directory"));
    data_offset = start;
  }

  if (!method_supported(effective_method(*e)))
    return fail(unsupported("Compression method not supported"));
  if (e->has_aes_extra) return fail(ZipError::of(ZipError::Kind::InvalidPassword));
  return OpenEntry{e, data_offset};
}

Expected<Unit, ZipError> Archive::read(const OpenEntry& open, ByteBuffer& out) {
  if (auto r = read_unverified(open, out); !r) return r;
  return verify(open, out);
}

Expected<Unit, ZipError> Archive::verify(const OpenEntry& open, std::string_view content) {
  if (libdeflate_crc32(0, content.data(), content.size()) == open.entry->crc32) return Unit{};
  return unexpected(at_entry(ZipError::of(ZipError::Kind::Checksum), open));
}

ZipError Archive::at_entry(ZipError error, const OpenEntry& open) {
  error.entry = open.entry->name;
  return std::move(error).at(open.data_offset);
}

Expected<Unit, ZipError> Archive::read_unverified(const OpenEntry& open, ByteBuffer& out) {
  auto r = decode(open, out);
  if (!r) return unexpected(at_entry(std::move(r).error(), open));
  return r;
}

std::optional<Archive::DeflateData> Archive::deflate_data(const OpenEntry& open) const {
  const Entry& e = *open.entry;
  if (effective_method(e) != static_cast<uint16_t>(Method::Deflate)) return std::nullopt;
  const uint64_t size = source_->size();
  const uint64_t len = e.compressed_size;
  if (open.data_offset > size || len > size - open.data_offset) return std::nullopt;
  const std::string_view whole = source_->contiguous();
  return DeflateData{open.data_offset, len,
                     whole.data() ? whole.substr(open.data_offset, len) : std::string_view()};
}

Expected<Unit, ZipError> Archive::read_raw(uint64_t offset, char* dst, size_t len) const {
  // Every source reads at offsets, keeping no position or state of its own.
  return source_->read_at(offset, dst, len);
}

Expected<Unit, ZipError> Archive::decode(const OpenEntry& open, ByteBuffer& out) {
  const Entry& e = *open.entry;
  const uint64_t size = source_->size();
  const uint64_t len = e.compressed_size;
  if (open.data_offset > size || len > size - open.data_offset)
    return unexpected(ZipError::of(ZipError::Kind::SourceEnded).at(size));
  const uint16_t method = effective_method(e);
  const std::string_view whole = source_->contiguous();

  if (whole.data() != nullptr) {
    const std::string_view data = whole.substr(open.data_offset, len);
    return decompressor_.run(method, e.flags, data, e.declared_size, out);
  }
  if (method == static_cast<uint16_t>(Method::Stored)) {
    // Stored data goes straight from the file into the caller's buffer, after
    // the check that Decompressor::run makes of it: no more than recorded.
    if (len > e.declared_size) return unexpected(ZipError::of(ZipError::Kind::LongerThanRecorded));
    if (!out.size_for_overwrite(len)) return out_of_memory();
    return source_->read_at(open.data_offset, out.data(), len);
  }
  if (!compressed_.size_for_overwrite(len)) return out_of_memory();
  if (auto read = source_->read_at(open.data_offset, compressed_.data(), len); !read) return read;
  return decompressor_.run(method, e.flags, compressed_, e.declared_size, out);
}

}  // namespace bc::zip
