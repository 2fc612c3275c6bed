#include "zip/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
        return unexpected(ZipError::io(os_error_text(errno)).at(offset));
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

}  // namespace

Expected<std::unique_ptr<ByteSource>, ZipError> open_file_source(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return unexpected(ZipError::io(os_error_text(errno)));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return unexpected(ZipError::io(os_error_text(err)));
  }
  // A pipe or device reports no size; it reads as an empty archive.
  const uint64_t size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  return std::unique_ptr<ByteSource>(std::make_unique<FileSource>(fd, size));
}

std::unique_ptr<ByteSource> memory_source(std::string_view bytes) {
  return std::make_unique<MemorySource>(bytes);
}

}  // namespace bc::zip
