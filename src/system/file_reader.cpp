#include "system/file_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/error.h"

namespace bc {

namespace {

std::string io_error(int err) {
  return "IO error: " + os_error_text(err);
}

// Reads up to size bytes at data; returns how many (fewer only at the end
// of the file), or -1 with errno set.
ssize_t read_full(int fd, char* data, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, data + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Expected<std::string_view, std::string> FileReader::read_stream(int fd) {
  constexpr size_t kChunk = 64 * 1024;
  buffer_.clear();
  size_t size = 0;
  for (;;) {
    // Room for at least one chunk more; the buffer at least doubles when it
    // grows, so a long stream costs few copies.
    if (!buffer_.grow_keeping(std::max(size + kChunk, buffer_.capacity()))) {
      return unexpected(io_error(ENOMEM));
    }
    const size_t room = buffer_.size() - size;
    const ssize_t n = read_full(fd, buffer_.data() + size, room);
    if (n < 0) return unexpected(io_error(errno));
    size += static_cast<size_t>(n);
    if (static_cast<size_t>(n) < room) {
      buffer_.truncate(size);
      return buffer_.view();
    }
  }
}

Expected<std::string_view, std::string> FileReader::read(const std::string& path, bool from_stdin) {
  if (from_stdin) return read_stream(STDIN_FILENO);

  int raw;
  do {
    raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) return unexpected(io_error(errno));
  Fd fd(raw);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return unexpected(io_error(errno));
  if (S_ISDIR(st.st_mode)) return unexpected(io_error(EISDIR));
  if (!S_ISREG(st.st_mode)) {
    // A FIFO or a device: read as it comes, now blocking.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return read_stream(fd.get());
  }
  const auto size = static_cast<size_t>(st.st_size);
  if (buffer_.capacity() > kKeptCapacity && size <= kKeptCapacity) buffer_ = ByteBuffer{};
  if (!buffer_.size_for_overwrite(size)) return unexpected(io_error(ENOMEM));
  // A file that changes meanwhile gives what it held up to its size at fstat.
  const ssize_t n = read_full(fd.get(), buffer_.data(), size);
  if (n < 0) return unexpected(io_error(errno));
  buffer_.truncate(static_cast<size_t>(n));
  return buffer_.view();
}

Expected<std::string, std::string> read_whole_file(const std::string& path) {
  int raw = STDIN_FILENO;
  if (path != "-") {
    do {
      raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (raw < 0 && errno == EINTR);
    if (raw < 0) return unexpected(os_error_text(errno));
  }
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t n = read_full(raw, chunk, sizeof chunk);
    if (n < 0) {
      const int err = errno;
      if (raw != STDIN_FILENO) ::close(raw);
      return unexpected(os_error_text(err));
    }
    text.append(chunk, static_cast<size_t>(n));
    if (static_cast<size_t>(n) < sizeof chunk) break;
  }
  if (raw != STDIN_FILENO) ::close(raw);
  return text;
}

}  // namespace bc
