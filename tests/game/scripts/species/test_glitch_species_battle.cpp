// The glitch species' battle scripts on test species that carry the real
// scripts: null_00's frozen row, null_7f's deletion, null_ff's chain of casts
// and its cap when replaying neighbours feed it back into itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/battle/battle_fixture.h"
#include "game/model/ongoing_pass.h"
#include "game/model/passive.h"
#include "game/run/run_data.h"
#include "game/scripts/species/null/null_ff/null_ff_ability.h"
#include "starter_t3t4_fixture.h"

namespace kelvari::testkit {
namespace {

// Two more battle starts for the side that holds it.
class GlitchTestRepeatsPassive : public Passive {
 public:
  int on_get_start_of_battle_repeats() override { return 2; }
};
// The string is the key under which the last test adds this passive to a run, so the two must
// match.
KELVARI_REGISTER_PASSIVE(GlitchTestRepeatsPassive, "glitch_test_start_repeats");

class GlitchBattleTest : public StarterScriptTest {
 protected:
  // A 4 second cooldown is long enough to tell apart from a frozen one and short enough for a unit
  // to cast within the long fight below.
  static MonsterStats slow() { return MonsterStats{.cooldown = 4.0, .cast_ct = 1}; }
};

// --- null_00. ---

TEST_F(GlitchBattleTest, Null00AtLevelFourStopsEveryOtherUnitOfItsRowOnBothSides) {
  MonsterRef frost = make("null_00_ability", 3, {}, slow(), 4);
  auto sim = battle(placed({{0, frost}, {1, make("", 1, {}, slow())}, {3, make("", 1, {}, slow())}}),
                    placed({{0, make("", 1, {}, slow())}, {2, make("", 1, {}, slow())}, {4, make("", 1, {}, slow())}}));
  // Cooldowns are read as stats, so the buffs are worked out again before the first read.
  sim->refresh_battle_buffs();
  struct Seen {
    int team, slot;
    bool frozen;
  };
  // Slots 0 to 2 form the row. Null_00 itself in slot 0 keeps its cooldown, as do slots 3 and 4 in
  // the other row.
  for (const Seen& s :
       std::vector<Seen>{{0, 0, false}, {0, 1, true}, {0, 3, false}, {1, 0, true}, {1, 2, true}, {1, 4, false}}) {
    const double cd = unit(*sim, s.team, s.slot).get_stat(Stat::COOLDOWN);
    if (s.frozen)
      EXPECT_GE(cd, 999.0) << s.team << "/" << s.slot;
    else
      EXPECT_LT(cd, 10.0) << s.team << "/" << s.slot;
  }
  // Frozen units never come due in a long fight; the others do.
  tick(*sim, 30 * 20);
  EXPECT_EQ(unit(*sim, 0, 1).cast_count, 0);
  EXPECT_EQ(unit(*sim, 1, 0).cast_count, 0);
  // The control: an unfrozen unit did cast, so the zeros above are not down to too short a fight.
  EXPECT_GT(unit(*sim, 0, 3).cast_count, 0);
}

TEST_F(GlitchBattleTest, Null00GivesNothingWhileSilencedAndPairsBenchSlotsInTheShop) {
  MonsterRef frost = make("null_00_ability", 3, {}, slow(), 1);
  auto sim = battle(placed({{0, frost}, {1, make("", 1, {}, slow())}}), empty_board());
  // The silence comes before the refresh, so the pass that works out the cooldowns already sees
  // null_00 silenced.
  sim->silence_unit(unit(*sim, 0, 0));
  sim->refresh_battle_buffs();
  EXPECT_LT(unit(*sim, 0, 1).get_stat(Stat::COOLDOWN), 10.0);

  // Bench slots 10/11 and 12/13 share a row.
  RunRef shop = placed({});
  shop->bench.assign(RunData::BENCH_SIZE, nullptr);
  MonsterRef benched = make("null_00_ability", 3, {}, slow(), 1);
  shop->bench = {benched, make("", 1, {}, slow()), make("", 1, {}, slow()), nullptr};
  shop->team[0] = make("", 1, {}, slow());
  shop_pass(*shop);
  // Index 1 is slot 11, beside null_00 in slot 10: at level 1 it gains 3 seconds, 4 + 3 = 7. Index
  // 2 is slot 12, in the next pair, and the team is not touched.
  EXPECT_DOUBLE_EQ(shop->bench[1]->get_stat(Stat::COOLDOWN), 7.0);
  EXPECT_DOUBLE_EQ(shop->bench[2]->get_stat(Stat::COOLDOWN), 4.0);
  EXPECT_DOUBLE_EQ(shop->team[0]->get_stat(Stat::COOLDOWN), 4.0);
}

// --- null_7f. ---

TEST_F(GlitchBattleTest, Null7fKnocksOutALivingEnemyUnlessProtectHoldsIt) {
  MonsterRef del = make("null_7f_ability", 4);
  auto sim = battle(placed({{0, del}}), placed({{0, make("", 1)}}));
  BattleUnit& me = unit(*sim, 0, 0);
  BattleUnit& enemy = unit(*sim, 1, 0);
  // One point of protect absorbs one knock-out and is spent by it, so the first cast leaves the
  // enemy alive and the second one fells it.
  enemy.protect = 1;
  me.ability_instance->on_cast(*sim, me);
  EXPECT_FALSE(enemy.is_dead());
  EXPECT_EQ(enemy.protect, 0);
  me.ability_instance->on_cast(*sim, me);
  EXPECT_TRUE(enemy.is_dead());
  // Nobody left: nothing happens.
  me.ability_instance->on_cast(*sim, me);
  EXPECT_TRUE(enemy.is_dead());
  // With no enemy standing, the third cast must not turn on the caster.
  EXPECT_FALSE(me.is_dead());
}

// --- null_ff. ---

TEST_F(GlitchBattleTest, Null00AndNullFfHighlightTheirRowOnTheTeamOnly) {
  for (const char* script : {"null_00_ability", "null_ff_ability"}) {
    MonsterRef g = make(script, 3);
    RunRef run = placed({{1, g}, {0, make("", 1)}, {4, make("", 1)}});
    run->bench.assign(RunData::BENCH_SIZE, nullptr);
    // Only slot 0 is listed: slot 4 lies in the other row, and the creature's own slot 1 is left
    // out.
    EXPECT_EQ(g->ability_instance->get_synergy_team_indices(*g, *run, "team", 1), (SynergyIndices{{0}, {}})) << script;
    // The creature still stands in team slot 1 here. The zone passed in decides the answer, not
    // where the run holds it.
    EXPECT_EQ(g->ability_instance->get_synergy_team_indices(*g, *run, "bench", 6), SynergyIndices{}) << script;
  }
}

TEST_F(GlitchBattleTest, NullFfCastsThenForcesLivingUnsilencedRowMatesATenthApart) {
  MonsterRef chain = make("null_ff_ability", 3);
  auto sim = battle(placed({{1, chain}, {0, make("", 1)}, {2, make("", 1)}, {4, make("", 1)}}), empty_board(), false);
  // Null_ff casts as the battle starts, so slot 0 has to be silenced before that phase is
  // resolved.
  sim->silence_unit(unit(*sim, 0, 0));
  sim->resolve_start_phase();
  BattleUnit& me = unit(*sim, 0, 1);
  EXPECT_EQ(me.trigger_count, 1);
  ASSERT_EQ(sim->pending_triggers().size(), 1u);
  // Compares addresses, so it must be this very unit. Silenced slot 0 and slot 4 in the other row
  // get no entry.
  EXPECT_EQ(sim->pending_triggers()[0].first.get(), &unit(*sim, 0, 2));
  EXPECT_DOUBLE_EQ(sim->pending_triggers()[0].second, 0.1);

  // A row-mate knocked out before its turn does not cast.
  sim->handle_unit_death(unit(*sim, 0, 2));
  tick(*sim, 10);
  EXPECT_EQ(unit(*sim, 0, 2).trigger_count, 0);
  EXPECT_EQ(unit(*sim, 0, 4).trigger_count, 0);
}

TEST_F(GlitchBattleTest, NullFfBetweenTwoDraconarchsEndsWithinTheTickCap) {
  // A switch, not a count: 1 adds the passive, which itself asks for two more battle starts.
  for (int repeats : {0, 1}) {
    SCOPED_TRACE(repeats);
    const MonsterStats fast{.cooldown = 1.0, .cast_ct = 1};
    // Both draconarchs stand next to null_ff. Their casts replay its battle start, which casts
    // again and forces them in turn, so only a cap ends the loop.
    RunRef mine = placed({{0, make("draconarch_ability", 5, {}, fast)},
                          {1, make("null_ff_ability", 3, {}, fast)},
                          {2, make("draconarch_ability", 5, {}, fast)}});
    if (repeats) passive(*mine, "glitch_test_start_repeats", "trinket", "echo");
    MonsterStats tough = idle_stats();
    tough.damage = 1;
    auto sim = battle(mine, placed({{0, make("", 1, {}, tough)}}));
    BattleUnit& chain = unit(*sim, 0, 1);
    // The count of scheduled casts belongs to the concrete ability class, so the cast must succeed
    // before it can be read.
    auto* ability = dynamic_cast<NullFfAbility*>(chain.ability_instance.get());
    ASSERT_TRUE(ability);
    const int ticks = sim->run_to_end();
    // Staying below the limit means the fight was decided and not cut off.
    EXPECT_LT(ticks, BattleSimulation::MAX_TICKS);
    EXPECT_GE(sim->winner(), 0);
    // The replays did feed null_ff back into itself, up to the cap.
    EXPECT_EQ(ability->casts_scheduled_in(*sim), NullFfAbility::MAX_CASTS_PER_BATTLE);
    // A second, separate cap: whatever is still queued at the end may not exceed what one tick is
    // allowed to schedule.
    EXPECT_LE(sim->pending_triggers().size(), static_cast<size_t>(NullFfAbility::MAX_CASTS_PER_TICK));
  }
}

}  // namespace
}  // namespace kelvari::testkit
