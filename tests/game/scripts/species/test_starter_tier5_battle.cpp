// The tier-5 starter scripts in battle, each on a test species that carries
// the real script: cobrex's charge from poison, galvanine's wind-up,
// torrantler's surge, geminiss's shield multiplier, blixie's thrown burn,
// gaiadrasil's roots and stellagon's lent casts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/services.h"
#include "game/battle/battle_fixture.h"
#include "game/model/grid.h"
#include "game/run/run_data.h"
#include "game/scripts/abilities/ability_ops.h"
#include "starter_t3t4_fixture.h"

namespace kelvari::testkit {
namespace {

// Each test puts a tier-5 script on a small board, starts a battle and reads what the script left
// on the units: modifier totals, stats, cast counts or charge. Scripts that act on a cast are
// driven through this helper, which calls on_cast directly so that no cooldown has to run out
// first; cobrex is the exception and waits for a real cast. Delayed effects are checked on both
// sides of their wait by ticking in two steps. The scripts of gaiadrasil and stellagon act without
// a cast and need only a tick, a shop pass or the battle's start.
void cast(BattleSimulation& sim, BattleUnit& u) { u.ability_instance->on_cast(sim, u); }

// --- cobrex. ---

struct CobrexCase {
  const char* name;
  bool own_cast;
  bool enemy;
  bool poison;
  // Seconds of charge on top of what cobrex gains by itself; 0 means that the cast gave it
  // nothing.
  double expected_progress;
};

class CobrexTest : public StarterScriptTest, public ::testing::WithParamInterface<CobrexCase> {};

TEST_P(CobrexTest, DrawsOneSecondOfChargeFromAnAllysPoisonCast) {
  const CobrexCase& c = GetParam();
  // Only the caster gets the 1.0 cooldown, the other monster stays idle. Poison is the one stat
  // that separates ally_without_poison from ally_poison.
  const MonsterStats poisoner{.cooldown = 1.0, .cast_ct = 1, .damage = 1, .poison = c.poison ? 2 : 0};
  MonsterRef cobrex = make("cobrex_ability", 5, {"toxic"}, c.own_cast ? poisoner : idle_stats());
  MonsterRef other = make("", 1, {"toxic"}, c.own_cast ? idle_stats() : poisoner);
  auto sim = c.enemy ? battle(placed({{0, cobrex}}), placed({{0, other}}))
                     : battle(placed({{0, cobrex}, {1, other}}), empty_board());
  BattleUnit& me = unit(*sim, 0, 0);
  // The other monster is at side 0, slot 1 as an ally, but at side 1, slot 0 as an enemy.
  BattleUnit& caster = c.own_cast ? me : unit(*sim, c.enemy ? 1 : 0, c.enemy ? 0 : 1);
  ASSERT_GT(tick_until_casts(*sim, caster, 1), 0);
  if (c.own_cast) {
    // Its own cast uses up the charge, so the sum below does not apply here. Had cobrex answered
    // itself, the gift of 1.0 would break the 0.5 limit.
    EXPECT_LT(me.cooldown_progress, 0.5) << c.name;
    return;
  }
  // An idle cobrex charges one second per second, so its progress is the elapsed time plus the
  // gift. An ally that casts after about 1.0 s leaves it near 2.0, and the rows without a gift
  // leave it near 1.0.
  EXPECT_NEAR(me.cooldown_progress, sim->data->time_elapsed + c.expected_progress, 0.04) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Casts, CobrexTest,
                         ::testing::Values(CobrexCase{"ally_poison", false, false, true, 1.0},
                                           CobrexCase{"ally_without_poison", false, false, false, 0.0},
                                           CobrexCase{"enemy_poison", false, true, true, 0.0},
                                           CobrexCase{"own_poison", true, false, true, 0.0}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// --- galvanine. ---

class GalvanineTest : public StarterScriptTest {};

TEST_F(GalvanineTest, EachCastAddsSpeedAndShockForTheBattle) {
  struct Row {
    const char* script;
    int level;
    double speed_per_cast;
    double shock_per_cast;
  };
  // Two casts show that the bonuses add up and do not replace each other: at level 4 the shock
  // total is 2 * 48 = 96. The speed gain does not follow the level, it is 0.5 per cast at level 1
  // and at level 4.
  for (const Row& r : {Row{"galvanine_ability", 1, 0.5, 2}, Row{"galvanine_ability", 4, 0.5, 48},
                       Row{"galvanine_shiny_ability", 2, 0.6, 4}}) {
    MonsterRef g = make(r.script, 5, {"electric"}, idle_stats(), r.level);
    auto sim = battle(placed({{0, g}}), empty_board());
    BattleUnit& me = unit(*sim, 0, 0);
    cast(*sim, me);
    cast(*sim, me);
    EXPECT_DOUBLE_EQ(me.get_modifier_total(Stat::COOLDOWN_SPEED), 2 * r.speed_per_cast) << r.script << r.level;
    EXPECT_DOUBLE_EQ(me.get_modifier_total(Stat::SHOCK), 2 * r.shock_per_cast) << r.script << r.level;
  }
}

// --- torrantler. ---

enum class Neighbour { WATER, SILENCED_WATER, KNOCKED_OUT_WATER, FIRE, TORRANTLER };

struct TorrantlerCase {
  const char* name;
  Neighbour neighbour;
  int extra_casts;
};

class TorrantlerTest : public StarterScriptTest, public ::testing::WithParamInterface<TorrantlerCase> {};

TEST_P(TorrantlerTest, ForcesTheCastsOfItsWaterNeighbours) {
  const TorrantlerCase& c = GetParam();
  // Both units share this species in the another_torrantler row. That neighbour is water too, so
  // its 0 casts come from being a torrantler and not from its type.
  auto torrantler_species = catalog.add_species("torrantler", "torrantler_ability", 3, {"water"});
  torrantler_species->tier = 5;
  // Idle stats keep the neighbour from casting on its own, so cast_count holds nothing but forced
  // casts.
  torrantler_species->stats_lv1 = idle_stats();
  MonsterRef me_m = MonsterInstance::create(torrantler_species);
  MonsterRef other = c.neighbour == Neighbour::TORRANTLER
                         ? MonsterInstance::create(torrantler_species)
                         : make("", 1, {c.neighbour == Neighbour::FIRE ? "fire" : "water"}, idle_stats());
  auto sim = battle(placed({{0, me_m}, {1, other}}), empty_board());
  BattleUnit& neighbour = unit(*sim, 0, 1);
  // Both of these neighbours are water like the one in the first row, so the state set here,
  // before the cast, is all that stops the forced cast.
  if (c.neighbour == Neighbour::SILENCED_WATER) sim->silence_unit(neighbour);
  if (c.neighbour == Neighbour::KNOCKED_OUT_WATER) sim->handle_unit_death(neighbour);
  cast(*sim, unit(*sim, 0, 0));
  tick(*sim, 2);
  EXPECT_EQ(neighbour.cast_count, 0) << "0.1 s later, not at once";
  tick(*sim, 4);
  EXPECT_EQ(neighbour.cast_count, c.extra_casts) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Neighbours, TorrantlerTest,
                         ::testing::Values(TorrantlerCase{"water", Neighbour::WATER, 1},
                                           TorrantlerCase{"silenced_water", Neighbour::SILENCED_WATER, 0},
                                           TorrantlerCase{"knocked_out_water", Neighbour::KNOCKED_OUT_WATER, 0},
                                           TorrantlerCase{"fire", Neighbour::FIRE, 0},
                                           TorrantlerCase{"another_torrantler", Neighbour::TORRANTLER, 0}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// --- geminiss. ---

class GeminissTest : public StarterScriptTest {};

TEST_F(GeminissTest, RaisesTheShieldMultiplierOfShieldedNeighboursAtEachCast) {
  struct Row {
    const char* script;
    int level;
    int casts;
    double shielded_gain;
  };
  // The gain is the amount per cast times the casts: level 1 gives 0.5, so two casts make 1.0,
  // while level 4 gives 15.0 in a single cast, thirty times as much.
  for (const Row& r : {Row{"geminiss_ability", 1, 2, 1.0}, Row{"geminiss_ability", 4, 1, 15.0},
                       Row{"geminiss_shiny_ability", 1, 1, 0.6}}) {
    MonsterRef gem = make(r.script, 5, {"water"}, idle_stats(), r.level);
    MonsterRef shielded = make("", 1, {}, MonsterStats{.cooldown = 1000.0, .cast_ct = 1, .shield = 10});
    MonsterRef bare = make("", 1);
    MonsterRef far = make("", 1, {}, MonsterStats{.cooldown = 1000.0, .cast_ct = 1, .shield = 10});
    // Geminiss in slot 1 touches slots 0 and 2, while slot 5 is only diagonal to it. The bare
    // monster is adjacent but has no shield, the far one has a shield but is not adjacent, so each
    // zero below tests one condition alone.
    auto sim = battle(placed({{1, gem}, {0, shielded}, {2, bare}, {5, far}}), empty_board());
    BattleUnit& me = unit(*sim, 0, 1);
    for (int i = 0; i < r.casts; ++i) cast(*sim, me);
    EXPECT_DOUBLE_EQ(unit(*sim, 0, 0).get_modifier_total(Stat::SHIELD_MULTIPLIER), r.shielded_gain) << r.script;
    EXPECT_DOUBLE_EQ(unit(*sim, 0, 2).get_modifier_total(Stat::SHIELD_MULTIPLIER), 0) << "no shield";
    EXPECT_DOUBLE_EQ(unit(*sim, 0, 5).get_modifier_total(Stat::SHIELD_MULTIPLIER), 0) << "not adjacent";
  }
}

// --- blixie. ---

enum class LeftOf { FIRE, NONE_SLOT, EMPTY, KNOCKED_OUT, NOT_FIRE };

struct BlixieCase {
  const char* name;
  int slot;
  // NONE_SLOT means that the slot has no place to its left at all, EMPTY that the place exists but
  // nobody stands there.
  LeftOf left;
  int burn;
  int level;
  bool shiny;
  // The burn the ally holds after the landing, which is burn times the factor: 20 * 30 = 600 at
  // level 4, 20 * 1.2 = 24 for the shiny at level 1. A 0 also means that no projectile signal may
  // come.
  double granted;
};

class BlixieTest : public StarterScriptTest, public ::testing::WithParamInterface<BlixieCase> {
 protected:
  // Counts the projectile signals. Each row gets a new fixture, so the count starts at 0.
  int signals = 0;
};

TEST_P(BlixieTest, ThrowsItsBurnToTheFireAllyOnItsLeft) {
  const BlixieCase& c = GetParam();
  MonsterRef blixie = make(c.shiny ? "blixie_shiny_ability" : "blixie_ability", 5, {"fire"},
                           MonsterStats{.cooldown = 1000.0, .cast_ct = 1, .burn = c.burn}, c.level);
  // Left is the higher index, so slot 0 has slot 1 on its left. Slots 2 and 5 end their rows and
  // have no left, which the checks for left >= 0 stand for.
  const int left = utils::get_index_left(c.slot);
  std::vector<std::pair<int, MonsterRef>> at{{c.slot, blixie}};
  if (left >= 0 && c.left != LeftOf::EMPTY && c.left != LeftOf::NONE_SLOT)
    at.emplace_back(left, make("", 1, {c.left == LeftOf::NOT_FIRE ? "water" : "fire"}));
  auto sim = battle(placed(at), empty_board());
  // Connected before the cast, or the signal could be missed.
  sim->data->custom_ability_projectile_fired.connect(
      [this](BattleUnitRef, BattleUnitRef, std::string, std::string) { ++signals; });
  // The ally has to be on the board when the battle is built, so it falls only now, still ahead of
  // the cast.
  if (c.left == LeftOf::KNOCKED_OUT) sim->handle_unit_death(unit(*sim, 0, left));
  cast(*sim, unit(*sim, 0, c.slot));
  tick(*sim, 1);
  // The slot2, slot5 and empty rows have no unit to ask, so both burn checks are skipped for them.
  if (left >= 0 && sim->get_unit(0, left)) {
    EXPECT_DOUBLE_EQ(unit(*sim, 0, left).get_modifier_total(Stat::BURN), 0) << "not before 0.1 s";
  }
  tick(*sim, 4);
  if (left >= 0 && sim->get_unit(0, left)) {
    EXPECT_DOUBLE_EQ(unit(*sim, 0, left).get_modifier_total(Stat::BURN), c.granted) << c.name;
  }
  // Runs in every row and is the only check for those without a left unit. With no_burn the target
  // is valid, yet nothing may be thrown because there is nothing to grant.
  EXPECT_EQ(signals, c.granted > 0 ? 1 : 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Left, BlixieTest,
                         ::testing::Values(BlixieCase{"level1", 0, LeftOf::FIRE, 20, 1, false, 20},
                                           BlixieCase{"level4", 0, LeftOf::FIRE, 20, 4, false, 600},
                                           BlixieCase{"shiny_level1", 0, LeftOf::FIRE, 20, 1, true, 24},
                                           BlixieCase{"no_burn", 0, LeftOf::FIRE, 0, 1, false, 0},
                                           BlixieCase{"slot2", 2, LeftOf::NONE_SLOT, 20, 1, false, 0},
                                           BlixieCase{"slot5", 5, LeftOf::NONE_SLOT, 20, 1, false, 0},
                                           BlixieCase{"empty", 0, LeftOf::EMPTY, 20, 1, false, 0},
                                           BlixieCase{"knocked_out", 0, LeftOf::KNOCKED_OUT, 20, 1, false, 0},
                                           BlixieCase{"not_fire", 0, LeftOf::NOT_FIRE, 20, 1, false, 0}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(BlixieTest, TheWaitDecidesBothTheLandingAndTheFactor) {
  for (const bool knock_out : {false, true}) {
    MonsterRef blixie = make("blixie_ability", 5, {"fire"}, MonsterStats{.cooldown = 1000.0, .cast_ct = 1, .burn = 20});
    auto sim = battle(placed({{0, blixie}, {1, make("", 1, {"fire"})}}), empty_board());
    BattleUnit& me = unit(*sim, 0, 0);
    cast(*sim, me);
    if (knock_out) {
      // Blixie falls between the cast and the landing, which cancels the grant although the target
      // still stands.
      sim->handle_unit_death(me);
    } else {
      // Blixie casts at level 1 but is level 2 when the burn lands. A factor fixed at the cast
      // would give 20 * 1 = 20, the one read at the landing gives 20 * 2 = 40.
      ASSERT_TRUE(grant_battle_level_up(*sim, &me, 1));
    }
    tick(*sim, 5);
    EXPECT_DOUBLE_EQ(unit(*sim, 0, 1).get_modifier_total(Stat::BURN), knock_out ? 0 : 40)
        << (knock_out ? "blixie fell" : "level 2 at landing");
  }
}

TEST_F(BlixieTest, DescriptionsShowTheFactor) {
  struct Row {
    const char* script;
    int level;
    const char* multiplier;
  };
  // The shiny factor is 1.2 times the normal one, so level 4 shows 30 * 1.2 = 36. The strings also
  // fix the number format: whole numbers for the normal script, one decimal for the shiny.
  for (const Row& r :
       {Row{"blixie_ability", 1, "my "}, Row{"blixie_ability", 2, "2x my"}, Row{"blixie_ability", 4, "30x my"},
        Row{"blixie_shiny_ability", 1, "1.2x my"}, Row{"blixie_shiny_ability", 4, "36.0x my"}}) {
    MonsterRef m = make(r.script, 5, {"fire"}, idle_stats(), r.level);
    const std::string text = m->ability_instance->get_description(*m);
    EXPECT_NE(text.find(r.multiplier), std::string::npos) << r.script << r.level << ": " << text;
  }
}

// --- gaiadrasil. ---

class GaiadrasilTest : public StarterScriptTest {
 protected:
  MonsterRef gaia(int level = 1) {
    // Created on the first call and reused afterwards, so that all gaiadrasils of a test are of
    // one species.
    if (!gaia_species_) {
      gaia_species_ = catalog.add_species("gaiadrasil", "gaiadrasil_ability", 3, {"grass"});
      gaia_species_->tier = 5;
      gaia_species_->stats_lv1 = MonsterStats{.cooldown = 1000.0, .cast_ct = 1, .damage = 5};
    }
    MonsterRef m = MonsterInstance::create(gaia_species_);
    // The level is written straight to the field, so the stats must be recalculated before they
    // are read.
    m->level = level;
    m->_recalculate_all();
    return m;
  }
  std::shared_ptr<MonsterSpeciesData> gaia_species_;
  MonsterRef hitter(int damage) {
    return make("", 1, {}, MonsterStats{.cooldown = 1000.0, .cast_ct = 1, .damage = damage});
  }
};

TEST_F(GaiadrasilTest, CopiesItsNeighboursDamageButNotAnotherGaiadrasils) {
  struct Row {
    const char* name;
    int level;
    bool knock_out_neighbour;
    double expected;
  };
  // Level 1 adds 10 + 20 = 30, level 4 ten times that. A neighbour knocked out before the tick
  // still counts in full. The other gaiadrasil has 5 damage of its own, which would make 35 if it
  // were copied.
  for (const Row& r :
       {Row{"level1", 1, false, 30}, Row{"fallen_neighbour", 1, true, 30}, Row{"level4", 4, false, 300}}) {
    MonsterRef g = gaia(r.level);
    // Read before the battle, so that the difference below holds only the copied damage.
    const double base = g->get_stat(Stat::DAMAGE);
    // slot 1: left 2 holds 10 damage, right 0 holds 20, below 4 another gaiadrasil.
    auto sim = battle(placed({{1, g}, {2, hitter(10)}, {0, hitter(20)}, {4, gaia()}}), empty_board());
    if (r.knock_out_neighbour) sim->handle_unit_death(unit(*sim, 0, 2));
    tick(*sim, 1);
    EXPECT_DOUBLE_EQ(unit(*sim, 0, 1).get_stat(Stat::DAMAGE) - base, r.expected) << r.name;
    EXPECT_DOUBLE_EQ(unit(*sim, 0, 2).get_stat(Stat::DAMAGE), 10) << "the neighbour keeps its damage";
  }
}

// --- stellagon. ---

class StellagonTest : public StarterScriptTest {};

TEST_F(StellagonTest, LendsCastsToNeighboursWithoutAnAbility) {
  MonsterRef stella = make("stellagon_ability", 5, {"dragon"});
  MonsterRef bare = make("", 1);
  MonsterRef gifted = make("pylong_ability", 4, {"electric"});
  auto sim = battle(placed({{1, stella}, {0, bare}, {2, gifted}}), empty_board());
  tick(*sim, 1);
  // One cast of its own plus two lent ones.
  EXPECT_DOUBLE_EQ(unit(*sim, 0, 0).get_stat(Stat::CAST_CT), 3);
  EXPECT_DOUBLE_EQ(unit(*sim, 0, 2).get_stat(Stat::CAST_CT), 1) << "it has an ability";
}

TEST_F(StellagonTest, FromTheBenchItLendsNothingInTheShop) {
  MonsterRef stella = make("stellagon_ability", 5, {"dragon"});
  MonsterRef bare = make("", 1);
  RunRef run = placed({{1, stella}, {0, bare}});
  services().create<LiveRunSource>().hold(run);
  shop_pass(*run);
  EXPECT_DOUBLE_EQ(bare->get_stat(Stat::CAST_CT), 3) << "on the team";
  // The same stellagon moves from the team to the bench. The next pass has to bring the neighbour
  // from 3 back to 1, so lent casts are worked out anew and never stay on the monster.
  run->bench[0] = stella;
  run->team[1] = nullptr;
  shop_pass(*run);
  EXPECT_DOUBLE_EQ(bare->get_stat(Stat::CAST_CT), 1) << "benched";
}

TEST_F(StellagonTest, ShinyTeachesAPermanentCastAtBattleStartOnly) {
  MonsterRef stella = make("stellagon_shiny_ability", 5, {"dragon"}, idle_stats(), 2);
  MonsterRef bare = make("", 1);
  RunRef run = placed({{1, stella}, {0, bare}});
  services().create<LiveRunSource>().hold(run);
  shop_pass(*run);
  EXPECT_DOUBLE_EQ(permanent(*bare, Stat::CAST_CT), 0) << "nothing in the shop";
  auto sim = battle(run, empty_board());
  // Read from the monster behind the unit, because a permanent gain belongs there and not to the
  // battle's unit. No tick has run, so the start of the battle alone teaches the casts.
  EXPECT_DOUBLE_EQ(permanent(*unit(*sim, 0, 0).source_monster, Stat::CAST_CT), 2);
}

}  // namespace
}  // namespace kelvari::testkit
