/*
 * Tests last_path_component: the last '/'-separated name, with empty and '.' components skipped,
 * or nullopt when no name is left or that name is '..'.
 */
#include "base/path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <utility>

namespace bc {
namespace {

TEST(LastPathComponent, SkipsEmptyAndDotComponentsAndRefusesDotDot) {
  // '..' is refused only as the last name; in "../a" it is passed over. Names that merely start or
  // end with dots are ordinary names.
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"a", "a"},
      {"dir/a", "a"},
      {"/abs/dir/a", "a"},
      {"dir/a/", "a"},
      {"dir//a//", "a"},
      {"dir/a/.", "a"},
      {"dir/a/././/", "a"},
      {"./a", "a"},
      {"dir/./a", "a"},
      {".a", ".a"},
      {"a.", "a."},
      {"...", "..."},
      {"..a", "..a"},
      {"dir\\a", "dir\\a"},  // only '/' separates
      {"..", std::nullopt},
      {"dir/..", std::nullopt},
      {"dir/../.", std::nullopt},
      {"../a", "a"},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"//", std::nullopt},
      {".", std::nullopt},
      {"./", std::nullopt},
      {"/.", std::nullopt},
      {"./.", std::nullopt},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(last_path_component(path), name) << path;
}

TEST(LastPathComponent, IsAViewIntoThePath) {
  const std::string_view path = "dir/name/";
  const std::optional<std::string_view> name = last_path_component(path);
  ASSERT_TRUE(name);
  // 'name' starts at offset 4 of "dir/name/", so the result points into the caller's storage and
  // must not outlive it.
  EXPECT_EQ(name->data(), path.data() + 4);
}

}  // namespace
}  // namespace bc
