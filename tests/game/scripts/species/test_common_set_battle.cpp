// The common set's battle scripts, each on a test species that carries the
// real script: saberhorn's gift of casts, dracana's charge, celestia's
// eclipse, draconarch's replayed battle starts and onsetra's amplification.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/battle/battle_fixture.h"
#include "game/model/grid.h"
#include "game/run/run_data.h"
#include "starter_t3t4_fixture.h"

namespace kelvari::testkit {
namespace {

// Puts five battle scripts on test monsters, builds a small fight around each and reads the stats,
// progress or silence they leave behind. cast() calls the on_cast hook directly, so saberhorn,
// dracana and draconarch act at a chosen moment without waiting for a cooldown. Celestia works
// while the battle start resolves and onsetra is measured after one tick, so those tests build or
// tick the fight instead. battle() resolves the start phase unless its last argument is false,
// which leaves room to change units first. Knock-outs and silences need existing units, so they
// come after battle() and before the step under test.
void cast(BattleSimulation& sim, BattleUnit& u) { u.ability_instance->on_cast(sim, u); }

// --- saberhorn. ---

enum class RightAlly { NONE, LIVING, KNOCKED_OUT };

// The level scales the gift but not the price: the plain form gives 1 cast at level 1 and 24 at
// level 4, and costs 8 seconds both times.
struct SaberCase {
  // Also becomes the suffix of the generated test name, so it must be unique in its table and use
  // only letters, digits and underscores.
  const char* name;
  RightAlly ally;
  bool shiny;
  int level;
  double ally_casts;    // cast count the ally gains
  double own_cooldown;  // seconds saberhorn loses
};

// Adds only the parameter interface, because the starter fixture already brings the gtest base
// class and TestWithParam would bring it in a second time.
class SaberhornTest : public StarterScriptTest, public ::testing::WithParamInterface<SaberCase> {};

TEST_P(SaberhornTest, GivesTheAllyOnItsRightCastsAndPaysInCooldown) {
  const SaberCase& c = GetParam();
  MonsterRef saber =
      make(c.shiny ? "saberhorn_shiny_ability" : "saberhorn_ability", 5, {"dragon"}, idle_stats(), c.level);
  // saberhorn in slot 1: its right is slot 0.
  std::vector<std::pair<int, MonsterRef>> at{{1, saber}};
  // With no ally the slot stays empty, which is a different case from a knocked-out ally, whose
  // unit still exists and can be read after the cast.
  if (c.ally != RightAlly::NONE) at.emplace_back(utils::get_index_right(1), make("", 1));
  auto sim = battle(placed(at), empty_board());
  BattleUnit& me = unit(*sim, 0, 1);
  // The ally has to fall after the fight is built and before the cast, so that the script finds a
  // dead unit in the slot to its right.
  if (c.ally == RightAlly::KNOCKED_OUT) sim->handle_unit_death(unit(*sim, 0, 0));
  cast(*sim, me);
  if (c.ally != RightAlly::NONE) {
    EXPECT_DOUBLE_EQ(unit(*sim, 0, 0).get_modifier_total(Stat::CAST_CT), c.ally_casts) << c.name;
  }
  // The price depends on the gift: with an empty slot or a fallen ally nothing is given and the
  // cooldown modifier stays at 0.
  EXPECT_DOUBLE_EQ(me.get_modifier_total(Stat::COOLDOWN), c.own_cooldown) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Allies, SaberhornTest,
                         ::testing::Values(SaberCase{"living_ally", RightAlly::LIVING, false, 1, 1, 8},
                                           SaberCase{"living_ally_level4", RightAlly::LIVING, false, 4, 24, 8},
                                           SaberCase{"shiny", RightAlly::LIVING, true, 2, 2, 6},
                                           SaberCase{"no_ally", RightAlly::NONE, false, 1, 0, 0},
                                           SaberCase{"knocked_out_ally", RightAlly::KNOCKED_OUT, false, 1, 0, 0}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// A TEST_F on this fixture runs once, outside the table, and has no parameter: calling GetParam()
// in here would abort.
TEST_F(SaberhornTest, SilencedItGivesNothing) {
  MonsterRef saber = make("saberhorn_ability", 5, {"dragon"});
  auto sim = battle(placed({{1, saber}, {0, make("", 1)}}), empty_board());
  BattleUnit& me = unit(*sim, 0, 1);
  // The ally is alive and in reach, so the silence is the only thing that can turn the expected 1
  // cast and 8 seconds into zeros.
  sim->silence_unit(me);
  cast(*sim, me);
  EXPECT_DOUBLE_EQ(unit(*sim, 0, 0).get_modifier_total(Stat::CAST_CT), 0);
  EXPECT_DOUBLE_EQ(me.get_modifier_total(Stat::COOLDOWN), 0);
}

// --- dracana. ---

enum class LeftUnit { NONE, LIVING, KNOCKED_OUT, DRACANA };

// Charge and own speed are separate effects: the shiny form gains its 0.05 speed even when the
// left slot is empty, while the plain form never gains speed in this table.
struct DracanaCase {
  const char* name;
  LeftUnit left;
  bool shiny;
  int level;
  double charge;     // seconds of progress the left unit gains
  double own_speed;  // cooldown speed dracana gains
};

class DracanaTest : public StarterScriptTest, public ::testing::WithParamInterface<DracanaCase> {};

TEST_P(DracanaTest, ChargesTheUnitToItsLeft) {
  const DracanaCase& c = GetParam();
  const std::string script = c.shiny ? "dracana_shiny_ability" : "dracana_ability";
  MonsterRef dracana = make(script, 3, {"dragon"}, idle_stats(), c.level);
  // Left of slot 0 is slot 1. Slot numbers grow to the left, so saberhorn's right in the test
  // above is one slot lower.
  const int left = utils::get_index_left(0);
  std::vector<std::pair<int, MonsterRef>> at{{0, dracana}};
  // The neighbour carries the same script as the caster, which is the one living unit in the table
  // that takes no charge.
  if (c.left == LeftUnit::DRACANA)
    at.emplace_back(left, make(script, 3, {"dragon"}));
  else if (c.left != LeftUnit::NONE)
    at.emplace_back(left, make("", 1));
  auto sim = battle(placed(at), empty_board());
  if (c.left == LeftUnit::KNOCKED_OUT) sim->handle_unit_death(unit(*sim, 0, left));
  BattleUnit& me = unit(*sim, 0, 0);
  cast(*sim, me);
  if (c.left != LeftUnit::NONE) {
    // No tick runs between the start of the fight and this read, so the progress is what the cast
    // gave: 1 second at level 1, 18 at level 4.
    EXPECT_DOUBLE_EQ(unit(*sim, 0, left).cooldown_progress, c.charge) << c.name;
  }
  EXPECT_DOUBLE_EQ(me.get_modifier_total(Stat::COOLDOWN_SPEED), c.own_speed) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Left, DracanaTest,
                         ::testing::Values(DracanaCase{"living", LeftUnit::LIVING, false, 1, 1, 0},
                                           DracanaCase{"living_level4", LeftUnit::LIVING, false, 4, 18, 0},
                                           DracanaCase{"empty", LeftUnit::NONE, false, 1, 0, 0},
                                           DracanaCase{"knocked_out", LeftUnit::KNOCKED_OUT, false, 1, 0, 0},
                                           DracanaCase{"another_dracana_refuses", LeftUnit::DRACANA, false, 1, 0, 0},
                                           DracanaCase{"shiny_living", LeftUnit::LIVING, true, 2, 2, 0.05},
                                           DracanaCase{"shiny_empty_still_speeds_up", LeftUnit::NONE, true, 1, 0,
                                                       0.05}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(DracanaTest, GlobalTargetingDoesNotWidenItsReach) {
  MonsterRef dracana = make("dracana_ability", 3, {"dragon"});
  // The buff goes on the monster before the fight is built. Slot 1, the real target, stays empty,
  // so if the buff widened the reach the charge could show up in slot 3.
  dracana->add_permanent_buff(Stat::GLOBAL_TARGETING, 1);
  auto sim = battle(placed({{0, dracana}, {3, make("", 1)}}), empty_board());
  cast(*sim, unit(*sim, 0, 0));
  EXPECT_DOUBLE_EQ(unit(*sim, 0, 3).cooldown_progress, 0);
}

// --- celestia. ---

struct CelestiaCase {
  const char* name;
  bool shiny;
  std::vector<std::string> silenced;  // "t<team>s<slot>"
};

class CelestiaTest : public StarterScriptTest, public ::testing::WithParamInterface<CelestiaCase> {};

// Silence needs both an ongoing script and celestia's row, slots 0 to 2. The plain creatures in
// slot 2 of its side and slot 0 of the other stay unsilenced, and so do the ongoing ones in slots
// 3 and 4.
TEST_P(CelestiaTest, SilencesOngoingCreaturesOfItsRow) {
  const CelestiaCase& c = GetParam();
  MonsterRef celestia = make(c.shiny ? "celestia_shiny_ability" : "celestia_ability", 4, {"flying"});
  // Ongoing creatures (pylong's script) in rows 0 and 1 of both sides, one plain creature in row 0.
  auto ongoing = [&] { return make("pylong_ability", 4, {"electric"}); };
  RunRef mine = placed({{0, celestia}, {1, ongoing()}, {3, ongoing()}, {2, make("", 1)}});
  RunRef theirs = placed({{0, make("", 1)}, {2, ongoing()}, {4, ongoing()}});
  auto sim = battle(mine, theirs);
  std::vector<std::string> silenced;
  // Reads the flags of both teams at once and skips empty entries, so a silence on an unexpected
  // unit fails the comparison too.
  for (const BattleUnitRef& u : sim->data->battle_units)
    if (u && u->is_silenced())
      silenced.push_back("t" + std::to_string(u->team_id) + "s" + std::to_string(u->slot_index));
  // Sorting makes the result independent of the order in which the battle stores its units.
  std::sort(silenced.begin(), silenced.end());
  EXPECT_EQ(silenced, c.silenced) << c.name;
  EXPECT_FALSE(unit(*sim, 0, 0).is_silenced());
}

// The shiny form spares its own side: t0s1 drops out of the list and only the enemy's t1s2
// remains.
INSTANTIATE_TEST_SUITE_P(Forms, CelestiaTest,
                         ::testing::Values(CelestiaCase{"plain", false, {"t0s1", "t1s2"}},
                                           CelestiaCase{"shiny", true, {"t1s2"}}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(CelestiaTest, AnswersNoToStartRepeatOffersAndSparesTheFallen) {
  MonsterRef celestia = make("celestia_ability", 4, {"flying"});
  EXPECT_FALSE(celestia->ability_instance->benefits_from_battle_start_repeats());
  EXPECT_FALSE(celestia->ability_instance->justifies_battle_start_repeat_offer());
  EXPECT_FALSE(celestia->ability_instance->has_ongoing_update());
  RunRef theirs = placed({{1, make("pylong_ability", 4, {"electric"})}});
  // Passing false holds back the start phase, where celestia does its silencing. Resolved at once,
  // the enemy would be silenced before it could be knocked out.
  auto sim = battle(placed({{0, celestia}}), theirs, false);
  sim->handle_unit_death(unit(*sim, 1, 1));
  sim->resolve_start_phase();
  EXPECT_FALSE(unit(*sim, 1, 1).is_silenced());
}

// --- draconarch. ---

class DraconarchTest : public StarterScriptTest {};

TEST_F(DraconarchTest, ReplaysLivingNeighboursBattleStartsAndSlowsDown) {
  // The event list is static and outlives a single test, so entries left by an earlier fight would
  // spoil the counts.
  Probe::events.clear();
  MonsterRef arch = make("draconarch_ability", 5, {"dragon"});
  // slot 1 and 3 are adjacent to 0; slot 2 is not; slot 3 falls before the casts.
  RunRef mine = placed({{0, arch},
                        {1, make("battle_probe_starter", 1)},
                        {2, make("battle_probe_starter", 1)},
                        {3, make("battle_probe_starter", 1)}});
  auto sim = battle(mine, empty_board());
  auto count = [](const std::string& tag) { return std::count(Probe::events.begin(), Probe::events.end(), tag); };
  // The baseline: each probe has heard its own battle start once. Two casts then add one replay
  // each for slot 1, giving 3.
  ASSERT_EQ(count("start:t0s1"), 1);
  sim->handle_unit_death(unit(*sim, 0, 3));
  BattleUnit& me = unit(*sim, 0, 0);
  cast(*sim, me);
  cast(*sim, me);
  EXPECT_EQ(count("start:t0s1"), 3);
  EXPECT_EQ(count("start:t0s2"), 1) << "not adjacent";
  EXPECT_EQ(count("start:t0s3"), 1) << "knocked out";
  EXPECT_DOUBLE_EQ(me.get_modifier_total(Stat::COOLDOWN), 12) << "6 s per cast at level 1";
}

TEST_F(DraconarchTest, CooldownTextsKeepTheirFraction) {
  struct Row {
    const char* script;
    int level;
    const char* shown;
  };
  // The shiny values at levels 1 to 3 equal 5 divided by the level, shown with at most one
  // decimal: 5, 2.5 and 1.7 for 5 / 3. Level 4 shows 1, not 1.25.
  for (const Row& r : {Row{"draconarch_ability", 1, "6"}, Row{"draconarch_shiny_ability", 1, "5"},
                       Row{"draconarch_shiny_ability", 2, "2.5"}, Row{"draconarch_shiny_ability", 3, "1.7"},
                       Row{"draconarch_shiny_ability", 4, "1"}}) {
    MonsterRef arch = make(r.script, 5, {"dragon"}, idle_stats(), r.level);
    const std::string text = arch->ability_instance->get_description(*arch);
    // Matching the closing bracket before the number and the tag after it pins the whole text: a
    // search for 5 cannot be met by 2.5.
    EXPECT_NE(text.find(std::string("]") + r.shown + "[/color]"), std::string::npos)
        << r.script << " " << r.level << ": " << text;
  }
}

// --- onsetra. ---

struct OnsetraCase {
  const char* name;
  int slot;
  bool shiny;
  int level;
  int pylong_slot;
  double amplified;  // shock multiplier pylong's target ends with
};

// Pylong's own application accounts for 1.0 and onsetra adds one repeat per level, so level 1 ends
// at 2.0 and level 2 at 3.0. A result of 1.0 means nothing was repeated.
class OnsetraTest : public StarterScriptTest, public ::testing::WithParamInterface<OnsetraCase> {};

TEST_P(OnsetraTest, RepeatsItsNeighboursOngoingEffect) {
  const OnsetraCase& c = GetParam();
  MonsterRef onsetra =
      make(c.shiny ? "onsetra_shiny_ability" : "onsetra_ability", 5, {"dragon"}, idle_stats(), c.level);
  const int target_slot = utils::get_index_left(c.pylong_slot);
  std::vector<std::pair<int, MonsterRef>> at{{c.slot, onsetra},
                                             {c.pylong_slot, make("pylong_ability", 4, {"electric"})}};
  MonsterRef target;
  // In some rows pylong's left is onsetra itself, as with pylong in slot 1 and onsetra in slot 2.
  // The slot is then taken, and the multiplier is read from onsetra.
  if (target_slot != c.slot) {
    target = make("", 1);
    at.emplace_back(target_slot, target);
  }
  auto sim = battle(placed(at), empty_board());
  tick(*sim, 1);
  EXPECT_DOUBLE_EQ(unit(*sim, 0, target_slot).get_stat(Stat::SHOCK_MULTIPLIER), c.amplified) << c.name;
}

// pylong (level 1) gives the unit to its left +100% shock per application.
INSTANTIATE_TEST_SUITE_P(Slots, OnsetraTest,
                         ::testing::Values(OnsetraCase{"left_is_pylong", 0, false, 1, 1, 2.0},
                                           OnsetraCase{"left_is_pylong_level2", 0, false, 2, 1, 3.0},
                                           OnsetraCase{"pylong_on_the_right", 1, false, 1, 0, 1.0},
                                           OnsetraCase{"slot2_no_left", 2, false, 1, 1, 1.0},
                                           OnsetraCase{"slot5_no_left", 5, false, 1, 4, 1.0},
                                           OnsetraCase{"shiny_slot2_reaches_right", 2, true, 1, 1, 2.0},
                                           OnsetraCase{"shiny_slot5_reaches_right", 5, true, 1, 4, 2.0},
                                           OnsetraCase{"shiny_slot4_reaches_above", 4, true, 1, 1, 2.0}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// Onsetra is active when the fight starts and is only then silenced or knocked out, so the tick
// must leave no repeat behind. The 1.0 that remains is pylong's own share.
TEST_F(OnsetraTest, SilencedOrFallenItAddsNothing) {
  for (const bool knock_out : {false, true}) {
    MonsterRef onsetra = make("onsetra_ability", 5, {"dragon"});
    auto sim =
        battle(placed({{0, onsetra}, {1, make("pylong_ability", 4, {"electric"})}, {2, make("", 1)}}), empty_board());
    BattleUnit& me = unit(*sim, 0, 0);
    if (knock_out)
      sim->handle_unit_death(me);
    else
      sim->silence_unit(me);
    tick(*sim, 1);
    EXPECT_DOUBLE_EQ(unit(*sim, 0, 2).get_stat(Stat::SHOCK_MULTIPLIER), 1.0) << knock_out;
  }
}

}  // namespace
}  // namespace kelvari::testkit
