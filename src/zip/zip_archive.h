// A ZIP archive reader: central directory (with ZIP64), entry names in UTF-8
// or code page 437, lookup by exact name, and whole-entry reads through the
// methods stored, deflate, Deflate64, bzip2, LZMA, Zstandard and XZ, with the
// CRC-32 verified. Knows nothing about Word documents.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/byte_buffer.h"
#include "base/expected.h"
#include "zip/byte_source.h"
#include "zip/decompress.h"
#include "zip/zip_error.h"

namespace bc::zip {

struct Entry {
  std::string name;     // decoded: UTF-8 (flag bit 11) or code page 437
  uint16_t flags = 0;   // general-purpose bit flags
  uint16_t method = 0;  // compression method number
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;
  uint64_t declared_size = 0;  // uncompressed size, ZIP64 included
  uint64_t local_header_offset = 0;
  bool encrypted() const { return flags & 1; }
  bool has_aes_extra = false;  // carries an AES (0x9901) extra field
  uint16_t aes_method = 0;     // the real method from the AES extra field
};

// An entry that open_entry() accepted: its data offset is known.
struct OpenEntry {
  const Entry* entry = nullptr;
  uint64_t data_offset = 0;
};

class Archive {
 public:
  // Reads the end-of-central-directory record (searching backwards, so an
  // archive comment is allowed; when no record's comment ends at the end of
  // the file, the last one followed by other bytes whose directory is there),
  // the ZIP64 records when present, and the whole central directory into a
  // name index. A directory that is not at its recorded offset but ends right
  // before the end records is read from there, every local-header offset
  // moved by the same amount (data in front of the archive). Fails with Io,
  // SourceEnded, OutOfMemory, Invalid or Unsupported.
  static Expected<std::unique_ptr<Archive>, ZipError> open(std::unique_ptr<ByteSource> source);

  // The entry with exactly this decoded name, or nullptr. When several
  // entries have the same name, the first in the central directory wins.
  const Entry* find(std::string_view name) const;
  const std::vector<Entry>& entries() const { return entries_; }

  // Finds the entry and checks it can be read: FileNotFound, Unsupported
  // "Password required to decrypt file" (encrypted), Invalid "Invalid local
  // file header", Unsupported "Compression method not supported",
  // InvalidPassword (AES data without the encrypted flag), or Io and
  // SourceEnded. Errors name the entry; all but FileNotFound carry the
  // offset of its local header.
  Expected<OpenEntry, ZipError> open_entry(std::string_view name);

  // Decompresses the whole entry into out (replacing its content, reusing its
  // capacity) and verifies the CRC-32. The recorded size bounds the content
  // but is never trusted for allocation. Fails with Checksum, a
  // decompressor's failure (Decompress, LongerThanRecorded, OutOfMemory),
  // SourceEnded when the data runs past the end of the source, or Io; the
  // error names the entry and the offset of its data. out's content is then
  // unspecified.
  Expected<Unit, ZipError> read(const OpenEntry& entry, ByteBuffer& out);

  // read in two steps, so the check can run while the content is used:
  // decompress without the CRC-32, then check it. verify is safe to call
  // from another thread than the one reading (it touches no shared state).
  Expected<Unit, ZipError> read_unverified(const OpenEntry& entry, ByteBuffer& out);

  // For a caller that inflates an entry itself: where the entry's deflate
  // data lies, a view of it when the source is held whole. nullopt when the
  // entry is not plain deflate or its data runs past the source;
  // read_unverified then says why.
  struct DeflateData {
    uint64_t offset = 0;
    uint64_t size = 0;
    std::string_view bytes;  // the data itself, or empty when it is to be read
  };
  std::optional<DeflateData> deflate_data(const OpenEntry& entry) const;
  // Reads len bytes at offset of the source into dst. Unlike every other
  // member, safe to call while another thread uses the archive.
  Expected<Unit, ZipError> read_raw(uint64_t offset, char* dst, size_t len) const;
  static Expected<Unit, ZipError> verify(const OpenEntry& entry, std::string_view content);

  ByteSource& source() { return *source_; }

 private:
  Archive() = default;
  // read_unverified without naming the entry in its errors.
  Expected<Unit, ZipError> decode(const OpenEntry& entry, ByteBuffer& out);
  // error, naming the entry and, unless it has a closer one, its data offset.
  static ZipError at_entry(ZipError error, const OpenEntry& entry);
  std::unique_ptr<ByteSource> source_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string_view, size_t> index_;  // views into entries_ names
  std::vector<uint64_t> data_offsets_;                  // cached; 0 = not yet read
  uint64_t central_directory_start_ = 0;
  Decompressor decompressor_;
  ByteBuffer compressed_;  // compressed bytes of file sources, reused between reads
  friend class ArchiveBuilder;
};

}  // namespace bc::zip
