#include <unistd.h>

#include <new>

#include "cli/driver.h"

int main(int argc, char** argv) {
  try {
    return bc::run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Whatever was being built is dropped; say so plainly instead of aborting.
    static const char kMessage[] = "Error: out of memory\n";
    (void)!::write(2, kMessage, sizeof kMessage - 1);
    return bc::kExitFailure;
  }
}
