// The battle trinkets of tiers 3 to 6: who the metal bat picks, what the
// alpha's crown sets, the candy jar's lasting growth, and committed and
// watched battles agreeing on boards that hold them.

#include <gtest/gtest.h>

#include "game/battle/battle_replay.h"
#include "game/run/run_trinkets.h"
#include "game/scripts/species/species_fixture.h"

namespace kelvari::testkit {
namespace {

class LateTrinketBattles : public SpeciesTest {
 protected:
  // A trinket needs both parts: the id in the held list, where it can be counted and spent, and
  // the passive that acts in battle, filed under that id. An unknown id fails the test but is not
  // dereferenced.
  void hold(RunData& run, const std::vector<std::string>& trinket_ids) {
    for (const std::string& id : trinket_ids) {
      run.trinkets().held.push_back(id);
      const TrinketRef trinket = database().get_trinket_by_id(id);
      EXPECT_TRUE(trinket) << id;
      if (trinket) passive(run, trinket->passive_script, "trinket", id);
    }
  }
  // Every call makes new creatures, so two boards built with the same seed start out equal. Cases
  // refer to team slots by number, so the order of this list matters.
  RunRef shipped_board(const std::vector<std::string>& trinket_ids, int64_t seed) {
    MonsterList team;
    for (const char* id : {"magmite", "panbud", "craghorn", "gildshell", "cicadence", "venopuff"})
      team.push_back(make_species(id));
    RunRef run = board(team, seed);
    hold(*run, trinket_ids);
    return run;
  }
};

TEST_F(LateTrinketBattles, TheMetalBatPicksTheSlowestThenTheHardestHitterThenTheLowerSlot) {
  struct Case {
    std::string name;
    std::vector<MonsterStats> team;
    int chosen;
  };
  // Each case settles one step of the choice. The 6.0 cooldown wins in the first although its
  // damage is 10 against 50; with equal cooldowns 40 damage beats 30; with everything equal slot 0
  // wins.
  const std::vector<Case> cases = {
      {"slowest", {{.cooldown = 4.0, .damage = 50}, {.cooldown = 6.0, .damage = 10}, {.cooldown = 5.0}}, 1},
      {"equal cooldown, more damage", {{.cooldown = 6.0, .damage = 30}, {.cooldown = 6.0, .damage = 40}}, 1},
      {"all equal", {{.cooldown = 6.0, .damage = 40}, {.cooldown = 6.0, .damage = 40}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MonsterList team;
    for (const MonsterStats& stats : c.team) team.push_back(creature(stats));
    RunRef side = board(team);
    hold(*side, {"metal_bat"});
    auto sim = battle(side, idle_board());
    // Every slot is checked, so a bat that buffed a second unit as well would fail.
    for (int slot = 0; slot < static_cast<int>(c.team.size()); ++slot)
      EXPECT_NEAR(unit(*sim, 0, slot).get_modifier_total(Stat::DAMAGE_MULTIPLIER), slot == c.chosen ? 0.5 : 0.0, 1e-9)
          << slot;
    EXPECT_EQ(side->team[static_cast<size_t>(c.chosen)]->get_base_permanent_stat(Stat::DAMAGE_MULTIPLIER), 0.0)
        << "for this battle only";
  }
}

TEST_F(LateTrinketBattles, TheMetalBatOfTheSecondSideBuffsItsOwnTeam) {
  // The 9.0 creature is the slowest of the whole battle but stands on the side without the bat. A
  // pick across both teams would land on it, while the right pick is the 7.0 in the holder's slot
  // 1.
  RunRef mine = board({creature({.cooldown = 9.0})});
  RunRef theirs = board({creature({.cooldown = 2.0}), creature({.cooldown = 7.0})});
  hold(*theirs, {"metal_bat"});
  auto sim = battle(mine, theirs);
  EXPECT_NEAR(unit(*sim, 0, 0).get_modifier_total(Stat::DAMAGE_MULTIPLIER), 0.0, 1e-9);
  EXPECT_NEAR(unit(*sim, 1, 1).get_modifier_total(Stat::DAMAGE_MULTIPLIER), 0.5, 1e-9);
}

TEST_F(LateTrinketBattles, TheAlphasCrownGivesEveryUnitTheCrownedDamage) {
  {
    SCOPED_TRACE("slot 4 empty");
    // The crown takes its value from slot 4. With two creatures that slot is empty, so both keep
    // their own damage of 30 and 70.
    RunRef side = board({creature({.damage = 30}), creature({.damage = 70})});
    hold(*side, {"alphas_crown"});
    auto sim = battle(side, idle_board());
    EXPECT_NEAR(unit(*sim, 0, 0).get_stat(Stat::DAMAGE), 30.0, 1e-9);
    EXPECT_NEAR(unit(*sim, 0, 1).get_stat(Stat::DAMAGE), 70.0, 1e-9);
  }
  {
    SCOPED_TRACE("alpha of 100 beside +25 %");
    MonsterRef ally = creature({.damage = 10});
    ally->add_permanent_buff(Stat::DAMAGE_MULTIPLIER, 0.25, 0.0);
    MonsterRef plain = creature({.damage = 500});
    // The null entries keep slots 2 and 3 open so that the 100 damage creature stands in slot 4.
    RunRef side = board({ally, plain, nullptr, nullptr, creature({.damage = 100})});
    hold(*side, {"alphas_crown"});
    const double ally_before = ally->get_stat(Stat::DAMAGE);
    auto sim = battle(side, idle_board());
    EXPECT_NEAR(unit(*sim, 0, 4).get_stat(Stat::DAMAGE), 100.0, 1e-6);
    // The crown fixes the final figure, not the base: simply giving the ally a base of 100 would
    // show 125 once its own 25 % is added.
    EXPECT_NEAR(unit(*sim, 0, 0).get_stat(Stat::DAMAGE), 100.0, 1e-6);
    EXPECT_NEAR(unit(*sim, 0, 1).get_stat(Stat::DAMAGE), 100.0, 1e-6) << "a stronger unit falls to the alpha";
    EXPECT_NEAR(ally->get_stat(Stat::DAMAGE), ally_before, 1e-9) << "the creature itself keeps its damage";
  }
}

TEST_F(LateTrinketBattles, TheCandyJarRaisesYoungLowTiersForGoodAndEvolvesThemInBattle) {
  MonsterRef panbud = make_species("panbud");
  // Craghorn already starts at level 3, which shows that the jar raises creatures up to that level
  // and not by a fixed number.
  MonsterRef craghorn = make_species("craghorn", 3);
  MonsterRef aster = make_species("aster");
  RunRef side = board({panbud, craghorn, aster});
  hold(*side, {"candy_jar"});
  auto sim = battle(side, idle_board());
  EXPECT_EQ(panbud->level, 3);
  EXPECT_EQ(panbud->data->id, "bambudo") << "it evolves on the way";
  // Evolving gives the creature the new species' ability, so the battle unit must point at that
  // same instance or it would go on casting the old one.
  EXPECT_EQ(unit(*sim, 0, 0).ability_instance, panbud->ability_instance) << "the unit casts as the new species";
  EXPECT_EQ(craghorn->level, 3);
  EXPECT_EQ(aster->level, 1) << "tier 3 stays";
  finish(*sim);
  // These calls undo the changes meant for one battle only. They run before the last checks to
  // prove that the jar's level and evolution are not among them.
  side->restore_battle_transforms();
  side->restore_battle_levels();
  EXPECT_EQ(panbud->level, 3);
  EXPECT_EQ(panbud->data->id, "bambudo") << "the growth is no battle transform";
}

TEST_F(LateTrinketBattles, TheMetronomeAddsDamageToItsOwnCasterOnEveryCast) {
  MonsterRef caster = creature({.cooldown = 1.0, .damage = 5});
  RunRef side = board({caster});
  hold(*side, {"metronome"});
  // The opponent has the same cooldown and damage, so it casts at the same pace, and its total of
  // 0 shows that the metronome ignores casts from the other side.
  RunRef other = board({creature({.cooldown = 1.0, .damage = 5})});
  auto sim = battle(side, other);
  BattleUnit& mine = unit(*sim, 0, 0);
  BattleUnit& theirs = unit(*sim, 1, 0);
  ASSERT_GT(tick_until(*sim, [&] { return mine.get_modifier_total(Stat::DAMAGE) >= 20.0; }), 0);
  EXPECT_NEAR(theirs.get_modifier_total(Stat::DAMAGE), 0.0, 1e-9);
  // The added damage sits on the battle unit, so the creature keeps its own 5.
  EXPECT_NEAR(caster->get_base_permanent_stat(Stat::DAMAGE), 5.0, 1e-9) << "the battle's only";
}

TEST_F(LateTrinketBattles, CommittedAndWatchedRunsAgreeOnBoardsHoldingEachBattleTrinket) {
  const std::vector<std::vector<std::string>> holdings = {
      {"ancient_plume", "metal_bat", "warhorn"},
      {"link_cable", "sapphire_amulet", "topaz_amulet", "terrarium"},
      {"scrap_sword", "speed_crest", "silver_watch"},
      {"haste_crown", "haste_orb", "momentum_flag", "razor_beak", "repeater_charm"},
      {"candy_jar", "fancy_sword", "giant_club", "metronome"},
      {"winged_crown", "zenith_stone", "barbell"},
      {"alphas_crown", "excalibur", "master_crown", "holy_grail"},
  };
  for (size_t i = 0; i < holdings.size(); ++i) {
    const int64_t seed = 900 + static_cast<int64_t>(i);
    // A battle can change the creatures on its board for good, so each run gets its own board from
    // the same seed. Reusing one would start the watched battle from creatures that the committed
    // battle had already changed.
    auto committed = battle(shipped_board(holdings[i], seed), idle_board());
    long seen = 0;
    auto watched = watched_battle(shipped_board(holdings[i], seed), idle_board(), seen);
    ASSERT_TRUE(runs_agree(*committed, *watched, "holding " + std::to_string(i)));
  }
}

TEST_F(LateTrinketBattles, BattleStartTrinketsLeaveTheirPermanentGains) {
  struct Case {
    std::string trinket;
    int slot;
    int stat;
    double per_battle;
  };
  const std::vector<Case> cases = {
      {"warhorn", 0, Stat::DAMAGE, 10.0},
      {"warhorn", 5, Stat::DAMAGE, 10.0},
      {"momentum_flag", 2, Stat::COOLDOWN_SPEED, 0.08},
      {"momentum_flag", 5, Stat::COOLDOWN_SPEED, 0.08},
      {"momentum_flag", 0, Stat::COOLDOWN_SPEED, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trinket + " slot " + std::to_string(c.slot));
    // The same board fights both battles, so the gains add up: warhorn leaves 10 after the first
    // and 20 after the second, momentum_flag 0.08 and then 0.16. The slot 0 case shows that the
    // flag does not reach the whole team.
    RunRef held = shipped_board({c.trinket}, 5);
    const MonsterRef m = held->team[static_cast<size_t>(c.slot)];
    const double before = m->get_base_permanent_stat(c.stat);
    for (int battles = 1; battles <= 2; ++battles) {
      auto sim = battle(held, idle_board());
      finish(*sim);
      EXPECT_NEAR(m->get_base_permanent_stat(c.stat) - before, c.per_battle * battles, 1e-6);
    }
  }
}

TEST_F(LateTrinketBattles, AnAncientPlumeActsOnlyForALoneCreatureAndIsThenSpent) {
  for (const int creatures : {2, 1}) {
    SCOPED_TRACE(std::to_string(creatures) + " creatures");
    MonsterList team;
    for (int i = 0; i < creatures; ++i) team.push_back(creature({.cooldown = 3.0, .damage = 5}));
    RunRef side = board(team);
    hold(*side, {"ancient_plume"});
    const double before = team[0]->get_base_permanent_stat(Stat::CAST_CT);
    // The battle is not played to its end, so both the gain and the loss of the plume must already
    // have happened when it starts.
    auto sim = battle(side, idle_board());
    const bool alone = creatures == 1;
    EXPECT_NEAR(team[0]->get_base_permanent_stat(Stat::CAST_CT) - before, alone ? 1.0 : 0.0, 1e-9);
    // With two creatures nothing is gained and the plume stays held; a lone creature gains 1.0 and
    // the held count drops to 0.
    EXPECT_EQ(std::count(side->trinkets().held.begin(), side->trinkets().held.end(), "ancient_plume"), alone ? 0 : 1);
  }
}

}  // namespace
}  // namespace kelvari::testkit
