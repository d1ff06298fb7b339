#pragma once
// Hints to the kernel about large buffers. A buffer that is filled once and
// read soon after (a decoded download, a parser's output) costs one page fault
// per 4 KiB when it is fresh; backed by huge pages it costs one per 2 MiB.
// Hints only: nothing changes where the system ignores them.

#include <cstddef>

namespace kelvari {

// Asks for huge pages behind the whole 2 MiB blocks of [data, data + bytes).
// Call it before the buffer is first written; it leaves smaller ones alone.
void advise_huge_pages(const void* data, size_t bytes);

}  // namespace kelvari
