/*
 * Maps each ability class to what its ongoing pass reads: static initialisers fill one list, and
 * lookups scan it by exact type.
 */
#include "game/model/ongoing_reads.h"

#include <algorithm>
#include <typeindex>
#include <utility>
#include <vector>

#include "game/model/ability.h"

namespace kelvari {

namespace {
// Built on first call, so declarations from other files' static initialisers find it ready in any
// order.
std::vector<std::pair<std::type_index, OngoingReads>>& table() {
  static std::vector<std::pair<std::type_index, OngoingReads>> entries;
  return entries;
}
}  // namespace

bool declare_ongoing_reads(const std::type_info& ability_class, OngoingReads reads) {
  auto& entries = table();
  const std::type_index key(ability_class);
  auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
  if (it == entries.end())
    entries.emplace_back(key, reads);
  else
    it->second = reads;
  return true;
}

OngoingReads declared_ongoing_reads(const Ability& ability) {
  const std::type_index key(typeid(ability));
  for (const auto& [type, reads] : table())
    if (type == key) return reads;
  // A subclass of a declared class lands here too unless it declares itself.
  return OngoingReads::EVERYTHING;
}

}  // namespace kelvari
