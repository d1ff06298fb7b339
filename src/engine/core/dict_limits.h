#pragma once
// Bounded copies of dictionaries that arrive from outside (an edited save, a
// board another player uploaded). The copy keeps the order of what it keeps and
// drops, instead of refusing the whole value: containers nested deeper than the
// limit, real numbers that are not finite, texts and keys that are too long, and
// every node past the node budget. The walk never recurses deeper than the
// depth limit, so a hostile value cannot exhaust the stack.

#include <cstddef>
#include <cstdint>

#include "engine/core/dict.h"

namespace kelvari {

struct DictLimits {
  int max_depth = 16;         // a scalar at the top is depth 0; each container adds 1
  int64_t max_nodes = 65536;  // values kept, containers included
  size_t max_text = 4096;     // bytes of a text or an object key
};

// The bounded copy of `value`. A value that cannot be kept at all (a
// non-finite real, an over-long text, a binary value) becomes null.
// `dropped`, when given, is set to whether anything was left out.
Dict bounded_copy(const Dict& value, const DictLimits& limits, bool* dropped = nullptr);

}  // namespace kelvari
