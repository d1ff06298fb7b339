// The committed run and the watched run of one battle must agree exactly: the
// watched run steps through the start phase with recording, records relayed
// start runs and has a listener on every signal, as the battle view would.
// Thousands of random boards and seeds, compared tick by tick.

#include <gtest/gtest.h>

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
    auto sim = battle(a, b, false);
    sim->record_relay_beats = true;
    BattleData& d = *sim->data;
    d.action_triggered.connect([this](const ActionUnitData& u, const EffectsSummary&) { seen_ += u.slot; });
    d.health_changed.connect([this](int, double, double) { ++seen_; });
    d.status_damage_taken.connect([this](int, int, const std::string&) { ++seen_; });
    d.unit_spawned.connect([this](const BattleUnitRef& u) { seen_ += static_cast<int>(u->get_stat(Stat::DAMAGE)); });
    sim->knockout_trail_requested.connect([this](const BattleUnitRef&, const BattleUnitRef&) { ++seen_; });
    sim->start_relay_beat.connect([this](const StartBeatRef& b) { seen_ += b->is_visible() ? 1 : 0; });
    sim->begin_start_phase(true);
    while (StartBeatRef beat = sim->next_start_step()) seen_ += static_cast<int>(beat->targets.size());
    sim->finish_start_phase();
    return sim;
  }

  long seen_ = 0;
};

TEST_F(BattleDeterminismTest, CommittedAndWatchedRunsAgreeTickByTick) {
  constexpr int kBattles = 2000;
  int sudden_deaths = 0;
  int spawns = 0;
  for (int i = 0; i < kBattles; ++i) {
    const uint64_t seed = 0x5eed0000u + static_cast<uint64_t>(i);
    auto a = committed(seed);
    auto b = watched(seed);
    ASSERT_EQ(battle_state_hash(*a), battle_state_hash(*b)) << "after the start phase, board seed " << seed;
    int ticks = 0;
    while (!a->data->battle_over && ticks < BattleSimulation::MAX_TICKS) {
      a->update(BattleSimulation::TICK_DELTA);
      b->update(BattleSimulation::TICK_DELTA);
      ++ticks;
      ASSERT_EQ(battle_state_hash(*a), battle_state_hash(*b)) << "tick " << ticks << ", board seed " << seed;
    }
    ASSERT_TRUE(a->data->battle_over) << seed;
    ASSERT_TRUE(b->data->battle_over) << seed;
    ASSERT_EQ(a->winner(), b->winner());
    sudden_deaths += a->data->is_sudden_death ? 1 : 0;
    spawns += a->data->battle_units.size() > 12 ? 1 : 0;
  }
  // The boards are busy enough to reach the rare paths.
  EXPECT_GT(sudden_deaths, 0);
  EXPECT_GT(spawns, 0);
}

}  // namespace
}  // namespace kelvari::testkit
