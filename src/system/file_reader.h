// Reading a file or a stream whole: the documents of a batch, one after
// another through one reused buffer, and small text files such as a list of
// paths.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace bc {

class FileReader {
 public:
  FileReader() = default;
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // The bytes of the file at path, or of standard input when from_stdin;
  // valid until the next read. Opening does not block on a FIFO without a
  // writer (it reads as empty). Fails with "IO error: " and the OS error's
  // text.
  Expected<std::string_view, std::string> read(const std::string& path, bool from_stdin = false);

  // Regular files at least this large are mapped rather than read.
  static constexpr size_t kMapFrom = size_t{16} << 20;

 private:
  void release_map();
  Expected<std::string_view, std::string> read_stream(int fd);
  bool reserve(size_t size);

  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  void* map_ = nullptr;
  size_t map_size_ = 0;
};

// Reads the whole file at path ("-": standard input) into a string; for the
// --files-from list. Fails with the OS error's text.
Expected<std::string, std::string> read_whole_file(const std::string& path);

}  // namespace bc
