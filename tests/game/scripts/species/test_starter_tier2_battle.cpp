// The tier-2 starter abilities in battle, each on a test species that carries
// the real script: puffloon's reactions, runerock's cleanse, plunderbird's
// gold, berroon's berries and the family setters' numbers.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "game/run/run_keys.h"
#include "game/scripts/abilities/ability_fixture.h"

namespace kelvari::testkit {
namespace {

// --- puffloon. ---

struct PuffloonCase {
  const char* name;
  std::vector<std::string> ally_types;
  // Slots run left to right in rows of three, so slot 0 touches slot 1 beside it and slot 3 in the
  // next row. Slot 2 shares the row but is two steps away.
  int ally_slot;       // beside puffloon's slot 0: 1 and 3; 2 is not
  bool ally_is_enemy;  // the ally stands on the other side instead
  bool ally_is_puffloon;
  bool silence_puffloon;
  int ally_cast_ct;
  int expected_casts;  // puffloon's casts over the ally's three sequences
};

// The fixture carries a parameter for the TEST_P cases, yet the plain TEST_F further down uses it
// too. That works only as long as the plain test never calls GetParam(), which aborts outside a
// parameterised test.
class PuffloonTest : public AbilityTest, public ::testing::WithParamInterface<PuffloonCase> {};

TEST_P(PuffloonTest, CastsOnceForEachSequenceOfAToxicNeighbour) {
  const PuffloonCase& c = GetParam();
  // A level-1 puffloon never casts by itself; a level-2 one casts every second.
  auto puffloon_species = catalog.add_species("puffloon", "puffloon_ability", 3, {"toxic"});
  // One species record serves two roles. At level 1 it is the idle puffloon under test, whose
  // casts can then only be reactions; at level 2 it is the self-casting ally of the
  // another_puffloon case.
  puffloon_species->stats_lv1 = idle_stats();
  puffloon_species->stats_lv2 = caster_stats(c.ally_cast_ct);
  MonsterRef puffloon = MonsterInstance::create(puffloon_species);
  MonsterRef ally = kelvari("", c.ally_types, caster_stats(c.ally_cast_ct));
  if (c.ally_is_puffloon) {
    // The ally must come from the same species record as the unit under test, so that it is a real
    // second puffloon and not just another toxic creature. This replaces the ally built above, so
    // ally_types has no effect in this case.
    ally = MonsterInstance::create(puffloon_species);
    ally->level_up(2);
  }
  // Both lists start as six empty slots, so a creature's index is its board position and the gaps
  // stay gaps. Pushing creatures to the back would close the gap that the not_adjacent case
  // depends on.
  MonsterList mine(6);
  MonsterList theirs(6);
  mine[0] = puffloon;
  (c.ally_is_enemy ? theirs : mine)[static_cast<size_t>(c.ally_slot)] = ally;
  auto sim = battle(board(mine), board(theirs));
  BattleUnit& p = unit(*sim, 0, 0);
  BattleUnit& a = unit(*sim, c.ally_is_enemy ? 1 : 0, c.ally_slot);
  // Silence has to be in place before the first tick, or puffloon could answer the ally's first
  // sequence and the expected count of 0 would fail.
  if (c.silence_puffloon) sim->silence_unit(p);
  ASSERT_GT(tick_until(*sim, [&] { return a.trigger_count >= 3; }), 0);
  // The wait must outlast the reaction delay but stay short of the ally's next sequence, whose
  // reaction would be counted as a fourth cast.
  tick(*sim, 30);  // the last reaction lands 0.2 s later
  EXPECT_EQ(p.cast_count, c.expected_casts) << c.name;
}

// Most zero-cast rows differ from toxic_right in a single input, so a failure points at one
// condition. In the multicast row the ally makes 3 casts in each of 3 sequences, 9 in all, and
// puffloon must still answer only 3 times, once per sequence.
INSTANTIATE_TEST_SUITE_P(Neighbours, PuffloonTest,
                         ::testing::Values(PuffloonCase{"toxic_right", {"toxic"}, 1, false, false, false, 1, 3},
                                           PuffloonCase{"toxic_above", {"toxic"}, 3, false, false, false, 1, 3},
                                           PuffloonCase{"all_type_counts", {"all"}, 1, false, false, false, 1, 3},
                                           PuffloonCase{
                                               "multicast_once_per_sequence", {"toxic"}, 1, false, false, false, 3, 3},
                                           PuffloonCase{"not_adjacent", {"toxic"}, 2, false, false, false, 1, 0},
                                           PuffloonCase{"not_toxic", {"fire"}, 1, false, false, false, 1, 0},
                                           PuffloonCase{"enemy", {"toxic"}, 1, true, false, false, 1, 0},
                                           PuffloonCase{"another_puffloon", {"toxic"}, 1, false, true, false, 1, 0},
                                           PuffloonCase{"silenced", {"toxic"}, 1, false, false, true, 1, 0}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(PuffloonTest, ReactsTwoTenthsOfASecondAfterTheNeighbourStarts) {
  MonsterRef puffloon = kelvari("puffloon_ability", {"toxic"});
  MonsterRef ally = kelvari("", {"toxic"}, caster_stats());
  auto sim = battle(board({puffloon, ally}), empty_board());
  BattleUnit& p = unit(*sim, 0, 0);
  BattleUnit& a = unit(*sim, 0, 1);
  ASSERT_GT(tick_until(*sim, [&] { return a.trigger_count == 1; }), 0);
  const double started = sim->data->time_elapsed;
  ASSERT_GT(tick_until(*sim, [&] { return p.cast_count == 1; }), 0);
  const double reacted = sim->data->time_elapsed - started;
  // The elapsed time is a difference of accumulated tick times, so the lower bound forgives a tiny
  // rounding error. The upper bound leaves two ticks of slack, because a reaction can only land on
  // a tick boundary.
  EXPECT_GE(reacted, 0.2 - 1e-9);
  EXPECT_LT(reacted, 0.2 + 2 * BattleSimulation::TICK_DELTA);
  EXPECT_EQ(p.ability_instance->get_target_direction(), TargetDir::ALL_ADJACENT);
}

// --- runerock. ---

struct CleanseCase {
  const char* name;
  int level;
  std::array<int, 3> before;     // own team's burn, poison, shock
  std::array<int, 3> same_tick;  // what the enemy adds in the same tick
  // All three arrays use the order burn, poison, shock, which must match the kinds array in the
  // test, since one index reads them all.
  std::array<int, 3> expected;
};

class RunerockTest : public AbilityTest, public ::testing::WithParamInterface<CleanseCase> {};

TEST_P(RunerockTest, CleansesOwnTeamWhereStacksAreAboveZero) {
  const CleanseCase& c = GetParam();
  auto sim = battle(board({kelvari("runerock_ability", {}, idle_stats(), c.level)}), empty_board());
  BattleUnit& rock = unit(*sim, 0, 0);
  constexpr std::array<StatusType, 3> kinds = {StatusType::BURN, StatusType::POISON, StatusType::SHOCK};
  for (size_t i = 0; i < kinds.size(); ++i) sim->data->set_status(0, kinds[i], c.before[i]);
  // The cast is called directly instead of being reached by ticking, so its removal stays queued.
  // That lets the loop below add enemy stacks to the same batch before _flush_effects() applies
  // everything together.
  rock.ability_instance->on_cast(*sim, rock);
  for (size_t i = 0; i < kinds.size(); ++i)
    if (c.same_tick[i]) sim->add_status(0, kinds[i], c.same_tick[i]);
  sim->_flush_effects();
  for (size_t i = 0; i < kinds.size(); ++i)
    EXPECT_EQ(sim->data->get_status(0, kinds[i]), c.expected[i]) << c.name << " " << status_name(kinds[i]);
  EXPECT_EQ(sim->data->get_status(1, StatusType::BURN), 0) << "the enemy is never cleansed";
}

// The amounts removed are 15 at level 1, 30 at level 2 and 90 at level 4. In
// same_tick_stacks_before_floor the sum is 10 + 8 - 15 = 3; flooring at zero before adding the new
// stacks would leave 8 instead. In burn_only, 10 - 15 stops at 0.
INSTANTIATE_TEST_SUITE_P(Statuses, RunerockTest,
                         ::testing::Values(CleanseCase{"burn_only", 1, {10, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                                           // Poison was 0 when runerock cast, so nothing was queued against it.
                                           CleanseCase{"absent_status_not_queued", 1, {10, 0, 0}, {0, 8, 0}, {0, 8, 0}},
                                           CleanseCase{
                                               "same_tick_stacks_before_floor", 1, {0, 10, 0}, {0, 8, 0}, {0, 3, 0}},
                                           CleanseCase{"level_two_all_three", 2, {40, 40, 40}, {0, 0, 0}, {10, 10, 10}},
                                           CleanseCase{"level_four", 4, {100, 95, 91}, {0, 0, 0}, {10, 5, 1}}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(RunerockTest, ItsCastsClearTheBurnAnEnemyKeepsApplying) {
  MonsterRef rock = kelvari("runerock_ability", {}, caster_stats());
  // Six burn per cast is well below the 15 a level-1 runerock can remove, so the cleanse keeps up
  // and no burn builds up over the four casts.
  MonsterRef burner = kelvari("", {}, MonsterStats{.cooldown = 1.0, .cast_ct = 1, .burn = 6});
  auto sim = battle(board({rock}), board({burner}));
  BattleUnit& r = unit(*sim, 0, 0);
  ASSERT_GT(tick_until_casts(*sim, r, 4), 0);
  EXPECT_EQ(sim->data->get_status(0, StatusType::BURN), 0);
}

// --- plunderbird. ---

struct GoldCase {
  int level;
  // Gold per cast is 1 at levels 1 to 3 and 2 at level 4, so three casts give 3 or 6.
  double expected;  // after three casts
};

class PlunderbirdTest : public AbilityTest, public ::testing::WithParamInterface<GoldCase> {};

TEST_P(PlunderbirdTest, EveryCastAddsTheLevelsGoldToTheUnitsRewards) {
  const GoldCase& c = GetParam();
  auto sim = battle(board({kelvari("plunderbird_ability", {}, caster_stats(), c.level)}), empty_board());
  BattleUnit& bird = unit(*sim, 0, 0);
  std::vector<double> popups;
  // The listener is connected before any tick so that it hears every cast. It stores the delay
  // sent with each signal, which lets one comparison check both the number of popups and their
  // timing.
  bird.gold_gained.connect([&](double delay) { popups.push_back(delay); });
  ASSERT_GT(tick_until_casts(*sim, bird, 3), 0);
  EXPECT_DOUBLE_EQ(bird.battle_rewards["gold"], c.expected);
  EXPECT_EQ(popups, (std::vector<double>{0.4, 0.4, 0.4}));
}

INSTANTIATE_TEST_SUITE_P(Levels, PlunderbirdTest,
                         ::testing::Values(GoldCase{1, 3}, GoldCase{2, 3}, GoldCase{3, 3}, GoldCase{4, 6}),
                         [](const auto& case_info) { return "level_" + std::to_string(case_info.param.level); });

TEST_F(PlunderbirdTest, KeepsItsGoldInALostBattle) {
  MonsterRef bird = kelvari("plunderbird_ability", {}, caster_stats(), 4);
  MonsterRef bruiser = kelvari("", {}, MonsterStats{.cooldown = 1.0, .cast_ct = 1, .damage = 100});
  auto sim = battle(board({bird}), board({bruiser}));
  sim->run_to_end();
  ASSERT_EQ(sim->winner(), 1);
  const BattleUnit& b = unit(*sim, 0, 0);
  // Without at least one cast before the defeat, the gold checks below would have nothing to
  // prove. At level 4 each cast is worth 2, hence twice the cast count.
  EXPECT_GT(b.cast_count, 0);
  EXPECT_DOUBLE_EQ(b.battle_rewards.at("gold"), 2.0 * b.cast_count);
  EXPECT_EQ(sim->earned_gold(0), 2 * b.cast_count) << "what the run is paid after the battle";
}

TEST_F(PlunderbirdTest, EachSideEarnsOnlyItsOwnUnitsGold) {
  // Level 4 on our side, level 1 on theirs; three casts each.
  auto sim = battle(board({kelvari("plunderbird_ability", {}, caster_stats(), 4), kelvari("", {}, idle_stats())}),
                    board({kelvari("plunderbird_ability", {}, caster_stats(), 1)}));
  BattleUnit& ours = unit(*sim, 0, 0);
  BattleUnit& theirs = unit(*sim, 1, 0);
  // The condition asks for exactly three casts on both sides at once. It can be met because both
  // birds use the same caster stats; with different cooldowns one could pass three before the
  // other arrived.
  ASSERT_GT(tick_until(*sim, [&] { return ours.cast_count == 3 && theirs.cast_count == 3; }), 0);
  // This goes to the idle teammate in slot 1, so the sum over the team has to pick out the gold
  // entries. Counting every reward would give 11 instead of 6.
  unit(*sim, 0, 1).battle_rewards["xp"] = 5;  // a reward of another kind is not gold
  EXPECT_EQ(sim->earned_gold(0), 6);
  EXPECT_EQ(sim->earned_gold(1), 3);
}

// --- berroon in battle. ---

class BerroonBattleTest : public AbilityTest {};

TEST_F(BerroonBattleTest, BattleStartRipensTheLevelsBerriesOnItsOwnSidesRun) {
  RunRef mine =
      board({kelvari("berroon_ability", {}, idle_stats(), 2), kelvari("berroon_ability", {}, idle_stats(), 4)});
  RunRef theirs = board({kelvari("berroon_ability", {}, idle_stats(), 1)});
  // A leftover berry shows that battle start adds to the pending count and does not overwrite it:
  // 1 left over, 2 from the level-2 berroon and 6 from the level-4 one make 9.
  mine->blackboard[std::string(run_keys::BERROON_PENDING_BERRIES)] = 1;  // from an earlier battle
  battle(mine, theirs);
  EXPECT_EQ(dict_int(mine->blackboard, run_keys::BERROON_PENDING_BERRIES), 1 + 2 + 6);
  EXPECT_EQ(dict_int(theirs->blackboard, run_keys::BERROON_PENDING_BERRIES), 1);
  EXPECT_EQ(dict_int(mine->blackboard, run_keys::BERROON_BERRY_CHARGES), 0) << "charges wait for the next round";
}

TEST_F(BerroonBattleTest, ItsStartStepIsAlwaysShown) {
  auto sim = battle(board({kelvari("berroon_ability")}), empty_board(), false);
  // The test drives the start phase by hand: begin it, take steps until next_start_step() returns
  // null, then finish it. Only visible steps that come from a unit and have no targets are
  // counted.
  sim->begin_start_phase(true);
  int shown = 0;
  while (StartBeatRef beat = sim->next_start_step())
    if (beat->source_kind == "unit") shown += beat->is_visible() && beat->targets.empty() ? 1 : 0;
  sim->finish_start_phase();
  EXPECT_EQ(shown, 1) << "it changes nothing on the board, yet its step shows";
}

// --- The family setters' numbers. ---

double temp(BattleUnit& u, const StatKey& stat) { return u.get_modifier_total(stat); }

TEST_F(AbilityTest, NoxnimbusPoisonsItsToxicNeighboursAndTheShinyItselfToo) {
  for (const bool shiny : {false, true}) {
    MonsterRef nox = kelvari(shiny ? "noxnimbus_shiny_ability" : "noxnimbus_ability", {"toxic"}, caster_stats(), 2);
    // Noxnimbus stands in slot 1, so its neighbours are slots 0, 2 and 4. The nullptr keeps slot 3
    // empty and puts the last toxic ally directly below it.
    auto sim = battle(board({kelvari("", {"toxic"}), nox, kelvari("", {"fire"}), nullptr, kelvari("", {"toxic"})}),
                      empty_board());
    ASSERT_GT(tick_until_casts(*sim, unit(*sim, 0, 1), 1), 0);
    // One more tick after the cast gives its buffs time to be applied before they are read.
    tick(*sim, 1);
    EXPECT_EQ(temp(unit(*sim, 0, 0), Stat::POISON), 6) << shiny;
    EXPECT_EQ(temp(unit(*sim, 0, 4), Stat::POISON), 6) << shiny;
    EXPECT_EQ(temp(unit(*sim, 0, 2), Stat::POISON), 0) << "not toxic";
    EXPECT_EQ(temp(unit(*sim, 0, 1), Stat::POISON), shiny ? 6 : 0);
  }
}

TEST_F(AbilityTest, ShinyFrizzlyCastsAtBattleStartAndKeepsItsShock) {
  // With a 20-second cooldown no ordinary cast can fall within the ten ticks below, so the single
  // cast counted must come from battle start.
  MonsterRef frizzly = kelvari("frizzly_shiny_ability", {"electric"}, MonsterStats{.cooldown = 20.0, .cast_ct = 1}, 3);
  for (int battle_no = 1; battle_no <= 2; ++battle_no) {
    auto sim = battle(board({frizzly}), empty_board());
    tick(*sim, 10);
    EXPECT_EQ(unit(*sim, 0, 0).cast_count, 1) << "battle " << battle_no;
    // The same creature enters both battles. Its permanent buffs stay on the creature, giving 3
    // shock after the first battle and 6 after the second, while cast_count belongs to the battle
    // unit and starts again at 0.
    EXPECT_EQ(frizzly->_permanent_buffs.get(Stat::SHOCK), 3.0 * battle_no);
  }
}

}  // namespace
}  // namespace kelvari::testkit
