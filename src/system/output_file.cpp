#include "system/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "base/write.h"

namespace bc {
namespace {

using Stage = OutputFileError::Stage;

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;
// Tries at a free name for the new file before giving up.
constexpr int kMaxNameTries = 100;

Unexpected<OutputFileError> failure(Stage stage, std::string text) {
  return unexpected(OutputFileError{stage, std::move(text)});
}

int open_retrying(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The folder part of path with its final slash; empty for a bare name.
std::string_view folder_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

bool on_procfs(std::string_view folder) {
  const std::string dir = folder.empty() ? std::string(".") : std::string(folder);
  struct statfs fs {};
  return ::statfs(dir.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The target of the symbolic link at path, or empty when it cannot be read.
std::string read_link(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < target.size()) {
      target.resize(static_cast<size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// Where a path leads once its symbolic links are followed.
struct Destination {
  enum class Kind {
    InPlace,   // not a regular file, or a path that opening will refuse
    New,       // nothing there yet
    Existing,  // a regular file
  };
  Kind kind = Kind::InPlace;
  std::string path;   // the end of the chain of links
  struct stat st {};  // of an Existing file
};

Destination destination_of(const std::string& path) {
  using Kind = Destination::Kind;
  std::string at = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      // A missing folder on the way shows when the new file is made in it.
      // An empty name, or one that ends in a slash, is no file to make:
      // opening it says why.
      if (errno == ENOENT && !at.empty() && at.back() != '/') return {Kind::New, at, {}};
      return {};
    }
    if (S_ISREG(st.st_mode)) return {Kind::Existing, at, st};
    if (!S_ISLNK(st.st_mode) || links == kMaxLinks) return {};
    // The links under /proc (/dev/stdout leads to one) stand for open
    // descriptors: the path they show is no place to put a new file.
    const std::string_view folder = folder_of(at);
    if (on_procfs(folder)) return {};
    std::string target = read_link(at);
    if (target.empty()) return {};
    at = target.front() == '/' ? std::move(target) : std::string(folder) + target;
  }
}

// A name for the new file in folder, drawn at random so that runs writing
// into one folder at once do not meet; hidden, so a listing does not show it
// while it is written.
std::string temporary_name(std::string_view folder) {
  static std::atomic<uint64_t> counter{0};
  uint64_t r = 0;
  if (::getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    r = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
        (counter.fetch_add(1) * 0x9e3779b97f4a7c15u);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name(folder);
  name += ".brindlecut-";
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(r >> shift) & 0xf];
  name += ".tmp";
  return name;
}

Expected<Unit, OutputFileError> write_in_place(const std::string& path,
                                               const ContentWriter& write) {
  const int fd = open_retrying(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return failure(Stage::Create, os_error_text(errno));
  auto written = write(fd);
  ::close(fd);  // a failed close is not reported
  if (!written) return failure(Stage::Write, std::move(written.error()));
  return Unit{};
}

// Writes the content to a new file beside the destination and renames it
// over the destination. False when the destination, an existing file, is to
// be written in place instead: its folder takes no new file from us, or the
// new file cannot be given its permission bits, or the rename is refused.
Expected<bool, OutputFileError> replace(const Destination& d, const ContentWriter& write) {
  const bool existing = d.kind == Destination::Kind::Existing;
  // The file itself would have refused us: so it still does.
  if (existing && ::faccessat(AT_FDCWD, d.path.c_str(), W_OK, AT_EACCESS) != 0)
    return failure(Stage::Create, os_error_text(errno));

  std::string temp;
  int fd = -1;
  for (int tries = 0; tries < kMaxNameTries && fd < 0; ++tries) {
    temp = temporary_name(folder_of(d.path));
    // A new file gets 0666 less the umask, as the file itself would have;
    // an existing one's bits are copied once the file is ours alone.
    fd = open_retrying(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existing ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int err = errno;
    if (existing && (err == EACCES || err == EPERM)) return false;
    return failure(Stage::Create, os_error_text(err));
  }
  const auto discard = [&] { ::unlink(temp.c_str()); };

  if (existing) {
    // Owner and group where we may set them (a change of owner clears the
    // set-ID bits, which the mode then puts back); elsewhere they are ours.
    [[maybe_unused]] const int owned = ::fchown(fd, d.st.st_uid, d.st.st_gid);
    if (::fchmod(fd, d.st.st_mode & 07777) != 0) {
      ::close(fd);
      discard();
      return false;
    }
  }

  auto written = write(fd);
  if (!written) {
    ::close(fd);
    discard();
    return failure(Stage::Write, std::move(written.error()));
  }
  // Unlike in place, a failed close here means the content may be lost.
  if (::close(fd) != 0) {
    const int err = errno;
    discard();
    return failure(Stage::Write, os_error_text(err));
  }
  if (::rename(temp.c_str(), d.path.c_str()) != 0) {
    const int err = errno;
    discard();
    if (existing && (err == EACCES || err == EPERM)) return false;
    return failure(Stage::Write, os_error_text(err));
  }
  return true;
}

}  // namespace

Expected<Unit, OutputFileError> write_output_file(const std::string& path,
                                                  const ContentWriter& write) {
  const Destination d = destination_of(path);
  if (d.kind != Destination::Kind::InPlace) {
    auto replaced = replace(d, write);
    if (!replaced) return unexpected(std::move(replaced).error());
    if (replaced.value()) return Unit{};
  }
  return write_in_place(path, write);
}

Expected<Unit, OutputFileError> write_output_file(const std::string& path, std::string_view data) {
  return write_output_file(path, [data](int fd) { return write_all(fd, data); });
}

}  // namespace bc
