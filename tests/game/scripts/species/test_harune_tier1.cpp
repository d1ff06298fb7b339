// The tier-1 harune species on the shipped content: records and scripts, the
// four evolution lines, the shop enchanters, the junk bringer and the
// creatures that bend the battle's own rules (knocking out allies, a shield
// worn below zero, endless merges).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/translation.h"
#include "game/battle/battle_simulation.h"
#include "game/database/content_checker.h"
#include "game/database/game_database.h"
#include "game/model/creature_lists.h"
#include "game/run/run_trinkets.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/set_harune/t1_bunchop/bunchop_ability.h"
#include "game/scripts/species/set_harune/t1_kindlepot/furnadon_ability.h"
#include "harune_fixture.h"

namespace kelvari::testkit {
namespace {

using HaruneTier1 = HaruneTest;

// --- Records and scripts. ---

TEST_F(HaruneTier1, EveryRecordOfTheSetLoadsItsScriptsAndTexts) {
  // Evolved forms carry the tier of their base but are not members of the set, so in_set is false
  // for them. The pool check at the end of this test relies on the same split: it expects the base
  // species alone.
  struct Group {
    const std::vector<std::string>* ids;
    int tier;
    bool in_set;
  };
  for (const Group& g : {Group{&harune_tier1_base(), 1, true}, Group{&harune_tier1_evolved(), 1, false},
                         Group{&harune_tier4_base(), 4, true}, Group{&harune_tier4_evolved(), 4, false}})
    for (const std::string& id : *g.ids) {
      SCOPED_TRACE(id);
      const SpeciesRef species = database().get_species_by_id(id);
      ASSERT_TRUE(species);
      EXPECT_EQ(species->tier, g.tier);
      EXPECT_EQ(species->is_in_set("harune"), g.in_set);
      // Fatal, because the loop below dereferences shiny_data for the shiny pass.
      ASSERT_TRUE(species->shiny_data);
      EXPECT_NE(species->name(), species->name_key) << "untranslated name";
      for (bool shiny : {false, true}) {
        const MonsterRef m = MonsterInstance::create(species, shiny);
        const std::string& script = shiny ? species->shiny_data->ability_script : species->ability_script;
        // The two sides must agree: a record that names a script has to end up with an ability,
        // and a record without one has to stay without.
        EXPECT_EQ(m->ability_instance != nullptr, !script.empty()) << script;
        if (!m->ability_instance) continue;
        for (int level = 1; level <= 4; ++level) {
          // The level is written straight into the field instead of being reached by merging, so
          // one and the same ability instance is asked for its text at all four levels.
          m->level = level;
          const std::string text = m->ability_instance->get_description(*m);
          // The skip drops these two at all four levels, not just from 3 on. Their level-2 text is
          // compared word for word in the evolution test below.
          if (id == "beetbud" || id == "frillet") continue;  // empty from level 3 by design
          EXPECT_FALSE(text.empty()) << script << " level " << level;
          // A translation key showing up inside the text means that the lookup found no entry for
          // it.
          EXPECT_EQ(text.find("monster.ability."), std::string::npos) << text;
          EXPECT_EQ(text.find('{'), std::string::npos) << "unfilled placeholder: " << text;
        }
      }
    }
  // The harune shop draws exactly the base species at their tiers.
  for (int tier : {1, 4}) {
    std::vector<std::string> pool;
    // Species that belong to a second set as well are filtered out, so a creature shared with
    // another set does not count against the expected list.
    for (const SpeciesRef& s : database().get_species_pool_by_tier(tier, "harune"))
      if (s->tier == tier && !s->sets.empty() && s->sets.size() == 1) pool.push_back(s->id);
    std::sort(pool.begin(), pool.end());
    std::vector<std::string> expected = tier == 1 ? harune_tier1_base() : harune_tier4_base();
    // Both lists are sorted before the comparison, so the order in which the database hands out
    // its pool does not matter.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pool, expected) << "tier " << tier;
  }
  // Read last, so that warnings collected during the lookups, creations and descriptions above
  // fail the test too.
  EXPECT_TRUE(warnings().empty()) << to_json(Dict(warnings()), 1);
}

TEST_F(HaruneTier1, TheCheckerFindsNoProblemInTheSet) {
  ContentCheckOptions options;
  // The source tree is looked for beside the content folder: for content in root/content the
  // checker is pointed at root/src.
  options.source_dir = content_dir().parent_path() / "src";
  std::vector<std::string> ours;
  // Findings are kept by their text. A problem in another set does not fail this test as long as
  // its message does not mention harune.
  for (const std::string& p : check_content(database(), options))
    if (p.find("harune") != std::string::npos) ours.push_back(p);
  EXPECT_TRUE(ours.empty()) << to_json(Dict(ours), 1);
}

// --- Level-3 evolutions. ---

TEST_F(HaruneTier1, BeetbudAndFrilletEvolveAtLevelThreeAndForOneBattleAtABattleLevelThree) {
  struct Case {
    const char* base;
    const char* evolved;
  };
  for (const Case& c : {Case{"beetbud", "beetdown"}, Case{"frillet", "dewlotl"}}) {
    SCOPED_TRACE(c.base);
    // Level 2 is one merge short of the evolution. The merge below raises it to 3 and the species
    // changes within that same call.
    const MonsterRef m = make_species(c.base, 2);
    EXPECT_EQ(m->data->id, c.base);
    EXPECT_EQ(describe(m), tr("monster.ability.level_evolve", {{"level", 3}}));
    merge_copy_into(*m);
    EXPECT_EQ(m->data->id, c.evolved);

    // Two of the evolved form may be owned: nothing blocks the second.
    const MonsterRef second = make_species(c.base, 2);
    // The board holds the already evolved first creature next to the second one. Kindlepot and
    // pipskull are refused their evolution in that situation, these two lines are not.
    RunRef run = board({m, second});
    merge_copy_into(*second);
    EXPECT_EQ(second->data->id, c.evolved);

    // A battle level-up to 3 evolves for that battle; committing turns it back.
    const MonsterRef fighter = make_species(c.base, 2);
    RunRef side = board({fighter});
    auto sim = battle(side, idle_board());
    // One battle level takes the fighter from 2 to 3, the same threshold that a merge reaches.
    ASSERT_TRUE(grant_battle_level_up(*sim, &unit(*sim, 0, 0), 1));
    EXPECT_EQ(fighter->data->id, c.evolved);
    // The two restores undo different things: one brings the level back to 2, the other brings the
    // species back to the base form. Both are checked below.
    side->restore_battle_levels();
    side->restore_battle_transforms(true);
    EXPECT_EQ(fighter->data->id, c.base);
    EXPECT_EQ(fighter->level, 2);
  }
}

TEST_F(HaruneTier1, BeetdownGrowsOnVictoryAndDewlotlOnEveryOtherLevelUp) {
  struct Case {
    bool shiny;
    int level;
    double victory_gain;
  };
  // The gain doubles from level 3 to level 4, and the shiny gets a fifth more: 250 * 1.2 = 300 and
  // 500 * 1.2 = 600.
  for (const Case& c : {Case{false, 3, 250}, Case{false, 4, 500}, Case{true, 3, 300}, Case{true, 4, 600}}) {
    const MonsterRef beet = make_species("beetbud", c.level, c.shiny);
    // Asking for a level-3 beetbud already yields the evolved form. The assert makes sure that the
    // victory hook below belongs to beetdown.
    ASSERT_EQ(beet->data->id, "beetdown");
    RunRef run = board({beet});
    const double before = beet->get_stat(Stat::DAMAGE);
    beet->ability_instance->on_victory(*beet, *run);
    EXPECT_DOUBLE_EQ(beet->get_stat(Stat::DAMAGE), before + c.victory_gain);
  }
  for (bool shiny : {false, true}) {
    const double gain = shiny ? 48 : 40;
    const MonsterRef dew = make_species("frillet", 3, shiny);
    const MonsterRef ally = make_species("lamplet");
    RunRef run = board({dew});
    // The ally sits on the bench, so this first part also shows that level-ups off the team are
    // heard.
    run->bench[0] = ally;
    const double damage = dew->get_stat(Stat::DAMAGE);
    const double heal = dew->get_stat(Stat::HEAL);
    merge_copy_into(*ally);
    // The merge raises the level and this separate call tells the run about it. Exactly one gain
    // is expected from the two together, so a merge that also sent the notice would show up as a
    // double gain.
    run->notify_monster_level_up(*ally, true);
    EXPECT_DOUBLE_EQ(dew->get_stat(Stat::DAMAGE), damage + gain);
    EXPECT_DOUBLE_EQ(dew->get_stat(Stat::HEAL), heal + gain);
    // Its own level-up gives nothing.
    dew->ability_instance->on_ally_level_up(*dew, *dew, *run);
    EXPECT_DOUBLE_EQ(dew->get_stat(Stat::DAMAGE), damage + gain);
    // A battle level of a team ally counts too.
    RunRef side = board({dew, make_species("lamplet")});
    auto sim = battle(side, idle_board());
    ASSERT_TRUE(grant_battle_level_up(*sim, &unit(*sim, 0, 1), 1));
    // The shop level-up and the battle level-up both land in the permanent buffs: 40 + 40 = 80 for
    // the plain one, 48 + 48 = 96 for the shiny.
    EXPECT_DOUBLE_EQ(dew->_permanent_buffs.get(Stat::DAMAGE), 2 * gain);
  }
}

// --- Kindlepot and furnadon. ---

TEST_F(HaruneTier1, KindlepotEvolvesFiveTrinketsAfterItsBaseline) {
  struct Case {
    const char* what;
    int baseline;
    int total;
    bool furnadon_on_bench;
    const char* expected;
  };
  // What counts is the total minus the baseline, with five needed: 11 - 7 = 4 stays, 12 - 7 = 5
  // evolves. The last case has 9 - 0 = 9, more than enough, and is held back by the furnadon
  // alone.
  const Case cases[] = {
      {"four collected", 7, 11, false, "kindlepot"},
      {"five collected", 7, 12, false, "furnadon"},
      {"nine collected, a benched furnadon", 0, 9, true, "kindlepot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MonsterRef pot = make_species("kindlepot");
    RunRef run = board({pot});
    run->trinkets().gained_total = c.baseline;
    // on_monster_bought is handed no run, so the ability has to find the trinket count through the
    // run made live here. The count is set first because the purchase records it as the baseline.
    make_live(run);
    pot->ability_instance->on_monster_bought(*pot, *pot);
    EXPECT_EQ(dict_int(pot->blackboard, "trinket_baseline"), c.baseline);
    // Placed after the purchase and before the shop opens, so the block is met at the moment of
    // the evolution attempt.
    if (c.furnadon_on_bench) run->bench[0] = make_species("furnadon");
    run->trinkets().gained_total = c.total;
    pot->ability_instance->on_shop_ready(*pot, *run);
    EXPECT_EQ(pot->data->id, c.expected);
    if (c.furnadon_on_bench) {
      EXPECT_EQ(describe(pot), tr("monster.ability.evolve_restrict",
                                  {{"evolution", "[color=#f1a73c]" + tr("monster.name.furnadon") + "[/color]"}}));
      // Selling the furnadon lets the next attempt through.
      run->bench[0] = nullptr;
      // A gained trinket triggers an attempt as well, not just the shop opening. The totals are
      // left at 9 and 0, so the freed bench is the one thing that changed.
      pot->ability_instance->on_trinket_gained(*pot, *run, "junk");
      EXPECT_EQ(pot->data->id, "furnadon");
    }
  }
}

TEST_F(HaruneTier1, KindlepotShowsItsProgressAndMergesKeepTheEarliestBaseline) {
  const MonsterRef pot = make_species("kindlepot");
  RunRef run = board({pot});
  make_live(run);
  run->trinkets().gained_total = 7;
  // Acquiring records 7 as the baseline. With 9 gained, two of the five are collected and the text
  // has to show the remaining 3.
  pot->ability_instance->on_acquired(*pot, *run);
  run->trinkets().gained_total = 9;
  EXPECT_NE(describe(pot).find(tr("ability.progress_track", {{"count", 3}})), std::string::npos) << describe(pot);
  const MonsterRef other = make_species("kindlepot");
  other->blackboard["trinket_baseline"] = 4;
  pot->combine_with(*other);
  // The lower of 7 and 4 survives, which favours the player: against a total of 9 the merged
  // creature has 9 - 4 = 5 trinkets instead of 2.
  EXPECT_EQ(dict_int(pot->blackboard, "trinket_baseline"), 4);
}

TEST_F(HaruneTier1, KindlepotReachingFiveInBattleFightsAsFurnadonAndLandsAfterTheBattle) {
  const MonsterRef pot = make_species("kindlepot");
  pot->blackboard["trinket_baseline"] = 0;
  RunRef side = board({pot});
  side->trinkets().gained_total = 4;
  auto sim = battle(side, idle_board());
  // The fifth trinket arrives while the battle is on: 4 + 1 reaches the threshold from a baseline
  // of 0.
  sim->add_trinket_to_team(0, "junk", nullptr);
  EXPECT_EQ(pot->data->id, "furnadon");
  // Unit and creature must point at the same ability after the change of species. Otherwise the
  // unit would go on fighting with the kindlepot's script.
  EXPECT_EQ(unit(*sim, 0, 0).ability_instance, pot->ability_instance) << "the unit fights on with the new ability";
  side->restore_battle_transforms(true);
  EXPECT_EQ(pot->data->id, "kindlepot");
  // The battle form has just been taken back, so this hook has to evolve the creature a second
  // time, now for good.
  pot->ability_instance->on_post_battle(*pot, *side);
  EXPECT_EQ(pot->data->id, "furnadon");
}

TEST_F(HaruneTier1, FurnadonBurnsByDistinctTrinkets) {
  const MonsterRef furnace = make_species("furnadon", 2);
  RunRef run = board({furnace});
  run->trinkets().held = {"junk", "junk", "wood_sword"};
  // Three trinkets are held but the two junk count once, which leaves 2. At level 2 that is worth
  // 4 burn per distinct trinket, hence the 8 below.
  EXPECT_EQ(FurnadonAbility::distinct_trinkets(run.get()), 2);
  make_live(run);
  const OngoingUnits none;
  furnace->ability_instance->on_ongoing_cleanup(*furnace, none);
  furnace->ability_instance->on_ongoing_update(*furnace, none);
  EXPECT_DOUBLE_EQ(furnace->get_ongoing_total(Stat::BURN), 8);
  // In battle it counts its side's copy, and nothing once that battle is gone.
  auto sim = battle(run, idle_board());
  BattleUnit& u = unit(*sim, 0, 0);
  // The orb goes into the battle's own holdings and not into the outer run's list. With it there
  // are three distinct trinkets, 3 * 4 = 12.
  sim->run_of(0).trinkets().held.push_back("fire_orb");
  // Cleanup goes before update, as in an ongoing pass, so the total is rebuilt to 12 and not
  // stacked on the earlier 8.
  u.ability_instance->on_ongoing_cleanup(u, none);
  u.ability_instance->on_ongoing_update(u, none);
  EXPECT_DOUBLE_EQ(furnace->get_ongoing_total(Stat::BURN), 12);
  // This copy of the shared pointer keeps the ability alive when the battle is destroyed on the
  // next line. The calls after that must cope with a battle that no longer exists.
  const std::shared_ptr<Ability> ability = u.ability_instance;
  sim.reset();
  ability->on_ongoing_cleanup(*furnace, none);
  EXPECT_FALSE(describe(furnace).empty());
}

// --- Pipskull and ratacomb. ---

TEST_F(HaruneTier1, PipskullCountsItsKnockoutsAndEvolvesOnlyAtTheShop) {
  const MonsterRef pip = make_species("pipskull");
  RunRef run = board({pip, make_species("lamplet")});
  for (int round = 1; round <= 2; ++round) {
    auto sim = battle(run, idle_board());
    BattleUnit& u = unit(*sim, 0, 0);
    if (round == 1) u.protect = 1;  // a saved knockout does not count
    // The short circuit matters: in round 1 the call is made and must report a saved knockout, in
    // round 2 handle_unit_death is not called here at all.
    ASSERT_FALSE(round == 1 && sim->handle_unit_death(u));
    ASSERT_TRUE(sim->handle_unit_death(u));
    if (round == 1) {
      sim->revive_unit(u);
      ASSERT_TRUE(sim->handle_unit_death(u));
    }
    EXPECT_EQ(pip->data->id, "pipskull") << "never in battle";
  }
  // Round 1 adds two, the knockout after the saved one and the one after the revival. Round 2 adds
  // one more, and the counter carries over because it lives on the creature's blackboard.
  EXPECT_EQ(dict_int(pip->blackboard, "ko_count"), 3);
  // A ratacomb on the bench blocks; gone, the shop opening evolves it.
  run->bench[0] = make_species("ratacomb");
  pip->ability_instance->on_shop_ready(*pip, *run);
  EXPECT_EQ(pip->data->id, "pipskull");
  run->bench[0] = nullptr;
  pip->ability_instance->on_post_battle(*pip, *run);
  EXPECT_EQ(pip->data->id, "pipskull") << "only the shop opening evolves it";
  pip->ability_instance->on_shop_ready(*pip, *run);
  EXPECT_EQ(pip->data->id, "ratacomb");
  // Merged counters keep the highest.
  const MonsterRef a = make_species("pipskull");
  const MonsterRef b = make_species("pipskull");
  a->blackboard["ko_count"] = 1;
  b->blackboard["ko_count"] = 2;
  a->combine_with(*b);
  // The higher counter wins, so 1 and 2 give 2 and not the sum of 3.
  EXPECT_EQ(dict_int(a->blackboard, "ko_count"), 2);
}

TEST_F(HaruneTier1, ShinyRatacombRevivesOncePerBattleAndGainsOnEveryKnockout) {
  const MonsterRef rat = make_species("ratacomb", 2, true);
  const double casts = rat->get_stat(Stat::CAST_CT);
  auto sim = battle(board({rat, make_species("lamplet")}), idle_board());
  BattleUnit& u = unit(*sim, 0, 0);
  // The call reports true although the unit stands again afterwards: the knockout happened and was
  // then undone. A protect charge, by contrast, makes it report false.
  ASSERT_TRUE(sim->handle_unit_death(u));
  EXPECT_FALSE(u.is_dead()) << "the first knockout is undone";
  ASSERT_TRUE(sim->handle_unit_death(u));
  EXPECT_TRUE(u.is_dead());
  // Two knockouts at level 2 give 4, so 2 apiece, and the one that was undone counts as well.
  EXPECT_DOUBLE_EQ(rat->get_stat(Stat::CAST_CT), casts + 4);
  // The next battle gives it its revive again.
  auto next = battle(board({rat, make_species("lamplet")}), idle_board());
  ASSERT_TRUE(next->handle_unit_death(unit(*next, 0, 0)));
  EXPECT_FALSE(unit(*next, 0, 0).is_dead());
}

// --- Battle start oddities. ---

TEST_F(HaruneTier1, RattleghastKnocksOutItsNeighboursSavedOnesExcepted) {
  struct Case {
    const char* what;
    bool global;
    int knockouts;
  };
  for (const Case& c : {Case{"adjacent, one protected", false, 1}, Case{"global targeting", true, 2}}) {
    SCOPED_TRACE(c.what);
    const MonsterRef ghast = make_species("rattleghast", 2);
    // Slots 0 and 2 neighbour 1 (slot 4, below it, stays empty); slot 5 is out of reach unless global.
    RunRef run =
        board({make_species("lamplet"), ghast, make_species("lamplet"), nullptr, nullptr, make_species("lamplet")});
    // The false holds the start phase back, so that the protect charge and the targeting modifier
    // are in place before it is resolved by hand.
    auto sim = battle(run, idle_board(), false);
    unit(*sim, 0, 0).protect = 1;
    if (c.global) unit(*sim, 0, 1).add_modifier(Stat::GLOBAL_TARGETING, 1, nullptr);
    sim->resolve_start_phase();
    int down = 0;
    for (int slot : {0, 2, 5})
      if (unit(*sim, 0, slot).is_dead()) ++down;
    EXPECT_EQ(down, c.knockouts);
    EXPECT_FALSE(unit(*sim, 0, 0).is_dead()) << "the protect charge saved it";
    EXPECT_FALSE(unit(*sim, 0, 1).is_dead());
    // Poison comes at 8 per neighbour that really went down. Slot 0 is saved in both cases, so
    // slot 2 alone gives 8, and slots 2 and 5 together give 16.
    EXPECT_DOUBLE_EQ(unit(*sim, 0, 1).get_modifier_total(Stat::POISON), 8.0 * c.knockouts);
  }
}

TEST_F(HaruneTier1, RubbinBringsJunkAndItsShinyCommonTrinkets) {
  for (int level : {1, 2, 4}) {
    const MonsterRef rub = make_species("rubbin", level);
    RunRef run = board({rub});
    auto sim = battle(run, idle_board());
    const auto& held = sim->run_of(0).trinkets().held;
    // Levels 1 and 2 bring as many junk as the level, level 4 jumps to 6. The trinkets are looked
    // up in the battle's holdings, where the battle start put them.
    EXPECT_EQ(std::count(held.begin(), held.end(), "junk"), level == 4 ? 6 : level) << level;
  }
  // The shiny draws from the database service, as the game installs it.
  services().create<GameDatabase>();
  const MonsterRef shiny = make_species("rubbin", 3, true);
  auto sim = battle(board({shiny}), idle_board());
  const auto& held = sim->run_of(0).trinkets().held;
  EXPECT_EQ(held.size(), 3u);
  for (const std::string& id : held) {
    const TrinketRef t = database().get_trinket_by_id(id);
    ASSERT_TRUE(t) << id;
    EXPECT_EQ(t->tier, 1) << id;
    EXPECT_NE(id, "junk");
  }
  EXPECT_EQ(std::set<std::string>(held.begin(), held.end()).size(), held.size()) << "drawn without repetition";
}

TEST_F(HaruneTier1, ShellterWearsItsShieldButNeverBelowZero) {
  for (bool shiny : {false, true}) {
    const MonsterRef shell = make_species("shellter", 4, shiny);
    auto sim = battle(board({shell}), idle_board());
    BattleUnit& u = unit(*sim, 0, 0);
    // Three casts have to happen within 20000 ticks. A result of zero or less would make the
    // totals below meaningless, so this one is fatal.
    ASSERT_GT(tick_until_casts(*sim, u, 3, 20000), 0);
    // The modifier total keeps the full 3 * 60 = 180 of wear, while the stat built from it stops
    // at zero: 144 - 180 would be -36.
    EXPECT_DOUBLE_EQ(u.get_modifier_total(Stat::SHIELD), -180) << "level 4 wears 60 a cast, as level 3";
    EXPECT_DOUBLE_EQ(u.get_stat(Stat::SHIELD), 0.0) << "144 worn by 180 shows 0";
    if (shiny) {
      // The shiny's damage follows the wear it applied, 60 for each of the three casts, and not
      // the shield that the stat still shows.
      EXPECT_DOUBLE_EQ(u.get_modifier_total(Stat::DAMAGE), 180);
    }
  }
}

// --- Swoonet. ---

TEST_F(HaruneTier1, SwoonetsMergeWithoutEndAndCastMoreAboveLevelFour) {
  const MonsterRef one = make_species("swoonet");
  EXPECT_EQ(one->get_max_level(), MonsterInstance::UNCAPPED_MAX_LEVEL);
  merge_copy_into(*one);
  EXPECT_EQ(one->level, 2);
  const MonsterRef four = make_species("swoonet", 4);
  const double casts4 = four->get_stat(Stat::CAST_CT);
  merge_copy_into(*four);
  EXPECT_EQ(four->level, 5);
  // The step from level 4 to 5 still changes the stats, by 3 casts here. An uncapped level that
  // stopped paying out would fail on this line.
  EXPECT_DOUBLE_EQ(four->get_stat(Stat::CAST_CT), casts4 + 3);
}

TEST_F(HaruneTier1, ALevel9999SwoonetFightsToAnEndWithinTheTickCap) {
  // Read as an opponent's row carries it, level and all.
  const Dict row = Dict::array({Dict{{"species_id", "swoonet"}, {"level", MonsterInstance::UNCAPPED_MAX_LEVEL}}});
  const MonsterList read = utils::deserialize_monsters(row);
  ASSERT_EQ(read.size(), 1u);
  const MonsterRef huge = read[0];
  ASSERT_TRUE(huge && huge->data);
  EXPECT_EQ(huge->level, MonsterInstance::UNCAPPED_MAX_LEVEL);
  // At this level the growth has to be held at the stat limit even before a battle begins.
  EXPECT_LE(huge->get_stat(Stat::CAST_CT), Stat::MAX_STAT_VALUE);
  auto sim = battle(board({huge, make_species("frillet")}), board({make_species("shellter", 4)}));
  const int ticks = sim->run_to_end();
  EXPECT_LE(ticks, BattleSimulation::MAX_TICKS);
  EXPECT_TRUE(sim->data->battle_over);
  for (const BattleUnitRef& u : sim->data->battle_units)
    for (int stat : {Stat::DAMAGE, Stat::CAST_CT, Stat::SHIELD}) {
      // The finite check is not covered by the upper bound alone: negative infinity would pass the
      // comparison below.
      EXPECT_TRUE(std::isfinite(u->get_stat(stat)));
      EXPECT_LE(u->get_stat(stat), Stat::MAX_STAT_VALUE);
    }
}

// --- Bunchop. ---

TEST_F(HaruneTier1, BunchopRaisesMaxHpFromTheTeamOnlyAndGrowsOnVictory) {
  const MonsterRef bun = make_species("bunchop", 2);
  RunRef run = board({make_species("lamplet")});
  run->bench[0] = bun;
  const int64_t base = run->player_hp();
  auto* ability = dynamic_cast<BunchopAbility*>(bun->ability_instance.get());
  ASSERT_NE(ability, nullptr);
  EXPECT_EQ(run->player_hp(), base) << "a benched bunchop adds nothing";
  // The victory is credited while the creature is still on the bench, and at level 2 it is worth
  // 100.
  ability->on_victory(*bun, *run);
  EXPECT_EQ(dict_int(bun->blackboard, "bunchop_bonus_hp"), 100);
  // On the team, after an ongoing pass that ran it once.
  const OngoingUnits none;
  ability->on_ongoing_cleanup(*bun, none);
  ability->on_ongoing_update(*bun, none);
  // 150 is the 100 earned above plus 50 of its own, counted for one update since the last cleanup.
  // A second update makes it 2 * 150 = 300.
  EXPECT_EQ(ability->on_get_player_hp_modifier(*bun), 150);
  ability->on_ongoing_update(*bun, none);
  EXPECT_EQ(ability->on_get_player_hp_modifier(*bun), 300) << "an ongoing repeat counts twice";
  ability->on_ongoing_cleanup(*bun, none);
  // Cleanup sets the count of updates back to none, so a pass that does not reach the creature
  // leaves it without any bonus.
  EXPECT_EQ(ability->on_get_player_hp_modifier(*bun), 0) << "a pass that skipped it";
  // Shiny numbers; merges keep the higher bonus.
  const MonsterRef shiny = make_species("bunchop", 1, true);
  // This one has not been through any pass, and it still answers with one full share. That differs
  // from the case above, where a cleanup without an update gives 0.
  EXPECT_EQ(shiny->ability_instance->on_get_player_hp_modifier(*shiny), 60);
  const MonsterRef other = make_species("bunchop", 2);
  other->blackboard["bunchop_bonus_hp"] = 40;
  bun->combine_with(*other);
  // The higher of 100 and 40 is kept, not their sum.
  EXPECT_EQ(dict_int(bun->blackboard, "bunchop_bonus_hp"), 100);
}

// --- Shop enchanters. ---

TEST_F(HaruneTier1, LeafleapAndToximothEnchantTheShopAndTheirShiniesTheOwnedCreatures) {
  struct Case {
    const char* species;
    bool shiny;
    const char* type;
    const char* stat_key;
    int stat;
    double amount;  // at level 2
  };
  // An empty type stands for creatures of all types. Shiny and plain share the same amount here;
  // the shiny differs in whom it reaches.
  const Case cases[] = {
      {"leafleap", false, "", "damage", Stat::DAMAGE, 10},
      {"leafleap", true, "", "damage", Stat::DAMAGE, 10},
      {"toximoth", false, "toxic", "poison", Stat::POISON, 2},
      {"toximoth", true, "toxic", "poison", Stat::POISON, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.species) + (c.shiny ? " shiny" : ""));
    const MonsterRef bought = make_species(c.species, 2, c.shiny);
    // The four owned creatures cover the combinations that matter: toxic and not toxic on the
    // team, a toxic one on the bench, and the bought one itself.
    const MonsterRef toxic_team = make_species("pipskull");
    const MonsterRef plain_team = make_species("lamplet");
    const MonsterRef toxic_bench = make_species("rattleghast");
    RunRef run = board({toxic_team, plain_team});
    run->bench[0] = bought;  // bought onto the bench
    run->bench[1] = toxic_bench;
    bought->ability_instance->on_bought(*bought, *run);
    // The shop enchantment is the same for plain and shiny. The lines below check what the shiny
    // adds for creatures already owned.
    EXPECT_DOUBLE_EQ(run->get_shop_type_perm_buff(c.type, c.stat_key), c.amount);
    const bool toxic = std::string(c.type) == "toxic";
    auto gained = [&](const MonsterRef& m) { return m->_permanent_buffs.get(c.stat); };
    // The bought creature sits on the bench and still gains from its own shiny effect, even for
    // toximoth, which passes over the other benched toxic creature.
    EXPECT_DOUBLE_EQ(gained(bought), c.shiny ? c.amount : 0) << "itself";
    EXPECT_DOUBLE_EQ(gained(toxic_team), c.shiny ? c.amount : 0);
    EXPECT_DOUBLE_EQ(gained(plain_team), c.shiny && !toxic ? c.amount : 0);
    EXPECT_DOUBLE_EQ(gained(toxic_bench), c.shiny && !toxic ? c.amount : 0) << "toximoth leaves the bench out";
  }
}

}  // namespace
}  // namespace kelvari::testkit
