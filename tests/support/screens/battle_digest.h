#pragma once
// A digest of one battle tick, for tests that hold two simulations of the same
// battle to each other: the committed one and the one a screen shows. Two
// battles with the same digest after every tick played the same fight.

#include <cstdint>

#include "game/battle/battle_simulation.h"

namespace kelvari::testkit {

// Both sides' pools, maxima, shields and status stacks and their timers, the
// clock and sudden death, every unit's place, alive flag, cooldown progress
// and stats, the queued casts, and the seeded generator's state.
uint64_t battle_tick_digest(const BattleSimulation& sim);

}  // namespace kelvari::testkit
