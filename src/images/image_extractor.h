// Extracts the pictures of the image relationships (the main document's,
// then each secondary part's) with checks of type, path, presence and size.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "output/model.h"
#include "package/relationships.h"

namespace bc {

class DocxPackage;
class WarningSink;

// "image/png", "image/jpeg", "image/gif", "image/bmp", "image/tiff" or
// "image/webp" by the extension of the path's file name (its
// last_path_component, ASCII letters folded); nullopt when unsupported,
// empty or missing.
std::optional<std::string_view> mime_type_for_path(std::string_view archive_path);

// Images of each map of image_targets in turn, each in its relationships
// part's order. An archive path gives at most one record and one warning, at
// its first place, however many relationships name it. Rejected images cost
// one warning line each; a read failure is Io.
Result<std::vector<ImageRecord>> extract_images(
    DocxPackage& package, std::span<const OrderedTargets* const> image_targets,
    uint64_t max_image_bytes, WarningSink& warnings);

}  // namespace bc
