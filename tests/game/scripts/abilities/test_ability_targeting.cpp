// Targeting, adjacency, absorbed amounts, zone allies, the shared highlight
// builders and the text snippets.

#include <gtest/gtest.h>

#include "ability_fixture.h"
#include "engine/core/services.h"

namespace kelvari::testkit {
namespace {

// Builds small boards, turns them into battles or leaves them as runs, and compares what the
// helpers return with text tags, pointers or slot indices. Two case tables drive the parameterised
// tests, while the other tests set up their own boards. One six-slot grid underlies targets,
// adjacency and highlights, and a GLOBAL_TARGETING buff on the aiming creature widens adjacency to
// its whole team but leaves single directions as they are. State such as buffs, deaths, silences
// and the live run is put in place before the query that should notice it, so the order of lines
// within a test matters.
struct TargetCase {
  const char* name;
  int slot;  // of the unit on team 0 that aims
  TargetDir dir;
  std::vector<int> team0;  // occupied slots
  // Slots filled on the opposing board; an empty list gives a team of nothing but null slots.
  std::vector<int> team1;
  // When true, the aiming unit's creature gets the GLOBAL_TARGETING buff before the query.
  bool global;
  // Tags in the order the targets are returned, written as team and slot: "t1s2" is team 1, slot
  // 2. An empty string means no target.
  const char* expected;
};

class GetTargetsTest : public AbilityTest, public ::testing::WithParamInterface<TargetCase> {};

// Sizes the list to a whole team first, so slots not named stay null and keep their index. Calls
// make once per slot so that no two slots share a creature. The slot numbers are used as indices
// without a check and must lie below TEAM_SIZE.
MonsterList board_of(AbilityTest&, const std::vector<int>& slots, const std::function<MonsterRef()>& make) {
  MonsterList team(RunData::TEAM_SIZE);
  for (int s : slots) team[static_cast<size_t>(s)] = make();
  return team;
}

TEST_P(GetTargetsTest, NamesTheUnitsOfTheDirection) {
  const TargetCase& c = GetParam();
  auto make = [&] { return kelvari("battle_probe"); };
  auto sim = battle(board(board_of(*this, c.team0, make)), board(board_of(*this, c.team1, make)), false);
  BattleUnit& me = unit(*sim, 0, c.slot);
  // The buff goes on after the battle was built and nothing here refreshes the battle, so the
  // wider reach has to show in the very next query.
  if (c.global) me.source_monster->add_ongoing_buff("global trinket", Stat::GLOBAL_TARGETING, 1.0);
  EXPECT_EQ(unit_tags(get_targets(*sim, me, c.dir)), c.expected);
}

// All six slots, for cases where an empty result must come from the grid and not from a gap in the
// team.
const std::vector<int> FULL{0, 1, 2, 3, 4, 5};

// Slots 0 to 2 form the lower row and 3 to 5 the upper one, with the index growing to the left.
// Left is therefore +1, right -1, above +3 and below -3, but a sideways step may not change rows:
// left of 2 would be 3 by arithmetic, yet it gives nothing. Slot 4 has neighbours 1, 3 and 5, so
// with only 0, 2, 4 and 5 filled just 5 remains. Case names become test names, so they must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Directions, GetTargetsTest,
    ::testing::Values(
        TargetCase{"self", 4, TargetDir::SELF, FULL, FULL, false, "t0s4"},
        TargetCase{"none", 4, TargetDir::NONE, FULL, FULL, false, ""},
        TargetCase{"left_from_0", 0, TargetDir::LEFT, FULL, FULL, false, "t0s1"},
        TargetCase{"left_from_2_leaves_board", 2, TargetDir::LEFT, FULL, FULL, false, ""},
        TargetCase{"left_from_5_leaves_board", 5, TargetDir::LEFT, FULL, FULL, false, ""},
        TargetCase{"right_from_1", 1, TargetDir::RIGHT, FULL, FULL, false, "t0s0"},
        TargetCase{"right_from_3_leaves_board", 3, TargetDir::RIGHT, FULL, FULL, false, ""},
        TargetCase{"above_from_1", 1, TargetDir::ABOVE, FULL, FULL, false, "t0s4"},
        TargetCase{"above_from_3", 3, TargetDir::ABOVE, FULL, FULL, false, ""},
        TargetCase{"above_from_4", 4, TargetDir::ABOVE, FULL, FULL, false, ""},
        TargetCase{"above_from_5", 5, TargetDir::ABOVE, FULL, FULL, false, ""},
        TargetCase{"below_from_5", 5, TargetDir::BELOW, FULL, FULL, false, "t0s2"},
        TargetCase{"below_from_0", 0, TargetDir::BELOW, FULL, FULL, false, ""},
        TargetCase{"below_from_1", 1, TargetDir::BELOW, FULL, FULL, false, ""},
        TargetCase{"below_from_2", 2, TargetDir::BELOW, FULL, FULL, false, ""},
        TargetCase{"left_into_empty_slot", 0, TargetDir::LEFT, {0, 2}, FULL, false, ""},
        TargetCase{"adjacent_middle_top", 1, TargetDir::ALL_ADJACENT, FULL, FULL, false, "t0s0 t0s2 t0s4"},
        TargetCase{"adjacent_corner", 3, TargetDir::ALL_ADJACENT, FULL, FULL, false, "t0s0 t0s4"},
        TargetCase{"adjacent_sparse", 4, TargetDir::ALL_ADJACENT, {0, 2, 4, 5}, FULL, false, "t0s5"},
        TargetCase{
            "adjacent_global_is_all_allies", 4, TargetDir::ALL_ADJACENT, {0, 2, 4, 5}, {}, true, "t0s0 t0s2 t0s5"},
        TargetCase{"left_ignores_global", 0, TargetDir::LEFT, FULL, FULL, true, "t0s1"},
        TargetCase{"below_ignores_global", 0, TargetDir::BELOW, FULL, FULL, true, ""},
        TargetCase{"mirror", 2, TargetDir::MIRROR, FULL, FULL, false, "t1s2"},
        TargetCase{"mirror_ignores_global", 2, TargetDir::MIRROR, FULL, {1, 2}, true, "t1s2"},
        TargetCase{"mirror_empty", 2, TargetDir::MIRROR, FULL, {0, 1}, false, ""},
        TargetCase{"all_allies", 0, TargetDir::ALL_ALLIES, {0, 3, 5}, FULL, false, "t0s3 t0s5"},
        TargetCase{"all_enemies", 0, TargetDir::ALL_ENEMIES, {0}, {1, 4}, false, "t1s1 t1s4"},
        TargetCase{"all_monsters", 3, TargetDir::ALL_MONSTERS, {0, 3}, {2}, false, "t0s0 t0s3 t1s2"}),
    [](const ::testing::TestParamInfo<TargetCase>& case_info) { return std::string(case_info.param.name); });

// Targeting goes by position alone: a unit that is knocked out or silenced still fills its slot,
// so a caller that wants only active units has to filter the result itself.
TEST_F(AbilityTest, TargetsIncludeKnockedOutAndSilencedUnits) {
  MonsterList team{kelvari("battle_probe"), kelvari("battle_probe"), nullptr, kelvari("battle_probe")};
  auto sim = battle(board(team), empty_board(), false);
  sim->handle_unit_death(unit(*sim, 0, 1));
  sim->silence_unit(unit(*sim, 0, 3));
  EXPECT_EQ(unit_tags(get_targets(*sim, unit(*sim, 0, 0), TargetDir::LEFT)), "t0s1");
  // Slot 0 has two neighbours, the knocked-out unit in 1 to its left and the silenced one in 3
  // above it.
  EXPECT_EQ(unit_tags(get_targets(*sim, unit(*sim, 0, 0), TargetDir::ALL_ADJACENT)), "t0s1 t0s3");
}

TEST_F(AbilityTest, AdjacencyOfCreaturesAndUnitsFollowsTheGridUnlessGlobal) {
  MonsterRef a = kelvari("battle_probe");
  MonsterRef b = kelvari("battle_probe");
  a->slot_index = 0;
  // Slots 0 and 4 touch only diagonally, which does not count as adjacent; slot 3, directly above
  // 0, does.
  b->slot_index = 4;
  EXPECT_FALSE(is_adjacent(*a, *b));
  b->slot_index = 3;
  EXPECT_TRUE(is_adjacent(*a, *b));
  b->slot_index = 10;  // the bench is never next to the team
  EXPECT_FALSE(is_adjacent(*a, *b));
  // A creature without a place on the board has no neighbours, until the global buff below
  // overrides the slot check altogether, even for slots -1 and 10.
  a->slot_index = -1;
  EXPECT_FALSE(is_adjacent(*a, *b));
  a->add_ongoing_buff("global trinket", Stat::GLOBAL_TARGETING, 1.0);
  EXPECT_TRUE(is_adjacent(*a, *b));
  EXPECT_FALSE(is_adjacent(*b, *a)) << "only the aiming side's reach counts";

  // The empty slot 1 between the two units is not skipped: adjacency means touching slots, not the
  // nearest occupied one.
  auto sim = battle(board({kelvari("battle_probe"), nullptr, kelvari("battle_probe")}), empty_board(), false);
  EXPECT_FALSE(is_adjacent(unit(*sim, 0, 0), unit(*sim, 0, 2)));
}

struct AbsorbCase {
  const char* name;
  StatKey stat;
  // Added to a base of 1, so 0.5 stands for a multiplier of 1.5.
  double source_mult;  // of the statistic's output multiplier
  double receiver_mult;
  // When false, a null source is passed, and the buff given to the source creature must have no
  // effect.
  bool has_source;
  // Result for an amount of 10, written out as the calculation that leads to it.
  double expected;
};

class AbsorbedAmountTest : public AbilityTest, public ::testing::WithParamInterface<AbsorbCase> {};

// The expected value is the amount divided by both multipliers and then multiplied by the larger
// one, which equals dividing by the smaller. With 1.5 on the source and 2.0 on the receiver, 10 *
// 2.0 / (1.5 * 2.0) gives about 6.67.
TEST_P(AbsorbedAmountTest, AppliesOnlyTheLargerMultiplierOnce) {
  const AbsorbCase& c = GetParam();
  MonsterRef source = kelvari("battle_probe");
  MonsterRef receiver = kelvari("battle_probe");
  const int mult = Stat::output_multiplier_of(c.stat);
  // A negative result means the statistic has no output multiplier, so there is no key to put a
  // buff on and the amount must come back as it went in.
  if (mult >= 0) {
    source->add_ongoing_buff("test", mult, c.source_mult);
    receiver->add_ongoing_buff("test", mult, c.receiver_mult);
  }
  EXPECT_NEAR(absorbed_amount(*receiver, c.has_source ? source.get() : nullptr, c.stat, 10.0), c.expected, 1e-9);
}

// In "no_source" the unused 3.0 would make a multiplier of 4 and give 10 / 1.5, so the expected 10
// shows that a missing source counts as 1. In "floor_of_a_large_reduction", 1 - 1.5 would be
// negative; it is held at 0.01, which avoids a zero or negative divisor and gives 10 / 0.01 =
// 1000.
INSTANTIATE_TEST_SUITE_P(
    Multipliers, AbsorbedAmountTest,
    ::testing::Values(AbsorbCase{"no_multipliers", Stat::DAMAGE, 0.0, 0.0, true, 10.0},
                      AbsorbCase{"source_larger_shows_amount", Stat::DAMAGE, 0.5, 0.0, true, 10.0},
                      AbsorbCase{"receiver_larger", Stat::HEAL, 0.0, 0.5, true, 10.0 * 1.5 / 1.5},
                      AbsorbCase{"both", Stat::SHIELD, 0.5, 1.0, true, 10.0 * 2.0 / (1.5 * 2.0)},
                      AbsorbCase{"both_source_larger", Stat::BURN, 1.0, 0.5, true, 10.0 * 2.0 / (2.0 * 1.5)},
                      AbsorbCase{"no_source", Stat::POISON, 3.0, 0.5, false, 10.0 * 1.5 / 1.5},
                      AbsorbCase{"floor_of_a_large_reduction", Stat::SHOCK, -1.5, 0.0, true, 10.0 / 0.01},
                      AbsorbCase{"cooldown_is_unchanged", Stat::COOLDOWN, 0.0, 0.0, true, 10.0},
                      AbsorbCase{"text_key_is_unchanged", StatKey("bonus_sell_value"), 0.0, 0.0, true, 10.0}),
    [](const ::testing::TestParamInfo<AbsorbCase>& case_info) { return std::string(case_info.param.name); });

TEST_F(AbilityTest, ZoneAlliesInBattleAreTheWholeTeam) {
  auto sim = battle(board({kelvari("battle_probe"), nullptr, kelvari("battle_probe")}),
                    board({kelvari("battle_probe")}), false);
  // Slot 2 is knocked out before the query and must still be listed: zone allies in battle are
  // picked by team, not by condition.
  sim->handle_unit_death(unit(*sim, 0, 2));
  OngoingUnits all;
  for (const BattleUnitRef& u : sim->data->battle_units) all.push_back(u.get());
  // The querying unit counts as its own ally here, unlike with ALL_ALLIES, which leaves it out.
  const OngoingUnits allies = get_ongoing_zone_allies(unit(*sim, 0, 0), all);
  ASSERT_EQ(allies.size(), 2u);
  EXPECT_EQ(allies[0], &unit(*sim, 0, 0));
  EXPECT_EQ(allies[1], &unit(*sim, 0, 2));
  EXPECT_EQ(get_source_monster(unit(*sim, 0, 2)), unit(*sim, 0, 2).source_monster.get());
}

// Spawns can crowd a battle past two full boards: the target and ally lists
// must still name every unit, in battle order.
TEST_F(AbilityTest, TargetsAndZoneAlliesOfACrowdedBattleKeepEveryUnitInOrder) {
  auto make = [&] { return kelvari("battle_probe"); };
  auto sim = battle(board(board_of(*this, FULL, make)), board(board_of(*this, FULL, make)), false);
  // Eight spawns on top of twelve starting units make twenty. The slot wraps after 5, so slots 0
  // and 1 are asked for twice and a slot number no longer identifies one unit.
  for (int i = 0; i < 8; ++i) sim->spawn_unit(0, i % RunData::TEAM_SIZE, make(), false);
  BattleUnit& me = unit(*sim, 0, 0);
  std::vector<BattleUnit*> every;
  std::vector<BattleUnit*> allies;
  OngoingUnits all;
  OngoingUnits team;
  for (const BattleUnitRef& u : sim->data->battle_units) {
    every.push_back(u.get());
    all.push_back(u.get());
    if (u->team_id == 0) team.push_back(u.get());
    // Leaves out the aiming unit by address, because another unit may share its slot.
    if (u->team_id == 0 && u.get() != &me) allies.push_back(u.get());
  }
  ASSERT_EQ(every.size(), 20u);
  EXPECT_EQ(unit_tags(get_targets(*sim, me, TargetDir::ALL_MONSTERS)), unit_tags(every));
  EXPECT_EQ(unit_tags(get_targets(*sim, me, TargetDir::ALL_ALLIES)), unit_tags(allies));
  const ZoneAllies zone = get_ongoing_zone_allies(me, all);
  ASSERT_EQ(zone.size(), team.size());
  // Compares pointers, which also tells apart units whose tags would read the same.
  EXPECT_EQ(OngoingUnits(zone.begin(), zone.end()), team);
  const ZoneAllies copied = zone;  // a spilled list copies whole
  EXPECT_EQ(OngoingUnits(copied), team);
}

TEST_F(AbilityTest, ZoneAlliesOutsideBattleAreTheLiveTeamOnly) {
  MonsterRef a = kelvari("battle_probe");
  MonsterRef b = kelvari("battle_probe");
  MonsterRef benched = kelvari("battle_probe");
  RunRef run = board({a, nullptr, b});
  run->bench[0] = benched;
  // Outside battle the list passed in is empty and the team comes from the run held by
  // LiveRunSource; before that service exists the answer is an empty list.
  EXPECT_TRUE(get_ongoing_zone_allies(*a, {}).empty()) << "no live run";
  services().create<LiveRunSource>().hold(run);
  const OngoingUnits allies = get_ongoing_zone_allies(*a, {});
  // The team comes back slot by slot with its gaps, so index 2 is still slot 2. Callers have to
  // expect null entries.
  ASSERT_EQ(allies.size(), 6u);
  EXPECT_EQ(allies[0], a.get());
  EXPECT_EQ(allies[1], nullptr);
  EXPECT_EQ(allies[2], b.get());
  // Belonging to the live run is not enough: a creature on the bench gets no zone allies.
  EXPECT_TRUE(get_ongoing_zone_allies(*benched, {}).empty());
  // This creature stands on a team, but of a run that is not the one being held, so it gets
  // nothing either.
  RunRef other = board({kelvari("battle_probe")});
  EXPECT_TRUE(get_ongoing_zone_allies(*other->team[0], {}).empty());
}

// --- Shared highlight builders. ---

TEST_F(AbilityTest, AdjacentSlotHighlights) {
  MonsterRef me = kelvari("battle_probe");
  // The hovered creature sits in slot 1, whose neighbours are 0 and 4, both filled, and 2, which
  // is empty.
  RunRef run = board({kelvari("battle_probe"), me, nullptr, kelvari("battle_probe"), kelvari("battle_probe")});
  // The first set holds filled neighbours, the second the empty ones, which are reported only when
  // the last argument is true.
  EXPECT_EQ(get_adjacent_slot_synergy_indices(*me, *run, "team", 1, true), (SynergyIndices{{0, 4}, {2}}));
  EXPECT_EQ(get_adjacent_slot_synergy_indices(*me, *run, "team", 1, false), (SynergyIndices{{0, 4}, {}}));
  EXPECT_EQ(get_adjacent_slot_synergy_indices(*me, *run, "bench", 7, true), SynergyIndices{});
  me->add_ongoing_buff("global trinket", Stat::GLOBAL_TARGETING, 1.0);
  // Global reach lists every filled slot but the creature's own, and the second set stays empty
  // although slots 2 and 5 are free.
  EXPECT_EQ(get_adjacent_slot_synergy_indices(*me, *run, "team", 1, true), (SynergyIndices{{0, 3, 4}, {}}));
}

TEST_F(AbilityTest, RelayHighlightsAimByDirectionAndSkipOnlyBoardSelf) {
  MonsterRef me = kelvari("test_left_relay");
  RunRef run = board({me, kelvari("test_victory_gain"), kelvari("test_victory_gain"), kelvari("battle_probe")});
  // Bench places are numbered on from the team, so bench place 0 appears as index 6.
  run->bench[0] = kelvari("test_victory_gain");
  me->ability_instance = std::make_shared<VictoryGainAbility>();  // the hovered creature also has the hook
  LeftRelayAbility relay;
  // The first set holds creatures with the hook that the relay aims at, the second those with the
  // hook out of its aim. Slot 1 lies to the left of 0; slots 2 and 6 do not. Slot 0 has the hook
  // as well but is left out as the hovered place.
  EXPECT_EQ(get_relay_synergy_indices(relay, "on_victory", *me, *run, "team", 0), (SynergyIndices{{1}, {2, 6}}));
  EXPECT_EQ(get_relay_synergy_indices(relay, "on_victory", *me, *run, "bench", 6), (SynergyIndices{{}, {0, 1, 2}}));
  // Shop index 0 is not board slot 0, so nothing is taken for the hovered creature and slot 0 is
  // listed too.
  EXPECT_EQ(get_relay_synergy_indices(relay, "on_victory", *me, *run, "shop", 0), (SynergyIndices{{}, {0, 1, 2, 6}}));
  EXPECT_EQ(get_relay_synergy_indices(relay, "on_cast", *me, *run, "team", 0), (SynergyIndices{{}, {3}}))
      << "only the probe in slot 3 casts";
}

TEST_F(AbilityTest, RelayHighlightsHonourGlobalTargetingOnlyWhenAsked) {
  class AdjacentRelay : public Ability {
   public:
    TargetDir get_target_direction() override { return TargetDir::ALL_ADJACENT; }
  } relay;
  MonsterRef me = kelvari("battle_probe");
  RunRef run = board({me, nullptr, kelvari("test_victory_gain"), kelvari("test_victory_gain")});
  me->add_ongoing_buff("global trinket", Stat::GLOBAL_TARGETING, 1.0);
  // Slot 3 is directly above 0 and slot 2 is out of reach. Without the last argument the buff on
  // the creature changes nothing; with true, both slots move into the first set.
  EXPECT_EQ(get_relay_synergy_indices(relay, "on_victory", *me, *run, "team", 0), (SynergyIndices{{3}, {2}}));
  EXPECT_EQ(get_relay_synergy_indices(relay, "on_victory", *me, *run, "team", 0, true), (SynergyIndices{{2, 3}, {}}));
}

// --- Text snippets. ---

TEST_F(AbilityTest, SnippetsStartWithASpaceAndNeverCountBelowZero) {
  // The leading space lets a snippet be appended straight to a sentence.
  EXPECT_EQ(get_progress_track_text(3), " (3 to go)");
  EXPECT_EQ(get_progress_track_text(-2), " (0 to go)");
  EXPECT_EQ(get_current_progress_text(7), " (Current: 7)");
  EXPECT_EQ(get_current_progress_text(-1), " (Current: 0)");
  EXPECT_EQ(get_lives_lost_text(1), " (1 life lost)");
  EXPECT_EQ(get_lives_lost_text(2), " (2 lives lost)");
  // Only exactly 1 takes the singular. A negative count is raised to 0 first and so reads like
  // zero, in the plural.
  EXPECT_EQ(get_lives_lost_text(0), " (0 lives lost)");
  EXPECT_EQ(get_lives_lost_text(-4), " (0 lives lost)");
}

TEST_F(AbilityTest, DirectionWordsExistOnlyForTheFourSingleDirections) {
  EXPECT_EQ(get_direction_text(TargetDir::ABOVE), "above");
  EXPECT_EQ(get_direction_text(TargetDir::BELOW), "below");
  EXPECT_EQ(get_direction_text(TargetDir::LEFT), "to the left");
  EXPECT_EQ(get_direction_text(TargetDir::RIGHT), "to the right");
  // Aims without a single direction give an empty string. The list is written by hand, so a
  // direction added to TargetDir is not checked until it is named here.
  for (TargetDir d : {TargetDir::NONE, TargetDir::SELF, TargetDir::ALL_ADJACENT, TargetDir::ALL_ALLIES,
                      TargetDir::ALL_ENEMIES, TargetDir::ALL_MONSTERS, TargetDir::MIRROR})
    EXPECT_EQ(get_direction_text(d), "");
}

}  // namespace
}  // namespace kelvari::testkit
