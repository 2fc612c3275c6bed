// Fields and content controls as Word shows them, read only with styles:
// the open fields of a body (simple w:fldSimple and complex w:fldChar ones,
// nested), their codes, form data and links, and the content controls whose
// shown text is a check box's state. Internal to src/parser; the parse's
// hooks are BodyParser's field_* members (body_fields.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bc::body {

// What a field's code makes of it, when its result is shown.
enum class FieldKind : uint8_t {
  Other,        // the result runs, as stored
  Hyperlink,    // the result runs, as a link's text
  CheckBox,     // a check box glyph in place of the result
  DropDown,     // the chosen entry in place of the result
  MacroButton,  // the code's display text in place of the result
};

// What a form field's w:ffData says, read from the field's begin mark.
struct FormData {
  std::optional<bool> checked;          // w:checkBox/w:checked
  std::optional<bool> default_checked;  // w:checkBox/w:default
  std::optional<uint32_t> result;       // w:ddList/w:result, an entry index
  std::optional<uint32_t> default_entry;
  std::vector<std::string_view> entries;  // raw w:listEntry values: views into the input
  bool operator==(const FormData&) const = default;
};

struct OpenField {
  std::string code;  // the field's code so far, decoded, at most kMaxFieldCode bytes
  FormData form;
  bool simple = false;     // a w:fldSimple: its end tag ends it
  bool in_result = false;  // past the separate mark
  bool hides_result = false;
  // A link's text start in the active buffer, and its address.
  std::optional<size_t> link_start;
  std::string url;
  // 1 + the index of the nearest enclosing field still in its code, and of
  // the nearest one whose result is hidden; 0 for none. Set when the field
  // opens: only the innermost field ever changes.
  uint32_t outer_code = 0;
  uint32_t outer_hidden = 0;
  bool operator==(const OpenField&) const = default;
};

// A field code past this many bytes is cut: the longest address a browser
// takes is a fraction of it. Nested fields past the depth are read as
// text: Word itself nests a few levels. A drop-down lists 25 entries in
// Word; past the count kept one reads as its first.
inline constexpr size_t kMaxFieldCode = 16 * 1024;
inline constexpr size_t kMaxFieldDepth = 64;
inline constexpr size_t kMaxFormEntries = 64;

struct FieldState {
  std::vector<OpenField> open;  // innermost last, at most kMaxFieldDepth
  // Fields opened past kMaxFieldDepth and not ended: the innermost ones,
  // whose marks are read as text.
  size_t unkept = 0;
  // Fields given up at a paragraph's end and not ended, which stood where
  // open.size() is given_up_depth: a mark that comes while no field opened
  // since is open is theirs, and read as text.
  size_t given_up = 0;
  size_t given_up_depth = 0;
  bool given_up_here() const { return given_up != 0 && open.size() == given_up_depth; }
  // Where the events stand: in a w:instrText whose text is code, in a
  // begin mark whose w:ffData belongs to the innermost field, in a check
  // box's or drop-down's data, in a content control's properties.
  bool in_code_text = false;
  bool in_begin_mark = false;
  bool in_check_box = false;
  bool in_drop_down = false;
  bool in_control_properties = false;
  // A content control's check box state, from its w:sdtPr until its
  // w:sdtContent shows it.
  std::optional<bool> control_checked;
  size_t control_depth = 0;   // open w:sdtContent elements
  size_t hidden_control = 0;  // the control_depth whose content is hidden; 0 for none

  // True when text may go somewhere other than the shown text: a field is
  // open or a content control's content hidden. One flag, so that shown
  // text asks one byte.
  bool diverts = false;
  void update_diverts() { diverts = !open.empty() || hidden_control != 0; }
  bool operator==(const FieldState&) const = default;
};

// The parts of a field code the body shows. Exposed for tests.
struct FieldCode {
  FieldKind kind = FieldKind::Other;
  std::string url;      // Hyperlink: the address, "#name" for a place in the document
  std::string display;  // MacroButton: the display text
};
FieldCode read_field_code(std::string_view code);

}  // namespace bc::body
