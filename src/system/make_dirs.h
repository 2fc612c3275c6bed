// Making a folder and the folders above it.
#pragma once

#include <string>

#include "base/expected.h"

namespace bc {

// Makes path a folder, as `mkdir -p` does: each missing folder on the way is
// made with 0777 less the umask, and those already there are kept. Succeeds
// when path ends up a folder (or a link to one). Fails with os_error_text()
// of the first refusal, or of ENOTDIR when something else is in the way.
Expected<Unit, std::string> make_dirs(const std::string& path);

}  // namespace bc
