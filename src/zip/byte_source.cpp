#include "zip/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/byte_buffer.h"
#include "base/error.h"

namespace bc::zip {
namespace {

ZipError ended_at(uint64_t offset) {
  return ZipError::of(ZipError::Kind::SourceEnded).at(offset);
}

class FileSource final : public ByteSource {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  uint64_t size() const override { return size_; }

  Expected<Unit, ZipError> read_at(uint64_t offset, void* dst, size_t len) override {
    auto* p = static_cast<char*>(dst);
    while (len > 0) {
      // pread takes a signed offset; anything beyond it cannot be in the file.
      if (offset > static_cast<uint64_t>(INT64_MAX)) return unexpected(ended_at(offset));
      const ssize_t n = ::pread(fd_, p, len, static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        return unexpected(ZipError::io_errno(errno).at(offset));
      }
      if (n == 0) return unexpected(ended_at(offset));
      p += n;
      len -= static_cast<size_t>(n);
      offset += static_cast<uint64_t>(n);
    }
    return Unit{};
  }

 private:
  int fd_;
  uint64_t size_;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}

  uint64_t size() const override { return bytes_.size(); }

  Expected<Unit, ZipError> read_at(uint64_t offset, void* dst, size_t len) override {
    if (offset > bytes_.size()) return unexpected(ended_at(offset));
    if (len > bytes_.size() - offset) return unexpected(ended_at(bytes_.size()));
    if (len > 0) std::memcpy(dst, bytes_.data() + offset, len);
    return Unit{};
  }

  std::string_view contiguous() const override { return bytes_; }

 private:
  std::string_view bytes_;
};

// Bytes read from a stream, owned by the source.
class BufferSource final : public ByteSource {
 public:
  explicit BufferSource(ByteBuffer bytes) : bytes_(std::move(bytes)), view_(bytes_.view()) {}

  uint64_t size() const override { return view_.size(); }
  Expected<Unit, ZipError> read_at(uint64_t offset, void* dst, size_t len) override {
    return view_.read_at(offset, dst, len);
  }
  std::string_view contiguous() const override { return view_.contiguous(); }

 private:
  ByteBuffer bytes_;
  MemorySource view_;
};

// The first block for a stream: a pipe hands over at most this much at once.
constexpr uint64_t kFirstStreamBlock = uint64_t{64} << 10;

// Reads fd into bytes from have on, until the buffer is full or the input
// ends; returns how many bytes the buffer then holds. With at_offsets, byte
// i of the buffer comes from offset i of the file, wherever the descriptor
// stands; otherwise the input is read as it comes.
Expected<uint64_t, ZipError> fill(int fd, ByteBuffer& bytes, uint64_t have,
                                  bool at_offsets = false) {
  while (have < bytes.size()) {
    const ssize_t n =
        at_offsets ? ::pread(fd, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have))
                   : ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(ZipError::io_errno(errno).at(have));
    }
    if (n == 0) break;
    have += static_cast<uint64_t>(n);
  }
  return have;
}

// Reads fd to its end, keeping at most limit bytes: one byte more is the
// proof that the stream is too large.
Expected<ByteBuffer, ZipError> read_stream(int fd, uint64_t limit) {
  ByteBuffer bytes;
  uint64_t have = 0;
  while (have == bytes.size()) {
    if (have > limit) {
      return unexpected(ZipError::io("Input that is not a regular file is larger than " +
                                     std::to_string(limit) + " bytes"));
    }
    // The buffer doubles as it grows, so the copies add up to the content.
    const uint64_t most = limit == UINT64_MAX ? limit : limit + 1;
    const uint64_t want = std::min(std::max(have * 2, kFirstStreamBlock), most);
    if (!bytes.grow_keeping(want)) return unexpected(ZipError::of(ZipError::Kind::OutOfMemory));
    auto filled = fill(fd, bytes, have);
    if (!filled) return unexpected(std::move(filled).error());
    have = *filled;
  }
  bytes.truncate(have);
  return bytes;
}

// Reads the first size bytes of a regular file; fewer when it has shrunk.
Expected<ByteBuffer, ZipError> read_whole(int fd, uint64_t size) {
  ByteBuffer bytes;
  if (!bytes.grow_keeping(size)) return unexpected(ZipError::of(ZipError::Kind::OutOfMemory));
  auto filled = fill(fd, bytes, 0, true);
  if (!filled) return unexpected(std::move(filled).error());
  bytes.truncate(*filled);
  return bytes;
}

Expected<std::unique_ptr<ByteSource>, ZipError> source_of(int fd, const struct stat& st,
                                                          uint64_t stream_limit) {
  if (S_ISREG(st.st_mode) && st.st_size > 0 &&
      static_cast<uint64_t>(st.st_size) <= kWholeFileBytes) {
    auto bytes = read_whole(fd, static_cast<uint64_t>(st.st_size));
    if (!bytes) return unexpected(std::move(bytes).error());
    ::close(fd);
    return std::unique_ptr<ByteSource>(std::make_unique<BufferSource>(std::move(bytes).value()));
  }
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
    const uint64_t size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return std::unique_ptr<ByteSource>(std::make_unique<FileSource>(fd, size));
  }
  if (S_ISBLK(st.st_mode)) {
    // Seekable, but its size is only told by seeking to its end.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) return unexpected(ZipError::io_errno(errno));
    return std::unique_ptr<ByteSource>(
        std::make_unique<FileSource>(fd, static_cast<uint64_t>(end)));
  }
  // Pipes, FIFOs and character devices cannot be read at an offset, and tell
  // no size: the archive is read from memory instead.
  auto bytes = read_stream(fd, stream_limit);
  if (!bytes) return unexpected(std::move(bytes).error());
  ::close(fd);
  return std::unique_ptr<ByteSource>(std::make_unique<BufferSource>(std::move(bytes).value()));
}

// source_of over a descriptor the source is to own: closed on failure.
Expected<std::unique_ptr<ByteSource>, ZipError> source_of_owned(int fd, uint64_t stream_limit) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return unexpected(ZipError::io_errno(err));
  }
  auto source = source_of(fd, st, stream_limit);
  if (!source) ::close(fd);
  return source;
}

}  // namespace

Expected<std::unique_ptr<ByteSource>, ZipError> open_file_source(const std::string& path,
                                                                 uint64_t stream_limit) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer, for ever if none
  // comes. Reads are to wait for data, so the flag goes again at once.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return unexpected(ZipError::io_errno(errno));
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    const int err = errno;
    ::close(fd);
    return unexpected(ZipError::io_errno(err));
  }
  return source_of_owned(fd, stream_limit);
}

Expected<std::unique_ptr<ByteSource>, ZipError> open_descriptor_source(int fd,
                                                                       uint64_t stream_limit) {
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return unexpected(ZipError::io_errno(errno));
  return source_of_owned(own, stream_limit);
}

std::unique_ptr<ByteSource> memory_source(std::string_view bytes) {
  return std::make_unique<MemorySource>(bytes);
}

}  // namespace bc::zip
