// Fields as Word shows them, read only with styles. A field is its code
// (between its begin and separate marks, or w:fldSimple's w:instr) and its
// result (up to its end mark, or w:fldSimple's end tag); Word shows the
// result. A HYPERLINK field's result becomes a link's text, as w:hyperlink's
// does; a form check box, a drop-down and a MACROBUTTON show what their code
// and form data say in place of the stored result; a content control's check
// box shows its state in place of the glyph stored in its content.
//
// Text meets the fields in append_text: it is shown, or it is the code of the
// nearest field still in its code (a nested field's result feeds the code
// around it), or it is dropped as part of a hidden result, whichever field is
// the nearer.
#include "parser/body_fields.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "package/xml_text.h"
#include "parser/body_state.h"
#include "xml/xml_text.h"

namespace bc::body {
namespace {

constexpr std::string_view kCheckedBox = "\xE2\x98\x92";    // U+2612
constexpr std::string_view kUncheckedBox = "\xE2\x98\x90";  // U+2610

// Word separates the words of a field code with spaces; the other ASCII
// white space counts too.
bool is_code_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::string_view trim_code_space(std::string_view s) {
  while (!s.empty() && is_code_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_code_space(s.back())) s.remove_suffix(1);
  return s;
}

// The words of a field code in turn: arguments, plain or in quotes (inside
// which \" is a quote and \\ a backslash), and switches ("\l", "\*").
class CodeWords {
 public:
  enum class Kind : uint8_t { End, Argument, Switch };
  explicit CodeWords(std::string_view code) : code_(code) {}

  Kind next(std::string& word) {
    word.clear();
    while (pos_ < code_.size() && is_code_space(code_[pos_])) ++pos_;
    if (pos_ == code_.size()) return Kind::End;
    if (code_[pos_] == '"') {
      ++pos_;
      while (pos_ < code_.size() && code_[pos_] != '"') {
        if (code_[pos_] == '\\' && pos_ + 1 < code_.size() &&
            (code_[pos_ + 1] == '"' || code_[pos_ + 1] == '\\')) {
          ++pos_;
        }
        word.push_back(code_[pos_++]);
      }
      if (pos_ < code_.size()) ++pos_;  // a code that ends first closes the quote
      return Kind::Argument;
    }
    const size_t start = pos_;
    const bool is_switch = code_[pos_] == '\\';
    if (is_switch) pos_ += 2;  // the backslash and the switch's letter or sign
    while (pos_ < code_.size() && !is_code_space(code_[pos_]) && code_[pos_] != '"') ++pos_;
    pos_ = pos_ < code_.size() ? pos_ : code_.size();
    word.assign(code_.substr(start, pos_ - start));
    return is_switch ? Kind::Switch : Kind::Argument;
  }

  // The argument right after a switch that takes one; nullopt when the next
  // word is none (and then it is left to be read).
  std::optional<std::string> argument() {
    const size_t before = pos_;
    std::string word;
    if (next(word) == Kind::Argument) return word;
    pos_ = before;
    return std::nullopt;
  }

  // The code after the words read so far.
  std::string_view rest() const { return code_.substr(pos_); }

 private:
  std::string_view code_;
  size_t pos_ = 0;
};

// HYPERLINK's switches: \l names the place, \o a tip and \t a frame, each
// with an argument; \m, \n and \h stand alone. The general formatting
// switches take an argument too.
bool switch_takes_argument(std::string_view name) {
  return equals_ignoring_case(name, "\\l") || equals_ignoring_case(name, "\\o") ||
         equals_ignoring_case(name, "\\t") || name == "\\*" || name == "\\@" || name == "\\#";
}

std::string hyperlink_url(CodeWords& words) {
  std::optional<std::string> target;
  std::optional<std::string> place;
  std::string word;
  for (;;) {
    const CodeWords::Kind kind = words.next(word);
    if (kind == CodeWords::Kind::End) break;
    if (kind == CodeWords::Kind::Argument) {
      if (!target) target = std::move(word);
      continue;
    }
    if (!switch_takes_argument(word)) continue;
    const bool is_place = equals_ignoring_case(word, "\\l");
    std::optional<std::string> arg = words.argument();
    if (is_place && arg && !place) place = std::move(arg);
  }
  std::string url = target.value_or("");
  if (place && !place->empty()) {
    url.push_back('#');
    url.append(*place);
  }
  return url;
}

// A form field's or content control's on/off value: on unless it says off.
bool read_on_off(std::string_view attributes) {
  const std::optional<std::string_view> val = xml::find_attribute(attributes, "val");
  return !val || !(*val == "0" || *val == "false" || *val == "off");
}

// The entry a drop-down shows: its result when that is an entry, else its
// default, else its first; none for a list without entries.
std::optional<std::string_view> chosen_entry(const FormData& form) {
  const auto entry = [&](std::optional<uint32_t> index) -> std::optional<std::string_view> {
    if (!index || *index >= form.entries.size()) return std::nullopt;
    return form.entries[*index];
  };
  if (auto e = entry(form.result)) return e;
  if (auto e = entry(form.default_entry)) return e;
  return entry(0);
}

}  // namespace

FieldCode read_field_code(std::string_view code) {
  CodeWords words(code);
  std::string word;
  FieldCode out;
  if (words.next(word) != CodeWords::Kind::Argument) return out;
  if (equals_ignoring_case(word, "HYPERLINK")) {
    out.kind = FieldKind::Hyperlink;
    out.url = hyperlink_url(words);
  } else if (equals_ignoring_case(word, "FORMCHECKBOX")) {
    out.kind = FieldKind::CheckBox;
  } else if (equals_ignoring_case(word, "FORMDROPDOWN")) {
    out.kind = FieldKind::DropDown;
  } else if (equals_ignoring_case(word, "MACROBUTTON")) {
    // The macro's name, then the text the button shows.
    out.kind = FieldKind::MacroButton;
    words.next(word);
    out.display = std::string(trim_code_space(words.rest()));
  }
  return out;
}

void BodyParser::field_start(std::string_view attributes) {
  FieldState& f = open_.fields;
  const Tag tag = open_.tags.back();
  switch (tag) {
    case Tag::FldSimple:
      if (field_begin(true)) {
        std::string scratch;
        const std::string_view raw = xml::find_attribute(attributes, "instr").value_or("");
        add_field_code(f.open.back(), xml::decode_text(raw, scratch).value_or(""));
        field_separate();
      }
      break;
    case Tag::FldChar:
      f.in_begin_mark = field_mark(attributes);
      break;
    case Tag::InstrText:
      f.in_code_text = true;
      break;
    case Tag::CheckBox:
      f.in_check_box = true;
      // A content control's box is clear until its w14:checked says not.
      if (f.in_control_properties) f.control_checked = false;
      break;
    case Tag::DdList:
      f.in_drop_down = true;
      break;
    case Tag::SdtPr:
      f.in_control_properties = true;
      f.control_checked.reset();
      break;
    case Tag::SdtContent:
      control_content_start();
      break;
    default:
      form_value(tag, attributes);
      break;
  }
}

void BodyParser::field_empty(Tag tag, std::string_view attributes) {
  FieldState& f = open_.fields;
  switch (tag) {
    case Tag::FldSimple:
      if (field_begin(true)) {
        std::string scratch;
        const std::string_view raw = xml::find_attribute(attributes, "instr").value_or("");
        add_field_code(f.open.back(), xml::decode_text(raw, scratch).value_or(""));
        field_close();
      }
      break;
    case Tag::FldChar:
      field_mark(attributes);
      break;
    case Tag::CheckBox:
      if (f.in_control_properties) f.control_checked = false;
      break;
    case Tag::SdtPr:
      f.control_checked.reset();
      break;
    case Tag::SdtContent:
      control_content_start();
      field_end(Tag::SdtContent);
      break;
    case Tag::InstrText:
    case Tag::DdList:
      break;
    default:
      form_value(tag, attributes);
      break;
  }
}

void BodyParser::field_end(Tag tag) {
  FieldState& f = open_.fields;
  switch (tag) {
    case Tag::FldSimple: {
      // Ends the innermost simple field, and the complex ones opened in its
      // result and never ended.
      if (f.unkept != 0) {
        --f.unkept;
        break;
      }
      if (f.given_up_here()) {
        --f.given_up;
        break;
      }
      size_t i = f.open.size();
      while (i > 0 && !f.open[i - 1].simple) --i;
      if (i == 0) break;
      while (f.open.size() >= i) field_close();
      break;
    }
    case Tag::FldChar:
      f.in_begin_mark = false;
      break;
    case Tag::InstrText:
      f.in_code_text = false;
      break;
    case Tag::CheckBox:
      f.in_check_box = false;
      break;
    case Tag::DdList:
      f.in_drop_down = false;
      break;
    case Tag::SdtPr:
      f.in_control_properties = false;
      break;
    case Tag::SdtContent:
      if (f.hidden_control == f.control_depth) f.hidden_control = 0;
      if (f.control_depth != 0) --f.control_depth;
      f.update_diverts();
      break;
    default:
      break;
  }
}

// A w:fldChar: true when it opened a field that is kept, whose form data
// then follows inside the mark.
bool BodyParser::field_mark(std::string_view attributes) {
  FieldState& f = open_.fields;
  const std::string_view type = xml::find_attribute(attributes, "fldCharType").value_or("");
  if (type == "begin") return field_begin(false);
  // A mark inside a field past the depth or given up is that field's; a
  // mark no open complex field takes is ignored.
  if (f.unkept != 0) {
    if (type == "end") --f.unkept;
    return false;
  }
  if (f.given_up_here()) {
    if (type == "end") --f.given_up;
    return false;
  }
  if (f.open.empty() || f.open.back().simple) return false;
  if (type == "separate") {
    if (!f.open.back().in_result) field_separate();
  } else if (type == "end") {
    field_close();
  }
  return false;
}

// Opens a field inside the innermost one; false when past the depth kept.
bool BodyParser::field_begin(bool simple) {
  FieldState& f = open_.fields;
  if (f.unkept != 0 || f.open.size() >= kMaxFieldDepth) {
    ++f.unkept;
    return false;
  }
  OpenField field;
  field.simple = simple;
  if (!f.open.empty()) {
    const OpenField& outer = f.open.back();
    const auto n = static_cast<uint32_t>(f.open.size());
    field.outer_code = outer.in_result ? outer.outer_code : n;
    field.outer_hidden = outer.hides_result ? n : outer.outer_hidden;
  }
  f.open.push_back(std::move(field));
  f.update_diverts();
  charge(sizeof(OpenField));
  return true;
}

// The innermost field's code is complete: what it shows starts here.
void BodyParser::field_separate() {
  FieldState& f = open_.fields;
  const size_t top = f.open.size() - 1;
  f.open[top].in_result = true;
  FieldCode code = read_field_code(f.open[top].code);
  std::string().swap(f.open[top].code);
  std::string shown;
  switch (code.kind) {
    case FieldKind::Other:
      return;
    case FieldKind::Hyperlink: {
      // A link inside another shows as its text: Markdown has no links in
      // links. So does one whose result is not shown.
      const OpenField& field = f.open[top];
      if (code.url.empty() || field.outer_code != 0 || field.outer_hidden != 0 || open_.link)
        return;
      for (size_t i = 0; i < top; ++i) {
        if (f.open[i].link_start) return;
      }
      f.open[top].link_start = active_length(in_table());
      f.open[top].url = std::move(code.url);
      return;
    }
    case FieldKind::CheckBox: {
      const FormData& form = f.open[top].form;
      shown =
          form.checked.value_or(form.default_checked.value_or(false)) ? kCheckedBox : kUncheckedBox;
      break;
    }
    case FieldKind::DropDown:
      if (const std::optional<std::string_view> entry = chosen_entry(f.open[top].form)) {
        std::string scratch;
        shown = xml::decode_text(*entry, scratch).value_or("");
      }
      break;
    case FieldKind::MacroButton:
      shown = std::move(code.display);
      break;
  }
  // Shown where the field's result would be, before the result is hidden.
  charge(shown.size());
  append_text(shown);
  f.open[top].hides_result = true;
}

// Ends the innermost field; one without a separate mark shows what its code
// makes of it first.
void BodyParser::field_close() {
  FieldState& f = open_.fields;
  if (!f.open.back().in_result) field_separate();
  const std::optional<size_t> link_start = f.open.back().link_start;
  const std::string url = std::move(f.open.back().url);
  f.open.pop_back();
  f.update_diverts();
  if (link_start) write_link(*link_start, false, url);
}

// A field whose code or hidden result runs past a paragraph's end is taken
// for a broken one: a field that never ends would hide the rest of the
// document. It and the fields inside it are given up, their later marks read
// as text, and what follows is shown; fields opened later are read as ever.
// (A code may hold a paragraph mark, in IF's text say: the rest of that
// field then shows as its runs are.) A link's text ends with its paragraph:
// a section's links stay in its text.
void BodyParser::fields_at_paragraph_end() {
  FieldState& f = open_.fields;
  for (OpenField& field : f.open) {
    if (!field.link_start) continue;
    write_link(*field.link_start, false, field.url);
    field.link_start.reset();
  }
  size_t first = 0;
  while (first < f.open.size() && f.open[first].in_result && !f.open[first].hides_result) ++first;
  if (first == f.open.size()) return;
  f.given_up += f.open.size() - first + f.unkept;
  f.given_up_depth = first;
  f.unkept = 0;
  f.open.resize(first);
  f.update_diverts();
}

void BodyParser::add_field_code(OpenField& field, std::string_view piece) {
  const size_t room = kMaxFieldCode - field.code.size();
  if (piece.size() > room) {
    size_t cut = room;
    while (cut > 0 && !is_char_boundary(piece, cut)) --cut;
    piece = piece.substr(0, cut);
  }
  field.code.append(piece);
  charge(piece.size());
}

void BodyParser::field_code_text(std::string_view raw) {
  FieldState& f = open_.fields;
  if (f.unkept != 0 || f.given_up_here() || f.open.empty() || f.open.back().in_result) return;
  if (const std::optional<std::string_view> text = xml::decode_text(raw, decode_scratch_)) {
    add_field_code(f.open.back(), *text);
  }
}

bool BodyParser::divert_field_text(std::string_view piece) {
  const FieldState& f = open_.fields;
  if (f.hidden_control != 0) return true;
  if (f.open.empty()) return false;
  const OpenField& top = f.open.back();
  const auto n = static_cast<uint32_t>(f.open.size());
  const uint32_t code = top.in_result ? top.outer_code : n;
  const uint32_t hidden = top.hides_result ? n : top.outer_hidden;
  if (code == 0 && hidden == 0) return false;
  if (hidden > code) return true;
  add_field_code(open_.fields.open[code - 1], piece);
  return true;
}

void BodyParser::form_value(Tag tag, std::string_view attributes) {
  FieldState& f = open_.fields;
  if (f.in_control_properties) {
    if (tag == Tag::Checked && f.in_check_box) f.control_checked = read_on_off(attributes);
    return;
  }
  if (!f.in_begin_mark || f.open.empty()) return;
  FormData& form = f.open.back().form;
  const auto index = [&] { return parse_u32(xml::find_attribute(attributes, "val").value_or("")); };
  switch (tag) {
    case Tag::Checked:
      if (f.in_check_box) form.checked = read_on_off(attributes);
      break;
    case Tag::Default:
      if (f.in_check_box) {
        form.default_checked = read_on_off(attributes);
      } else if (f.in_drop_down) {
        form.default_entry = index();
      }
      break;
    case Tag::Result:
      if (f.in_drop_down) form.result = index();
      break;
    case Tag::ListEntry:
      if (f.in_drop_down && form.entries.size() < kMaxFormEntries) {
        const std::string_view val = xml::find_attribute(attributes, "val").value_or("");
        form.entries.push_back(val);
        charge(val.size());
      }
      break;
    default:
      break;
  }
}

// A check box content control shows its state where its content starts, and
// nothing of the content.
void BodyParser::control_content_start() {
  FieldState& f = open_.fields;
  ++f.control_depth;
  if (!f.control_checked) return;
  const bool checked = *f.control_checked;
  f.control_checked.reset();
  append_text(checked ? kCheckedBox : kUncheckedBox);
  if (f.hidden_control == 0) f.hidden_control = f.control_depth;
  f.update_diverts();
}

}  // namespace bc::body
