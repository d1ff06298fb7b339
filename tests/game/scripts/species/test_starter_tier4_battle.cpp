// The tier-4 starter scripts in battle, each on a test species that carries
// the real script: aegistruct's mirrored shield, clawnetic's charge,
// fumungus's spores, prismagon's types, pylong's amplification, reapra's
// knockouts, shelldra's clock, sirenade's cleanse and zephyrex's tailwind.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/core/services.h"
#include "game/model/ongoing_pass.h"
#include "game/run/run_data.h"
#include "game/run/run_keys.h"
#include "starter_t3t4_fixture.h"

namespace kelvari::testkit {
namespace {

// --- aegistruct. ---

enum class Neighbour { NONE, SHIELDED, OTHER_AEGISTRUCT, FAR_SHIELDED };

// One board and the battle-only Shield expected on slot 0. The cases vary who stands near it, how
// often the start of battle repeats and which form of the script runs.
struct AegisCase {
  const char* name;
  Neighbour neighbour;
  int repeats;  // one-time start-of-battle repeats of its side
  bool shiny;
  double expected;
};

class AegistructTest : public StarterScriptTest, public ::testing::WithParamInterface<AegisCase> {};

TEST_P(AegistructTest, MirrorsAdjacentShieldAtBattleStart) {
  const AegisCase& c = GetParam();
  // The shiny case puts the shiny script in the species' plain script field, so no shiny creature
  // is needed. The subject and the OTHER_AEGISTRUCT neighbour are created from this one species,
  // which makes them the same kind of creature.
  auto aegis_species =
      catalog.add_species("aegistruct", c.shiny ? "aegistruct_shiny_ability" : "aegistruct_ability", 3, {"rock"});
  aegis_species->tier = 4;
  aegis_species->stats_lv1 = idle_stats();
  MonsterRef aegis = MonsterInstance::create(aegis_species);
  MonsterRef neighbour;
  if (c.neighbour == Neighbour::OTHER_AEGISTRUCT) {
    neighbour = MonsterInstance::create(aegis_species);
  } else if (c.neighbour != Neighbour::NONE) {
    neighbour = make("", 1, {}, idle_stats());
  }
  // The other aegistruct receives the 50 Shield too. Its expected result of 0 therefore comes from
  // the ability ignoring its own kind, not from a lack of Shield to mirror.
  if (neighbour) neighbour->add_permanent_buff(Stat::SHIELD, 50);
  // Slot 1 is next to slot 0 and slot 2 is not. With Neighbour::NONE the reference placed in slot
  // 1 is null, which stands for an empty place.
  RunRef mine = placed({{0, aegis}, {c.neighbour == Neighbour::FAR_SHIELDED ? 2 : 1, neighbour}});
  // The key is written only for a non-zero count, so the other cases run with it absent. One
  // repeat makes the ability fire twice: 50 + 50 = 100.
  if (c.repeats) mine->blackboard[std::string(run_keys::BONUS_START_OF_BATTLE_REPEATS)] = c.repeats;
  auto sim = battle(mine, empty_board());
  BattleUnit& me = unit(*sim, 0, 0);
  // Reads the modifiers gained in battle, not the full stat, so the figure is the mirrored amount
  // alone. The shiny case expects 60, which is 1.2 times the neighbour's 50.
  EXPECT_DOUBLE_EQ(me.get_modifier_total(Stat::SHIELD), c.expected) << c.name;
  // The reference is null in the NONE case, so it must not be dereferenced there.
  if (c.neighbour != Neighbour::NONE && c.neighbour != Neighbour::OTHER_AEGISTRUCT) {
    EXPECT_DOUBLE_EQ(neighbour->get_stat(Stat::SHIELD), 50) << "nothing is taken from the neighbour";
  }
}

INSTANTIATE_TEST_SUITE_P(Neighbours, AegistructTest,
                         ::testing::Values(AegisCase{"nobody", Neighbour::NONE, 0, false, 0},
                                           AegisCase{"shielded_ally", Neighbour::SHIELDED, 0, false, 50},
                                           AegisCase{"shielded_ally_one_repeat", Neighbour::SHIELDED, 1, false, 100},
                                           AegisCase{"shiny_shielded_ally", Neighbour::SHIELDED, 0, true, 60},
                                           AegisCase{"another_aegistruct", Neighbour::OTHER_AEGISTRUCT, 1, false, 0},
                                           AegisCase{"not_adjacent", Neighbour::FAR_SHIELDED, 0, false, 0}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// --- clawnetic. ---

struct ClawCase {
  const char* name;
  bool shiny;
  bool own_cast;
  bool enemy;
  bool shock;
  // Seconds of cooldown progress beyond what the passing of time gives: 1.0 when the cast should
  // charge the creature, 0.0 when it should not. The own-cast cases leave this test early and do
  // not read it.
  double expected_progress;
};

class ClawneticTest : public StarterScriptTest, public ::testing::WithParamInterface<ClawCase> {};

TEST_P(ClawneticTest, DrawsOneSecondOfChargeFromAnAllysShockCast) {
  const ClawCase& c = GetParam();
  // With shock off, the caster still has 1 damage and a one-second cooldown, so it casts at the
  // same pace and the case differs in the Shock alone.
  const MonsterStats shocker{.cooldown = 1.0, .cast_ct = 1, .damage = 1, .shock = c.shock ? 2 : 0};
  // One of the two creatures gets the casting stats and the other the idle ones, so the first cast
  // seen can be traced to a known source.
  MonsterRef claw = make(c.shiny ? "clawnetic_shiny_ability" : "clawnetic_ability", 4, {"electric"},
                         c.own_cast ? shocker : idle_stats());
  MonsterRef other = make("", 1, {"electric"}, c.own_cast ? idle_stats() : shocker);
  auto sim = c.enemy ? battle(placed({{0, claw}}), placed({{0, other}}))
                     : battle(placed({{0, claw}, {1, other}}), empty_board());
  BattleUnit& me = unit(*sim, 0, 0);
  // The caster is the creature itself, the enemy in slot 0 of team 1, or the ally in slot 1 of
  // team 0, matching the placement above.
  BattleUnit& caster = c.own_cast ? me : unit(*sim, c.enemy ? 1 : 0, c.enemy ? 0 : 1);
  ASSERT_GT(tick_until_casts(*sim, caster, 1), 0);
  // Its own cast restarts the cooldown, so progress no longer follows the time elapsed and the
  // formula below does not hold. Staying under half a second shows that no whole second of charge
  // was left on it.
  if (c.own_cast) {
    EXPECT_LT(me.cooldown_progress, 0.5) << c.name;
    return;
  }
  // Ticks since the battle began, plus the charge if any.
  EXPECT_NEAR(me.cooldown_progress, sim->data->time_elapsed + c.expected_progress, 0.04) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Casts, ClawneticTest,
                         ::testing::Values(ClawCase{"ally_shock", false, false, false, true, 1.0},
                                           ClawCase{"ally_shock_shiny", true, false, false, true, 1.0},
                                           ClawCase{"ally_without_shock", false, false, false, false, 0.0},
                                           ClawCase{"enemy_shock", false, false, true, true, 0.0},
                                           ClawCase{"own_shock", false, true, false, true, 0.0},
                                           ClawCase{"own_shock_shiny", true, true, false, true, 0.0}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// --- fumungus. ---

class FumungusTest : public StarterScriptTest {};

TEST_F(FumungusTest, DamageFollowsTheEnemysPoisonAndDropsWhenItIsGone) {
  // The cooldown of 1000 s keeps the creature from casting during the test, so changes in Damage
  // come from the ongoing ability. At level 2 each point of enemy Poison is worth 2 Damage.
  MonsterRef fungus = make("fumungus_ability", 4, {"toxic"}, MonsterStats{.cooldown = 1000.0, .damage = 10}, 2);
  auto sim = battle(placed({{0, fungus}}), placed({{0, make("", 1)}}));
  BattleUnit& me = unit(*sim, 0, 0);
  tick(*sim, 1);
  EXPECT_DOUBLE_EQ(me.get_stat(Stat::DAMAGE), 10) << "no poison yet";
  sim->data->set_status(1, StatusType::POISON, 5);
  // If this Poison were counted as well, the Damage would be 10 + 14 * 2 = 38 and not 20.
  sim->data->set_status(0, StatusType::POISON, 9);  // its own team's poison is no food
  // The status was written straight into the battle data, so the ongoing buffs have to be
  // refreshed before the stat can reflect it. Each refresh works the bonus out anew, which is why
  // it can fall back to 10 afterwards.
  sim->refresh_battle_buffs();
  EXPECT_DOUBLE_EQ(me.get_stat(Stat::DAMAGE), 10 + 5 * 2.0);
  sim->data->set_status(1, StatusType::POISON, 0);
  sim->refresh_battle_buffs();
  EXPECT_DOUBLE_EQ(me.get_stat(Stat::DAMAGE), 10) << "gone with the poison";
}

TEST_F(FumungusTest, InTheShopItShowsNoGain) {
  MonsterRef fungus = make("fumungus_ability", 4, {"toxic"}, MonsterStats{.cooldown = 1000.0, .damage = 10});
  RunRef run = placed({{0, fungus}});
  services().create<LiveRunSource>().hold(run);
  // Outside a battle there is no enemy team to take Poison from, so the pass has to leave the base
  // 10 Damage alone even though a live run is held.
  utils::recalculate_ongoing_buffs({fungus.get()});
  EXPECT_DOUBLE_EQ(fungus->get_stat(Stat::DAMAGE), 10);
}

// The committed creature and its ability outlive the battle; questioning
// them afterwards must not reach into the freed simulation.
TEST_F(FumungusTest, QuestionedAfterItsBattleIsDestroyed) {
  MonsterRef fungus = make("fumungus_ability", 4, {"toxic"}, MonsterStats{.cooldown = 1000.0, .damage = 10});
  // Declared outside the block so that the unit survives while the simulation is destroyed at the
  // closing brace.
  BattleUnitRef kept;
  {
    auto sim = battle(placed({{0, fungus}}), placed({{0, make("", 1)}}));
    sim->data->set_status(1, StatusType::POISON, 4);
    sim->refresh_battle_buffs();
    kept = sim->get_unit(0, 0);
    ASSERT_TRUE(kept);
    // The check inside the battle shows the ability was really at work: 10 + 4 Poison at 1 Damage
    // each at level 1.
    EXPECT_DOUBLE_EQ(kept->get_stat(Stat::DAMAGE), 14);
  }
  // The 4 Damage from the battle is cleared first. The 10 read after the next pass then shows that
  // the ability adds nothing without its battle, not that an old bonus was kept.
  kept->reset_ongoing_modifiers();
  utils::recalculate_ongoing_buffs({kept.get()});
  EXPECT_DOUBLE_EQ(kept->get_stat(Stat::DAMAGE), 10);
  EXPECT_FALSE(fungus->ability_instance->get_description(*fungus).empty());
  utils::recalculate_ongoing_buffs({fungus.get()});
  EXPECT_DOUBLE_EQ(fungus->get_stat(Stat::DAMAGE), 10);
}

// --- prismagon. ---

class PrismagonTest : public StarterScriptTest {};

TEST_F(PrismagonTest, CountsDistinctTypesOfTheWholeTeamKnockedOutOnesIncluded) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> ally_types;
    bool knock_out_allies;
    double expected;  // level-1 gain of one cast
  };
  // Prismagon's own dragon type counts once, so every case starts from 10. With fire, water and a
  // second dragon on the team there are three different types, giving 30. An empty type list and
  // the "null" type both add nothing.
  const std::vector<Case> cases = {
      {"alone_one_type", {}, false, 10},
      {"same_single_type", {{"dragon"}, {"dragon"}}, false, 10},
      {"three_types", {{"fire"}, {"water", "dragon"}}, false, 30},
      {"fallen_allies_count", {{"fire"}, {"water"}}, true, 30},
      {"typeless_adds_nothing", {{}, {"null"}}, false, 10},
  };
  for (const Case& c : cases) {
    MonsterRef prism = make("prismagon_ability", 4, {"dragon"});
    std::vector<std::pair<int, MonsterRef>> at{{0, prism}};
    for (size_t i = 0; i < c.ally_types.size(); ++i)
      at.emplace_back(static_cast<int>(i) + 1, make("", 1, c.ally_types[i]));
    // The enemy carries two types that no ally has. Counting the wrong team would raise the lone
    // case from 10 to 30.
    auto sim = battle(placed(at), placed({{0, make("", 1, {"grass", "bug"})}}));
    BattleUnit& me = unit(*sim, 0, 0);
    if (c.knock_out_allies)
      for (size_t i = 0; i < c.ally_types.size(); ++i) sim->handle_unit_death(unit(*sim, 0, static_cast<int>(i) + 1));
    // The cast is called directly, so exactly one gain is measured whatever the cooldown is. The
    // result is read from the creature on the board, not the battle unit, because the gain is
    // permanent.
    me.ability_instance->on_cast(*sim, me);
    EXPECT_DOUBLE_EQ(permanent(*prism, Stat::DAMAGE), c.expected) << c.name;
  }
}

TEST_F(PrismagonTest, AWildcardAllyCountsAsEveryType) {
  MonsterRef prism = make("prismagon_ability", 4, {"dragon"});
  auto sim = battle(placed({{0, prism}, {1, make("", 1, {"all"})}}), empty_board());
  BattleUnit& me = unit(*sim, 0, 0);
  me.ability_instance->on_cast(*sim, me);
  // The expected value follows the size of the wildcard list, so adding a type does not break the
  // test. Prismagon's own dragon adds nothing on top of that list.
  EXPECT_DOUBLE_EQ(permanent(*prism, Stat::DAMAGE),
                   10.0 * static_cast<double>(MonsterInstance::get_wildcard_type_ids().size()));
}

TEST_F(PrismagonTest, CurrentPowerCountsTheOwningRunAndOnlyIt) {
  MonsterRef prism = make("prismagon_ability", 4, {"dragon"});
  MonsterRef opponent_prism = make("prismagon_ability", 4, {"dragon"});
  RunRef live = placed({{0, prism}, {1, make("", 1, {"fire"})}});
  RunRef opponent = placed({{0, opponent_prism}, {1, make("", 1, {"water"})}, {2, make("", 1, {"grass"})}});
  // Taken before any live run is held, so it serves as the text without a power line that the
  // opponent's creature is compared with later.
  const std::string bare = opponent_prism->ability_instance->get_description(*opponent_prism);
  // Only the first board is registered as live. The opponent sits on a proper board of its own
  // with three types, so its missing power line comes from belonging to another run, not from
  // being on no board.
  services().create<LiveRunSource>().hold(live);
  const std::string mine = prism->ability_instance->get_description(*prism);
  const std::string theirs = opponent_prism->ability_instance->get_description(*opponent_prism);
  EXPECT_NE(mine.find("(Now: "), std::string::npos) << mine;
  EXPECT_EQ(theirs, bare) << "a creature of another run shows no power line";
  EXPECT_EQ(theirs.find("(Now: "), std::string::npos) << theirs;
  // Asked again after its battle is gone, the description stays sound.
  {
    auto sim = battle(live, opponent);
    tick(*sim, 2);
  }
  EXPECT_EQ(prism->ability_instance->get_description(*prism), mine);
}

// --- pylong. ---

struct PylongCase {
  int slot;
  bool shiny;
  std::vector<int> amplified;  // team slots that gain the shock multiplier
};

class PylongTest : public StarterScriptTest, public ::testing::WithParamInterface<PylongCase> {};

TEST_P(PylongTest, AmplifiesTheShockOfItsNeighbour) {
  const PylongCase& c = GetParam();
  std::vector<std::pair<int, MonsterRef>> at;
  // All the other slots hold an ally with Shock, so a bonus given to the wrong place would show up
  // somewhere. Pylong's own slot is checked too and must stay at 0.
  for (int slot = 0; slot < RunData::TEAM_SIZE; ++slot)
    at.emplace_back(slot, slot == c.slot ? make(c.shiny ? "pylong_shiny_ability" : "pylong_ability", 4, {"electric"})
                                         : make("", 1, {"electric"}, MonsterStats{.cooldown = 1000.0, .shock = 2}));
  auto sim = battle(placed(at), empty_board());
  tick(*sim, 1);
  for (int slot = 0; slot < RunData::TEAM_SIZE; ++slot) {
    const bool expected = std::find(c.amplified.begin(), c.amplified.end(), slot) != c.amplified.end();
    // A multiplier of 1.0 stands for the +100% Shock of level 1, and 0.0 means no bonus.
    EXPECT_DOUBLE_EQ(unit(*sim, 0, slot).get_stat(Stat::SHOCK_MULTIPLIER), expected ? 1.0 : 0.0)
        << "pylong in " << c.slot << ", slot " << slot;
  }
}

// The board has two rows of three. Slots 2 and 5 have nobody to their left, so the plain form
// gives nothing there and must not wrap to another row. The shiny form reaches slots 1, 3 and 5
// from slot 4, and 1 and 5 from the corner at 2.
INSTANTIATE_TEST_SUITE_P(Slots, PylongTest,
                         ::testing::Values(PylongCase{0, false, {utils::get_index_left(0)}},
                                           PylongCase{1, false, {utils::get_index_left(1)}}, PylongCase{2, false, {}},
                                           PylongCase{5, false, {}}, PylongCase{4, true, {1, 3, 5}},
                                           PylongCase{2, true, {1, 5}}),
                         [](const auto& case_info) {
                           return std::string(case_info.param.shiny ? "shiny_" : "") + "slot" +
                                  std::to_string(case_info.param.slot);
                         });

TEST_F(PylongTest, OnTheBenchItGivesNothingInTheShop) {
  MonsterRef pylong = make("pylong_ability", 4, {"electric"});
  MonsterRef ally = make("", 1, {"electric"}, MonsterStats{.cooldown = 1000.0, .shock = 2});
  RunRef run = placed({{0, pylong}, {utils::get_index_left(0), ally}});
  services().create<LiveRunSource>().hold(run);
  auto pass = [&] { shop_pass(*run); };
  pass();
  // Shows first that the pair works on the team; without this, the 0 after the move could also
  // come from a setup that never gave a bonus.
  EXPECT_DOUBLE_EQ(ally->get_stat(Stat::SHOCK_MULTIPLIER), 1.0);
  run->bench[0] = pylong;
  // Clearing the team slot completes the move, otherwise the same creature would stand in both
  // places. The second pass must also take back the bonus given by the first.
  run->team[0] = nullptr;
  pass();
  EXPECT_DOUBLE_EQ(ally->get_stat(Stat::SHOCK_MULTIPLIER), 0.0);
}

// --- reapra. ---

struct ReapraCase {
  const char* name;
  int level;
  bool facing_present;
  bool facing_fallen;
  bool other_enemy;
  int protect;
  // Counts knockouts caused by the cast itself; an enemy that had fallen beforehand is subtracted.
  int expected_knockouts;
  // Whether the cast takes a number from the battle's random generator. This is part of the
  // contract, because an extra or missing draw would shift every later random choice in the
  // battle.
  bool draws;
};

class ReapraTest : public StarterScriptTest, public ::testing::WithParamInterface<ReapraCase> {};

TEST_P(ReapraTest, KnocksOutTheFacingOrARandomEnemy) {
  const ReapraCase& c = GetParam();
  MonsterRef reaper = make("reapra_ability", 4, {"fighting"}, idle_stats(), c.level);
  std::vector<std::pair<int, MonsterRef>> enemies;
  // Slot 2 faces the reaper, which has the same index on its own team. Slot 4 is the other enemy,
  // which the lower levels must leave alone.
  if (c.facing_present) enemies.emplace_back(2, make("", 3));
  if (c.other_enemy) enemies.emplace_back(4, make("", 3));
  auto sim = battle(placed({{2, reaper}}), placed(enemies));
  BattleUnit& me = unit(*sim, 0, 2);
  if (c.facing_fallen) sim->handle_unit_death(unit(*sim, 1, 2));
  for (const BattleUnitRef& u : sim->data->battle_units)
    if (u->team_id == 1) u->protect = c.protect;
  const int fallen_before = c.facing_fallen ? 1 : 0;
  // A copy of the generator's state before the cast. It is moved on by one step if a draw is
  // expected, and then both must yield the same next number; one draw too many or too few would
  // put them out of step.
  Pcg32 before = sim->rng;
  me.ability_instance->on_cast(*sim, me);
  int fallen = 0;
  for (const BattleUnitRef& u : sim->data->battle_units) fallen += u->team_id == 1 && u->is_dead() ? 1 : 0;
  EXPECT_EQ(fallen - fallen_before, c.expected_knockouts) << c.name;
  if (c.draws) before.next_u32();
  EXPECT_EQ(sim->rng.next_u32(), before.next_u32()) << c.name << ": one draw per cast with a target, none without";
  EXPECT_FALSE(me.is_dead());
}

// Below level 4 an empty or fallen opposite slot means no knockout and no draw, with no switch to
// another enemy. At level 4 a draw is made even when one candidate is left, and also when Protect
// then stops the knockout. An empty enemy board draws nothing.
INSTANTIATE_TEST_SUITE_P(Boards, ReapraTest,
                         ::testing::Values(ReapraCase{"facing", 1, true, false, true, 0, 1, false},
                                           ReapraCase{"facing_protected", 3, true, false, false, 1, 0, false},
                                           ReapraCase{"facing_empty", 2, false, false, true, 0, 0, false},
                                           ReapraCase{"facing_fallen", 3, true, true, true, 0, 0, false},
                                           ReapraCase{"level4_random", 4, true, false, true, 0, 1, true},
                                           ReapraCase{"level4_one_left", 4, true, true, true, 0, 1, true},
                                           ReapraCase{"level4_empty_board", 4, false, false, false, 0, 0, false},
                                           ReapraCase{"level4_protected", 4, true, false, false, 1, 0, true}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// --- shelldra. ---

class ShelldraTest : public StarterScriptTest {};

TEST_F(ShelldraTest, GainsOnTheHundredAndTwentyFirstUpdateAndEveryFourSecondsAfter) {
  struct Case {
    const char* name;
    int level;
    bool silenced;
    double per_gain;
  };
  // The silenced case expects the same gain as level 1, because the clock is not a cast and
  // silence must not stop it.
  for (const Case& c : {Case{"level1", 1, false, 1}, Case{"silenced", 1, true, 1}, Case{"level4", 4, false, 12}}) {
    MonsterRef shell = make("shelldra_ability", 4, {"water"}, idle_stats(), c.level);
    auto sim = battle(placed({{0, shell}}), placed({{0, make("", 1)}}));
    BattleUnit& me = unit(*sim, 0, 0);
    if (c.silenced) sim->silence_unit(me);
    tick(*sim, 120);
    EXPECT_DOUBLE_EQ(me.get_modifier_total(Stat::CAST_CT), 0) << c.name << ": 120 updates fall short of 4 s";
    tick(*sim, 1);
    EXPECT_DOUBLE_EQ(me.get_modifier_total(Stat::CAST_CT), c.per_gain) << c.name;
    // Pins down the period: the gains come on updates 121 and 241, so 119 further updates must
    // change nothing and the next one must add the second gain.
    tick(*sim, 119);
    EXPECT_DOUBLE_EQ(me.get_modifier_total(Stat::CAST_CT), c.per_gain) << c.name;
    tick(*sim, 1);
    EXPECT_DOUBLE_EQ(me.get_modifier_total(Stat::CAST_CT), 2 * c.per_gain) << c.name;
  }
}

TEST_F(ShelldraTest, AKnockedOutShelldraStopsItsClock) {
  MonsterRef shell = make("shelldra_ability", 4, {"water"});
  // The ally in slot 1 keeps the team standing after the knockout, so the battle is not decided by
  // it and the later updates still mean something.
  auto sim = battle(placed({{0, shell}, {1, make("", 1)}}), placed({{0, make("", 1)}}));
  BattleUnit& me = unit(*sim, 0, 0);
  tick(*sim, 60);
  sim->handle_unit_death(me);
  // This makes 260 updates in all, past both 121 and 241, where a clock still running would have
  // given two gains.
  tick(*sim, 200);
  EXPECT_DOUBLE_EQ(me.get_modifier_total(Stat::CAST_CT), 0);
}

// --- sirenade. ---

struct SirenCase {
  const char* name;
  int level;
  int sirens;  // casting in the same tick
  // Both arrays hold Burn, Poison and Shock in that order, matching the list of kinds in the test
  // body.
  std::array<int, 3> before;
  std::array<int, 3> expected;
};

class SirenadeTest : public StarterScriptTest, public ::testing::WithParamInterface<SirenCase> {};

TEST_P(SirenadeTest, CleansesAShareOfEachStatusRoundedUp) {
  const SirenCase& c = GetParam();
  std::vector<std::pair<int, MonsterRef>> at;
  for (int i = 0; i < c.sirens; ++i) at.emplace_back(i, make("sirenade_ability", 4, {"water"}, idle_stats(), c.level));
  auto sim = battle(placed(at), empty_board());
  constexpr std::array<StatusType, 3> kinds = {StatusType::BURN, StatusType::POISON, StatusType::SHOCK};
  for (size_t i = 0; i < kinds.size(); ++i) sim->data->set_status(0, kinds[i], c.before[i]);
  // Every siren casts before the single flush below, which reproduces several casts in one tick.
  // Flushing between them would test separate ticks.
  for (int i = 0; i < c.sirens; ++i) {
    BattleUnit& siren = unit(*sim, 0, i);
    siren.ability_instance->on_cast(*sim, siren);
  }
  sim->_flush_effects();
  for (size_t i = 0; i < kinds.size(); ++i)
    EXPECT_EQ(sim->data->get_status(0, kinds[i]), c.expected[i]) << c.name << " " << status_name(kinds[i]);
}

// At level 1 a fifth of 3 Burn is 0.6, rounded up to 1, which leaves 2. At level 2, 35% of 20 is
// exactly 7; a product a hair above 7 would round up to 8 and leave 12. Two level-3 sirens halve
// 20 to 10 and then to 5.
INSTANTIATE_TEST_SUITE_P(Statuses, SirenadeTest,
                         ::testing::Values(SirenCase{"three_burn_lose_one", 1, 1, {3, 0, 0}, {2, 0, 0}},
                                           SirenCase{"exact_share", 1, 1, {10, 5, 1}, {8, 4, 0}},
                                           SirenCase{"level2_no_float_overshoot", 2, 1, {20, 0, 0}, {13, 0, 0}},
                                           SirenCase{"level4", 4, 1, {10, 10, 10}, {2, 2, 2}},
                                           // The second siren takes its share of what the first left.
                                           SirenCase{"two_sirens_one_tick", 3, 2, {20, 8, 0}, {5, 2, 0}},
                                           SirenCase{"nothing_to_cleanse", 1, 1, {0, 0, 0}, {0, 0, 0}}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// --- zephyrex. ---

class ZephyrexTest : public StarterScriptTest {};

TEST_F(ZephyrexTest, LendsCastsToTheFlyingAllyOnItsRightFallenOrNot) {
  const int right = utils::get_index_right(1);
  struct Case {
    const char* name;
    std::vector<std::string> types;
    bool fallen;
    int level;
    double expected;
  };
  // The gain depends on level: 1, then 2, and 12 at level 4. The fallen case runs at level 2, so
  // its expected 2 also shows that a knocked-out ally receives the full amount.
  for (const Case& c : {Case{"flying", {"flying"}, false, 1, 1}, Case{"flying_fallen", {"flying"}, true, 2, 2},
                        Case{"not_flying", {"fire"}, false, 1, 0}, Case{"level4", {"flying"}, false, 4, 12}}) {
    MonsterRef zeph = make("zephyrex_ability", 4, {"flying", "dragon"}, idle_stats(), c.level);
    MonsterRef ally = make("", 1, c.types);
    auto sim = battle(placed({{1, zeph}, {right, ally}}), empty_board());
    BattleUnit& me = unit(*sim, 0, 1);
    if (c.fallen) sim->handle_unit_death(unit(*sim, 0, right));
    me.ability_instance->on_cast(*sim, me);
    EXPECT_DOUBLE_EQ(permanent(*ally, Stat::CAST_CT), c.expected) << c.name;
  }
}

TEST_F(ZephyrexTest, RefusesEveryCastCountGainAndSoGainsNothingFromAnother) {
  for (const char* script : {"zephyrex_ability", "zephyrex_shiny_ability"}) {
    SCOPED_TRACE(script);
    auto zeph_species = catalog.add_species(std::string("zephyrex_") + script, script, 3, {"flying"});
    zeph_species->tier = 4;
    // A base of 2 casts is the value that has to survive. If the gains below were accepted, the
    // first creature would already show 2 + 5 + 3 = 10 before the battle.
    zeph_species->stats_lv1 = MonsterStats{.cooldown = 1000.0, .cast_ct = 2};
    MonsterRef left = MonsterInstance::create(zeph_species);
    MonsterRef right = MonsterInstance::create(zeph_species);
    left->add_permanent_buff(Stat::CAST_CT, 5);
    left->add_ongoing_buff("a trinket", Stat::CAST_CT, 3);
    EXPECT_DOUBLE_EQ(left->get_stat(Stat::CAST_CT), 2) << "permanent and ongoing gains refused";
    auto sim = battle(placed({{1, left}, {utils::get_index_right(1), right}}), empty_board());
    BattleUnit& me = unit(*sim, 0, 1);
    BattleUnit& other = unit(*sim, 0, utils::get_index_right(1));
    // The third route for a gain, a modifier added during battle, after the permanent and ongoing
    // ones tried above.
    me.add_modifier(Stat::CAST_CT, 4, &me);
    me.ability_instance->on_cast(*sim, me);
    // Both creatures cast. The shiny form reaches adjacent allies on either side, so with that
    // script this second cast aims back at the first creature, and both must stay at 2.
    other.ability_instance->on_cast(*sim, other);
    EXPECT_DOUBLE_EQ(me.get_stat(Stat::CAST_CT), 2) << "battle gains refused";
    EXPECT_DOUBLE_EQ(other.get_stat(Stat::CAST_CT), 2) << "another zephyrex gains nothing";
    EXPECT_TRUE(me.ability_instance->locks_cast_count());
  }
}

TEST_F(ZephyrexTest, ShinyLendsToEveryAdjacentFlyingAlly) {
  MonsterRef zeph = make("zephyrex_shiny_ability", 4, {"flying", "dragon"});
  MonsterRef a = make("", 1, {"flying"});
  MonsterRef b = make("", 1, {"flying"});
  MonsterRef c = make("", 1, {"water"});
  MonsterRef far = make("", 1, {"flying"});
  // Slots 0, 2 and 4 touch slot 1, while slot 5 does not. The ally in slot 2 is near but not
  // Flying and the one in slot 5 is Flying but too far away, so each of the two conditions is
  // tested by itself.
  auto sim = battle(placed({{1, zeph}, {0, a}, {4, b}, {2, c}, {5, far}}), empty_board());
  BattleUnit& me = unit(*sim, 0, 1);
  sim->handle_unit_death(unit(*sim, 0, 4));
  me.ability_instance->on_cast(*sim, me);
  EXPECT_DOUBLE_EQ(permanent(*a, Stat::CAST_CT), 1);
  EXPECT_DOUBLE_EQ(permanent(*b, Stat::CAST_CT), 1) << "knocked out, still gains";
  EXPECT_DOUBLE_EQ(permanent(*c, Stat::CAST_CT), 0);
  EXPECT_DOUBLE_EQ(permanent(*far, Stat::CAST_CT), 0);
}

}  // namespace
}  // namespace kelvari::testkit
