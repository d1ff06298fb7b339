// The committed run and the watched run of one battle must agree exactly: the
// watched run steps through the start phase with recording, records relayed
// start runs and has a listener on every signal, as the battle view would.
// Thousands of random boards and seeds, compared tick by tick.

#include <gtest/gtest.h>

#include "battle_replay.h"
#include "chaos_content.h"

namespace kelvari::testkit {
namespace {

class BattleDeterminismTest : public BattleTest {
 protected:
  BattleSimulationRef committed(uint64_t seed) {
    auto [a, b] = chaos_boards(catalog, seed);
    return battle(a, b);
  }

  BattleSimulationRef watched(uint64_t seed) {
    auto [a, b] = chaos_boards(catalog, seed);
    return watched_battle(a, b, _seen);
  }

  long _seen = 0;
};

TEST_F(BattleDeterminismTest, CommittedAndWatchedRunsAgreeTickByTick) {
  constexpr int BATTLES = 2000;
  int sudden_deaths = 0;
  int spawns = 0;
  for (int i = 0; i < BATTLES; ++i) {
    const uint64_t seed = 0x5eed0000u + static_cast<uint64_t>(i);
    auto a = committed(seed);
    auto b = watched(seed);
    ASSERT_TRUE(runs_agree(*a, *b, "board seed " + std::to_string(seed)));
    sudden_deaths += a->data->is_sudden_death ? 1 : 0;
    spawns += a->data->battle_units.size() > 12 ? 1 : 0;
  }
  // The boards are busy enough to reach the rare paths.
  EXPECT_GT(sudden_deaths, 0);
  EXPECT_GT(spawns, 0);
}

}  // namespace
}  // namespace kelvari::testkit
