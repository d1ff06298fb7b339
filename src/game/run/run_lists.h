#pragma once
// Small helpers for the id lists the run record keeps in vectors and in
// blackboard entries.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"

namespace kelvari::run_lists {

inline bool contains(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// The texts of a list value in order; entries of another kind are skipped.
inline std::vector<std::string> texts(const Dict& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const Dict& v : value)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

}  // namespace kelvari::run_lists
