/*
 * Builds a name list, shuffles it by seed and indexes it, so equal seed, index and exclusion give
 * the same name.
 */
#include "game/run/opponent_names.h"

#include "engine/core/random.h"

namespace kelvari {

std::vector<std::string> OpponentNames::pool_without(std::string_view exclude) {
  std::vector<std::string> names;
  for (std::string_view name : POOL)
    if (name != exclude) names.emplace_back(name);
  // The fallback keeps the list from being empty, which the modulo in random relies on.
  if (names.empty())
    for (std::string_view name : POOL) names.emplace_back(name);
  return names;
}

std::vector<std::string> OpponentNames::shuffled_for_seed(int64_t seed_value, std::string_view exclude) {
  std::vector<std::string> names = pool_without(exclude);
  Pcg32 rng(static_cast<uint64_t>(seed_value));
  rng.shuffle(names);
  return names;
}

std::string OpponentNames::pick(int64_t seed_value, int64_t index, std::string_view exclude) {
  const std::vector<std::string> names = shuffled_for_seed(seed_value, exclude);
  if (names.empty()) return "";
  const auto size = static_cast<int64_t>(names.size());
  // The remainder of a negative index is negative in C++, hence the added size: with 9 names, -1
  // becomes 8 and 10 becomes 1.
  return names[static_cast<size_t>(((index % size) + size) % size)];
}

std::string OpponentNames::random(std::string_view exclude) {
  const std::vector<std::string> names = pool_without(exclude);
  return names[unseeded_rng().next_u32() % static_cast<uint32_t>(names.size())];
}

}  // namespace kelvari
