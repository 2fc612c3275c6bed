// Tables: a top-level table becomes one table section; tables nested in its
// cells are flattened into lines of the enclosing cell's text.
#include <algorithm>
#include <string>
#include <utility>

#include "package/xml_text.h"
#include "parser/body_state.h"
#include "xml/xml_text.h"

namespace bc::body {

void BodyParser::table_start() {
  open_.stack.push(ContextKind::Table);
  const size_t depth = open_.stack.table_depth();
  if (depth == 1) {
    table_.table_rows.clear();
    table_.table_links.clear();
    table_.merge_owners.clear();
  } else if (depth == 2) {
    table_.nested_text.clear();
    table_.nested_row.clear();
    table_.nested_rows.clear();
  }
  // Deeper tables share the nested buffers of their depth-2 ancestor.
}

void BodyParser::row_start() {
  open_.stack.push(ContextKind::Row);
  if (open_.stack.table_depth() == 1) {
    table_.row_cells.clear();
    table_.row_column = 0;
    table_.row_had_cells = false;
  }
}

void BodyParser::grid_before(std::string_view attributes) {
  const std::optional<uint32_t> n = parse_u32(xml::find_attribute(attributes, "val").value_or(""));
  if (n) table_.row_column += *n;
}

void BodyParser::cell_merge_property(Tag tag, std::string_view attributes) {
  const std::optional<std::string_view> val = xml::find_attribute(attributes, "val");
  if (tag == Tag::GridSpan) {
    const std::optional<uint32_t> n = parse_u32(val.value_or(""));
    table_.cell_col_span = n && *n > 1 ? *n : 1;
  } else {
    // No value, or any but "restart", continues the merge above.
    table_.cell_vmerge =
        val == "restart" ? TableState::VMerge::Restart : TableState::VMerge::Continue;
  }
}

void BodyParser::cell_start() {
  open_.stack.push(ContextKind::Cell);
  if (open_.stack.table_depth() == 1) {
    table_.cell_text.clear();
    table_.cell_links.clear();
    table_.cell_images.clear();
    if (styles_) {
      table_.cell_image_alts.clear();
      table_.cell_notes.clear();
    }
    table_.cell_col_span = 1;
    table_.cell_vmerge = TableState::VMerge::None;
  } else {
    table_.nested_text.clear();
  }
}

void BodyParser::cell_end() {
  const size_t depth = open_.stack.table_depth();
  if (depth == 0 || !open_.stack.contains(ContextKind::Row)) return;
  open_.stack.remove_most_recent(ContextKind::Cell);
  if (depth == 1) {
    if (styles_ && merge_cell()) {
      table_.cell_text.clear();
      table_.cell_links.clear();
      table_.cell_images.clear();
      table_.cell_image_alts.clear();
      return;
    }
    // Empty cells count: without styles a merged continuation cell is an
    // ordinary cell.
    const std::string_view trimmed = trim_unicode_whitespace(table_.cell_text);
    // The trimmed text is a view into cell_text.
    if (!table_.cell_links.empty()) [[unlikely]] {
      take_cell_links(table_.cell_links,
                      static_cast<size_t>(trimmed.data() - table_.cell_text.data()), trimmed.size(),
                      static_cast<uint32_t>(table_.table_rows.size()),
                      static_cast<uint32_t>(table_.row_cells.size()), table_.table_links);
    }
    Boxed<CellWordView> word;
    if (styles_) [[unlikely]] {
      word = take_cell_word_view(static_cast<size_t>(trimmed.data() - table_.cell_text.data()),
                                 trimmed.size());
    }
    table_.row_cells.emplace_back(std::string(trimmed), table_.cell_images.take(),
                                  table_.cell_col_span, uint32_t{1}, std::move(word));
    table_.cell_text.clear();
  } else {
    table_.nested_row.emplace_back(trim_unicode_whitespace(table_.nested_text));
    table_.nested_text.clear();
  }
}

void BodyParser::row_end() {
  const size_t depth = open_.stack.table_depth();
  if (depth == 0) return;
  open_.stack.remove_most_recent(ContextKind::Row);
  // A row without cells is dropped.
  if (depth == 1) {
    if (table_.row_cells.empty() && table_.row_had_cells) drop_merged_row();
    if (!table_.row_cells.empty()) {
      table_.table_rows.push_back(std::move(table_.row_cells));
      table_.row_cells.clear();
    }
  } else if (!table_.nested_row.empty()) {
    table_.nested_rows.push_back(std::move(table_.nested_row));
    table_.nested_row.clear();
  }
}

void BodyParser::table_end() {
  const size_t depth = open_.stack.table_depth();
  open_.stack.remove_most_recent(ContextKind::Table);
  if (depth == 1) {
    if (!table_.table_rows.empty()) {
      // The links are copied, so that their list keeps its room for the
      // next table.
      result_.sections.push_back(Section::table(
          std::move(table_.table_rows),
          std::vector<TableLink>(table_.table_links.begin(), table_.table_links.end())));
      table_.table_rows.clear();
      table_.table_links.clear();
    }
  } else if (depth == 2) {
    flatten_nested_table();
  }
}

// The word view's part of the ending top-level cell, whose text is trimmed
// to its [lead, lead + size) bytes: the pictures' alt texts (taken before
// the names are taken) and the note references; absent when
// there are none.
Boxed<CellWordView> BodyParser::take_cell_word_view(size_t lead, size_t size) {
  Boxed<CellWordView> out;
  if (!table_.cell_image_alts.empty()) {
    out.make().image_alts = std::move(table_.cell_image_alts);
    table_.cell_image_alts.clear();
  }
  NoteRefs& notes = table_.cell_notes;
  if (!notes.empty()) {
    CellWordView& word = out.make();
    word.footnote_refs = std::move(notes.footnotes);
    word.endnote_refs = std::move(notes.endnotes);
    word.note_places = take_note_places(notes.places, lead, size);
    notes.clear();
  }
  return out;
}

// Places the ending cell on the grid: a cell that continues a vertical merge
// lengthens the cell above it (at the same grid column, reaching the row
// just before) and is dropped; any other cell may be continued below. True
// when the cell was dropped.
bool BodyParser::merge_cell() {
  TableState& t = table_;
  t.row_had_cells = true;
  const uint64_t column = t.row_column;
  t.row_column += t.cell_col_span;
  const size_t row = t.table_rows.size();
  if (t.cell_vmerge == TableState::VMerge::Continue) {
    const auto owner = t.merge_owners.find(column);
    if (owner != t.merge_owners.end() && owner->second.last_row + 1 == row) {
      TableCell& cell = t.table_rows[owner->second.row][owner->second.cell];
      ++cell.row_span;
      // The merged cell keeps the references, so that no note loses its
      // only one; their marks end its text.
      if (!t.cell_notes.empty()) [[unlikely]] {
        const auto end = static_cast<uint32_t>(std::min<size_t>(cell.text.size(), UINT32_MAX));
        CellWordView& word = cell.word.make();
        for (const uint32_t id : t.cell_notes.footnotes) {
          word.footnote_refs.push_back(id);
          word.note_places.footnotes.push_back(end);
        }
        for (const uint32_t id : t.cell_notes.endnotes) {
          word.endnote_refs.push_back(id);
          word.note_places.endnotes.push_back(end);
        }
        t.cell_notes.clear();
      }
      owner->second.last_row = row;
      return true;
    }
    // Nothing above to continue: the cell stands on its own.
  }
  t.merge_owners[column] = MergeOwner{row, t.row_cells.size(), row};
  return false;
}

// A row whose every cell continued a merge adds nothing the rows above do
// not show: it is dropped, and the cells that reached into it end a row
// sooner, so that a span still counts the rows written.
void BodyParser::drop_merged_row() {
  const size_t row = table_.table_rows.size();
  for (auto& [column, owner] : table_.merge_owners) {
    if (owner.last_row != row) continue;
    --table_.table_rows[owner.row][owner.cell].row_span;
    owner.last_row = row - 1;
  }
}

// Each nested row becomes one line, its cells joined by " | ".
void BodyParser::flatten_nested_table() {
  std::string flat;
  bool first_line = true;
  for (const std::vector<std::string>& row : table_.nested_rows) {
    if (!first_line) flat.push_back('\n');
    first_line = false;
    bool first_cell = true;
    for (const std::string& cell : row) {
      if (!first_cell) flat.append(" | ");
      first_cell = false;
      flat.append(cell);
    }
  }
  table_.nested_rows.clear();
  if (flat.empty()) return;
  std::string& cell = table_.cell_text;
  if (!cell.empty() && cell.back() != '\n') cell.push_back('\n');
  cell.append(flat);
}

}  // namespace bc::body
