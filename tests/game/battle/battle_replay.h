#pragma once
// The two runs of one battle side by side: the committed run resolves its start
// phase in one call; the watched run steps through it with recording, records
// relayed start runs and has a listener on every signal, as the battle view
// would. Both must agree exactly, tick by tick.

#include <gtest/gtest.h>

#include <string>

#include "battle_fixture.h"

namespace kelvari::testkit {

// Initialises the battle and runs its start phase the way the battle view does.
// The listeners add what they see to `seen`, which must outlive the battle.
BattleSimulationRef watched_battle(RunRef side0, RunRef side1, long& seen);

// Compares the two runs after the start phase and after every tick until the
// committed run is over, then their winners; `context` names the boards.
::testing::AssertionResult runs_agree(BattleSimulation& committed, BattleSimulation& watched,
                                      const std::string& context);

}  // namespace kelvari::testkit
