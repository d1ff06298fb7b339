#pragma once
// Shop highlights for species whose partners are chosen by a test other than
// a type (a tier, a statistic above 0, "not my own species"): every creature
// of the run's team and bench that passes the test is "hard" when the hovered
// creature stands in a team slot and the creature is a team member within
// reach, and "soft" otherwise.

#include <functional>
#include <string_view>

#include "game/model/ability.h"

namespace kelvari {

class MonsterInstance;
class RunAccess;

namespace species {

using HighlightTest = std::function<bool(const MonsterInstance&)>;

// `reach`: ALL_ALLIES for the whole team, ALL_ADJACENT for the neighbours
// (every team member with global targeting), or one of the four single
// directions for the slot there.
SynergyIndices synergy_matching(const MonsterInstance& me, const RunAccess& run_data, std::string_view my_zone,
                                int my_slot_index, TargetDir reach, const HighlightTest& test);

// The test of a tier read from the creature's species record.
bool is_of_tier(const MonsterInstance& monster, int tier);

}  // namespace species
}  // namespace kelvari
