// The run: command line, one extraction, JSON out, and the exit status.
#pragma once

#include <optional>

#include "base/error.h"
#include "base/exit_status.h"
#include "output/model.h"

namespace bc {

// What a run leaves behind: its exit status, and the extracted document
// when there was one, still whole, so that the caller chooses whether it is
// taken apart or the process ends around it.
struct RunOutcome {
  int status = kExitSuccess;
  std::optional<ExtractedDocument> document;
};

// Runs the program once over argv. Ignores
// SIGPIPE and SIGXFSZ first, so a closed pipe on standard output or a
// file-size limit becomes a write error ("Failed to write to stdout: ...",
// kExitStdoutFailed; "Failed to write output file: ...", kExitFailure)
// rather than a signal. Nothing is written to standard output and no output
// file is touched unless the extraction succeeded; a failed output file
// leaves what was there before (write_output_file).
RunOutcome run(int argc, char** argv);

// Writes "Error: ", error.display() and a newline to standard error in one
// write. Out of memory is reported without allocating anything.
void print_error(const ExtractError& error);

}  // namespace bc
