// The tier-1 starter species on the shipped content: what each ability does in
// battle and in the shop, evolutions at level 3, which script a shiny takes,
// and the texts the player reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "game/database/content_checker.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/set_starter/t1_scorchimp/sunsage_ability.h"
#include "species_fixture.h"

namespace kelvari::testkit {
namespace {

using StarterTier1 = SpeciesTest;

// --- Records and scripts. ---

TEST_F(StarterTier1, EveryRecordLoadsItsScriptsWithoutWarning) {
  std::vector<std::string> ids = tier1_base_species();
  ids.insert(ids.end(), tier1_evolved_species().begin(), tier1_evolved_species().end());
  for (const std::string& id : ids) {
    const SpeciesRef species = database().get_species_by_id(id);
    ASSERT_TRUE(species) << id;
    EXPECT_EQ(species->tier, 1) << id;
    ASSERT_TRUE(species->shiny_data) << id;
    // A missing translation shows up as the name being equal to its key.
    EXPECT_NE(species->name(), species->name_key) << id << ": untranslated name";
    for (bool shiny : {false, true}) {
      const std::string& script = shiny ? species->shiny_data->ability_script : species->ability_script;
      const MonsterRef m = MonsterInstance::create(species, shiny);
      EXPECT_EQ(m->current_ability_script(), script) << id;
      // Script and ability go together in both directions: an empty script name must give no
      // ability object, and a named one must build. A misspelt script name would fail here for the
      // form that uses it.
      EXPECT_EQ(m->ability_instance != nullptr, !script.empty()) << id << (shiny ? " shiny" : "");
      if (m->ability_instance) {
        EXPECT_FALSE(m->ability_instance->get_description(*m).empty()) << id;
      }
    }
  }
  // Base species are in the starter set; evolved forms are reached only by evolving.
  for (const std::string& id : tier1_base_species())
    EXPECT_TRUE(database().get_species_by_id(id)->is_in_set("starter")) << id;
  for (const std::string& id : tier1_evolved_species()) {
    // An evolved form listed in a set could be offered by a shop directly. The minimum level of 3
    // is the level at which its base species turns into it.
    EXPECT_TRUE(database().get_species_by_id(id)->sets.empty()) << id;
    EXPECT_EQ(database().get_minimum_level(id), 3) << id;
  }
  EXPECT_EQ(database().get_base_species_id("sunsage"), "scorchimp");
  // The starter shop's tier-1 pool is the eleven base species.
  std::vector<std::string> pool;
  for (const SpeciesRef& s : database().get_species_pool_by_tier(1, "starter")) pool.push_back(s->id);
  // The pool's order is not part of the check, so it is sorted before the comparison; this needs
  // tier1_base_species() to list its ids in sorted order too.
  std::sort(pool.begin(), pool.end());
  EXPECT_EQ(pool, tier1_base_species());
  EXPECT_TRUE(warnings().empty()) << to_json(Dict(warnings()), 1);
}

TEST_F(StarterTier1, PricesNeverFallWithTheTierAndTheFirstIncomeBuysThree) {
  // The shop prices a level-1 offer at its species cost, so a rarer tier that
  // came cheaper would be the better buy in every shop.
  int cheapest_above[7] = {};
  // Both arrays are indexed by tier, 1 to 6, with entry 0 unused. In cheapest_above a 0 means that
  // no species of a higher tier has been seen yet.
  int dearest_at[7] = {};
  for (const SpeciesRef& s : database().get_all_species()) {
    if (!s->is_in_set("starter") || s->tier < 1 || s->tier > 6) continue;
    dearest_at[s->tier] = std::max(dearest_at[s->tier], s->cost);
    // One species lowers the minimum of each tier beneath it, so a tier is compared with
    // everything above it and not just with its neighbour. A tier-3 species, for example, updates
    // entries 1 and 2.
    for (int below = 1; below < s->tier; ++below)
      cheapest_above[below] = cheapest_above[below] == 0 ? s->cost : std::min(cheapest_above[below], s->cost);
  }
  // Tier 6 is left out because nothing stands above it, and a tier with no dearer neighbours
  // recorded is skipped, since its 0 is a marker and not a price.
  for (int tier = 1; tier < 6; ++tier) {
    if (cheapest_above[tier] > 0) {
      EXPECT_GE(cheapest_above[tier], dearest_at[tier]) << "above tier " << tier;
    }
  }
  // The division is between whole numbers, so 3 means that the income covers three purchases but
  // not a fourth; a remainder is allowed.
  for (const std::string& id : tier1_base_species())
    EXPECT_EQ(RunManager::round_base_income(1) / database().get_species_by_id(id)->cost, 3) << id;
}

TEST_F(StarterTier1, TheCheckerFindsNoProblemInTheTier) {
  std::vector<std::string> ours;
  // The checker reports on the whole content, so the list is narrowed to messages that mention
  // this tier's scripts or records. Problems elsewhere do not fail this test.
  for (const std::string& p : content_problems())
    if (p.find("set_starter/t1_") != std::string::npos || p.find("starter_tier1") != std::string::npos)
      ours.push_back(p);
  EXPECT_TRUE(ours.empty()) << to_json(Dict(ours), 1);
}

// --- The shiny choice. ---

TEST_F(StarterTier1, AShinyTakesTheShinyRecordsScript) {
  struct Case {
    const char* species;
    bool shiny;
    const char* script;  // "" for no ability
  };
  const Case cases[] = {
      {"bumblebolt", false, ""},  // only the shiny form has an ability
      {"bumblebolt", true, "bumblebolt_shiny_ability"},
      {"mosslug", false, "mosslug_ability"},
      {"mosslug", true, "mosslug_shiny_ability"},
      {"pebbler", true, "pebbler_shiny_passive"},
      {"dribblet", true, "dribblet_ability"},  // no shiny script: the shiny record names the plain one
  };
  for (const Case& c : cases) {
    const MonsterRef m = make_species(c.species, 1, c.shiny);
    EXPECT_EQ(m->current_ability_script(), c.script) << c.species;
    // The cases use an empty string rather than a null pointer for "no ability", so looking at the
    // first character is enough.
    EXPECT_EQ(m->ability_instance != nullptr, *c.script != '\0') << c.species;
  }
  // Shiny data that names no script leaves a shiny with no ability, whatever the plain record names.
  auto split = catalog.add_species("plain_script_only", "mosslug_ability", 3, {"grass"});
  // An empty ShinyData differs from having none: the record exists but names no script, and the
  // plain script must not be used in its place.
  split->shiny_data = ShinyData{};
  EXPECT_NE(MonsterInstance::create(split, false)->ability_instance, nullptr);
  EXPECT_EQ(MonsterInstance::create(split, true)->ability_instance, nullptr);
  // Turning shiny rebuilds the ability from the shiny record.
  const MonsterRef joltail = make_species("joltail");
  EXPECT_EQ(joltail->ability_instance, nullptr);
  joltail->set_shiny(true);
  ASSERT_NE(joltail->ability_instance, nullptr);
  // Casting to the family proves that the shiny script is built on the shared battle-start buff.
  // The null check must stay an ASSERT, because the next line reads a field through the pointer.
  const auto* family = dynamic_cast<BattleStartSelfBuffAbility*>(joltail->ability_instance.get());
  ASSERT_NE(family, nullptr);
  EXPECT_EQ(family->buff_stat, StatKey(Stat::SHOCK));
}

// Shiny tables are written out in the scripts; they must follow the plain
// ones by the species' factor, rounded to whole numbers.
template <class Family>
std::vector<PerLevel> tables_of(const std::string& script) {
  // The ability is built by script name alone, with no creature, because the tables are plain
  // fields of the object. The function returns a value, so it cannot use ASSERT; it records the
  // failure with EXPECT and returns an empty list instead.
  const auto ability = make_behaviour<Ability>(script);
  const auto* family = dynamic_cast<const Family*>(ability.get());
  EXPECT_NE(family, nullptr) << script;
  if (!family) return {};
  // Families name their table fields differently, and if constexpr drops the branches whose fields
  // the given Family lacks. A family with yet another field name needs its own branch here; one
  // with buff_per_level falls through to the last.
  if constexpr (std::is_same_v<Family, BattleStartSelfMultiBuffAbility>)
    return {family->buff_amount1_per_level, family->buff_amount2_per_level};
  else if constexpr (std::is_same_v<Family, TypedBuySelfBuffAbility>)
    return {family->buff_amount_by_level};
  else
    return {family->buff_per_level};
}

TEST_F(StarterTier1, ShinyTablesScaleThePlainOnes) {
  struct Case {
    std::vector<PerLevel> plain;
    std::vector<PerLevel> shiny;
    double factor;
  };
  // Factors are per species: at 1.2 mosslug's 20 at level 1 becomes 24, while at 1.25 guardiant's
  // 16 at level 2 becomes 20. A changed plain table needs its shiny table changed with it.
  const Case cases[] = {
      {tables_of<CastTempBuffAbility>("mosslug_ability"), tables_of<CastTempBuffAbility>("mosslug_shiny_ability"), 1.2},
      {tables_of<CastTempBuffAbility>("pebbler_passive"), tables_of<CastTempBuffAbility>("pebbler_shiny_passive"), 1.2},
      {tables_of<CastPermBuffAbility>("bambudo_ability"), tables_of<CastPermBuffAbility>("bambudo_shiny_ability"), 1.2},
      {tables_of<BattleStartSelfMultiBuffAbility>("emperooze_ability"),
       tables_of<BattleStartSelfMultiBuffAbility>("emperooze_shiny_ability"), 1.2},
      {tables_of<TypedBuySelfBuffAbility>("guardiant_ability"),
       tables_of<TypedBuySelfBuffAbility>("guardiant_shiny_ability"), 1.25},
  };
  for (const Case& c : cases) {
    // The sizes must agree before the loops index both lists with the same t. Two failed lookups
    // would also agree, as empty lists, but tables_of has already recorded those failures.
    ASSERT_EQ(c.plain.size(), c.shiny.size());
    // The outer loop runs over tables, two for emperooze and one for the others; the inner one
    // runs over levels 1 to 4, stored at indices 0 to 3.
    for (size_t t = 0; t < c.plain.size(); ++t)
      for (size_t i = 0; i < 4; ++i) EXPECT_EQ(c.shiny[t][i], std::round(c.plain[t][i] * c.factor)) << t << " " << i;
  }
  // Sunsage has a single fraction per ally instead of a table, so it is compared apart and without
  // rounding: 0.2 * 1.2 = 0.24. The cast also requires the shiny script's class to be
  // SunsageAbility or derived from it.
  SunsageAbility plain;
  const auto shiny = make_behaviour<Ability>("sunsage_shiny_ability");
  ASSERT_NE(dynamic_cast<SunsageAbility*>(shiny.get()), nullptr);
  EXPECT_DOUBLE_EQ(dynamic_cast<SunsageAbility&>(*shiny).speed_per_ally, 0.24);
  EXPECT_DOUBLE_EQ(plain.speed_per_ally, 0.2);
}

// --- Buffs on each cast, for the battle only. ---

TEST_F(StarterTier1, CastBuffsStackForTheBattleOnly) {
  struct Case {
    const char* species;
    bool shiny;
    int level;
    int stat;
    double per_cast;
  };
  // Amounts are for one cast at the given level. Shiny mosslug at level 2 gains 48, its plain 40
  // times 1.2, and so must stand 96 higher after two casts.
  const Case cases[] = {
      {"mosslug", false, 1, Stat::DAMAGE, 20}, {"mosslug", false, 4, Stat::DAMAGE, 120},
      {"mosslug", true, 2, Stat::DAMAGE, 48},  {"pebbler", false, 3, Stat::SHIELD, 45},
      {"pebbler", true, 4, Stat::SHIELD, 108}, {"bumblebolt", true, 1, Stat::SHOCK, 1},
      {"bumblebolt", true, 3, Stat::SHOCK, 3}, {"bumblebolt", true, 4, Stat::SHOCK, 3},  // level 4 as level 3
      {"spinarai", true, 4, Stat::POISON, 3},  {"spinarai", true, 2, Stat::POISON, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.species) + (c.shiny ? " shiny" : "") + " level " + std::to_string(c.level));
    const MonsterRef m = make_species(c.species, c.level, c.shiny);
    // Read from the creature before the battle, this serves twice: as the base that the unit's
    // buffs are added to, and as the value the creature must still have at the end.
    const double before = m->get_stat(c.stat);
    auto sim = battle(board({m}), idle_board());
    BattleUnit& u = unit(*sim, 0, 0);
    // The sums below are exact for two casts, so the test stops here if the unit never gets that
    // far.
    ASSERT_GT(tick_until_casts(*sim, u, 2), 0);
    // The modifier total isolates what the casts added, while the full statistic on the next line
    // shows that the modifiers really reach the value the battle uses.
    EXPECT_DOUBLE_EQ(u.get_modifier_total(c.stat), 2 * c.per_cast);
    EXPECT_DOUBLE_EQ(u.get_stat(c.stat), before + 2 * c.per_cast);
    finish(*sim);
    EXPECT_DOUBLE_EQ(m->get_stat(c.stat), before) << "the creature keeps nothing after the battle";
  }
}

TEST_F(StarterTier1, PlainFormsWithoutAScriptOnlyFightWithTheirStats) {
  for (const char* id : {"bumblebolt", "joltail", "magmite", "spinarai", "venopuff"}) {
    const MonsterRef m = make_species(id, 2);
    const StatMap before = m->current_stats();
    auto sim = battle(board({m}), idle_board());
    BattleUnit& u = unit(*sim, 0, 0);
    ASSERT_GT(tick_until_casts(*sim, u, 2), 0) << id;
    // The whole snapshot is compared, not one statistic, so a stray buff of any kind on these
    // forms would show after two casts.
    EXPECT_EQ(u.get_current_stats_snapshot(), before) << id;
    finish(*sim);
    EXPECT_FALSE(m->has_any_permanent_buffs()) << id;
  }
}

// --- Permanent gains. ---

TEST_F(StarterTier1, BambudoKeepsItsCastGainsForTheRun) {
  struct Case {
    bool shiny;
    int level;
    double per_cast;
  };
  for (const Case& c : {Case{false, 3, 35}, Case{true, 3, 42}, Case{false, 4, 70}, Case{true, 4, 84}}) {
    SCOPED_TRACE((c.shiny ? "shiny level " : "level ") + std::to_string(c.level));
    // Asking for panbud at level 3 or 4 yields the evolved species; the next line makes sure of
    // that before amounts that belong to bambudo are checked.
    const MonsterRef m = make_species("panbud", c.level, c.shiny);
    ASSERT_EQ(m->data->id, "bambudo");
    // The base is taken after the evolution, so the change of species does not count as a gain.
    const double base = m->get_stat(Stat::DAMAGE);
    auto sim = battle(board({m}), idle_board());
    ASSERT_GT(tick_until_casts(*sim, unit(*sim, 0, 0), 2), 0);
    // The gain is read from the creature itself while the battle is still running, so it is
    // written at the cast and not at the end. At level 3 two casts give 2 * 35 = 70, or 84 for a
    // shiny.
    EXPECT_DOUBLE_EQ(m->get_stat(Stat::DAMAGE), base + 2 * c.per_cast);
    const double after_two = m->get_stat(Stat::DAMAGE);
    finish(*sim);
    // More casts may land before the battle ends, so the final value can only be bounded from
    // below.
    EXPECT_GE(m->get_stat(Stat::DAMAGE), after_two) << "the gains stay after the battle";
  }
}

TEST_F(StarterTier1, BattleStartGainsGrowFromBattleToBattle) {
  struct Gain {
    int stat;
    double amount;
  };
  struct Case {
    const char* species;
    bool shiny;
    int level;
    std::vector<Gain> gains;
  };
  const std::vector<Case> cases = {
      {"emperooze", false, 1, {{Stat::DAMAGE, 60}, {Stat::HEAL, 60}}},  // given directly, not evolved
      {"emperooze", false, 4, {{Stat::DAMAGE, 120}, {Stat::HEAL, 120}}},
      {"emperooze", true, 3, {{Stat::DAMAGE, 72}, {Stat::HEAL, 72}}},
      {"joltail", true, 2, {{Stat::SHOCK, 2}}},
      {"joltail", true, 4, {{Stat::SHOCK, 4}}},
      {"magmite", true, 1, {{Stat::SHIELD, 10}, {Stat::BURN, 1}}},
      {"magmite", true, 4, {{Stat::SHIELD, 60}, {Stat::BURN, 6}}},
      {"venopuff", true, 3, {{Stat::POISON, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.species) + (c.shiny ? " shiny" : "") + " level " + std::to_string(c.level));
    const MonsterRef m = MonsterInstance::create(database().get_species_by_id(c.species), c.shiny);
    // The level is set by hand, which bypasses level_up, so the derived values have to be
    // recalculated before the creature fights.
    m->level = c.level;
    m->_recalculate_all();
    // The same creature enters both battles, so the second gain must add to the first. Plain
    // emperooze at level 1 holds 60 damage after one battle start and 120 after two.
    for (int battles = 1; battles <= 2; ++battles) {
      // The battle is not played out: the gain is due in the start step, which battle() has
      // already resolved when it returns.
      auto sim = battle(board({m}), idle_board());
      for (const Gain& g : c.gains) EXPECT_DOUBLE_EQ(m->_permanent_buffs.get(g.stat), battles * g.amount);
    }
  }
}

// --- Evolution at level 3. ---

TEST_F(StarterTier1, EvolvingSpeciesBecomeTheirTargetAtLevelThree) {
  struct Case {
    const char* base;
    const char* evolved;
    const char* shiny_script;
  };
  const Case cases[] = {{"dribblet", "emperooze", "emperooze_shiny_ability"},
                        {"panbud", "bambudo", "bambudo_shiny_ability"},
                        {"scorchimp", "sunsage", "sunsage_shiny_ability"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    const MonsterRef m = make_species(c.base, 2);
    EXPECT_EQ(m->data->id, c.base);
    EXPECT_EQ(m->ability_instance->get_description(*m), tr("monster.ability.level_evolve", {{"level", 3}}));
    EXPECT_EQ(m->ability_instance->get_referenced_species_id(*m), c.evolved);
    // An arbitrary entry stands in for whatever a creature has gathered in the run; the change of
    // species must not clear it.
    m->blackboard["kept_note"] = 7;
    const Ability* before = m->ability_instance.get();
    // The merge lifts the creature from level 2 to 3, the level that triggers the evolution. The
    // object stays the same and its species record is replaced, so m is still valid below.
    merge_copy_into(*m);
    EXPECT_EQ(m->data->id, c.evolved);
    EXPECT_NE(m->ability_instance.get(), before) << "the evolved form builds its own ability";
    // The evolved form must have left the evolving abilities behind; otherwise it would still
    // announce an evolution.
    EXPECT_EQ(dynamic_cast<EvolveAbilityBase*>(m->ability_instance.get()), nullptr);
    EXPECT_EQ(m->level, 3);
    // The plain script of these three targets is named after the species id, for example
    // "emperooze_ability".
    EXPECT_EQ(m->current_ability_script(), std::string(c.evolved) + "_ability");
    EXPECT_EQ(dict_int(m->blackboard, "kept_note"), 7) << "the blackboard survives the species change";

    // A shiny evolves into the shiny form of its target; levelling straight to 3 evolves too.
    const MonsterRef shiny = make_species(c.base, 1, true);
    shiny->level_up(3);
    EXPECT_EQ(shiny->data->id, c.evolved);
    EXPECT_EQ(shiny->current_ability_script(), c.shiny_script);
  }
}

TEST_F(StarterTier1, AnEvolutionReachedInBattleIsMarkedForRevert) {
  const MonsterRef m = make_species("dribblet", 2);
  auto sim = battle(board({m}), idle_board());
  // One level on top of 2 reaches the evolution level in the middle of a battle.
  ASSERT_TRUE(grant_battle_level_up(*sim, &unit(*sim, 0, 0), 1));
  EXPECT_EQ(m->data->id, "emperooze");
  // The unit must point at the creature's new ability; keeping the old one would leave it fighting
  // with dribblet's.
  EXPECT_EQ(unit(*sim, 0, 0).ability_instance, m->ability_instance);
  // The two entries hold the state from before the battle's level-up, species "dribblet" and level
  // 2, which is what a revert needs.
  EXPECT_EQ(dict_str(m->blackboard, MonsterInstance::BATTLE_TRANSFORM_REVERT_KEY), "dribblet");
  EXPECT_EQ(dict_int(m->blackboard, MonsterInstance::BATTLE_LEVEL_REVERT_KEY), 2);
}

// --- Sunsage. ---

TEST_F(StarterTier1, SunsageSpeedsUpForEachStandingFireAlly) {
  struct Case {
    bool shiny;
    int level;
    double gain;
  };
  // Two allies count, so the gain is 2 * 0.2 = 0.4, or 2 * 0.24 = 0.48 for a shiny. Level 4 gives
  // the same as level 3 because the amount per ally does not depend on the level.
  for (const Case& c : {Case{false, 3, 0.4}, Case{false, 4, 0.4}, Case{true, 3, 0.48}, Case{true, 4, 0.48}}) {
    SCOPED_TRACE((c.shiny ? "shiny level " : "level ") + std::to_string(c.level));
    const MonsterRef sage = make_species("scorchimp", c.level, c.shiny);
    ASSERT_EQ(sage->data->id, "sunsage");
    // Three fire allies (one of them knocked out before the start step) and a grass one.
    auto sim = battle(board({sage, make_species("magmite"), make_species("scorchimp"), make_species("magmite"),
                             make_species("mosslug")}),
                      idle_board(), false);
    // The battle was built with false so that its start step is still open. The death has to come
    // before resolve_start_phase(), or slot 3 would be counted as a third ally and the plain gain
    // would be 0.6.
    ASSERT_TRUE(sim->handle_unit_death(unit(*sim, 0, 3)));
    sim->resolve_start_phase();
    // The gain is a sum of binary fractions, so it is compared with a small tolerance instead of
    // exactly.
    EXPECT_NEAR(sage->_permanent_buffs.get(Stat::COOLDOWN_SPEED), c.gain, 1e-12);
  }
}

TEST_F(StarterTier1, SunsageGainsAgainAtEveryRepeatOfItsStartStep) {
  const MonsterRef sage = make_species("sunsage", 3);
  RunRef run = board({sage, make_species("magmite")});
  // One bonus repeat makes the start step run twice, and with a single fire ally that is 2 * 0.2 =
  // 0.4. The entry must be in place before battle() resolves the step.
  run->blackboard["bonus_start_of_battle_repeats"] = 1;
  auto sim = battle(run, idle_board());
  EXPECT_NEAR(sage->_permanent_buffs.get(Stat::COOLDOWN_SPEED), 0.4, 1e-12);
}

TEST_F(StarterTier1, SunsageWithoutFireAlliesGainsNothing) {
  const MonsterRef sage = make_species("sunsage");
  auto sim = battle(board({sage, make_species("mosslug")}), idle_board());
  // No entry at all is expected, which is stricter than an entry of 0.
  EXPECT_FALSE(sage->_permanent_buffs.contains(Stat::COOLDOWN_SPEED));
}

TEST_F(StarterTier1, SunsageHighlightsEveryFireCreature) {
  RunRef run = board(
      {make_species("sunsage"), make_species("magmite"), make_species("mosslug"), nullptr, make_species("scorchimp")});
  run->bench[1] = make_species("magmite");
  Ability& sage = *run->team[0]->ability_instance;
  // Indices run on from the six team slots to the bench, so bench slot 1 is 6 + 1 = 7. The first
  // list holds the creatures that count now, the second those that match but are out of reach;
  // sunsage at 0 is in neither.
  EXPECT_EQ(sage.get_synergy_team_indices(*run->team[0], *run, "team", 0), (SynergyIndices{{1, 4}, {7}}));
  // From the bench every fire creature is out of reach.
  run->bench[0] = run->team[0];
  // Clearing the slot keeps sunsage in one place. The sage reference stays good, because the
  // creature that owns the ability now sits on the bench.
  run->team[0] = nullptr;
  EXPECT_EQ(sage.get_synergy_team_indices(*run->bench[0], *run, "bench", 6), (SynergyIndices{{}, {1, 4, 7}}));
}

// --- Guardiant, in the shop. ---

TEST_F(StarterTier1, GuardiantGrowsWhenAnotherBugIsBought) {
  const MonsterRef wild = creature(idle_stats());
  auto all_typed = catalog.add_species("all_typed", "", 3, {"all"});
  struct Case {
    const char* what;
    MonsterRef bought;
    double gain;  // at level 2
  };
  // Both guardiants are shared by the cases, so their gains pile up from one case to the next.
  // That is why each case reads its starting damage again and checks only the difference.
  const MonsterRef guard = make_species("guardiant", 2);
  const MonsterRef shiny = make_species("guardiant", 4, true);
  const std::vector<Case> cases = {
      {"a bug", make_species("spinarai"), 16},
      {"a creature of every type", MonsterInstance::create(all_typed), 16},
      {"a fire creature", make_species("magmite"), 0},
      {"itself", guard, 0},
      {"a typeless creature", wild, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunRef run = board({guard});
    run->bench[0] = shiny;
    const double mine = guard->get_stat(Stat::DAMAGE);
    const double theirs = shiny->get_stat(Stat::DAMAGE);
    // In the "itself" case guard already stands in slot 0 and must not be placed a second time.
    if (c.bought != guard) run->team[1] = c.bought;
    // Both listeners hear the same purchase. A guardiant ignores its own, yet to the benched shiny
    // the plain one is another bug, so that case gives 0 to one and 48 * 1.25 = 60 to the other.
    run->notify_monster_bought(*c.bought);
    EXPECT_DOUBLE_EQ(guard->get_stat(Stat::DAMAGE), mine + c.gain);
    // The benched shiny at level 4 hears every purchase, its own level's amount times 1.25.
    EXPECT_DOUBLE_EQ(shiny->get_stat(Stat::DAMAGE), theirs + (c.gain > 0 || c.bought == guard ? 60 : 0));
  }
}

// --- Descriptions. ---

TEST_F(StarterTier1, DescriptionsFillTheirPlaceholders) {
  // The expected texts are assembled from translation keys, so the table pins which key, statistic
  // and amount each ability uses and survives a rewording of the translations.
  auto gain = [](const std::string& header, const char* key, const std::string& mod) {
    return header + tr(key, {{"stat_mod", mod}});
  };
  auto two = [](const std::string& mod1, const std::string& mod2) {
    return Ability::on_battle_start_text() +
           tr("monster.ability.multi_self_perm_buff", {{"stat_mod1", mod1}, {"stat_mod2", mod2}});
  };
  auto mod = [](int stat, double amount) { return Stat::get_formatted_stat_mod_text(stat, amount); };
  struct Case {
    const char* species;
    bool shiny;
    int level;
    std::string text;
  };
  const std::string cast = Ability::on_cast_text();
  const std::string start = Ability::on_battle_start_text();
  // Cases at level 3 or above that name a base form expect the evolved one's text: dribblet at
  // level 4 reads as emperooze with 120 and 120.
  const std::vector<Case> cases = {
      {"mosslug", false, 2, gain(cast, "monster.ability.self_temp_buff", mod(Stat::DAMAGE, 40))},
      {"pebbler", true, 4, gain(cast, "monster.ability.self_temp_buff", mod(Stat::SHIELD, 108))},
      {"bumblebolt", true, 4, gain(cast, "monster.ability.self_temp_buff", mod(Stat::SHOCK, 3))},
      {"panbud", true, 3, gain(cast, "monster.ability.self_perm_buff", mod(Stat::DAMAGE, 42))},
      {"joltail", true, 1, gain(start, "monster.ability.self_perm_buff", mod(Stat::SHOCK, 1))},
      {"dribblet", false, 4, two(mod(Stat::DAMAGE, 120), mod(Stat::HEAL, 120))},
      {"magmite", true, 2, two(mod(Stat::SHIELD, 20), mod(Stat::BURN, 2))},
      {"spinarai", true, 4, gain(cast, "monster.ability.self_temp_buff", mod(Stat::POISON, 3))},
      {"venopuff", true, 4, gain(start, "monster.ability.self_perm_buff", mod(Stat::POISON, 4))},
      {"emperooze", true, 1, two(mod(Stat::DAMAGE, 72), mod(Stat::HEAL, 72))},
      {"guardiant", false, 3,
       tr("monster.ability.typed_buy_self_buff",
          {{"type", database().get_type_by_id("bug")->name_colored()}, {"stat_mod", mod(Stat::DAMAGE, 24)}})},
      {"scorchimp", false, 3,
       start + tr("monster.ability.type_scale_self_buff", {{"type", database().get_type_by_id("fire")->name_colored()},
                                                           {"stat_mod", mod(Stat::COOLDOWN_SPEED, 0.2)}})},
      {"scorchimp", true, 4,
       start + tr("monster.ability.type_scale_self_buff", {{"type", database().get_type_by_id("fire")->name_colored()},
                                                           {"stat_mod", mod(Stat::COOLDOWN_SPEED, 0.24)}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.species) + " level " + std::to_string(c.level));
    const MonsterRef m = make_species(c.species, c.level, c.shiny);
    const std::string text = m->ability_instance->get_description(*m);
    EXPECT_EQ(text, c.text);
    // A brace left in the text would mean a placeholder that got no value.
    EXPECT_EQ(text.find('{'), std::string::npos) << text;
  }
  // The texts English reads, with the numbers in place.
  const MonsterRef sage = make_species("sunsage", 1, true);
  // Literal English is checked here because the table above would not notice a wrong number
  // format: 0.24 must read as a percentage, and mosslug's 120 * 1.2 as a plain 144.
  EXPECT_NE(sage->ability_instance->get_description(*sage).find("+24% Cooldown Speed"), std::string::npos);
  const MonsterRef slug = make_species("mosslug", 4, true);
  EXPECT_NE(slug->ability_instance->get_description(*slug).find("+144 Damage"), std::string::npos);
  EXPECT_TRUE(warnings().empty()) << to_json(Dict(warnings()), 1);
}

}  // namespace
}  // namespace kelvari::testkit
