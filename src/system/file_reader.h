// Reading a file or a stream whole: the documents of a batch, one after
// another through one reused buffer, and small text files such as a list of
// paths.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/byte_buffer.h"
#include "base/expected.h"

namespace bc {

// Files are read, never mapped: a mapped file that another process
// truncates raises SIGBUS on the next access, which would end the whole
// run, while a read simply returns what the file holds at that moment.
class FileReader {
 public:
  // The bytes of the file at path, or of standard input when from_stdin;
  // valid until the next read. A regular file gives at most the size it had
  // when opened, fewer when it shrinks meanwhile. Opening does not block on
  // a FIFO without a writer (it reads as empty). Fails with "IO error: " and
  // the OS error's text.
  Expected<std::string_view, std::string> read(const std::string& path, bool from_stdin = false);

  // A buffer grown past this for a large file is given back before a
  // smaller file is read, so that one large document does not hold its
  // memory for the rest of the run.
  static constexpr size_t kKeptCapacity = size_t{64} << 20;

 private:
  Expected<std::string_view, std::string> read_stream(int fd);

  ByteBuffer buffer_;
};

// Reads the whole file at path ("-": standard input) into a string; for the
// --files-from list. Fails with the OS error's text.
Expected<std::string, std::string> read_whole_file(const std::string& path);

}  // namespace bc
