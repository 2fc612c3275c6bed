// Watches the sizes of the C++ heap allocations of a test program, so a test
// can show that a lying size field or a decoder's guess never turns into a
// huge allocation, and fails one allocation on request, so a test can show
// that running out of memory anywhere ends cleanly. Linking alloc_probe.cpp
// replaces the program's global operator new and delete (plain, array and
// nothrow forms) with ones that note the largest request and otherwise
// behave as malloc and free; only the test programs that use the probe link
// it, so the others keep the sanitizers' own checks of new/delete pairs.
#pragma once

#include <cstddef>

namespace bc::test {

// Forgets the allocations seen so far.
void reset_largest_allocation();
// The largest single operator-new request or anonymous mapping since the
// last reset.
size_t largest_allocation();

// Makes operator-new request number n from now on (counting from 0, on any
// thread) fail with std::bad_alloc; the nothrow forms then return nullptr.
void fail_allocation_number(long n);
// Stops that; true when the request came and failed.
bool stop_failing_allocations();

}  // namespace bc::test
