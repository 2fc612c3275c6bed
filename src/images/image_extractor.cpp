#include "images/image_extractor.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/ascii.h"
#include "base/path.h"
#include "package/docx_package.h"
#include "package/warnings.h"

namespace bc {
namespace {

struct MimeByExtension {
  std::string_view extension;  // lower case
  std::string_view mime;
};

constexpr MimeByExtension kMimeTypes[] = {
    {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
    {"bmp", "image/bmp"}, {"tif", "image/tiff"}, {"tiff", "image/tiff"}, {"webp", "image/webp"},
};

bool is_unsafe_path(std::string_view path) {
  return path.find("..") != std::string_view::npos ||
         (!path.empty() && (path.front() == '/' || path.front() == '\\'));
}

// Every warning line is made here, from text that holds a name taken from the
// document.
void warn(WarningSink& warnings, std::string_view text) {
  warnings.warn(warning_line(text));
}

std::string larger_than(uint64_t max_image_bytes, std::string_view path, uint64_t size) {
  return "warning: skipping image larger than " + std::to_string(max_image_bytes) +
         " bytes: " + std::string(path) + " (" + std::to_string(size) + " bytes)";
}

struct Candidate {
  std::string_view path;  // a value of an image_targets map, which outlives the call
  std::string_view mime;
};

}  // namespace

std::optional<std::string_view> mime_type_for_path(std::string_view archive_path) {
  const std::optional<std::string_view> name = last_path_component(archive_path);
  if (!name) return std::nullopt;
  const size_t dot = name->rfind('.');
  // A leading dot (".png") starts a name, not an extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view extension = name->substr(dot + 1);
  for (const MimeByExtension& m : kMimeTypes)
    if (equals_ascii_folded(extension, m.extension)) return m.mime;
  return std::nullopt;
}

Result<std::vector<ImageRecord>> extract_images(
    DocxPackage& package, std::span<const OrderedTargets* const> image_targets,
    uint64_t max_image_bytes, WarningSink& warnings) {
  // Every unsupported-format warning comes before any other image warning, so
  // the type check is a pass of its own.
  std::vector<Candidate> candidates;
  // One picture named by many relationships is read and kept once: hundreds
  // of them would otherwise hold as many copies of its bytes.
  std::unordered_set<std::string_view> seen;
  for (const OrderedTargets* targets : image_targets) {
    for (const auto& [id, path] : targets->items()) {
      if (!seen.insert(path).second) continue;
      const std::optional<std::string_view> mime = mime_type_for_path(path);
      if (!mime) {
        warn(warnings, "warning: skipping unsupported image format: " + path);
        continue;
      }
      candidates.push_back(Candidate{path, *mime});
    }
  }

  std::vector<ImageRecord> images;
  images.reserve(candidates.size());
  for (const Candidate& c : candidates) {
    if (is_unsafe_path(c.path)) {
      warn(warnings, "warning: skipping image with unsafe path: " + std::string(c.path));
      continue;
    }
    auto part = package.open_part(c.path);
    if (!part) {
      warn(warnings, "warning: image not found in archive: " + std::string(c.path));
      continue;
    }
    const uint64_t size = part.value().declared_size();
    if (size > max_image_bytes) {
      warn(warnings, larger_than(max_image_bytes, c.path, size));
      continue;
    }
    ImageRecord record;
    // The bytes are kept as read; the JSON encoder writes their Base64.
    if (auto read = package.read_part_bytes(part.value(), record.bytes); !read)
      return unexpected(std::move(read).error());
    // The reader refuses content longer than the recorded size, which passed
    // above; the limit is held on the bytes themselves all the same, so that
    // it never rests on the archive's word.
    if (record.bytes.size() > max_image_bytes) {
      warn(warnings, larger_than(max_image_bytes, c.path, record.bytes.size()));
      continue;
    }
    // A supported type implies a file name with an extension.
    record.id = std::string(last_path_component(c.path).value_or(std::string_view{}));
    record.mime_type = std::string(c.mime);
    images.push_back(std::move(record));
  }
  return images;
}

}  // namespace bc
