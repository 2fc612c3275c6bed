/*
 * Turns command-line paths into the ordered list of batch inputs and gives each one a unique file
 * name below --out-dir. collect records a single file or standard input, or hands a folder to
 * Walker. Walker recurses through sorted entries and keeps the files that selected accepts, and a
 * folder it cannot read becomes an input carrying the error. split_list parses a --files-from
 * list. output_names builds names from relative paths, checking them against case-folded sets of
 * the names and folders already taken.
 */
#include "batch/inputs.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <unordered_set>

#include "base/error.h"

namespace bc::batch {

namespace {

bool matches(const std::string& pattern, std::string_view name, std::string_view relative) {
  const std::string subject(pattern.find('/') == std::string::npos ? name : relative);
  return ::fnmatch(pattern.c_str(), subject.c_str(), FNM_CASEFOLD) == 0;
}

std::string join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && !path.ends_with('/')) path += '/';
  path += name;
  return path;
}

enum class EntryType { File, Folder, Other };

// What an entry of dir is, following a symbolic link only to a file.
EntryType entry_type(int dir, const dirent& entry) {
  // d_type spares a stat call for most entries; symbolic links, and file systems that leave the
  // type unknown, need fstatat.
  switch (entry.d_type) {
    case DT_REG:
      return EntryType::File;
    case DT_DIR:
      return EntryType::Folder;
    case DT_LNK:
    case DT_UNKNOWN:
      break;
    default:
      return EntryType::Other;
  }
  struct stat st;
  if (::fstatat(dir, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryType::Other;
  if (S_ISDIR(st.st_mode)) return EntryType::Folder;
  if (S_ISREG(st.st_mode)) return EntryType::File;
  // Only a symbolic link reaches the second fstatat, which follows it. A link to a folder gives
  // Other, so the walk never recurses through links.
  if (!S_ISLNK(st.st_mode) || ::fstatat(dir, entry.d_name, &st, 0) != 0) return EntryType::Other;
  return S_ISREG(st.st_mode) ? EntryType::File : EntryType::Other;
}

struct Walker {
  const Selection& selection;
  std::vector<Input>& inputs;
  std::string root;

  // Walks the folder at root/relative ("" for root itself).
  void walk(const std::string& relative) {
    const std::string folder = relative.empty() ? root : join(root, relative);
    int fd;
    do {
      fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // fdopendir takes over fd when it succeeds, so only the failure path closes it.
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
      const int err = errno;
      if (fd >= 0) ::close(fd);
      inputs.push_back({folder, relative, "IO error: " + os_error_text(err)});
      return;
    }
    struct Entry {
      std::string name;
      EntryType type;
    };
    std::vector<Entry> entries;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      entries.push_back({std::string(name), entry_type(::dirfd(dir), *entry)});
    }
    ::closedir(dir);
    // Sorting makes the input order the same on every run over the same tree, whatever order
    // readdir returns.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& entry : entries) {
      const std::string rel = join(relative, entry.name);
      if (entry.type == EntryType::Folder) {
        walk(rel);
      } else if (entry.type == EntryType::File && selected(selection, entry.name, rel)) {
        Input input{join(root, rel), rel, {}};
        // Lock files are still listed, so that run_job can record them as skipped.
        input.lock_file = is_lock_file_name(entry.name);
        inputs.push_back(std::move(input));
      }
    }
  }
};

}  // namespace

bool selected(const Selection& selection, std::string_view name, std::string_view relative) {
  bool taken = false;
  if (selection.include.empty()) {
    for (std::string_view pattern : kDefaultInclude) {
      taken = taken || matches(std::string(pattern), name, relative);
    }
  } else {
    for (const std::string& pattern : selection.include) {
      taken = taken || matches(pattern, name, relative);
    }
  }
  if (!taken) return false;
  for (const std::string& pattern : selection.exclude) {
    if (matches(pattern, name, relative)) return false;
  }
  return true;
}

bool is_lock_file_name(std::string_view name) {
  return name.starts_with("~$");
}

void collect(std::string_view path, const Selection& selection, std::vector<Input>& inputs) {
  const std::string p(path);
  if (path == "-") {
    Input input{p, p, {}};
    input.from_stdin = true;
    inputs.push_back(std::move(input));
    return;
  }
  struct stat st;
  if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    Walker{selection, inputs, p}.walk("");
    return;
  }
  // A file named directly is taken whatever its name; a missing one gets its
  // error when it is read.
  const size_t slash = path.find_last_of('/');
  Input input{p, p, {}};
  input.lock_file =
      is_lock_file_name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  inputs.push_back(std::move(input));
}

std::vector<std::string_view> split_list(std::string_view text) {
  // Any NUL in the text makes the whole list NUL-separated, so names holding a newline survive;
  // for example, "a\0b\n" gives "a" and "b\n".
  const char separator = text.find('\0') != std::string_view::npos ? '\0' : '\n';
  std::vector<std::string_view> paths;
  while (!text.empty()) {
    const size_t end = text.find(separator);
    std::string_view entry = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Only the line form drops a trailing "\r", for lists written with CRLF endings.
    if (separator == '\n' && entry.ends_with('\r')) entry.remove_suffix(1);
    if (!entry.empty()) paths.push_back(entry);
  }
  return paths;
}

namespace {

std::string fold(std::string_view s) {
  std::string folded(s);
  for (char& c : folded) {
    // Only ASCII letters are folded; every other byte, including the bytes of UTF-8 letters, stays
    // as it is.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// The relative path made safe below a folder: no leading "/", no "."
// components, ".." written "__"; "" when nothing is left.
std::string contained(std::string_view path) {
  std::string out;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty parts come from leading, doubled or trailing slashes: "/a//./b" becomes "a/b".
    if (part.empty() || part == ".") continue;
    if (!out.empty()) out += '/';
    // Writing ".." as "__" keeps every name inside the --out-dir folder.
    out += part == ".." ? std::string_view("__") : part;
  }
  return out;
}

}  // namespace

std::vector<std::string> output_names(const std::vector<Input>& inputs,
                                      std::string_view extension) {
  std::vector<std::string> names;
  names.reserve(inputs.size());
  std::unordered_set<std::string> files;    // folded names given so far
  std::unordered_set<std::string> folders;  // folded folders they need
  for (const Input& input : inputs) {
    std::string base = input.from_stdin ? std::string("standard-input") : contained(input.relative);
    // A path made only of "." parts and slashes leaves nothing, so it falls back to "document".
    if (base.empty()) base = "document";
    std::string name = base + std::string(extension);
    // A name must match neither an earlier file nor a folder an earlier name needs. For example,
    // "A.docx" and then "a.docx" give "A.docx.json" and "a.docx~2.json".
    for (unsigned n = 2; files.contains(fold(name)) || folders.contains(fold(name)); ++n) {
      name = base + "~" + std::to_string(n) + std::string(extension);
    }
    files.insert(fold(name));
    // Each prefix that ends before a "/" is recorded as a folder, so a later input cannot get a
    // file of that name: "x/y.json" reserves "x".
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
      folders.insert(fold(std::string_view(name).substr(0, slash)));
    }
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace bc::batch
