#include "extract/tail_split.h"

#include <algorithm>
#include <array>
#include <string>

namespace bc {

uint64_t side_work_bytes(DocxPackage& package, uint64_t main_size, bool sections_as_json) {
  uint64_t bytes = 0;
  const PartNames& names = package.part_names();
  for (const std::string* name : {&names.footnotes, &names.endnotes, &names.comments}) {
    if (auto part = package.open_part(*name)) bytes += 2 * part->declared_size();
  }
  const uint64_t encoding = sections_as_json ? main_size / 10 : 0;
  return bytes > encoding ? bytes - encoding : 0;
}

size_t paragraph_boundary(std::string_view text, size_t from, std::string_view body_name) {
  // How far back a table's tags are looked for, and how many tables are
  // passed over before giving up: a body that is one long table costs a
  // few looks, not one per paragraph.
  constexpr size_t kTableReach = size_t{64} << 10;
  constexpr int kTablesPassed = 16;
  const size_t colon = body_name.find(':');
  const std::string prefix(colon == std::string_view::npos ? std::string_view()
                                                           : body_name.substr(0, colon + 1));
  const std::string pattern = "</" + prefix + "p><" + prefix + "p";
  const std::string table_start = "<" + prefix + "tbl>";
  const std::string table_end = "</" + prefix + "tbl>";
  const size_t end_tag = pattern.find("><") + 1;
  int tables = 0;
  for (size_t at = text.find(pattern, from); at != std::string_view::npos;
       at = text.find(pattern, at + 1)) {
    const size_t after = at + pattern.size();
    if (after >= text.size() || (text[after] != '>' && text[after] != ' ')) continue;
    const size_t reach = at > kTableReach ? at - kTableReach : 0;
    const std::string_view before = text.substr(reach, at - reach);
    const size_t opened = before.rfind(table_start);
    const size_t closed = before.rfind(table_end);
    if (opened == std::string_view::npos || (closed != std::string_view::npos && closed > opened))
      return at + end_tag;
    if (++tables == kTablesPassed) return std::string_view::npos;
    at = text.find(table_end, at);
    if (at == std::string_view::npos) return std::string_view::npos;
  }
  return std::string_view::npos;
}

bool propose_tail(BodySplit& split, std::string_view text, uint64_t side_bytes, uint64_t min_tail) {
  std::array<std::string_view, 2> roots;
  if (!split.wait_for_body_roots(roots)) return false;
  const uint64_t at = split.head_position();
  const uint64_t remaining = text.size() - std::min<uint64_t>(at, text.size());
  if (remaining < side_bytes + 2 * min_tail) return false;
  const uint64_t tail = (remaining - side_bytes) / 2;
  const size_t offset = paragraph_boundary(text, text.size() - tail, roots[1]);
  if (offset == std::string_view::npos || offset < at + min_tail) return false;
  split.propose(offset);
  return true;
}

void join_split(BodySplit& split, Result<BodyParseResult>& body, const Gate& tail_ready,
                Result<BodyTail>& tail, Budget* budget) {
  // However the head ended, the side thread waits for it no longer.
  split.set_head(BodySplit::Head::Passed);
  if (split.head() != BodySplit::Head::Stopped) return;
  // The side thread proposed the stop, so it parses the tail and opens the
  // gate, memory running out included: closed, it never got there.
  if (tail_ready.wait() != Gate::Open) {
    body = unexpected(ExtractError::out_of_memory());
  } else if (body && !tail) {
    body = unexpected(std::move(tail).error());
  } else if (body) {
    if (Result<Unit> joined = join_body_tail(*body, std::move(*tail), budget); !joined)
      body = unexpected(std::move(joined).error());
  }
}

}  // namespace bc
