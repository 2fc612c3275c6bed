// An output file written so that a failure never costs the file that was
// there before: brindlecut's --output and each of brindlecut-batch's
// --out-dir files.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/expected.h"

namespace bc {

struct OutputFileError {
  enum class Stage {
    Create,  // the file (or the file beside it) could not be made
    Write,   // the content could not be written whole, or not put in place
  };
  Stage stage;
  std::string text;  // os_error_text() of the failure, or the writer's text
};

// Writes the whole content to an open descriptor; fails with the error's
// text. May be called a second time, on another descriptor, and must then
// write the same bytes again.
using ContentWriter = std::function<Expected<Unit, std::string>(int fd)>;

// Writes the content that write produces to the file at path.
//
// A regular file, or a path that names nothing yet, is replaced whole: the
// content goes to a new file in the same folder, which is renamed over the
// path once it is complete. On a failure that file is removed and the path
// is left as it was: absent, or with its old content. A symbolic link keeps
// pointing where it did, and the file it names is the one replaced. An
// existing file keeps its permission bits (and its owner and group, where
// the process may set them); a new one gets 0666 less the umask. A file that
// may not be written fails as opening it would ("Permission denied ...").
//
// Anything else (a FIFO, a terminal, a device, a descriptor named through
// /proc such as /dev/stdout) is opened, truncated and written in place; so
// is an existing file whose folder takes no new file from this process, or
// that may not be renamed over, as a folder with the sticky bit may refuse.
//
// Fails with Stage::Create and the OS text when the file cannot be opened or
// made, with Stage::Write and the writer's or the OS text when writing,
// closing or renaming fails.
Expected<Unit, OutputFileError> write_output_file(const std::string& path,
                                                  const ContentWriter& write);

// The same, for content that is already whole in memory.
Expected<Unit, OutputFileError> write_output_file(const std::string& path, std::string_view data);

}  // namespace bc
