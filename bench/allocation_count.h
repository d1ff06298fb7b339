#pragma once
// Counts the heap allocations made through operator new on the calling
// thread, so a benchmark can report how many a piece of work makes. The
// replaced operator new lives in allocation_count.cpp and serves the whole
// benchmark program; it only adds one thread-local increment to each call.

#include <cstdint>

namespace kelvari::bench {

// Allocations made so far on this thread.
uint64_t thread_allocations();

}  // namespace kelvari::bench
