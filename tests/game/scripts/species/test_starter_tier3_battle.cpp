// The tier-3 starter scripts in battle, each on a test species that carries
// the real script: cicadence's forced casts, dirgefin's dirge against protect
// charges, cherubble's charges, formiqueen's workers, ironcore's charge,
// lignite's burn, stalagrove's shields and thorntail's poison.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/services.h"
#include "game/model/ongoing_pass.h"
#include "game/run/run_data.h"
#include "starter_t3t4_fixture.h"

namespace kelvari::testkit {
namespace {

// --- cicadence. ---

enum class Above { EMPTY, FALLEN, NOT_BUG, BUG, ALL_TYPE };

// One row names what stands in the slot above and which form casts. The expected gain is the
// permanent damage of the creature forced to cast, not of cicadence.
struct CicadenceCase {
  const char* name;
  Above above;
  bool shiny;
  int expected_casts;
  double expected_damage_gain;
};

class CicadenceTest : public StarterScriptTest, public ::testing::WithParamInterface<CicadenceCase> {};

TEST_P(CicadenceTest, ForcesTheBugAboveToCast) {
  const CicadenceCase& c = GetParam();
  MonsterRef cicada = make(c.shiny ? "cicadence_shiny_ability" : "cicadence_ability", 3, {"bug"});
  MonsterRef above;
  // For EMPTY the reference stays null, so no unit exists in that slot and target is null further
  // down.
  if (c.above != Above::EMPTY)
    above = make("", 1, {c.above == Above::NOT_BUG ? "fire" : c.above == Above::ALL_TYPE ? "all" : "bug"});
  const int above_slot = utils::get_index_above(0);
  auto sim = battle(placed({{0, cicada}, {above_slot, above}}), empty_board());
  BattleUnit& me = unit(*sim, 0, 0);
  BattleUnit* target = above ? &unit(*sim, 0, above_slot) : nullptr;
  // The fallen creature is a bug, so this row fails on nothing but its being knocked out.
  if (c.above == Above::FALLEN) sim->handle_unit_death(*target);
  me.ability_instance->on_cast(*sim, me);
  // Long enough for the delayed cast to land, with ticks to spare, so a second forced cast would
  // show up in the exact count.
  tick(*sim, 10);
  // With an empty slot there is no unit to examine. Those rows check that the cast copes with a
  // missing target.
  if (target) {
    EXPECT_EQ(target->cast_count, c.expected_casts) << c.name;
    EXPECT_DOUBLE_EQ(permanent(*target->source_monster, Stat::DAMAGE), c.expected_damage_gain) << c.name;
  }
  EXPECT_EQ(me.ability_instance->get_target_direction(), TargetDir::ABOVE);
}

// Each situation without a standing bug is tried in both forms, and neither forces a cast. With a
// bug above, both force one, but only the shiny form adds the 10 damage; the type "all" passes as
// a bug.
INSTANTIATE_TEST_SUITE_P(SlotAbove, CicadenceTest,
                         ::testing::Values(CicadenceCase{"empty", Above::EMPTY, false, 0, 0},
                                           CicadenceCase{"empty_shiny", Above::EMPTY, true, 0, 0},
                                           CicadenceCase{"fallen", Above::FALLEN, false, 0, 0},
                                           CicadenceCase{"fallen_shiny", Above::FALLEN, true, 0, 0},
                                           CicadenceCase{"not_bug", Above::NOT_BUG, false, 0, 0},
                                           CicadenceCase{"not_bug_shiny", Above::NOT_BUG, true, 0, 0},
                                           CicadenceCase{"bug", Above::BUG, false, 1, 0},
                                           CicadenceCase{"bug_shiny", Above::BUG, true, 1, 10},
                                           CicadenceCase{"wildcard_shiny", Above::ALL_TYPE, true, 1, 10}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(CicadenceTest, ShinyGainIsTenAtEveryLevelAndTheCastComesATenthLater) {
  for (int level = 1; level <= 4; ++level) {
    MonsterRef cicada = make("cicadence_shiny_ability", 3, {"bug"}, idle_stats(), level);
    MonsterRef bug = make("", 1, {"bug"});
    // Slot 3 is the one above slot 0, the same slot that get_index_above(0) yields in the test
    // before.
    auto sim = battle(placed({{0, cicada}, {3, bug}}), empty_board());
    BattleUnit& me = unit(*sim, 0, 0);
    BattleUnit& target = unit(*sim, 0, 3);
    me.ability_instance->on_cast(*sim, me);
    // The forced cast is scheduled, not run inside on_cast, so the count may change only once the
    // battle ticks.
    EXPECT_EQ(target.cast_count, 0) << "not at once";
    tick(*sim, 5);
    EXPECT_EQ(target.cast_count, 1) << level;
    // The gain does not scale with level: 10 is expected from level 1 through level 4.
    EXPECT_DOUBLE_EQ(permanent(*bug, Stat::DAMAGE), 10) << level;
  }
}

// --- dirgefin. ---

struct DirgeCase {
  const char* name;
  int protect;  // charges on the enemy's tier-1 creature
  int casts;    // dirgefin casts
  bool survives;
};

class DirgefinTest : public StarterScriptTest, public ::testing::WithParamInterface<DirgeCase> {};

// The dirge goes by tier alone and ignores sides. Tier-1 creatures stand on both teams, beside
// units of tiers 2, 3 and 4 that must stay up.
TEST_P(DirgefinTest, KnocksOutEveryTierOneUnitOfBothTeams) {
  const DirgeCase& c = GetParam();
  MonsterRef fin = make("dirgefin_ability", 3, {"water"});
  auto sim = battle(placed({{0, fin}, {1, make("", 1)}, {2, make("", 2)}}),
                    placed({{0, make("", 1)}, {1, make("", 1)}, {2, make("", 4)}}));
  BattleUnit& me = unit(*sim, 0, 0);
  BattleUnit& shielded = unit(*sim, 1, 0);
  // Set straight on the unit, so the row's charges are in place before the first dirge without any
  // creature having to grant them.
  shielded.protect = c.protect;
  // Each dirge uses up one charge, and the unit falls to the first one that finds none. With 2
  // charges it outlasts two casts and falls to the third.
  for (int i = 0; i < c.casts; ++i) me.ability_instance->on_cast(*sim, me);
  EXPECT_EQ(!shielded.is_dead(), c.survives) << c.name;
  // The floor covers rows with more casts than charges: 1 charge against 2 casts ends at 0, not at
  // -1.
  EXPECT_EQ(shielded.protect, std::max(0, c.protect - c.casts)) << c.name;
  EXPECT_TRUE(unit(*sim, 0, 1).is_dead()) << "its own tier-1 ally falls too";
  EXPECT_TRUE(unit(*sim, 1, 1).is_dead());
  EXPECT_FALSE(me.is_dead());
  EXPECT_FALSE(unit(*sim, 0, 2).is_dead()) << "tier 2 is spared";
  EXPECT_FALSE(unit(*sim, 1, 2).is_dead()) << "tier 4 is spared";
}

INSTANTIATE_TEST_SUITE_P(ProtectCharges, DirgefinTest,
                         ::testing::Values(DirgeCase{"no_charge", 0, 1, false}, DirgeCase{"one_charge", 1, 1, true},
                                           DirgeCase{"one_charge_two_casts", 1, 2, false},
                                           DirgeCase{"two_charges_two_casts", 2, 2, true},
                                           DirgeCase{"two_charges_three_casts", 2, 3, false}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(DirgefinTest, ShinyFeedsOnEveryTierOneKnockoutEvenWhileDown) {
  MonsterRef fin = make("dirgefin_shiny_ability", 3, {"water"});
  auto sim = battle(placed({{0, fin}, {1, make("", 1)}}),
                    placed({{0, make("", 1)}, {1, make("", 1)}, {2, make("", 2)}, {3, make("", 1)}}));
  BattleUnit& me = unit(*sim, 0, 0);
  // This unit is the only tier-1 creature to withstand the dirge, and it is needed standing for
  // the later knockout.
  unit(*sim, 1, 1).protect = 1;
  me.ability_instance->on_cast(*sim, me);
  // Three tier-1 knockouts of its dirge; the charge absorbed the fourth.
  EXPECT_DOUBLE_EQ(permanent(*fin, Stat::DAMAGE), 30);
  // A knockout of another cause counts, and dirgefin need not be standing.
  sim->handle_unit_death(me);
  // The unit whose charge held earlier now falls without any dirge. It is the fourth tier-1
  // knockout and brings 30 up to 40, although dirgefin itself went down just before.
  sim->handle_unit_death(unit(*sim, 1, 1));
  EXPECT_DOUBLE_EQ(permanent(*fin, Stat::DAMAGE), 40);
  sim->handle_unit_death(unit(*sim, 1, 2));
  EXPECT_DOUBLE_EQ(permanent(*fin, Stat::DAMAGE), 40) << "tier 2 gives nothing";
}

// --- cherubble. ---

struct CherubCase {
  int level;
  double expected_gain;
};

class CherubbleTest : public StarterScriptTest, public ::testing::WithParamInterface<CherubCase> {};

// A charge goes to standing, adjacent allies only, and the shiny damage must follow the charge.
// Each of the other creatures fails on one count: knocked out, too far away, or on the other team.
TEST_P(CherubbleTest, ShinyGivesDamageOnlyToTheAlliesItCharged) {
  const CherubCase& c = GetParam();
  MonsterRef cherub = make("cherubble_shiny_ability", 3, {"flying"}, idle_stats(), c.level);
  MonsterRef beside = make("", 1);
  MonsterRef fallen = make("", 1);
  MonsterRef far = make("", 1);
  MonsterRef enemy = make("", 1);
  auto sim = battle(placed({{1, cherub}, {0, beside}, {4, fallen}, {5, far}}), placed({{1, enemy}}));
  BattleUnit& me = unit(*sim, 0, 1);
  // Slot 4 is adjacent to the cherubble in slot 1, so only being knocked out can keep the charge
  // from it.
  sim->handle_unit_death(unit(*sim, 0, 4));
  me.ability_instance->on_cast(*sim, me);
  EXPECT_EQ(unit(*sim, 0, 0).protect, 1);
  EXPECT_EQ(unit(*sim, 0, 4).protect, 0) << "knocked out: no charge";
  EXPECT_EQ(unit(*sim, 0, 5).protect, 0) << "not adjacent";
  EXPECT_EQ(me.protect, 0) << "not itself";
  EXPECT_DOUBLE_EQ(permanent(*beside, Stat::DAMAGE), c.expected_gain);
  // The cherubble is in this list too: it neither charges itself nor gains damage from its own
  // cast.
  for (const MonsterRef& m : {fallen, far, enemy, cherub}) EXPECT_DOUBLE_EQ(permanent(*m, Stat::DAMAGE), 0);
}

// The gain is flat over levels 1 to 3 and leaps to 40 at level 4, so it cannot be worked out by
// multiplying with the level.
INSTANTIATE_TEST_SUITE_P(Levels, CherubbleTest,
                         ::testing::Values(CherubCase{1, 10}, CherubCase{2, 10}, CherubCase{3, 10}, CherubCase{4, 40}),
                         [](const auto& case_info) { return "level" + std::to_string(case_info.param.level); });

TEST_F(CherubbleTest, ChargesStackAndResolveBeforeSameTickTeamCasts) {
  MonsterRef cherub = make("cherubble_ability", 3, {"flying"});
  auto sim = battle(placed({{0, cherub}, {1, make("", 1)}}), empty_board());
  BattleUnit& me = unit(*sim, 0, 0);
  // Three casts with no hit in between must leave 3 charges; a cast that merely set the charge
  // would leave 1.
  for (int i = 0; i < 3; ++i) me.ability_instance->on_cast(*sim, me);
  EXPECT_EQ(unit(*sim, 0, 1).protect, 3);
  // The order within a tick is checked through the flag the ability reports, not by letting two
  // units cast together.
  EXPECT_TRUE(me.ability_instance->resolves_before_same_team_casts());
  EXPECT_EQ(me.ability_instance->get_target_direction(), TargetDir::ALL_ADJACENT);
}

// --- formiqueen. ---

class FormiqueenTest : public StarterScriptTest {};

// The worker in slot 1 stands between both queens and receives the sum, 0.25 from the level-1
// queen and 6.75 from the shiny level-4 one. Slot 5 touches only the shiny queen in slot 2, and
// the tier-2 creature in slot 3 is adjacent to the first queen but gets nothing.
TEST_F(FormiqueenTest, SpeedsUpAdjacentTierOneAlliesInBattleAndTwoQueensStack) {
  MonsterRef queen = make("formiqueen_ability", 3, {"bug"});
  MonsterRef queen2 = make("formiqueen_shiny_ability", 3, {"bug"}, idle_stats(), 4);
  MonsterRef worker = make("", 1);
  MonsterRef tier2 = make("", 2);
  MonsterRef far_worker = make("", 1);
  MonsterRef enemy_worker = make("", 1);
  auto sim =
      battle(placed({{0, queen}, {1, worker}, {2, queen2}, {3, tier2}, {5, far_worker}}), placed({{0, enemy_worker}}));
  // One tick lets the battle apply the queens' ongoing effect before the stats are read.
  tick(*sim, 1);
  EXPECT_DOUBLE_EQ(unit(*sim, 0, 1).get_stat(Stat::COOLDOWN_SPEED), 0.25 + 6.75);
  EXPECT_DOUBLE_EQ(unit(*sim, 0, 3).get_stat(Stat::COOLDOWN_SPEED), 0) << "tier 2";
  EXPECT_DOUBLE_EQ(unit(*sim, 0, 5).get_stat(Stat::COOLDOWN_SPEED), 6.75) << "beside the shiny queen only";
  EXPECT_DOUBLE_EQ(unit(*sim, 1, 0).get_stat(Stat::COOLDOWN_SPEED), 0) << "the enemy's";
  EXPECT_DOUBLE_EQ(unit(*sim, 0, 0).get_stat(Stat::COOLDOWN_SPEED), 0) << "not itself";
}

TEST_F(FormiqueenTest, OnTheBenchItGivesNothingInTheShop) {
  MonsterRef queen = make("formiqueen_ability", 3, {"bug"});
  MonsterRef worker = make("", 1);
  MonsterRef tier2 = make("", 2);
  RunRef run = placed({{0, queen}, {1, worker}, {3, tier2}});
  services().create<LiveRunSource>().hold(run);
  // The shop has no ticks, so the ongoing effects are worked out anew by running a pass after each
  // change to the run.
  auto pass = [&] { shop_pass(*run); };
  pass();
  EXPECT_DOUBLE_EQ(worker->get_stat(Stat::COOLDOWN_SPEED), 0.25);
  EXPECT_DOUBLE_EQ(tier2->get_stat(Stat::COOLDOWN_SPEED), 0);
  // The same queen moves from the team to the bench. The next pass has to take back the 0.25 it
  // gave earlier, not merely refrain from adding more.
  run->bench[0] = queen;
  run->team[0] = nullptr;
  pass();
  EXPECT_DOUBLE_EQ(worker->get_stat(Stat::COOLDOWN_SPEED), 0) << "a benched queen gives nothing";
}

// --- ironcore. ---

struct IroncoreCase {
  const char* name;
  std::string neighbour_script;
  std::vector<std::string> neighbour_types;
  int level;
  // The cooldown progress of the neighbour after a single ironcore cast, counted from 0.
  double expected_progress;
};

class IroncoreTest : public StarterScriptTest, public ::testing::WithParamInterface<IroncoreCase> {};

TEST_P(IroncoreTest, ChargesAdjacentElectricAllies) {
  const IroncoreCase& c = GetParam();
  MonsterRef core = make("ironcore_ability", 3, {"rock", "electric"}, idle_stats(), c.level);
  MonsterRef neighbour = make(c.neighbour_script, 1, c.neighbour_types);
  auto sim = battle(placed({{0, core}, {1, neighbour}}), empty_board());
  BattleUnit& me = unit(*sim, 0, 0);
  BattleUnit& other = unit(*sim, 0, 1);
  // Both start from 0, so what is read afterwards is the charge alone.
  other.cooldown_progress = me.cooldown_progress = 0;
  me.ability_instance->on_cast(*sim, me);
  EXPECT_DOUBLE_EQ(other.cooldown_progress, c.expected_progress) << c.name;
  // The neighbour is electric as well and would qualify by type, so it is left out for being an
  // ironcore. Its own cast is tried too, because the exclusion must hold in both directions.
  if (c.neighbour_script == "ironcore_ability") {
    other.ability_instance->on_cast(*sim, other);
    EXPECT_DOUBLE_EQ(me.cooldown_progress, 0) << "neither charges the other";
  }
}

// The charge grows from 1.0 at level 1 to 6.0 at level 4. The last two rows give nothing, one for
// its type and one for being an ironcore.
INSTANTIATE_TEST_SUITE_P(Neighbours, IroncoreTest,
                         ::testing::Values(IroncoreCase{"electric_level1", "", {"electric"}, 1, 1.0},
                                           IroncoreCase{"electric_level4", "", {"electric"}, 4, 6.0},
                                           IroncoreCase{"not_electric", "", {"fire"}, 1, 0.0},
                                           IroncoreCase{"another_ironcore", "ironcore_ability", {"electric"}, 2, 0.0}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// --- lignite. ---

struct BurnCase {
  int level;
  int burn;
  double expected;
};

class LigniteTest : public StarterScriptTest, public ::testing::WithParamInterface<BurnCase> {};

TEST_P(LigniteTest, BurnTimesTheLevelsFactorBecomesDamage) {
  const BurnCase& c = GetParam();
  // The long cooldown keeps lignite from casting within the single tick, and its base damage of 10
  // shows that the gain is added to that stat and does not replace it.
  MonsterRef coal = make("lignite_ability", 3, {"fire", "rock"},
                         MonsterStats{.cooldown = 1000.0, .cast_ct = 1, .damage = 10, .burn = c.burn}, c.level);
  auto sim = battle(placed({{0, coal}}), empty_board());
  tick(*sim, 1);
  EXPECT_DOUBLE_EQ(unit(*sim, 0, 0).get_stat(Stat::DAMAGE), 10 + c.expected);
}

// Each point of burn is worth 24 damage at level 1, 48 at level 2 and 144 at level 4. So 3 burn at
// level 1 gives 72, and 2 burn at level 4 gives 288.
INSTANTIATE_TEST_SUITE_P(Burn, LigniteTest,
                         ::testing::Values(BurnCase{1, 0, 0}, BurnCase{1, 3, 72}, BurnCase{2, 1, 48},
                                           BurnCase{4, 2, 288}),
                         [](const auto& case_info) {
                           return "level" + std::to_string(case_info.param.level) + "_burn" +
                                  std::to_string(case_info.param.burn);
                         });

TEST_F(LigniteTest, DamageFollowsBurnGainedDuringTheBattle) {
  MonsterRef coal = make("lignite_ability", 3, {"fire", "rock"}, MonsterStats{.cooldown = 1000.0, .damage = 10});
  auto sim = battle(placed({{0, coal}}), empty_board());
  BattleUnit& me = unit(*sim, 0, 0);
  tick(*sim, 1);
  EXPECT_DOUBLE_EQ(me.get_stat(Stat::DAMAGE), 10) << "no burn, no gain";
  // The buff goes to the creature and not to its battle unit. The unit's damage is checked after
  // refresh_battle_buffs, which works the gain out again from the current burn.
  coal->add_permanent_buff(Stat::BURN, 3);
  sim->refresh_battle_buffs();
  EXPECT_DOUBLE_EQ(me.get_stat(Stat::DAMAGE), 10 + 72);
  // Burn falls from 3 to 1, so the gain must shrink to 24. Were the new gain stacked on the old
  // one, the damage would be 10 + 72 + 24 = 106.
  coal->add_permanent_buff(Stat::BURN, -2);
  sim->refresh_battle_buffs();
  EXPECT_DOUBLE_EQ(me.get_stat(Stat::DAMAGE), 10 + 24) << "the old gain is withdrawn";
}

// --- stalagrove. ---

struct ShieldCase {
  const char* name;
  int shield;  // the caster's shield output
  bool caster_is_enemy;
  bool silenced;
  double expected;  // stalagrove's temporary damage
};

class StalagroveTest : public StarterScriptTest, public ::testing::WithParamInterface<ShieldCase> {};

TEST_P(StalagroveTest, TurnsItsTeamsShieldIntoDamageForTheBattle) {
  const ShieldCase& c = GetParam();
  MonsterRef grove = make("stalagrove_ability", 3, {"rock", "grass"});
  MonsterRef caster = make("", 1, {}, MonsterStats{.cooldown = 1.0, .cast_ct = 1, .shield = c.shield});
  // An enemy caster takes slot 0 of its own board, an ally slot 1 beside the stalagrove. The
  // lookup of shielder below has to follow the same layout.
  auto sim = c.caster_is_enemy ? battle(placed({{0, grove}}), placed({{0, caster}}))
                               : battle(placed({{0, grove}, {1, caster}}), empty_board());
  BattleUnit& me = unit(*sim, 0, 0);
  BattleUnit& shielder = unit(*sim, c.caster_is_enemy ? 1 : 0, c.caster_is_enemy ? 0 : 1);
  // Silenced before the first tick, so no shield cast can be turned into damage beforehand.
  if (c.silenced) sim->silence_unit(me);
  // Proves that the shield cast really took place. Without it, the rows expecting 0 would pass
  // even if nobody had cast.
  ASSERT_GT(tick_until_casts(*sim, shielder, 1), 0);
  // Two further ticks leave time for the effects of that cast to arrive before the damage is read.
  tick(*sim, 2);
  // Reads the modifiers on the battle unit and not the creature's permanent buffs, as the gain
  // lasts for this battle only. A shield of 100 yields 15.
  EXPECT_DOUBLE_EQ(me.get_modifier_total(Stat::DAMAGE), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Shields, StalagroveTest,
                         ::testing::Values(ShieldCase{"own_100", 100, false, false, 15},
                                           ShieldCase{"own_none", 0, false, false, 0},
                                           ShieldCase{"enemy_100", 100, true, false, 0},
                                           ShieldCase{"silenced", 100, false, true, 0}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// --- thorntail. ---

struct ThornCase {
  const char* name;
  // Decides which of the two creatures gets the casting stats; the other one idles, so the casts
  // counted come from a single source.
  bool own_cast;  // thorntail's own poison instead of an ally's
  bool enemy;
  bool poison;
  bool silenced;
  double expected;
};

class ThorntailTest : public StarterScriptTest, public ::testing::WithParamInterface<ThornCase> {};

TEST_P(ThorntailTest, GrowsOnEveryPoisonCastOfItsTeam) {
  const ThornCase& c = GetParam();
  // A row without poison still casts for 1 damage, so its result of 0 comes from the missing
  // poison and not from a missing cast.
  const MonsterStats poisoner{.cooldown = 1.0, .cast_ct = 1, .damage = 1, .poison = c.poison ? 2 : 0};
  MonsterRef thorn = make("thorntail_ability", 3, {"grass", "toxic"}, c.own_cast ? poisoner : idle_stats());
  MonsterRef other = make("", 1, {}, c.own_cast ? idle_stats() : poisoner);
  auto sim = c.enemy ? battle(placed({{0, thorn}}), placed({{0, other}}))
                     : battle(placed({{0, thorn}, {1, other}}), empty_board());
  BattleUnit& me = unit(*sim, 0, 0);
  // Mirrors the placement above: thorntail itself, the ally in slot 1, or the enemy in slot 0 of
  // the other board.
  BattleUnit& caster = c.own_cast ? me : unit(*sim, c.enemy ? 1 : 0, c.enemy ? 0 : 1);
  if (c.silenced) sim->silence_unit(me);
  // Waits for two casts, so 16 stands for 8 per poison cast and shows that the growth repeats.
  ASSERT_GT(tick_until_casts(*sim, caster, 2), 0);
  // Read from the creature and not from its battle unit, because this growth is permanent, unlike
  // stalagrove's.
  EXPECT_DOUBLE_EQ(permanent(*thorn, Stat::DAMAGE), c.expected) << c.name;
}

// Thorntail's own poison is worth as much as an ally's. Each row expecting 0 differs from
// ally_poison in one condition only: no poison, the wrong team, or silence.
INSTANTIATE_TEST_SUITE_P(Casts, ThorntailTest,
                         ::testing::Values(ThornCase{"ally_poison", false, false, true, false, 16},
                                           ThornCase{"own_poison", true, false, true, false, 16},
                                           ThornCase{"ally_without_poison", false, false, false, false, 0},
                                           ThornCase{"enemy_poison", false, true, true, false, 0},
                                           ThornCase{"silenced", false, false, true, true, 0}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace kelvari::testkit
