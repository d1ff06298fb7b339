// The benchmark program's operator new: malloc plus a per-thread count. The
// array forms keep the library's, which forward to this one.

#include "allocation_count.h"

#include <cstdlib>
#include <new>

namespace {
// One counter per thread: a shared one would make every allocation of the
// program's threaded benchmarks (batch battles, server load) contend for it.
constinit thread_local uint64_t t_allocations = 0;
}  // namespace

namespace kelvari::bench {
uint64_t thread_allocations() { return t_allocations; }
}  // namespace kelvari::bench

// GCC sees the library's inlined deallocations pair with these replacements
// only at link time and warns on each of them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++t_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
