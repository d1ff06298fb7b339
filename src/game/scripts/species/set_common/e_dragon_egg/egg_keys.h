#pragma once
// The blackboard entries both eggs keep, and the hatching they share.

#include <string>
#include <string_view>

#include "game/model/monster_instance.h"

namespace kelvari::eggs {

inline constexpr std::string_view TARGET_KEY = "target_species_id";
inline constexpr std::string_view TURNS_KEY = "hatch_turns";
inline constexpr std::string_view PENDING_KEY = "hatch_pending";

std::string target_of(const MonsterInstance& egg);
// Counts one round start down; sets the pending flag once no turns are left.
void count_down(MonsterInstance& egg);
// Takes the pending flag; true when the egg was due to hatch.
bool take_pending(MonsterInstance& egg);
// Turns the egg into its target when the target is a loaded species (the
// entries that made it an egg are dropped then); false, changing nothing
// more, otherwise.
bool hatch(MonsterInstance& egg);

}  // namespace kelvari::eggs
