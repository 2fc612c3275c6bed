// Where the second thread takes over a large body: the heuristics that pick
// the tail it parses while the first thread parses up to it.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "base/gate.h"
#include "package/docx_package.h"
#include "parser/body_split.h"

namespace bc {

// The side thread's work after the tail, less what the main thread does
// meanwhile, in bytes of body that take as long to parse: reading the notes
// and comments (twice as slow per byte: every note is a parse of its own),
// less writing the sections' JSON when the main thread does that.
uint64_t side_work_bytes(DocxPackage& package, uint64_t main_size, bool sections_as_json);

// Where a body paragraph starts right after another ends, at or after
// from, written with the body element's own prefix; npos when none is found
// soon. One that seems to be in a table (a table's start tag is nearer
// before it than an end tag) is passed over, with the rest of that table:
// the head could not stop there.
size_t paragraph_boundary(std::string_view text, size_t from, std::string_view body_name);

// Proposes where the body's tail starts so that both threads end about
// together: the side thread parses the tail and then does side_bytes' worth
// of side work while the head parses the rest. False when no tail is worth
// it. min_tail is the least tail worth it, and the least margin ahead of
// where the head last said it was (it reads on meanwhile).
bool propose_tail(BodySplit& split, std::string_view text, uint64_t side_bytes, uint64_t min_tail);

// After the head's parse: tells split the head is done, and when it stopped
// where the tail starts, joins the tail's result (side's until tail_ready
// opened) to body, charging budget the tail's output. A tail_ready closed means the side thread
// never got to open it: memory ran out there.
void join_split(BodySplit& split, Result<BodyParseResult>& body, const Gate& tail_ready,
                Result<BodyTail>& tail, Budget* budget);

}  // namespace bc
