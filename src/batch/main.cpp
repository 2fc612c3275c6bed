/*
 * Runs the batch command, and turns an allocation failure that escapes it into a message and the
 * failure exit status.
 */
#include <unistd.h>

#include <new>

#include "base/exit_status.h"
#include "batch/run.h"

int main(int argc, char** argv) {
  try {
    return bc::batch::run(argc, argv);
  } catch (const std::bad_alloc&) {
    static const char kMessage[] = "Error: out of memory\n";
    (void)!::write(2, kMessage, sizeof kMessage - 1);
    return bc::kExitFailure;
  }
}
