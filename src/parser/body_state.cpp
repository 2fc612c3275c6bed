// The body parser's state types: the image list and the paragraph's resets.
#include "parser/body_state.h"

namespace bc::body {

bool ImageNames::add(std::string_view name) {
  if (names_.size() < kLinearLimit) {
    for (std::string_view known : names_) {
      if (known == name) return false;
    }
  } else {
    if (index_.empty()) index_.insert(names_.begin(), names_.end());
    if (!index_.insert(name).second) return false;
  }
  names_.push_back(name);
  return true;
}

std::vector<std::string> ImageNames::take_names() {
  std::vector<std::string> out;
  out.reserve(names_.size());
  for (std::string_view name : names_) out.emplace_back(name);
  clear();
  return out;
}

void ParagraphState::reset() {
  content.text.clear();
  content.links.clear();
  content.images.clear();
  // The places are the word view's, emptied where they are taken and by
  // paragraph_start.
  content.notes.footnotes.clear();
  content.notes.endnotes.clear();
  reset_properties();
}

void ParagraphState::reset_properties() {
  content.style_id.reset();
  content.is_list = false;
  content.list_level = 0;
  outline_level.reset();
  content.styled = StyleProperties{};
}

}  // namespace bc::body
