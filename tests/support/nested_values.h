#pragma once
// Values nested many levels deep, for tests of readers that must refuse or cut
// hostile nesting. Built from the inside out with moves, so even thousands of
// levels cost no deep copies.

#include "engine/core/dict.h"

namespace kelvari::testkit {

// `levels` arrays (or objects under the key "k") around the number 1.
inline Dict nested_value(int levels, bool objects = false) {
  Dict v = 1;
  for (int i = 0; i < levels; ++i) {
    Dict outer = objects ? Dict::object() : Dict::array();
    if (objects)
      outer["k"] = std::move(v);
    else
      outer.push_back(std::move(v));
    v = std::move(outer);
  }
  return v;
}

}  // namespace kelvari::testkit
