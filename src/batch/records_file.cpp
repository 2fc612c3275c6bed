/*
 * Writes each record with writev and, before a resumed run appends, scans the existing records
 * file. scan_for_resume reads it in 1 MiB pieces, hands read_record_key only each line's first 256
 * KiB, and truncates an unfinished last line so new records start on their own line.
 */
#include "batch/records_file.h"

#include <errno.h>
#include <sys/uio.h>
#include <unistd.h>

#include <memory>

#include "base/error.h"
#include "batch/record.h"

namespace bc::batch {

Expected<Unit, std::string> write_record(int fd, std::string_view head, std::string_view document,
                                         std::string_view tail) {
  iovec pieces[3] = {
      {const_cast<char*>(head.data()), head.size()},
      {const_cast<char*>(document.data()), document.size()},
      {const_cast<char*>(tail.data()), tail.size()},
  };
  iovec* next = pieces;
  // left counts the pieces not yet fully written and next points at the first of them.
  int left = 3;
  while (left > 0) {
    const ssize_t n = ::writev(fd, next, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(os_error_text(errno));
    }
    // A write that takes nothing would loop forever, so it fails instead.
    if (n == 0) return unexpected(std::string("failed to write whole buffer"));
    auto taken = static_cast<size_t>(n);
    // Whole pieces taken are dropped and the next is advanced past its taken bytes; with pieces of
    // 10, 100 and 2 bytes, a write of 50 leaves 60 bytes of the document.
    while (left > 0 && taken >= next->iov_len) {
      taken -= next->iov_len;
      ++next;
      --left;
    }
    if (left > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + taken;
      next->iov_len -= taken;
    }
  }
  return Unit{};
}

Expected<ResumeScan, std::string> scan_for_resume(int fd) {
  // A record's path and status come first; a longer start than this is
  // not one this program wrote.
  constexpr size_t kHeadLimit = 256 * 1024;
  constexpr size_t kChunk = 1 << 20;
  ResumeScan scan;
  std::unique_ptr<char[]> chunk(new char[kChunk]);
  std::string head;       // the current line's start, up to kHeadLimit
  uint64_t offset = 0;    // bytes read so far
  uint64_t line_end = 0;  // offset just after the last newline
  bool line_open = false;
  for (;;) {
    const ssize_t n = ::pread(fd, chunk.get(), kChunk, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(os_error_text(errno));
    }
    if (n == 0) break;
    std::string_view data(chunk.get(), static_cast<size_t>(n));
    while (!data.empty()) {
      const size_t newline = data.find('\n');
      const std::string_view piece = data.substr(0, newline);
      if (head.size() < kHeadLimit) head.append(piece.substr(0, kHeadLimit - head.size()));
      line_open = true;
      if (newline == std::string_view::npos) break;
      if (auto key = read_record_key(head); key && key->status == "ok") {
        scan.ok_keys.insert(std::move(key->key));
      }
      head.clear();
      line_open = false;
      // line_end is the absolute file offset after this newline: the chunk's start plus the
      // newline's position within it.
      line_end = offset + (data.data() - chunk.get()) + newline + 1;
      data.remove_prefix(newline + 1);
    }
    offset += static_cast<uint64_t>(n);
  }
  // E.g. 1000 bytes read with the last newline at byte 899 gives line_end 900 and cuts the final
  // 100 bytes.
  if (line_open && offset > line_end) {
    if (::ftruncate(fd, static_cast<off_t>(line_end)) != 0) {
      return unexpected(os_error_text(errno));
    }
    scan.cut_bytes = offset - line_end;
  }
  return scan;
}

}  // namespace bc::batch
