#pragma once
// A development start may fix the seed of every run the player starts from
// the title, so that a play-through of a whole run meets the same trainers,
// shops, events and opponents each time. Unset in the game as shipped.

#include <cstdint>
#include <optional>

namespace kelvari {

void fix_new_run_seed(std::optional<int64_t> seed);
std::optional<int64_t> fixed_new_run_seed();

}  // namespace kelvari
