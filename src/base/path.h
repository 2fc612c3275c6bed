// The last component of a '/'-separated path, the one rule behind the
// document's `source` name, image names and the program's own name.
#pragma once

#include <optional>
#include <string_view>

namespace bc {

// The final normal component of path: empty and "." components are skipped
// wherever they are, so "a/b/", "a/b/." and "./b" all give "b". nullopt when
// no component remains ("", "/", ".", "./.") or the final one is "..".
// Only '/' separates; a backslash is part of a name.
constexpr std::optional<std::string_view> last_path_component(std::string_view path) {
  size_t end = path.size();
  while (end > 0) {
    const size_t slash = path.rfind('/', end - 1);
    const size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view component = path.substr(begin, end - begin);
    if (!component.empty() && component != ".") {
      if (component == "..") return std::nullopt;
      return component;
    }
    if (slash == std::string_view::npos) break;
    end = slash;
  }
  return std::nullopt;
}

}  // namespace bc
