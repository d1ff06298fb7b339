#pragma once
// The ongoing-buff pass over one team (shop: team then bench) or one battle
// (every unit of both sides). Callers empty the ongoing buffs they are about to
// rebuild first and hold every creature in a batch update around the pass.

#include "game/model/ongoing_unit.h"

namespace kelvari::utils {

// reset_ongoing_modifiers() of the creature of every unit that exists.
void reset_all_modifiers(const OngoingUnits& units);

// 1. every unit with an ability (knocked out and silenced ones too) cleans up;
// 2. repeat counts start at 1; 3. active units may raise others' counts;
// 4. active units whose ability has an ongoing update run it, highest
//    priority first and in list order among equals, as often as counted.
void recalculate_ongoing_buffs(const OngoingUnits& units);

}  // namespace kelvari::utils
