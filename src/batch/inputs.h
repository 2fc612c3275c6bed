// The inputs of a batch: files named on the command line or in a list,
// folders walked for documents, and "-" for standard input; and the names
// their JSON files get below --out-dir.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bc::batch {

struct Input {
  std::string path;         // as opened, and as the record shows it
  std::string relative;     // below its folder argument; the path itself for a named file
  std::string error;        // a folder that could not be read: the record's message
  bool lock_file = false;   // Word's "~$name.docx" of an open document: skipped
  bool from_stdin = false;  // "-": the document comes on standard input
};

// Which files a folder walk takes. A pattern without "/" is matched against
// the file name, one with "/" against the path below the folder argument;
// matching ignores ASCII case, and "*" and "?" match "/" too.
struct Selection {
  std::vector<std::string> include;  // empty: the Word document extensions
  std::vector<std::string> exclude;
};

// The patterns taken when Selection::include is empty.
inline constexpr std::string_view kDefaultInclude[] = {"*.docx", "*.docm", "*.dotx", "*.dotm"};

// True when a file of this name, at this path below its folder argument, is
// taken by selection.
bool selected(const Selection& selection, std::string_view name, std::string_view relative);

// True for the name of a lock file Word keeps beside an open document.
bool is_lock_file_name(std::string_view name);

// Appends the inputs of one path to inputs: a folder is walked (recursively,
// entries sorted by name, symbolic links to folders not followed, files that
// selection does not take and non-regular files left out); anything else is
// one input, whatever its name, and "-" is standard input. A folder that
// cannot be read becomes an input carrying the error.
void collect(std::string_view path, const Selection& selection, std::vector<Input>& inputs);

// The paths of a --files-from list: NUL-separated when the text holds a NUL,
// otherwise one a line (a carriage return before the line feed dropped);
// empty entries are left out.
std::vector<std::string_view> split_list(std::string_view text);

// The relative path of each input's file below --out-dir: its relative
// path with extension (".json" or ".md") appended, where a leading "/" is dropped, "." components
// left out and ".." written "__". A name already given to an earlier input
// or used as a folder, ignoring ASCII case, gets "~2", "~3", ... before
// the extension, so no two inputs share a file even on a case-insensitive
// file system.
std::vector<std::string> output_names(const std::vector<Input>& inputs,
                                      std::string_view extension = ".json");

}  // namespace bc::batch
