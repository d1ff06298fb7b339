// Golden timings of the fixed step: plain doubles accumulated tick by tick.

#include <gtest/gtest.h>

#include <cmath>

#include "battle_fixture.h"

namespace kelvari::testkit {
namespace {

// Pins the exact tick on which casts, status hits and sudden death happen, at 30 ticks to the
// second. The tests advance the battle one tick at a time and note the tick number when a counter
// or a health pool changes or a signal arrives. Ticks count from 1, so any rounding drift that
// moves an event by a single step shows up as a failure.
class BattleTimingTest : public BattleTest {
 protected:
  // Ticks n times and answers the ticks (1-based) in which `count` grew.
  std::vector<int> growth_ticks(BattleSimulation& sim, const std::function<double()>& count, int n) {
    std::vector<int> ticks;
    double last = count();
    for (int i = 1; i <= n; ++i) {
      tick(sim);
      // Compares once per tick, so a tick in which the count rises twice is listed once.
      if (count() != last) ticks.push_back(i);
      last = count();
    }
    return ticks;
  }
  void make_pools_endless(BattleSimulation& sim) {
    // Large but finite, because the sudden death test measures hits by subtraction, and infinity
    // minus infinity is not a number.
    for (int t = 0; t < 2; ++t) sim.data->player_health[t] = sim.data->max_health[t] = 1e12;
  }
};

TEST_F(BattleTimingTest, CooldownsCompleteInWholeTicks) {
  const std::pair<double, int> cases[] = {{1.0, 30}, {2.5, 75}, {3.0, 90}};
  for (const auto& [cooldown, expected] : cases) {
    auto sim = battle(board({creature(MonsterStats{.cooldown = cooldown, .cast_ct = 1})}), board({}));
    BattleUnit& u = *sim->data->battle_units[0];
    const auto ticks = growth_ticks(
        *sim, [&] { return u.cast_count; }, expected * 2);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks[0], expected) << cooldown;
    EXPECT_EQ(ticks.size(), 2u) << "the next cooldown restarts from 0";
    // EXPECT does not end the test, so the index needs its own guard when the second cast is
    // missing.
    if (ticks.size() > 1) {
      EXPECT_EQ(ticks[1], expected * 2) << cooldown;
    }
  }
}

TEST_F(BattleTimingTest, CastsOfOneSequenceFireFourTicksApart) {
  auto fresh = battle(board({creature(MonsterStats{.cooldown = 2.0, .cast_ct = 3})}), board({}));
  BattleUnit& v = *fresh->data->battle_units[0];
  // Two seconds are 60 ticks; the other two casts follow at 60 + 4 and 60 + 8.
  EXPECT_EQ(growth_ticks(
                *fresh, [&] { return v.cast_count; }, 70),
            (std::vector<int>{60, 64, 68}));
}

TEST_F(BattleTimingTest, BurnAndPoisonTickOnTheirOwnClocks) {
  auto sim = battle(board({}), board({}));
  std::vector<std::pair<int, std::string>> ticks;
  int now = 0;
  // The listener reads `now` by reference, so the loop below must reuse that variable and not
  // declare its own.
  sim->status_tick.connect(
      [&](int team, const std::string& type) { ticks.emplace_back(now, type + std::to_string(team)); });
  sim->data->set_status(1, StatusType::BURN, 3);
  sim->data->set_status(0, StatusType::POISON, 4);
  std::vector<double> side1_pool;
  for (now = 1; now <= 91; ++now) {
    tick(*sim);
    side1_pool.push_back(sim->data->player_health[1]);
  }
  // Burn hits every 15 ticks and poison every 30, each first landing one tick after its full
  // interval: 16 and 31. When both fall on tick 31, burn comes first.
  const std::vector<std::pair<int, std::string>> expected = {{16, "burn1"}, {31, "burn1"},   {31, "poison0"},
                                                             {46, "burn1"}, {61, "poison0"}, {91, "poison0"}};
  EXPECT_EQ(ticks, expected);
  // Index 15 is tick 16: 300 - 3 = 297, then 297 - 2 = 295 and 295 - 1 = 294.
  EXPECT_EQ(side1_pool[15], 297.0) << "burn hits with the stacks of its tick: 3, then 2, then 1";
  EXPECT_EQ(side1_pool[30], 295.0);
  EXPECT_EQ(side1_pool[45], 294.0);
  EXPECT_EQ(sim->data->team_burn[1], 0);
  // Three hits of 4, on ticks 31, 61 and 91.
  EXPECT_EQ(sim->data->player_health[0], 300.0 - 12.0) << "poison does not decay";
}

TEST_F(BattleTimingTest, CountdownAndSuddenDeath) {
  auto sim = battle(board({}), board({}));
  make_pools_endless(*sim);
  std::vector<std::pair<int, int>> countdown;
  int started_at = -1;
  int now = 0;
  sim->data->sudden_death_countdown.connect([&](int s) { countdown.emplace_back(now, s); });
  sim->data->sudden_death_started.connect([&] { started_at = now; });
  std::vector<std::pair<int, double>> hits;
  for (now = 1; now <= 990; ++now) {
    const double before = sim->data->player_health[0];
    tick(*sim);
    if (sim->data->player_health[0] != before) hits.emplace_back(now, before - sim->data->player_health[0]);
  }
  // Pairs of tick and seconds left: 750 is 150 ticks, or 5 seconds, before the start at 900.
  EXPECT_EQ(countdown, (std::vector<std::pair<int, int>>{{750, 5}, {780, 4}, {810, 3}, {840, 2}, {870, 1}}));
  EXPECT_EQ(started_at, 900);
  ASSERT_EQ(hits.size(), 6u);
  const int expected_ticks[] = {915, 930, 945, 960, 975, 990};
  // Each hit is the sixth root of 2, about 1.1225, times the one before, so the amount doubles
  // every 90 ticks and reaches 16 on tick 990.
  const double expected_amounts[] = {8.9797, 10.0794, 11.3137, 12.6992, 14.2544, 16.0};
  for (size_t i = 0; i < hits.size(); ++i) {
    EXPECT_EQ(hits[i].first, expected_ticks[i]);
    // Near 1e12 neighbouring doubles lie about 0.00012 apart, so a hit measured by subtraction
    // cannot be matched exactly.
    EXPECT_NEAR(hits[i].second, expected_amounts[i], 1e-4);
  }
  EXPECT_EQ(sim->data->player_health[0], sim->data->player_health[1]) << "both sides take the same hit";
}

TEST_F(BattleTimingTest, UpdateAfterTheEndChangesNothing) {
  auto sim = battle(board({creature(MonsterStats{.cooldown = 1.0, .cast_ct = 1, .damage = 400})}), board({}));
  const int ended = tick_until(*sim, [&] { return sim->data->battle_over; });
  EXPECT_EQ(ended, 30);
  EXPECT_EQ(sim->winner(), 0);
  const double time = sim->data->time_elapsed;
  const double pool = sim->data->player_health[1];
  // A hundred more ticks would have room for three further casts, so an unchanged cast count shows
  // that the units stopped too.
  tick(*sim, 100);
  EXPECT_EQ(sim->data->time_elapsed, time);
  EXPECT_EQ(sim->data->player_health[1], pool);
  EXPECT_EQ(sim->data->battle_units[0]->cast_count, 1);
}

}  // namespace
}  // namespace kelvari::testkit
