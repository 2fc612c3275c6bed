// The records' destination: whole lines written at once, and what an earlier
// run left in the file for --resume.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/expected.h"

namespace bc::batch {

// Writes head, document and tail to fd as one line: one writev, continued
// only when the system takes part of it (a full disk, a pipe that is
// read slowly), so lines of different records never mix. Fails with the OS
// error's text.
Expected<Unit, std::string> write_record(int fd, std::string_view head, std::string_view document,
                                         std::string_view tail);

struct ResumeScan {
  std::unordered_set<std::string> ok_keys;  // resume_key of every record whose status is "ok"
  uint64_t cut_bytes = 0;                   // of a partial last line, truncated away
};

// Reads the JSON Lines file open in fd (read-write) from the start, in
// pieces however long its lines, and collects the keys of the inputs recorded ok. A last
// line without its newline (a run killed in mid-write) is truncated away,
// so appending continues on a line of its own. Lines that are no record are
// ignored.
Expected<ResumeScan, std::string> scan_for_resume(int fd);

}  // namespace bc::batch
