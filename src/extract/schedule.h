// The extraction's two threads: which does what, and when (schedule.cpp
// opens with the design). Everything here gives exactly what the one-thread
// steps give.
#pragma once

#include <optional>

#include "base/error.h"
#include "extract/main_document.h"

namespace bc {

// How far the streamed schedule took the main document.
enum class StreamedStep {
  NotTried,           // nothing was done: every step is still to come
  RelationshipsRead,  // the relationships are read and the main part charged;
                      // its text is to be read (the stream did not decode it)
  Done,               // every step of read_main_document was done
};

struct Streamed {
  StreamedStep step = StreamedStep::NotTried;
  // With RelationshipsRead: the styles' outcome, when they were read (once
  // only: reading charges the budget).
  std::optional<Result<Unit>> styled;
};

// For a large main part stored as plain deflate data, and two threads
// allowed: inflates it on a second thread while this one reads the
// relationships and styles and then parses the body.
// Fails with the error of a step before the main text's read (the
// relationships', the main part's charge, the styles' once the text is
// sound).
Result<Streamed> parse_streamed(DocxPackage& package, const Part& main_part,
                                const ExtractOptions& options, MainDocument& main);

// With main.text read and main.relationships and main.styles set: parses the
// body and does the side work, on a second thread beside the parse when the
// options and the text's size call for it.
void parse_beside(DocxPackage& package, const Part& main_part, const ExtractOptions& options,
                  MainDocument& main);

}  // namespace bc
