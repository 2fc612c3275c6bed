#include <new>

#include "base/exit_status.h"
#include "cli/driver.h"
#include "cli/process.h"

int main(int argc, char** argv) {
  const bool plain = bc::plain_process();
  if (!plain) bc::prepare_heap();
  try {
    bc::RunOutcome outcome = bc::run(argc, argv);
    // The process ends here while the document is still in scope: its
    // memory goes back whole, rather than piece by piece, which on a large
    // document took a third as long as encoding it.
    if (!plain) bc::end_process(outcome.status);
    return outcome.status;
  } catch (const std::bad_alloc&) {
    // Whatever was being built is dropped; say so plainly instead of aborting.
    bc::print_error(bc::ExtractError::out_of_memory());
    return bc::kExitFailure;
  }
}
