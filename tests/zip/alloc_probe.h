// Watches the sizes of the allocations of the test process (the C++ heap's
// and the mappings of large blocks), so a test can show that a lying size
// field never turns into a huge allocation.
#pragma once

#include <cstddef>

namespace bc::zip::testing {

// Forgets the allocations seen so far.
void reset_largest_allocation();
// The largest single operator-new request or mapping since the last reset.
size_t largest_allocation();

}  // namespace bc::zip::testing
