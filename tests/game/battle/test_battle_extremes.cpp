// Boards at the ends of the number range: a saved board may carry any stat up
// to the creature clamp, and content may hand the battle any real. Counters
// stick at their limits instead of wrapping, so such a board battles on as
// the biggest board it can be rather than turning into an empty one.

#include <gtest/gtest.h>

#include <limits>

#include "battle_fixture.h"

namespace kelvari::testkit {
namespace {

constexpr int INT_TOP = std::numeric_limits<int>::max();
constexpr double CLAMP = 999999999.0;

class BattleExtremes : public BattleTest {
 protected:
  // Pools no hit of this file can empty, so the battle outlasts its casts.
  static void endless_pools(BattleSimulation& sim) {
    sim.data->player_health = {1e300, 1e300};
    sim.data->max_health = {1e300, 1e300};
  }
};

TEST_F(BattleExtremes, StatusesAtTheClampStackUpToTheLimitAndStay) {
  struct Case {
    const char* name;
    MonsterStats stats;
    StatusType type;
    int BattleUnit::*inflicted;
  };
  const Case cases[] = {
      {"poison", {.cooldown = 1.0, .poison = 999999999}, StatusType::POISON, &BattleUnit::poison_inflicted},
      {"burn", {.cooldown = 1.0, .burn = 999999999}, StatusType::BURN, &BattleUnit::burn_inflicted},
      {"shock", {.cooldown = 1.0, .shock = 999999999}, StatusType::SHOCK, &BattleUnit::shock_inflicted},
  };
  for (const Case& c : cases) {
    auto sim = battle(board({creature(c.stats)}), board({creature(idle_stats())}));
    endless_pools(*sim);
    tick(*sim, 125);  // casts in ticks 30, 60, 90 and 120
    const BattleUnit& caster = *sim->get_unit(0, 0);
    EXPECT_EQ(caster.cast_count, 4) << c.name;
    EXPECT_EQ(caster.*c.inflicted, INT_TOP) << c.name;
    // Burn decays by one a tick; poison and shock keep the whole limit.
    EXPECT_GT(sim->data->get_status(1, c.type), INT_TOP - 20) << c.name;
    EXPECT_FALSE(sim->data->battle_over) << c.name;
  }
}

TEST_F(BattleExtremes, ContentAmountsBeyondTheRangeSaturate) {
  struct Case {
    double amount;
    int times;
    int stacks;
  };
  const Case cases[] = {{1e300, 1, INT_TOP}, {CLAMP, 3, INT_TOP}, {-1e300, 1, 0}, {2.9, 1, 2}, {-0.5, 1, 0}};
  for (const Case& c : cases) {
    auto sim = battle(board({}), board({}));
    for (int i = 0; i < c.times; ++i) sim->add_status(1, StatusType::POISON, c.amount);
    sim->_flush_effects();
    EXPECT_EQ(sim->data->get_status(1, StatusType::POISON), c.stacks) << c.amount << " x" << c.times;
  }
  auto sim = battle(board({}), board({}));
  sim->add_status(1, StatusType::SHOCK, -1e300);
  sim->add_status(1, StatusType::SHOCK, -1e300);
  EXPECT_EQ(sim->get_pending_cleanse(1, StatusType::SHOCK), INT_TOP);
}

TEST_F(BattleExtremes, AHugeCastCountKeepsItsEntryAndGoesOnCasting) {
  for (const double extra : {0.0, 1e300}) {
    MonsterRef m = creature({.cooldown = 1.0, .cast_ct = 999999999});
    if (extra > 0) m->add_permanent_buff(Stat::CAST_CT, extra);
    auto sim = battle(board({m}), board({creature(idle_stats())}));
    endless_pools(*sim);
    tick(*sim, 95);  // three cooldowns have added their sequences
    ASSERT_EQ(sim->data->multicast_queue.size(), 1U) << extra;
    EXPECT_GT(sim->data->multicast_queue.front()->count, 2000000000) << extra;
    const int casts = sim->get_unit(0, 0)->cast_count;
    tick(*sim, 40);
    EXPECT_EQ(sim->get_unit(0, 0)->cast_count, casts + 10) << "one cast every four ticks, " << extra;
  }
}

}  // namespace
}  // namespace kelvari::testkit
