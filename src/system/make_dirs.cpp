#include "system/make_dirs.h"

#include <errno.h>
#include <sys/stat.h>

#include "base/error.h"

namespace bc {

Expected<Unit, std::string> make_dirs(const std::string& path) {
  // Each prefix that ends before a slash, then the whole path. A folder that
  // is there already answers EEXIST, as does a file in the way: the stat at
  // the end tells them apart.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && prefix.back() != '/' && ::mkdir(prefix.c_str(), 0777) != 0 &&
        errno != EEXIST) {
      return unexpected(os_error_text(errno));
    }
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return unexpected(os_error_text(errno));
  if (!S_ISDIR(st.st_mode)) return unexpected(os_error_text(ENOTDIR));
  return Unit{};
}

}  // namespace bc
