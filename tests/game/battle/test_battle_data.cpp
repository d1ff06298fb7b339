// The battle record's pool, shield, status and end-of-battle operations.

#include <gtest/gtest.h>

#include "battle_fixture.h"

namespace kelvari::testkit {
namespace {

// Calls the battle record's operations directly on two empty boards, without stepping ticks, and
// checks both the stored values and the signals sent. The listeners connected in SetUp append each
// health and shield change to a list, so a test can also prove that nothing was sent. The record
// belongs to sim, and d is only a shortcut valid while sim lives.
class BattleDataTest : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    sim = battle(board({}), board({}), false);
    d = sim->data.get();
    d->health_changed.connect([this](int t, double cur, double max) { health.push_back({t, cur, max}); });
    d->shield_changed.connect([this](int t, double v) { shields.push_back({t, v, 0}); });
  }
  struct Change {
    int team;
    double a, b;
    bool operator==(const Change&) const = default;
  };
  BattleSimulationRef sim;
  BattleData* d = nullptr;
  std::vector<Change> health;
  std::vector<Change> shields;
};

TEST_F(BattleDataTest, PoolsStartAtEachSidesHealthAndHaveNoFloor) {
  EXPECT_EQ(d->player_health[0], 300.0);
  EXPECT_EQ(d->max_health[1], 300.0);
  d->player_health[0] = 30;
  d->max_health[0] = 100;
  // The stored pool goes to 30 - 50 = -20, while the signal reports 0 to its listeners.
  d->modify_health(0, -50);
  EXPECT_EQ(d->player_health[0], -20.0);
  EXPECT_EQ(health, (std::vector<Change>{{0, 0.0, 100.0}}));
}

TEST_F(BattleDataTest, HealsStopAtTheMaximumAndFullPoolsStaySilent) {
  d->player_health[1] = 900;
  d->max_health[1] = 1000;
  // The first heal is cut at 1000 and sends one signal; the second finds a full pool, changes
  // nothing and sends none.
  d->modify_health(1, 500);
  d->modify_health(1, 10);
  EXPECT_EQ(d->player_health[1], 1000.0);
  EXPECT_EQ(health, (std::vector<Change>{{1, 1000.0, 1000.0}}));
  d->grow_health_pool(1, 0);
  d->grow_health_pool(1, -5);
  EXPECT_EQ(health.size(), 1u);
  // Growth lifts the current health together with the maximum, and amounts of zero or less are
  // ignored.
  d->grow_health_pool(1, 40);
  EXPECT_EQ(health.back(), (Change{1, 1040.0, 1040.0}));
}

TEST_F(BattleDataTest, ShieldsNeverGoBelowZero) {
  d->modify_shield(0, 10);
  d->modify_shield(0, -25);
  // The shield is already empty, so this call changes nothing and sends no signal.
  d->modify_shield(0, -5);
  EXPECT_EQ(d->team_shield[0], 0.0);
  EXPECT_EQ(shields, (std::vector<Change>{{0, 10.0, 0}, {0, 0.0, 0}}));
}

TEST_F(BattleDataTest, ResnapshotTakesTheRunsHealthAsIs) {
  RunData& run = *sim->_p1_run_data;
  passive(run, "battle_hp_bonus_passive", "trinket", "heart");
  // Lifts the pool to 340, which the new snapshot must replace: the result is 350, not 390.
  d->grow_health_pool(0, 40);
  d->resnapshot_health(run, *sim->_p2_run_data);
  EXPECT_EQ(d->player_health[0], 350.0);
  EXPECT_EQ(d->max_health[0], 350.0);
  EXPECT_EQ(health.back(), (Change{0, 350.0, 350.0}));
  EXPECT_EQ(d->player_health[1], 300.0) << "an unchanged side is left alone";
}

TEST_F(BattleDataTest, PowerLevelDividesByAtLeastTwoSeconds) {
  auto a = BattleUnit::create(creature(idle_stats()), 0, 0);
  a->damage_dealt = 10;
  a->healing_done = 4;
  a->shield_granted = 6;
  // A knocked-out unit's work still counts towards its side.
  a->set_dead(true);
  d->battle_units.push_back(a);
  d->team_status_damage_dealt[0] = 5;
  d->time_elapsed = 1.0;
  // Damage, healing, shield and status damage add up to 10 + 4 + 6 + 5 = 25. At 1.0 seconds the
  // divisor is held at 2; at 12.5 it is the elapsed time itself.
  EXPECT_DOUBLE_EQ(d->power_level_for_team(0), 25.0 / 2.0);
  d->time_elapsed = 12.5;
  EXPECT_DOUBLE_EQ(d->power_level_for_team(0), 25.0 / 12.5);
  EXPECT_EQ(d->power_level_for_team(1), 0.0);
}

TEST_F(BattleDataTest, FlagsMoveOneWay) {
  std::vector<int> ended;
  int sudden = 0;
  d->battle_ended.connect([&](int w) { ended.push_back(w); });
  d->sudden_death_started.connect([&] { ++sudden; });
  d->end_battle(1);
  // The first result stands: a second call neither replaces the winner nor sends the signal again.
  d->end_battle(0);
  d->trigger_sudden_death();
  d->trigger_sudden_death();
  EXPECT_EQ(ended, std::vector<int>{1});
  EXPECT_EQ(sudden, 1);
}

TEST_F(BattleDataTest, StatusesByName) {
  std::vector<std::string> seen;
  d->status_changed.connect(
      [&](int t, const std::string& type, int v) { seen.push_back(std::to_string(t) + type + std::to_string(v)); });
  d->set_status(1, "poison", 4);
  d->set_status(1, "poison", 4);
  // A name that is no known status sends no signal, and reading one gives 0.
  d->set_status(0, "frost", 2);
  EXPECT_EQ(d->get_status(1, "poison"), 4);
  EXPECT_EQ(d->get_status(1, "frost"), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"1poison4", "1poison4"})) << "emitted even when unchanged";
}

}  // namespace
}  // namespace kelvari::testkit
