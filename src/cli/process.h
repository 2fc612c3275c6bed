// Process-wide set-up that only the program's main may do: tuning malloc's
// heap, and ending the process without taking its memory apart. Both are
// skipped on the plain path, which the tests run as well.
#pragma once

namespace bc {

// The environment variable that chooses the path: "1" the plain one, "0" the
// tuned one. Unset, sanitizer builds take the plain path, so that leak
// checking sees every block given back, and other builds the tuned one.
inline constexpr const char* kPlainProcessVariable = "BRINDLECUT_PLAIN_PROCESS";

// True when the process is to run plainly: no heap tuning, and ordinary
// destruction at the end.
bool plain_process();

// Reserves malloc's heap ahead and advises it for huge pages; call once, first
// thing in main, before any thread starts.
void prepare_heap();

// Ends the process with status at once: standard I/O is flushed, then
// nothing is destroyed, no atexit handler runs.
[[noreturn]] void end_process(int status);

}  // namespace bc
