// ByteSource: where a ZIP archive's bytes come from (a file or memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "zip/zip_error.h"

namespace bc::zip {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Total size in bytes.
  virtual uint64_t size() const = 0;
  // Reads exactly len bytes at offset into dst. Fails with Io (the OS text)
  // or SourceEnded when the source ends early; the error's offset is where
  // the read stopped. Keeps no state: two threads may read at once.
  virtual Expected<Unit, ZipError> read_at(uint64_t offset, void* dst, size_t len) = 0;
  // When the whole source is in memory, a view of it; otherwise empty and
  // data() == nullptr. Lets readers skip a copy.
  virtual std::string_view contiguous() const { return {}; }
};

// The most that an input which is not a regular file may hold: it is read
// whole into memory before the archive is opened.
inline constexpr uint64_t kMaxStreamBytes = uint64_t{4} << 30;

// Regular files up to this size are read whole with one call and opened
// from memory: a small document is otherwise a dozen short reads (the tail,
// the directory, then a local header and an entry at a time).
inline constexpr uint64_t kWholeFileBytes = uint64_t{1} << 20;

// Opens path read-only, without waiting for a writer (a FIFO that has none
// reads as empty). A regular file up to kWholeFileBytes is read into memory
// at once; a larger one, a block device or a directory is read where it
// lies; anything else (a pipe, a FIFO, a character device such as a
// terminal) is read to its end into memory first, holding at most
// stream_limit bytes. Fails with Io: the OS text of why the path cannot be
// opened or read, or "Input that is not a regular file is larger than N
// bytes"; or OutOfMemory.
Expected<std::unique_ptr<ByteSource>, ZipError> open_file_source(
    const std::string& path, uint64_t stream_limit = kMaxStreamBytes);

// The same over an open descriptor, standard input say, read from where it
// stands (a regular file from its start), without changing its flags. The
// descriptor stays the caller's: the source reads a duplicate of it.
Expected<std::unique_ptr<ByteSource>, ZipError> open_descriptor_source(
    int fd, uint64_t stream_limit = kMaxStreamBytes);

// A source over bytes the caller keeps alive for the source's lifetime.
std::unique_ptr<ByteSource> memory_source(std::string_view bytes);

}  // namespace bc::zip
