#include <new>

#include "cli/driver.h"

int main(int argc, char** argv) {
  try {
    return bc::run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Whatever was being built is dropped; say so plainly instead of aborting.
    bc::print_error(bc::ExtractError::out_of_memory());
    return bc::kExitFailure;
  }
}
