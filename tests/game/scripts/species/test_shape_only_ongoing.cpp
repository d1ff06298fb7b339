// The shipped abilities whose ongoing pass reads only who stands where let a
// battle skip that pass after a cast; the battle must come out the same, tick
// for tick, as one that reruns every pass.

#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

#include "game/battle/battle_simulation.h"
#include "game/model/ongoing_reads.h"
#include "starter_t3t4_fixture.h"

namespace kelvari::testkit {
namespace {

class ShapeOnlyOngoingTest : public StarterScriptTest {
 protected:
  // Side 0: the three shape-only auras among plain casters (one of them a
  // worker, for the queen); side 1: casters that wear side 0 down.
  BattleSimulationRef shipped_aura_battle() {
    const MonsterStats caster{.cooldown = 1.5, .cast_ct = 1, .damage = 2, .shock = 1};
    RunRef mine = placed({{0, make("", 1, {}, caster)},
                          {1, make("pylong_ability", 4, {}, caster)},
                          {2, make("", 1, {}, MonsterStats{.cooldown = 2.0, .cast_ct = 1, .damage = 1})},
                          {3, make("stellagon_ability", 5, {}, caster)},
                          {4, make("formiqueen_ability", 3, {}, caster)}},
                         7);
    RunRef theirs = placed({{0, make("", 1, {}, MonsterStats{.cooldown = 1.0, .cast_ct = 1, .damage = 3})},
                            {2, make("", 1, {}, MonsterStats{.cooldown = 1.25, .cast_ct = 2, .damage = 2})}},
                           9);
    return battle(mine, theirs);
  }

  // Every unit's statistics the auras touch and both health pools, after every tick.
  std::vector<double> trace(BattleSimulation& sim) {
    std::vector<double> out;
    auto record = [&] {
      for (const BattleUnitRef& u : sim.data->battle_units)
        for (const StatKey stat : {Stat::DAMAGE, Stat::CAST_CT, Stat::SHOCK_MULTIPLIER, Stat::COOLDOWN_SPEED})
          out.push_back(u->get_stat(stat));
      out.push_back(sim.data->player_health[0]);
      out.push_back(sim.data->player_health[1]);
    };
    record();
    for (int tick = 0; tick < BattleSimulation::MAX_TICKS && !sim.data->battle_over; ++tick) {
      sim.update(BattleSimulation::TICK_DELTA);
      record();
    }
    return out;
  }

  // The ability classes of side 0's auras, as the battle sees them.
  static std::vector<const std::type_info*> aura_classes(BattleSimulation& sim) {
    std::vector<const std::type_info*> out;
    for (const BattleUnitRef& u : sim.data->battle_units)
      if (u->team_id == 0 && u->ability_instance) {
        EXPECT_EQ(declared_ongoing_reads(*u->ability_instance), OngoingReads::BOARD_SHAPE);
        out.push_back(&typeid(*u->ability_instance));
      }
    return out;
  }
};

TEST_F(ShapeOnlyOngoingTest, SkippedPassesGiveTheBattleOfFullReruns) {
  auto declared = shipped_aura_battle();
  const std::vector<const std::type_info*> classes = aura_classes(*declared);
  ASSERT_EQ(classes.size(), 3u);
  const std::vector<double> skipping = trace(*declared);

  for (const std::type_info* c : classes) declare_ongoing_reads(*c, OngoingReads::EVERYTHING);
  auto rerun = shipped_aura_battle();
  const std::vector<double> full = trace(*rerun);
  for (const std::type_info* c : classes) declare_ongoing_reads(*c, OngoingReads::BOARD_SHAPE);

  ASSERT_GT(skipping.size(), 100u) << "the battle should last a while";
  EXPECT_EQ(skipping, full);
}

}  // namespace
}  // namespace kelvari::testkit
