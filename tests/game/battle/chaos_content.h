#pragma once
// Busy test content for the determinism checks: abilities and passives that
// draw from the battle's generator and use every service of the simulation
// (modifiers, knockouts with trails, revives, spawns, silences, charges,
// cleanses, delayed actions, forced casts, injected start steps, auras,
// trinket grants, pool growth), and a generator of random boards from a seed.

#include <cstdint>
#include <utility>

#include "battle_fixture.h"

namespace kelvari::testkit {

// Two fresh run records for board seed `seed`; equal seeds give equal boards.
std::pair<RunRef, RunRef> chaos_boards(FakeCatalog& catalog, uint64_t seed);

// A hash of everything a tick can change, rng state included.
uint64_t battle_state_hash(const BattleSimulation& sim);

}  // namespace kelvari::testkit
