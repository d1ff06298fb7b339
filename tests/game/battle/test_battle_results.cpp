// Committed battles keep their exact results from build to build: the state of
// every tick of a fixed set of busy boards, folded into one digest, must equal
// the digest this engine has always produced. Speed work on the tick, the stat
// caches or the buff refreshes must not move a single bit of it.
//
// When a deliberate change of the rules (or of the chaos content) moves the
// digest, record the new value here in the same commit and say why.

#include <gtest/gtest.h>

#include "chaos_content.h"

namespace kelvari::testkit {
namespace {

class BattleResultsTest : public BattleTest {};

void fold(uint64_t& digest, uint64_t h) { digest = (digest ^ h) * 1099511628211ULL; }

TEST_F(BattleResultsTest, ChaosBoardsFightTheRecordedBattlesTickByTick) {
  constexpr int BATTLES = 250;
  uint64_t digest = 14695981039346656037ULL;
  int sudden_deaths = 0;
  int spawns = 0;
  for (int i = 0; i < BATTLES; ++i) {
    auto [a, b] = chaos_boards(catalog, 0xd15e0000u + static_cast<uint64_t>(i));
    auto sim = battle(a, b);
    fold(digest, battle_state_hash(*sim));
    int ticks = 0;
    while (!sim->data->battle_over && ticks < BattleSimulation::MAX_TICKS) {
      sim->update(BattleSimulation::TICK_DELTA);
      ++ticks;
      fold(digest, battle_state_hash(*sim));
    }
    ASSERT_TRUE(sim->data->battle_over) << i;
    fold(digest, static_cast<uint64_t>(sim->winner()));
    sudden_deaths += sim->data->is_sudden_death ? 1 : 0;
    spawns += sim->data->battle_units.size() > 12 ? 1 : 0;
  }
  // The set must keep reaching the long and the crowded paths.
  EXPECT_GT(sudden_deaths, 0);
  EXPECT_GT(spawns, 0);
  EXPECT_EQ(digest, 0x7ea0f4ff692eeeb3ULL) << std::hex << "digest 0x" << digest;
}

}  // namespace
}  // namespace kelvari::testkit
