// The mythicals on test species that carry the real scripts: cosmivore's
// meal of a rerolled shelf, omnichrome's copy of the strongest enemy,
// faebloom's lent damage, and the riglet line: the devour and its wait, the
// copies rigalord places, and what it makes of a crafted meal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "game/battle/battle_fixture.h"
#include "game/model/creature_lists.h"
#include "game/run/run_data.h"
#include "starter_t3t4_fixture.h"

namespace kelvari::testkit {
namespace {

class MythicalBattleTest : public StarterScriptTest {
 protected:
  // Starts from idle stats, so a creature built with this differs from an idle one only in its
  // damage and heal.
  static MonsterStats output(int damage, int heal = 0) {
    MonsterStats s = idle_stats();
    s.damage = damage;
    s.heal = heal;
    return s;
  }
};

// --- cosmivore. ---

TEST_F(MythicalBattleTest, CosmivoreSwallowsAShareOfTheSweptShelfRoundedUp) {
  MonsterRef eater = make("cosmivore_ability", 6);
  RunRef run = placed({{0, eater}});
  int animations = 0;
  size_t sprites = 0;
  auto seen = eater->devour_triggered.connect([&](const std::vector<AssetPath>& s, const Vec2&) {
    ++animations;
    sprites = s.size();
  });
  // The share is 0.2 of the swept output: 0.2 of 30 damage is 6. The creature with no output adds
  // nothing to the gain but still counts as swept, so two sprites are reported in one animation.
  eater->ability_instance->on_shop_rerolled(*eater, *run, {make("", 1, {}, output(30)), make("", 1, {}, output(0))});
  EXPECT_DOUBLE_EQ(permanent(*eater, Stat::DAMAGE), 6);
  EXPECT_EQ(animations, 1);
  EXPECT_EQ(sprites, 2u);

  // A shelf of items only: no creature swept, no gain, no animation.
  eater->ability_instance->on_shop_rerolled(*eater, *run, {});
  // Still 6 and still one animation: the totals run on across the calls, so an empty sweep must
  // leave both untouched.
  EXPECT_DOUBLE_EQ(permanent(*eater, Stat::DAMAGE), 6);
  EXPECT_EQ(animations, 1);

  // Rounded up: 0.2 of 11 heal is 2.2, taken as 3.
  eater->ability_instance->on_shop_rerolled(*eater, *run, {make("", 1, {}, output(0, 11))});
  EXPECT_DOUBLE_EQ(permanent(*eater, Stat::HEAL), 3);
}

// --- omnichrome. ---

TEST_F(MythicalBattleTest, OmnichromeCopiesTheStrongestLivingEnemyAndTheFirstOnATie) {
  // The final false leaves the start phase unrun, so the copy happens only at the on_battle_start
  // call below, after the strongest enemy has fallen.
  MonsterRef copier = make("omnichrome_ability", 6);
  auto sim = battle(
      placed({{0, copier}}),
      placed(
          {{0, make("", 1, {}, output(10, 10))}, {1, make("", 1, {}, output(20))}, {2, make("", 1, {}, output(50))}}),
      false);
  sim->handle_unit_death(unit(*sim, 1, 2));  // the strongest is down
  BattleUnit& me = unit(*sim, 0, 0);
  me.ability_instance->on_battle_start(*sim, me);
  // 10+10 ties 20: the first in the battle's order (slot 0) is copied at 80%.
  EXPECT_DOUBLE_EQ(permanent(*copier, Stat::DAMAGE), 8);
  // The heal tells the tied enemies apart: slot 0 gives 0.8 * 10 = 8 damage and 8 heal, while slot
  // 1 would have given 16 damage and no heal.
  EXPECT_DOUBLE_EQ(permanent(*copier, Stat::HEAL), 8);
  EXPECT_EQ(me.ability_instance->get_priority(), -1000);
}

TEST_F(MythicalBattleTest, OmnichromeGainsNothingFromEnemiesWithoutOutputs) {
  MonsterRef copier = make("omnichrome_ability", 6);
  auto sim = battle(placed({{0, copier}}), placed({{0, make("", 1)}}));
  // A copy of zero must leave no buff entry at all, not an entry of amount 0.
  EXPECT_FALSE(copier->has_any_permanent_buffs());
}

// --- faebloom. ---

TEST_F(MythicalBattleTest, ALateFaebloomLendsItsNeighboursTheWholeRunsTally) {
  // The faebloom stands in slot 1, next to slot 0; slot 5 lies in the other row and is not its
  // neighbour.
  MonsterRef fae = make("faebloom_ability", 6, {}, idle_stats(), 1, "faebloom");
  MonsterRef near_ally = make("", 1, {}, output(10));
  MonsterRef far_ally = make("", 1, {}, output(10));
  RunRef run = placed({{1, fae}, {0, near_ally}, {5, far_ally}});
  // The run's count is set directly, as if three items had been used before this faebloom joined;
  // the tally update then has to carry the whole count into the creature's own blackboard.
  run->blackboard["mythical_items_used"] = 3;
  run->update_mythical_item_tally();
  EXPECT_EQ(dict_int(fae->blackboard, "faebloom_mythical_used"), 3);
  auto sim = battle(run, empty_board());
  sim->refresh_battle_buffs();
  // Taking the difference of two otherwise equal allies cancels whatever multiplier both share and
  // leaves only what was lent: 3 items at 0.1 each make 0.3.
  EXPECT_NEAR(unit(*sim, 0, 0).get_stat(Stat::DAMAGE_MULTIPLIER) - unit(*sim, 0, 5).get_stat(Stat::DAMAGE_MULTIPLIER),
              0.3, 1e-9);
  EXPECT_DOUBLE_EQ(fae->ability_instance->on_get_shop_mythical_item_chance(), 0.1);
}

// --- talonite (an event species, tested here on the same test species). ---

TEST_F(MythicalBattleTest, TaloniteGrowsFromItsLivingRockAndFlyingAlliesAtEveryStart) {
  // Each rock ally is worth 20 shield and each flying ally one cast, both times the bird's level.
  // Two rocks and one flying at level 1 give 40 and 1; a single ally of both types at level 2
  // gives 20 * 2 = 40 and 1 * 2 = 2. The bird is rock and flying itself, yet the last row expects
  // 0, so it must not count itself.
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> allies;
    int level;
    double shield, casts;
  };
  for (const Case& c : std::vector<Case>{{"two_rock_one_flying", {{"rock"}, {"rock"}, {"flying"}}, 1, 40, 1},
                                         {"both_types_count_twice", {{"rock", "flying"}}, 2, 40, 2},
                                         {"none", {{"fighting"}}, 1, 0, 0}}) {
    SCOPED_TRACE(c.name);
    MonsterRef bird = make("talonite_ability", 4, {"rock", "flying"}, idle_stats(), c.level);
    std::vector<std::pair<int, MonsterRef>> at{{0, bird}};
    // Allies begin at slot 1 because the bird holds slot 0.
    for (size_t i = 0; i < c.allies.size(); ++i) at.emplace_back(static_cast<int>(i) + 1, make("", 1, c.allies[i]));
    auto sim = battle(placed(at), empty_board());
    EXPECT_DOUBLE_EQ(permanent(*bird, Stat::SHIELD), c.shield);
    EXPECT_DOUBLE_EQ(permanent(*bird, Stat::CAST_CT), c.casts);
  }
  // A knocked-out ally does not count; a repeat counts again.
  MonsterRef bird = make("talonite_ability", 4, {"rock"});
  auto sim = battle(placed({{0, bird}, {1, make("", 1, {"rock"})}, {2, make("", 1, {"rock"})}}), empty_board());
  // The battle's own start already gave 2 * 20 = 40 shield. With one rock down, the second
  // on_battle_start adds 20 for the ally left, and the buff stacks to 60.
  sim->handle_unit_death(unit(*sim, 0, 2));
  BattleUnit& me = unit(*sim, 0, 0);
  me.ability_instance->on_battle_start(*sim, me);
  EXPECT_DOUBLE_EQ(permanent(*bird, Stat::SHIELD), 60);
}

// --- riglet and rigalord. ---

class RigletTest : public MythicalBattleTest {
 protected:
  // Both species carry their real ids, since the tests tell a finished devour by data->id changing
  // from "riglet" to "rigalord".
  void SetUp() override {
    MythicalBattleTest::SetUp();
    _riglet = species("riglet", "riglet_ability", {"bug"});
    _rigalord = species("rigalord", "rigalord_ability", {"bug"});
  }
  MonsterRef riglet() { return MonsterInstance::create(_riglet); }
  MonsterRef rigalord() { return MonsterInstance::create(_rigalord); }
  // Team and bench are filled to full size with empty slots, so tests can assign to a slot by
  // index without growing the lists.
  static RunRef shop_run() {
    RunRef run = RunData::create();
    run->team.assign(RunData::TEAM_SIZE, nullptr);
    run->bench.assign(RunData::BENCH_SIZE, nullptr);
    return run;
  }
  static void shop_ready(MonsterInstance& m, RunData& run) { m.ability_instance->on_shop_ready(m, run); }
  // Advances the main scheduler far enough for a begun devour to finish. Without this call a
  // riglet stays a riglet, as the meal is only taken when the delayed part runs.
  static void wait() { Scheduler::main().run_for(0.4, 4); }
  // A missing key reads as false, so this also holds for a riglet that has never fought.
  static bool pending(const MonsterInstance& m) { return dict_bool(m.blackboard, "devour_pending", false); }

  SpeciesRef _riglet;
  SpeciesRef _rigalord;
};

// Follows the whole path: the battle sets the flag, the ready shop begins the devour, and the
// scheduler completes it. Level, buff, extra type and blackboard note are given to the meal first,
// so that the copies can be checked against more than the species.
TEST_F(RigletTest, AfterABattleItEatsTheCreatureToItsRightAtTheShopAndBecomesRigalord) {
  MonsterRef rig = riglet();
  MonsterRef meal = make("", 1, {"rock"}, output(12), 3);
  meal->add_permanent_buff(Stat::SHIELD, 5);
  meal->add_extra_type("flying");
  meal->blackboard["note"] = "kept";
  RunRef run = shop_run();
  run->team[1] = rig;
  run->team[0] = meal;
  { auto sim = battle(run, empty_board()); }
  // The flag lives in the creature's blackboard, so it outlasts the battle, which ended with the
  // block above.
  EXPECT_TRUE(pending(*rig));
  int devours = 0;
  // Slot numbers fall towards the right: the meal in slot 0 is to the right of slot 1, hence a
  // direction with positive x.
  auto seen = rig->devour_triggered.connect([&](const std::vector<AssetPath>& s, const Vec2& dir) {
    ++devours;
    EXPECT_EQ(s.size(), 1u);
    EXPECT_GT(dir.x, 0.0);
  });
  shop_ready(*rig, *run);
  EXPECT_EQ(devours, 1);
  EXPECT_EQ(rig->data->id, "riglet") << "the meal waits for the animation";
  wait();
  EXPECT_EQ(rig->data->id, "rigalord");
  // Finishing empties the meal's slot and clears the flag; a flag left standing would ask for
  // another meal.
  EXPECT_FALSE(run->team[0]);
  EXPECT_FALSE(pending(*rig));
  EXPECT_EQ(dict_str(rig->blackboard, "devoured_species_id"), meal->data->id);
  EXPECT_EQ(dict_int(rig->blackboard, "devoured_level"), 3);

  // rigalord fills every empty front slot with the meal, as it was.
  const MonsterList shown = utils::with_devoured_copies(run->team);
  // Slot 1 holds the rigalord itself, so the empty front slots are 0 and 2. The back row starts at
  // slot 3 and must stay empty.
  for (int slot : {0, 2}) {
    ASSERT_TRUE(shown[static_cast<size_t>(slot)]) << slot;
    EXPECT_EQ(shown[static_cast<size_t>(slot)]->data->id, meal->data->id);
    EXPECT_EQ(shown[static_cast<size_t>(slot)]->level, 3);
    EXPECT_TRUE(shown[static_cast<size_t>(slot)]->has_type("flying"));
    EXPECT_DOUBLE_EQ(permanent(*shown[static_cast<size_t>(slot)], Stat::SHIELD), 5);
    EXPECT_EQ(dict_str(shown[static_cast<size_t>(slot)]->blackboard, "note"), "kept");
  }
  EXPECT_FALSE(shown[3]);
}

// Slots 0 and 3 are the right ends of the front and back rows, so the creature placed at slot + 1
// is on the left and is no meal.
TEST_F(RigletTest, OnTheRightmostSlotOfARowItWaitsThenDevoursWhenMovedWithoutANewBattle) {
  for (int slot : {0, 3}) {
    SCOPED_TRACE(slot);
    MonsterRef rig = riglet();
    RunRef run = shop_run();
    run->team[static_cast<size_t>(slot)] = rig;
    run->team[static_cast<size_t>(slot + 1)] = make("", 1);
    // Set by hand in place of a battle; the second shop_ready below must find this same flag still
    // standing.
    rig->blackboard["devour_pending"] = true;
    shop_ready(*rig, *run);
    wait();
    EXPECT_EQ(rig->data->id, "riglet");
    EXPECT_TRUE(pending(*rig));
    // Moved one slot left, with a creature to its right now.
    run->team[static_cast<size_t>(slot)] = make("", 1);
    // From slot 0 the riglet goes to 1 with a creature in 0; from slot 3 it goes to 4 with a
    // creature in 3.
    run->team[static_cast<size_t>(slot + 1)] = rig;
    shop_ready(*rig, *run);
    wait();
    EXPECT_EQ(rig->data->id, "rigalord");
    EXPECT_FALSE(run->team[static_cast<size_t>(slot)]);
  }
}

// What happens to the run between the start of a devour and its delayed end.
enum class Meanwhile { NOTHING, TARGET_MOVED, TARGET_SOLD, TARGET_MERGED, RIGLET_MOVED, RUN_LEFT, RIGALORD_BOUGHT };

struct WaitCase {
  const char* name;
  Meanwhile meanwhile;
  bool devours;
};

class RigletWaitTest : public RigletTest, public ::testing::WithParamInterface<WaitCase> {};

// The devour begins, one thing changes, then the delayed part runs and must check again that
// riglet, meal and run are still as they were. Everything but an undisturbed wait has to cancel
// the meal.
TEST_P(RigletWaitTest, EatsOnlyWhatItBeganWithWhereItBeganAndInTheSameRun) {
  const WaitCase& c = GetParam();
  MonsterRef rig = riglet();
  MonsterRef meal = make("", 1);
  // Stands to the riglet's left and must survive each case; in TARGET_MOVED it ends up in the very
  // slot where the meal was.
  MonsterRef bystander = make("", 1);
  RunRef run = shop_run();
  run->team[1] = rig;
  run->team[0] = meal;
  run->team[2] = bystander;
  rig->blackboard["devour_pending"] = true;
  // Must come before the switch: the change has to fall within the wait, or the devour would
  // simply begin with the changed board.
  shop_ready(*rig, *run);
  switch (c.meanwhile) {
    case Meanwhile::NOTHING:
      break;
    case Meanwhile::TARGET_MOVED:
      // Slot 0 is still occupied afterwards, but by the bystander, so checking only that the slot
      // is filled would eat the wrong creature.
      std::swap(run->team[0], run->team[2]);
      break;
    case Meanwhile::TARGET_SOLD:
      run->team[0] = nullptr;
      break;
    case Meanwhile::TARGET_MERGED:  // absorbed into a fresh survivor in its slot
      run->team[0] = make("", 2);
      break;
    case Meanwhile::RIGLET_MOVED:
      run->bench[0] = rig;
      run->team[1] = nullptr;
      break;
    case Meanwhile::RUN_LEFT:
      // Lets go of the test's handle to the run while rig stays alive, so the delayed part still
      // has a riglet but no longer its run.
      run.reset();
      break;
    case Meanwhile::RIGALORD_BOUGHT:
      run->bench[1] = rigalord();
      break;
  }
  wait();
  EXPECT_EQ(rig->data->id, c.devours ? "rigalord" : "riglet");
  if (!c.devours) {
    // A cancelled meal keeps the flag, so a later shop can try again. Only owning a rigalord drops
    // it, because then no devour is allowed.
    EXPECT_EQ(pending(*rig), c.meanwhile != Meanwhile::RIGALORD_BOUGHT);
    EXPECT_FALSE(dict_has(rig->blackboard, "devoured_species_id"));
  }
  // The handle is null after RUN_LEFT, so there is no team to look at.
  if (run) {
    // Nothing but the meal it began with was ever emptied.
    EXPECT_EQ(std::count(run->team.begin(), run->team.end(), bystander), 1);
    // The merged survivor is a new creature in the old slot and must not be removed in the meal's
    // place.
    if (c.meanwhile == Meanwhile::TARGET_MERGED) {
      EXPECT_TRUE(run->team[0]);
    }
  }
}

// The name of each row becomes the test's suffix, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Waits, RigletWaitTest,
                         ::testing::Values(WaitCase{"nothing", Meanwhile::NOTHING, true},
                                           WaitCase{"target_moved", Meanwhile::TARGET_MOVED, false},
                                           WaitCase{"target_sold", Meanwhile::TARGET_SOLD, false},
                                           WaitCase{"target_merged", Meanwhile::TARGET_MERGED, false},
                                           WaitCase{"riglet_moved", Meanwhile::RIGLET_MOVED, false},
                                           WaitCase{"run_left", Meanwhile::RUN_LEFT, false},
                                           WaitCase{"rigalord_bought", Meanwhile::RIGALORD_BOUGHT, false}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// A rigalord on the bench is enough to forbid the devour, not only one on the team.
TEST_F(RigletTest, WithARigalordInTheRunItDropsItsFlagAndShowsTheRestriction) {
  MonsterRef rig = riglet();
  RunRef run = shop_run();
  run->team[1] = rig;
  run->team[0] = make("", 1);
  run->bench[2] = rigalord();
  // get_description and get_target_direction are handed no run, so they need this service to find
  // the rigalord.
  services().create<LiveRunSource>().hold(run);
  rig->blackboard["devour_pending"] = true;
  shop_ready(*rig, *run);
  wait();
  EXPECT_EQ(rig->data->id, "riglet");
  EXPECT_FALSE(pending(*rig));
  EXPECT_NE(rig->ability_instance->get_description(*rig).find("already"), std::string::npos);
  EXPECT_EQ(rig->ability_instance->get_target_direction(), TargetDir::NONE);
  EXPECT_EQ(rig->ability_instance->get_synergy_team_indices(*rig, *run, "team", 1), SynergyIndices{});
  // Taking the rigalord away lifts the restriction at once: the answers come from the run as it
  // stands, not from a remembered state. The riglet in slot 1 points at slot 0 again.
  run->bench[2] = nullptr;
  EXPECT_EQ(rig->ability_instance->get_target_direction(), TargetDir::RIGHT);
  EXPECT_EQ(rig->ability_instance->get_synergy_team_indices(*rig, *run, "team", 1), (SynergyIndices{{0}, {}}));
  // The service is shared, so it is removed before the next test. The checks above are EXPECTs,
  // which do not return early, so a failed one still reaches this line.
  services().destroy<LiveRunSource>();
}

TEST_F(RigletTest, QuestionedAfterItsBattleIsGoneItReadsNothingOfThatBattle) {
  MonsterRef rig = riglet();
  {
    // No LiveRunSource is held here, so the battle is the riglet's only way to the run. Both end
    // with this block, while rig lives on outside it.
    RunRef run = shop_run();
    run->team[0] = rig;
    run->bench[0] = rigalord();
    auto sim = battle(run, empty_board());
    // While the battle stands, its side's run describes the riglet.
    EXPECT_NE(rig->ability_instance->get_description(*rig).find("already"), std::string::npos);
  }
  // Battle and run are gone: the description falls back and reads no freed memory.
  const std::string text = rig->ability_instance->get_description(*rig);
  // With no run to ask, the rigalord is no longer known, and the text and the direction are those
  // of an unrestricted riglet.
  EXPECT_EQ(text.find("already"), std::string::npos);
  EXPECT_EQ(rig->ability_instance->get_target_direction(), TargetDir::RIGHT);
}

// The lord stands in the back row and slot 1 is taken, which leaves 0 and 2 for copies. An id and
// a level in the blackboard are enough; the other meal keys may be missing.
TEST_F(RigletTest, RigalordsCopiesFillTheEmptyFrontSlotsAndCastOnlyWithIt) {
  MonsterRef meal = make("", 1, {}, output(7));
  MonsterRef lord = rigalord();
  lord->blackboard["devoured_species_id"] = meal->data->id;
  lord->blackboard["devoured_level"] = 2;
  auto sim = battle(placed({{4, lord}, {1, make("", 1)}}), empty_board());
  BattleUnit& me = unit(*sim, 0, 4);
  for (int slot : {0, 2}) {
    BattleUnit& copy = unit(*sim, 0, slot);
    EXPECT_EQ(copy.data()->id, meal->data->id);
    // The lock keeps a copy from casting on its own cooldown, which is why the trigger count is
    // still 0 after the 90 ticks below.
    EXPECT_TRUE(copy.cooldown_locked);
    EXPECT_EQ(copy.level(), 2);
  }
  RunData& side = sim->run_of(0);
  EXPECT_FALSE(side.team[0]) << "copies stay out of the run";
  tick(*sim, 30 * 3);
  EXPECT_EQ(unit(*sim, 0, 0).trigger_count, 0);
  // One cast of the lord triggers each copy once. The ordinary ally in slot 1 stays at 0, so the
  // cast reaches copies only and not the whole front row.
  me.ability_instance->on_cast(*sim, me);
  EXPECT_EQ(unit(*sim, 0, 0).trigger_count, 1);
  EXPECT_EQ(unit(*sim, 0, 2).trigger_count, 1);
  EXPECT_EQ(unit(*sim, 0, 1).trigger_count, 0);

  // A full front row places nothing.
  MonsterRef lord2 = rigalord();
  // The same meal as before, so only the full front row can be the reason that no copy appears:
  // three allies and the lord make 4 units.
  lord2->blackboard = lord->blackboard;
  auto full = battle(placed({{0, make("", 1)}, {1, make("", 1)}, {2, make("", 1)}, {3, lord2}}), empty_board());
  EXPECT_EQ(full->data->battle_units.size(), 4u);
}

// One entry to overwrite in an otherwise good meal, and whether copies may still come of it.
struct CraftedMeal {
  const char* name;
  const char* key;
  Dict value;
  bool copies;
};

class CraftedMealTest : public RigletTest, public ::testing::WithParamInterface<CraftedMeal> {};

TEST_P(CraftedMealTest, OnlyAWellFormedMealOfAKnownSpeciesMakesCopies) {
  const CraftedMeal& c = GetParam();
  MonsterRef meal = make("", 1, {"rock"});
  MonsterRef lord = rigalord();
  // A complete, valid meal is laid down first and then a single key replaced, so a refusal can
  // only come from that key. devoured_shiny is not among these entries: leaving it out is
  // accepted, while a text in its place is refused.
  lord->blackboard["devoured_species_id"] = meal->data->id;
  lord->blackboard["devoured_level"] = 2;
  lord->blackboard["devoured_buffs"] = Dict{{"0", 5}, {"bonus_sell_value", 2}};
  lord->blackboard["devoured_types"] = Dict::array({"flying"});
  lord->blackboard["devoured_blackboard"] = Dict{{"k", 1}};
  // The is_string test has to come before get, because the species_not_text row puts the number 12
  // under this same key.
  if (std::string(c.key) == "devoured_species_id" && c.value.is_string() && c.value.get<std::string>() == "<rigalord>")
    lord->blackboard[c.key] = "rigalord";
  else
    lord->blackboard[c.key] = c.value;
  // Asked directly with six empty slots, the lord offers a copy for each of the three front slots;
  // the battle below must agree, with 3 copies + 1 lord = 4 units, or the lord alone.
  const DevouredCopies copies = lord->ability_instance->build_devoured_copies(*lord, MonsterList(6));
  EXPECT_EQ(copies.size(), c.copies ? 3u : 0u);
  auto sim = battle(placed({{3, lord}}), empty_board());
  EXPECT_EQ(sim->data->battle_units.size(), c.copies ? 4u : 1u);
  // For level 99 this shows the clamp to the species' maximum; for a refused meal the loop has
  // nothing to visit.
  for (const auto& [slot, copy] : copies) EXPECT_LE(copy->level, copy->get_max_level());
}

// A level that is too high is clamped and still gives copies. The later rows each spoil one entry,
// and the whole meal is refused rather than placed without the bad part.
INSTANTIATE_TEST_SUITE_P(
    Meals, CraftedMealTest,
    ::testing::Values(CraftedMeal{"well_formed", "devoured_level", Dict(2), true},
                      CraftedMeal{"level_clamped", "devoured_level", Dict(99), true},
                      CraftedMeal{"unknown_species", "devoured_species_id", Dict("no_such_kelvari"), false},
                      CraftedMeal{"a_devourer", "devoured_species_id", Dict("<rigalord>"), false},
                      CraftedMeal{"species_not_text", "devoured_species_id", Dict(12), false},
                      CraftedMeal{"level_not_a_number", "devoured_level", Dict("high"), false},
                      CraftedMeal{"shiny_not_a_flag", "devoured_shiny", Dict("yes"), false},
                      CraftedMeal{"unknown_stat", "devoured_buffs", Dict{{"99", 5}}, false},
                      CraftedMeal{"unbounded_amount", "devoured_buffs", Dict{{"0", 1e300}}, false},
                      CraftedMeal{"amount_not_a_number", "devoured_buffs", Dict{{"0", "lots"}}, false},
                      CraftedMeal{"unknown_type", "devoured_types", Dict::array({"plasma"}), false},
                      CraftedMeal{"types_not_a_list", "devoured_types", Dict("rock"), false},
                      CraftedMeal{"blackboard_not_an_object", "devoured_blackboard", Dict(5), false}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace kelvari::testkit
