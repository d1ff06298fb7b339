// Each ability family on a test species: its effect in a real battle (or in
// the shop for the buy families), its description, and its highlight shape.

#include <gtest/gtest.h>

#include "ability_fixture.h"
#include "engine/core/log.h"

namespace kelvari::testkit {
namespace {

// Permanent buffs sit on the creature rather than on its battle unit, so they can be read after a
// battle without going through the simulation.
double perm(const MonsterRef& m, const StatKey& stat) { return m->_permanent_buffs.get(stat); }

// --- Registration and descriptions of all twenty. ---

struct FamilyText {
  const char* script;
  const char* label;  // trigger key the description begins with; "" for none
};

class FamilyDescriptionTest : public AbilityTest, public ::testing::WithParamInterface<FamilyText> {};

// A brace left in the text means a placeholder was not filled, and a raw key means the translation
// is missing. Both would still give a text that is not empty, so each has its own check.
TEST_P(FamilyDescriptionTest, BeginsWithItsLabelAndFillsEveryPlaceholder) {
  const FamilyText& f = GetParam();
  ASSERT_TRUE(AbilityRegistry::instance().contains(f.script));
  MonsterRef m = kelvari(f.script, {}, idle_stats(), 2);
  ASSERT_TRUE(m->ability_instance);
  const std::string text = m->ability_instance->get_description(*m);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find('{'), std::string::npos) << text;
  EXPECT_EQ(text.find("monster.ability."), std::string::npos) << "untranslated: " << text;
  if (*f.label) {
    const std::string label = "[color=#f1a73c]" + tr(f.label) + "[/color]\n";
    // rfind with position 0 can match only at the very start, so this tests a prefix, not mere
    // presence.
    EXPECT_EQ(text.rfind(label, 0), 0u) << text;
  } else {
    EXPECT_EQ(text.find("[color=#f1a73c]"), std::string::npos) << text;
  }
}

// The script doubles as the test name, which works because the scripts hold only letters, digits
// and underscores. The two evolution families are covered through test species, as the bare bases
// have no target.
INSTANTIATE_TEST_SUITE_P(
    AllFamilies, FamilyDescriptionTest,
    ::testing::Values(FamilyText{"ally_self_buff_ability", "ability.trigger.cast"},
                      FamilyText{"battle_start_adjacent_perm_buff_ability", "ability.trigger.battle_start"},
                      FamilyText{"battle_start_adjacent_self_perm_buff_ability", "ability.trigger.battle_start"},
                      FamilyText{"battle_start_self_buff_ability", "ability.trigger.battle_start"},
                      FamilyText{"battle_start_self_multi_buff_ability", "ability.trigger.battle_start"},
                      FamilyText{"cast_adjacent_perm_buff_ability", "ability.trigger.cast"},
                      FamilyText{"cast_adjacent_self_temp_buff_ability", "ability.trigger.cast"},
                      FamilyText{"cast_adjacent_temp_buff_ability", "ability.trigger.cast"},
                      FamilyText{"cast_self_perm_buff", "ability.trigger.cast"},
                      FamilyText{"cast_self_temp_buff", "ability.trigger.cast"},
                      FamilyText{"cast_temp_multi_buff_ability", "ability.trigger.cast"},
                      FamilyText{"test_sproutling", ""},
                      FamilyText{"immediate_cast_ability", "ability.trigger.battle_start"},
                      FamilyText{"immediate_cast_and_buff_ability", "ability.trigger.battle_start"},
                      FamilyText{"knockout_self_ability", "ability.trigger.cast"},
                      FamilyText{"trigger_ally_ability", "ability.trigger.cast"},
                      FamilyText{"typed_ally_buff_ability_base", "ability.trigger.cast"},
                      FamilyText{"typed_buy_self_buff_ability", ""}, FamilyText{"typed_buy_self_mult_buff_ability", ""},
                      FamilyText{"test_emberkit", "ability.trigger.victory"}),
    [](const ::testing::TestParamInfo<FamilyText>& case_info) { return std::string(case_info.param.script); });

TEST_F(AbilityTest, FamilyScriptsWithoutSpeciesClassesAreRegisteredToo) {
  for (const char* script : {"evolve_ability_base", "victory_evolve_ability"})
    EXPECT_TRUE(AbilityRegistry::instance().contains(script)) << script;
}

TEST_F(AbilityTest, DescriptionsFillTheirPlaceholdersWithTheLevelsAmount) {
  const std::string cast = Ability::on_cast_text();
  const std::string start = Ability::on_battle_start_text();
  const std::string bug = catalog.get_type_by_id("bug")->name_colored();
  const std::string water = catalog.get_type_by_id("water")->name_colored();
  // Each call makes a new creature at the wanted level, so the expected amounts show the steps per
  // level: test_tidewarden at level 2 takes the second entry of {5, 10, 15, 20}, which is 10.
  auto describe = [&](const std::string& script, int level) {
    MonsterRef m = kelvari(script, {}, idle_stats(), level);
    return m->ability_instance->get_description(*m);
  };
  EXPECT_EQ(describe("cast_self_perm_buff", 3),
            cast + "Gain " + Stat::get_formatted_stat_mod_text(Stat::DAMAGE, 3) + " permanently.");
  EXPECT_EQ(describe("battle_start_self_multi_buff_ability", 4),
            start + "Gain " + Stat::get_formatted_stat_mod_text(Stat::DAMAGE, 80) + " and " +
                Stat::get_formatted_stat_mod_text(Stat::HEAL, 80) + " permanently.");
  EXPECT_EQ(describe("trigger_ally_ability", 1), cast + "Make the " + bug + " ally above cast.");
  EXPECT_EQ(describe("test_tidewarden", 2), start + "Give adjacent " + water + " allies " +
                                                Stat::get_formatted_stat_mod_text(Stat::SHIELD, 10) + " permanently.");
  EXPECT_EQ(describe("knockout_self_ability", 1),
            cast + "After your last cast, " + catalog.get_keyword_by_id("knockout")->name_colored() + " yourself.");
  EXPECT_EQ(describe("typed_buy_self_buff_ability", 4), "When you buy another " + bug + " Kelvari, gain " +
                                                            Stat::get_formatted_stat_mod_text(Stat::BURN, 4) +
                                                            " permanently.");
}

// A type that is cleared and a type the catalog does not know both drop the type name from the
// sentence. The second description also shows that amounts need not equal the level: level 3 gives
// 2.
TEST_F(AbilityTest, UntypedDescriptions) {
  MonsterRef trigger = kelvari("trigger_ally_ability");
  auto& ta = static_cast<TriggerAllyAbility&>(*trigger->ability_instance);
  ta.target_type_id = "";
  ta.target_dir = TargetDir::RIGHT;
  EXPECT_EQ(ta.get_description(*trigger), Ability::on_cast_text() + "Make the ally to the right cast.");

  MonsterRef buffer = kelvari("typed_ally_buff_ability_base", {}, idle_stats(), 3);
  auto& tb = static_cast<TypedAllyBuffAbilityBase&>(*buffer->ability_instance);
  tb.required_type_id = "no_such_type";
  EXPECT_EQ(tb.get_description(*buffer), Ability::on_cast_text() + "Give the ally to the left " +
                                             Stat::get_formatted_stat_mod_text(Stat::BURN, 2) + " permanently.");
  tb.required_type_id = "fire";
  EXPECT_NE(tb.get_description(*buffer).find(catalog.get_type_by_id("fire")->name_colored()), std::string::npos);
}

// --- Self buffs. ---

TEST_F(AbilityTest, BattleStartSelfBuffGivesAPermanentBuffBeforeOthersAct) {
  MonsterRef m = kelvari("battle_start_self_buff_ability", {}, idle_stats(), 2);
  // The priority orders this ability among those at battle start, so that its buff is in place
  // before the others act.
  EXPECT_EQ(m->ability_instance->get_priority(), 10);
  auto sim = battle(board({m}), empty_board());
  // battle() has already run the start effects when it returns, so no tick is needed. The buff is
  // stored on the creature, and the unit in the fight must see the same 2.
  EXPECT_EQ(perm(m, Stat::DAMAGE), 2);
  EXPECT_EQ(unit(*sim, 0, 0).get_stat(Stat::DAMAGE), 2);
  RunRef run = board({m});
  // A buff on itself involves no ally, so there is nothing to light up.
  EXPECT_EQ(m->ability_instance->get_synergy_team_indices(*m, *run, "team", 0), SynergyIndices{});
}

TEST_F(AbilityTest, BattleStartSelfMultiBuffGivesBothStatsWithStaggeredDelays) {
  MonsterRef m = kelvari("battle_start_self_multi_buff_ability");
  std::vector<std::pair<int, double>> shown;
  // Connected before battle(), because the buffs are given while the battle is being set up and a
  // later listener would hear nothing. The comparison covers the order as well as the delays.
  m->buff_applied.connect([&](StatKey stat, double delay) { shown.emplace_back(stat.number(), delay); });
  battle(board({m}), empty_board());
  EXPECT_EQ(perm(m, Stat::DAMAGE), 40);
  EXPECT_EQ(perm(m, Stat::HEAL), 40);
  EXPECT_EQ(shown, (std::vector<std::pair<int, double>>{{Stat::DAMAGE, 0.3}, {Stat::HEAL, 0.5}}));
}

TEST_F(AbilityTest, CastPermBuffGrowsOnEveryCastAndKeepsItAfterTheBattle) {
  MonsterRef m = kelvari("cast_self_perm_buff", {}, caster_stats(), 1);
  auto sim = battle(board({m}), empty_board());
  BattleUnit& u = unit(*sim, 0, 0);
  // Two casts at a cooldown of 1.0 second take 60 ticks, so a second is 30 ticks here; the other
  // tick counts in these tests rest on that rate.
  EXPECT_EQ(tick_until_casts(*sim, u, 2), 60);
  EXPECT_EQ(perm(m, Stat::DAMAGE), 2);
  // The growth must not show up as a battle modifier too, or each cast would count twice in the
  // fight.
  EXPECT_EQ(u.get_modifier_total(Stat::DAMAGE), 0);
}

TEST_F(AbilityTest, CastTempBuffLastsOnlyForTheBattle) {
  MonsterRef m = kelvari("cast_self_temp_buff", {}, caster_stats(), 3);
  auto sim = battle(board({m}), empty_board());
  BattleUnit& u = unit(*sim, 0, 0);
  tick_until_casts(*sim, u, 2);
  // Two casts of 3 at level 3 make 6. The amount goes to the unit's modifiers, which end with the
  // battle, while the creature's permanent buffs stay at 0.
  EXPECT_EQ(u.get_modifier_total(Stat::DAMAGE), 6);
  EXPECT_EQ(u.get_stat(Stat::DAMAGE), 6);
  EXPECT_EQ(perm(m, Stat::DAMAGE), 0);
}

TEST_F(AbilityTest, CastTempMultiBuffGivesBothStats) {
  MonsterRef m = kelvari("cast_temp_multi_buff_ability", {}, caster_stats(), 4);
  auto sim = battle(board({m}), empty_board());
  BattleUnit& u = unit(*sim, 0, 0);
  tick_until_casts(*sim, u, 1);
  EXPECT_EQ(u.get_modifier_total(Stat::DAMAGE), 80);
  EXPECT_EQ(u.get_modifier_total(Stat::HEAL), 80);
  EXPECT_EQ(perm(m, Stat::HEAL), 0);
}

// --- Allies in a direction. ---

TEST_F(AbilityTest, AllySelfBuffBuffsTheAllyInItsDirectionAndItself) {
  MonsterRef m = kelvari("ally_self_buff_ability", {}, caster_stats(), 3);
  MonsterRef left = kelvari("battle_probe");
  MonsterRef other = kelvari("battle_probe");
  auto sim = battle(board({m, left, nullptr, other}), empty_board());
  sim->handle_unit_death(unit(*sim, 0, 1));  // knocked-out allies are buffed too
  // Both creatures report into one list, so its order shows that the ally's buff comes first at
  // 0.3 and the caster's own second at 0.5.
  std::vector<double> delays;
  left->buff_applied.connect([&](StatKey, double d) { delays.push_back(d); });
  m->buff_applied.connect([&](StatKey, double d) { delays.push_back(d); });
  tick_until_casts(*sim, unit(*sim, 0, 0), 1);
  EXPECT_EQ(perm(left, Stat::BURN), 2);
  EXPECT_EQ(perm(m, Stat::BURN), 2);
  EXPECT_EQ(perm(other, Stat::BURN), 0);
  EXPECT_EQ(delays, (std::vector<double>{0.3, 0.5}));

  RunRef run = board({m, left, nullptr, other});
  // The first list holds the slots the ability reaches, the second those that would match but are
  // out of reach. Left is the next higher slot, so slot 0 reaches slot 1.
  EXPECT_EQ(m->ability_instance->get_synergy_team_indices(*m, *run, "team", 0), (SynergyIndices{{1}, {}}));
  // Slot 2 ends the front row of slots 0 to 2. Slot 3 holds a creature, yet the answer is empty,
  // so the direction must not wrap into the next row.
  EXPECT_EQ(m->ability_instance->get_synergy_team_indices(*m, *run, "team", 2), SynergyIndices{});
  EXPECT_EQ(m->ability_instance->get_synergy_team_indices(*m, *run, "bench", 7), SynergyIndices{});
}

TEST_F(AbilityTest, TypedAllyBuffBuffsOnlyAlliesOfItsType) {
  MonsterRef m = kelvari("typed_ally_buff_ability_base", {}, caster_stats(), 2);
  MonsterRef fire = kelvari("battle_probe", {"fire"});
  auto sim = battle(board({m, fire}), empty_board());
  tick_until_casts(*sim, unit(*sim, 0, 0), 2);
  // At level 2 each cast gives 1, so two casts make 2. The caster stays at 0, unlike in the family
  // that also buffs itself.
  EXPECT_EQ(perm(fire, Stat::BURN), 2);
  EXPECT_EQ(perm(m, Stat::BURN), 0);

  // A second caster and a second battle repeat the setup with an ally of the wrong type, so
  // nothing from the first fight can blur the result.
  MonsterRef m2 = kelvari("typed_ally_buff_ability_base", {}, caster_stats(), 2);
  MonsterRef water = kelvari("battle_probe", {"water"});
  auto sim2 = battle(board({m2, water}), empty_board());
  tick_until_casts(*sim2, unit(*sim2, 0, 0), 2);
  EXPECT_EQ(perm(water, Stat::BURN), 0);
}

TEST_F(AbilityTest, TriggerAllyForcesTheTypedAllyAboveToCastShortlyAfter) {
  MonsterRef m = kelvari("trigger_ally_ability", {}, caster_stats());
  MonsterRef bug = kelvari("battle_probe", {"bug"});  // never casts by itself
  // The rows hold three slots each, so slot 3 is directly above slot 0.
  auto sim = battle(board({m, nullptr, nullptr, bug}), empty_board());
  BattleUnit& caster = unit(*sim, 0, 0);
  BattleUnit& target = unit(*sim, 0, 3);
  const int cast_tick = tick_until_casts(*sim, caster, 1);
  // The forced cast is queued rather than run inside the caster's own cast, so the target must
  // still be at 0 here. It follows 0.1 seconds later, about 3 ticks, and the limit of 5 leaves a
  // little room.
  EXPECT_EQ(target.cast_count, 0);
  const int forced_tick = tick_until_casts(*sim, target, 1, 30);
  EXPECT_GT(forced_tick, 0);
  EXPECT_LE(forced_tick, 5) << "0.1 s after the cast at tick " << cast_tick;
  // A forced cast counts as a trigger as well as a cast, which is how the tests tell it from one
  // that the cooldown brings.
  EXPECT_EQ(target.trigger_count, 1);
}

struct TriggerCase {
  const char* name;
  int caster_slot;
  int ally_slot;
  const char* ally_type;
  bool ally_knocked_out;
};

// In each case one condition of the forced cast fails while the others hold, except that a caster
// in the top row has no slot above at all.
class TriggerAllyMissTest : public AbilityTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(TriggerAllyMissTest, ForcesNoCast) {
  const TriggerCase& c = GetParam();
  // A list of full team size starts with empty slots, so the case can place its two creatures by
  // index.
  MonsterList team(RunData::TEAM_SIZE);
  team[static_cast<size_t>(c.caster_slot)] = kelvari("trigger_ally_ability", {}, caster_stats());
  team[static_cast<size_t>(c.ally_slot)] = kelvari("battle_probe", {c.ally_type});
  auto sim = battle(board(team), empty_board());
  BattleUnit& ally = unit(*sim, 0, c.ally_slot);
  if (c.ally_knocked_out) sim->handle_unit_death(ally);
  // Waiting for the second cast matters: a cast forced by the first would come 0.1 seconds later,
  // well before the second is due, so it could not slip past the checks below.
  tick_until_casts(*sim, unit(*sim, 0, c.caster_slot), 2);
  EXPECT_EQ(ally.cast_count, 0);
  EXPECT_EQ(ally.trigger_count, 0);
}

INSTANTIATE_TEST_SUITE_P(Misses, TriggerAllyMissTest,
                         ::testing::Values(TriggerCase{"top_row_has_nothing_above", 3, 0, "bug", false},
                                           TriggerCase{"ally_lacks_the_type", 0, 3, "fire", false},
                                           TriggerCase{"ally_knocked_out", 0, 3, "bug", true},
                                           TriggerCase{"ally_not_above", 0, 1, "bug", false}),
                         [](const ::testing::TestParamInfo<TriggerCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

// --- Typed neighbours. ---

TEST_F(AbilityTest, BattleStartAdjacentBuffsOnlyTypedNeighbours) {
  MonsterRef m = kelvari("test_tidewarden", {}, idle_stats(), 2);
  MonsterRef w0 = kelvari("battle_probe", {"water"});
  MonsterRef f2 = kelvari("battle_probe", {"fire"});
  MonsterRef w4 = kelvari("battle_probe", {"water"});
  MonsterRef w5 = kelvari("battle_probe", {"water"});
  MonsterRef enemy = kelvari("battle_probe", {"water"});
  // The caster in slot 1 has slots 0 and 2 beside it and slot 4 above. Slot 5 is diagonal and gets
  // nothing despite its type, and slot 2 is a neighbour of the wrong type. The enemy stands in the
  // same slot on the other side.
  auto sim = battle(board({w0, m, f2, nullptr, w4, w5}), board({nullptr, enemy}));
  EXPECT_EQ(perm(w0, Stat::SHIELD), 10);
  EXPECT_EQ(perm(w4, Stat::SHIELD), 10);
  EXPECT_EQ(perm(f2, Stat::SHIELD), 0);
  EXPECT_EQ(perm(w5, Stat::SHIELD), 0) << "not a neighbour";
  EXPECT_EQ(perm(m, Stat::SHIELD), 0);
  EXPECT_EQ(perm(enemy, Stat::SHIELD), 0);
}

TEST_F(AbilityTest, BattleStartAdjacentSelfBuffsItselfWhateverItsType) {
  // The caster is given a type that does not match on purpose: the filter applies to the
  // neighbours but not to itself, so it gains 20 like the water ally while the grass one gains
  // nothing.
  MonsterRef m = kelvari("battle_start_adjacent_self_perm_buff_ability", {"fire"});
  MonsterRef w = kelvari("battle_probe", {"water"});
  MonsterRef g = kelvari("battle_probe", {"grass"});
  battle(board({w, m, g}), empty_board());
  EXPECT_EQ(perm(m, Stat::HEAL), 20);
  EXPECT_EQ(perm(w, Stat::HEAL), 20);
  EXPECT_EQ(perm(g, Stat::HEAL), 0);
}

TEST_F(AbilityTest, CastAdjacentPermBuffsTypedNeighboursOnEachCast) {
  MonsterRef m = kelvari("cast_adjacent_perm_buff_ability", {}, caster_stats());
  MonsterRef bug = kelvari("battle_probe", {"bug"});
  auto sim = battle(board({m, nullptr, nullptr, bug}), empty_board());
  tick_until_casts(*sim, unit(*sim, 0, 0), 2);
  // One point per cast at level 1, stored on the ally's creature, so two casts make 2.
  EXPECT_EQ(perm(bug, Stat::DAMAGE), 2);
  EXPECT_EQ(perm(m, Stat::DAMAGE), 0);
}

TEST_F(AbilityTest, CastAdjacentTempWithGlobalTargetingReachesEveryTypedAlly) {
  // The flag is read in on_ongoing_update, so it must be set before the battle starts for the
  // first cast to reach the whole team.
  SwarmcallerAbility::global = true;
  MonsterRef m = kelvari("test_swarmcaller", {}, caster_stats(), 2);
  MonsterRef near_bug = kelvari("battle_probe", {"bug"});
  MonsterRef far_bug = kelvari("battle_probe", {"bug"});
  MonsterRef far_fire = kelvari("battle_probe", {"fire"});
  auto sim = battle(board({m, near_bug, far_fire, nullptr, nullptr, far_bug}), empty_board());
  tick_until_casts(*sim, unit(*sim, 0, 0), 1);
  EXPECT_EQ(unit(*sim, 0, 1).get_modifier_total(Stat::DAMAGE), 2);
  EXPECT_EQ(unit(*sim, 0, 5).get_modifier_total(Stat::DAMAGE), 2);
  // Global targeting widens the reach but keeps the type filter, so the fire ally is left out, and
  // so is the caster, which has no type.
  EXPECT_EQ(unit(*sim, 0, 2).get_modifier_total(Stat::DAMAGE), 0);
  EXPECT_EQ(unit(*sim, 0, 0).get_modifier_total(Stat::DAMAGE), 0);
  EXPECT_EQ(perm(far_bug, Stat::DAMAGE), 0) << "a buff for the battle only";

  // The same layout without the flag is the control: slot 5 now gets nothing, which proves that
  // slot 5 was reached through global targeting and not as a neighbour.
  SwarmcallerAbility::global = false;
  MonsterRef m2 = kelvari("test_swarmcaller", {}, caster_stats(), 2);
  auto sim2 =
      battle(board({m2, kelvari("battle_probe", {"bug"}), nullptr, nullptr, nullptr, kelvari("battle_probe", {"bug"})}),
             empty_board());
  tick_until_casts(*sim2, unit(*sim2, 0, 0), 1);
  EXPECT_EQ(unit(*sim2, 0, 1).get_modifier_total(Stat::DAMAGE), 2);
  EXPECT_EQ(unit(*sim2, 0, 5).get_modifier_total(Stat::DAMAGE), 0);
}

TEST_F(AbilityTest, CastAdjacentSelfTempBuffsItselfForTheBattle) {
  MonsterRef m = kelvari("cast_adjacent_self_temp_buff_ability", {}, caster_stats(), 4);
  MonsterRef bug = kelvari("battle_probe", {"bug"});
  auto sim = battle(board({m, bug}), empty_board());
  tick_until_casts(*sim, unit(*sim, 0, 0), 1);
  EXPECT_EQ(unit(*sim, 0, 0).get_modifier_total(Stat::DAMAGE), 4) << "level 4 reads the fourth default";
  EXPECT_EQ(unit(*sim, 0, 1).get_modifier_total(Stat::DAMAGE), 4);
  EXPECT_EQ(perm(m, Stat::DAMAGE), 0);
}

// --- Highlight shapes. ---

class FamilyHighlightTest : public AbilityTest {
 protected:
  // Team: bug, me, fire, empty, bug, bug; bench: bug, (me when benched).
  void SetUp() override {
    AbilityTest::SetUp();
    // Slot 1 is left empty for the hovered creature. Bench slots are numbered on from the team's
    // six, so bench[0] is index 6 and bench[1] is index 7.
    run = board({kelvari("battle_probe", {"bug"}), nullptr, kelvari("battle_probe", {"fire"}), nullptr,
                 kelvari("battle_probe", {"bug"}), kelvari("battle_probe", {"bug"})});
    run->bench[0] = kelvari("battle_probe", {"bug"});
  }
  // Each call builds a new creature, applies the settings, places it and asks for its highlights.
  // For the shop it is placed nowhere and the index of 0 has no meaning. Creatures from earlier
  // calls stay in the run, but they are grass and so do not match the types asked for here.
  SynergyIndices hover(const std::string& script, const std::string& zone,
                       const std::function<void(Ability&)>& set = {}) {
    MonsterRef me = kelvari(script, {"grass"});
    if (set) set(*me->ability_instance);
    int index = 0;
    if (zone == "team") {
      run->team[1] = me;
      index = 1;
    } else if (zone == "bench") {
      run->bench[1] = me;
      index = 7;
    }
    return me->ability_instance->get_synergy_team_indices(*me, *run, zone, index);
  }
  RunRef run;
};

TEST_F(FamilyHighlightTest, TypedNeighbours) {
  // From slot 1 the neighbours are 0, 2 and 4. The fire creature in 2 drops out, leaving 0 and 4
  // in reach; the bugs in 5 and on the bench at 6 match but are too far. From the bench nothing is
  // in reach, so all four bugs move to the second list.
  EXPECT_EQ(hover("cast_adjacent_perm_buff_ability", "team"), (SynergyIndices{{0, 4}, {5, 6}}));
  EXPECT_EQ(hover("cast_adjacent_temp_buff_ability", "bench"), (SynergyIndices{{}, {0, 4, 5, 6}}));
  EXPECT_EQ(hover("battle_start_adjacent_perm_buff_ability", "team"), SynergyIndices{}) << "no water creatures";
}

TEST_F(FamilyHighlightTest, TypedNeighboursAndSelf) {
  // The creature counts itself without regard to type: in reach as 1 on the team, out of reach as
  // 7 on the bench. In the shop it has no slot, so it does not appear.
  EXPECT_EQ(hover("cast_adjacent_self_temp_buff_ability", "team"), (SynergyIndices{{0, 1, 4}, {5, 6}}));
  EXPECT_EQ(hover("cast_adjacent_self_temp_buff_ability", "bench"), (SynergyIndices{{}, {0, 4, 5, 6, 7}}));
  EXPECT_EQ(hover("cast_adjacent_self_temp_buff_ability", "shop"), (SynergyIndices{{}, {0, 4, 5, 6}}));
}

TEST_F(FamilyHighlightTest, TypedInDirection) {
  // Above slot 1 is slot 4, so that bug alone is in reach and the other three go to the second
  // list.
  auto above = [](Ability& a) { static_cast<TriggerAllyAbility&>(a).target_dir = TargetDir::ABOVE; };
  EXPECT_EQ(hover("trigger_ally_ability", "team", above), (SynergyIndices{{4}, {0, 5, 6}}));
  EXPECT_EQ(hover("trigger_ally_ability", "shop", above), (SynergyIndices{{}, {0, 4, 5, 6}}));
  auto untyped = [](Ability& a) {
    auto& t = static_cast<TypedAllyBuffAbilityBase&>(a);
    t.required_type_id = "";
    // Right is the next lower slot, so slot 1 reaches slot 0. Without a type there is nothing to
    // match further away, hence the empty second list.
    t.direction = TargetDir::RIGHT;
  };
  EXPECT_EQ(hover("typed_ally_buff_ability_base", "team", untyped), (SynergyIndices{{0}, {}}))
      << "untyped: only what is in range lights up";
}

// --- Buying. ---

TEST_F(AbilityTest, TypedBuySelfBuffGrowsEveryOtherOwnerWhenTheTypeIsBought) {
  MonsterRef owner = kelvari("typed_buy_self_buff_ability", {}, idle_stats(), 4);
  MonsterRef benched = kelvari("typed_buy_self_buff_ability", {}, idle_stats(), 2);
  RunRef run = board({owner});
  run->bench[0] = benched;
  // The bought creature has both the ability and the matching type, so it would gain a buff if the
  // rule left it in. It stands on the team before the notice goes out, so its 0 is not due to
  // being absent.
  MonsterRef bought = kelvari("typed_buy_self_buff_ability", {"bug"}, idle_stats(), 1);
  run->team[1] = bought;
  run->notify_monster_bought(*bought);
  // Each owner grows by the amount of its own level, 4 at level 4 and 1 at level 2, and the bench
  // counts as well as the team.
  EXPECT_EQ(perm(owner, Stat::BURN), 4);
  EXPECT_EQ(perm(benched, Stat::BURN), 1);
  EXPECT_EQ(perm(bought, Stat::BURN), 0) << "a bought creature never buffs itself";

  // A purchase of another type must change nothing, so the owner stays at 4.
  run->notify_monster_bought(*kelvari("battle_probe", {"fire"}));
  EXPECT_EQ(perm(owner, Stat::BURN), 4);

  auto sim = battle(run, empty_board());
  EXPECT_EQ(unit(*sim, 0, 0).get_stat(Stat::BURN), 4) << "the shop's buff fights along";
}

TEST_F(AbilityTest, TypedBuySelfMultBuffGivesBothStats) {
  MonsterRef owner = kelvari("typed_buy_self_mult_buff_ability", {}, idle_stats(), 3);
  auto& a = static_cast<TypedBuySelfMultBuffAbility&>(*owner->ability_instance);
  // Changing the second stat before the purchase shows that the ability reads the setting when it
  // buffs. At level 3 both stats gain 2, the first at once and the second 0.2 seconds later.
  a.buff_stat_2 = Stat::SHIELD;
  std::vector<double> delays;
  owner->buff_applied.connect([&](StatKey, double d) { delays.push_back(d); });
  RunRef run = board({owner});
  run->notify_monster_bought(*kelvari("battle_probe", {"bug"}));
  EXPECT_EQ(perm(owner, Stat::BURN), 2);
  EXPECT_EQ(perm(owner, Stat::SHIELD), 2);
  EXPECT_EQ(delays, (std::vector<double>{0.0, 0.2}));
}

// --- Evolution. ---

TEST_F(AbilityTest, LevelEvolutionHappensAtLevelThree) {
  // The target species must be in the catalog before the creature evolves, since the ability knows
  // it only by id.
  species("sproutling_grown", "cast_self_temp_buff");
  MonsterRef m = MonsterInstance::create(species("sproutling", "test_sproutling"));
  EXPECT_EQ(m->ability_instance->get_referenced_species_id(*m), "sproutling_grown");
  // A dynamic_cast to a reference throws when the ability lacks that interface, so this line fails
  // the test in that case too.
  EXPECT_EQ(dynamic_cast<EvolutionSource&>(*m->ability_instance).evolution_target_id(), "sproutling_grown");
  // level_up takes the level to reach, not the number of steps: from level 1 this gives level 2,
  // one short of evolving.
  m->level_up(2);
  EXPECT_EQ(m->data->id, "sproutling");
  EXPECT_EQ(m->ability_instance->get_description(*m), "Evolves at level 3.");
  // The preview is a copy whose level is assigned directly, so the description for level 3 can be
  // read while neither creature evolves.
  MonsterRef preview = m->duplicate_deep();
  preview->level = 3;
  EXPECT_EQ(preview->ability_instance->get_description(*preview), "") << "no text from the evolving level on";
  m->level_up(3);  // a merge to level 3
  EXPECT_EQ(m->data->id, "sproutling_grown");
}

TEST_F(AbilityTest, EvolutionWithoutATargetLogsAndChangesNothing) {
  // The bare base class names no target, so reaching level 3 must log the error and leave the
  // species as it was.
  MonsterRef m = MonsterInstance::create(species("lonely", "evolve_ability_base"));
  LogCapture logs;
  m->level_up(3);
  EXPECT_EQ(m->data->id, "lonely");
  EXPECT_TRUE(logs.contains("Evolution Target ID not defined! Override _get_evolution_target_id in child script."));

  MonsterRef k = MonsterInstance::create(species("emberkit", "test_emberkit"));  // "emberlord" does not exist
  RunRef run = board({k});
  // Here the ability does name a target, but the catalog has no such species. The win must leave
  // the creature as it is rather than half changed.
  k->ability_instance->on_victory(*k, *run);
  EXPECT_EQ(k->data->id, "emberkit");
}

TEST_F(AbilityTest, VictoryEvolutionChangesSpeciesOnAWin) {
  species("emberlord", "cast_self_perm_buff");
  MonsterRef k = MonsterInstance::create(species("emberkit", "test_emberkit"));
  EXPECT_EQ(k->ability_instance->get_referenced_species_id(*k), "emberlord");
  RunRef run = board({k});
  // The hook is called directly, so the test covers the change of species without having to win a
  // battle.
  k->ability_instance->on_victory(*k, *run);
  EXPECT_EQ(k->data->id, "emberlord");
}

// --- Casting at battle start and knocking out. ---

TEST_F(AbilityTest, ImmediateCastStartsItsSequenceAsATrigger) {
  // With a cooldown of 1000 seconds no cast can come from the timer during the test, so any cast
  // seen belongs to the sequence started at battle start.
  MonsterRef m = kelvari("immediate_cast_ability", {}, MonsterStats{.cooldown = 1000.0, .cast_ct = 2});
  MonsterRef listener = kelvari("battle_probe");
  auto sim = battle(board({m, listener}), empty_board());
  BattleUnit& u = unit(*sim, 0, 0);
  // The trigger is counted, and the ally beside it told, before the first tick; the cast itself
  // comes with the tick below.
  EXPECT_EQ(u.trigger_count, 1);
  EXPECT_NE(std::find(Probe::events.begin(), Probe::events.end(), "triggered:t0s1<t0s0"), Probe::events.end());
  tick(*sim, 1);
  EXPECT_EQ(u.cast_count, 1);
  EXPECT_EQ(tick_until_casts(*sim, u, 2, 10), 4) << "the next cast of the sequence comes 0.1 s later";
}

TEST_F(AbilityTest, ImmediateCastAndBuffQueuesAFullSequencePerRepeat) {
  MonsterRef m = kelvari("immediate_cast_and_buff_ability", {}, MonsterStats{.cooldown = 1000.0, .cast_ct = 1});
  auto& a = static_cast<ImmediateCastAndBuffAbility&>(*m->ability_instance);
  a.buff_stat = Stat::CAST_CT;
  RunRef run = board({m});
  // Two repeats on top of the normal run make three runs. Each queues a sequence of the current
  // size and then adds 1: the counts go 1, 2, 3 and the stat ends at 4, a permanent gain of 3.
  run->blackboard["bonus_start_of_battle_repeats"] = 2;
  auto sim = battle(run, empty_board());
  BattleUnit& u = unit(*sim, 0, 0);
  std::vector<int> counts;
  for (const CastEntryRef& e : sim->data->multicast_queue)
    if (e->unit.get() == &u) counts.push_back(e->count);
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3})) << "each entry is made before that run's buff";
  // Unlike the plain immediate cast, these sequences do not count as triggers. All six casts, 1 +
  // 2 + 3, still come out of the queue.
  EXPECT_EQ(u.trigger_count, 0);
  EXPECT_EQ(tick_until_casts(*sim, u, 6, 60), 9);
  EXPECT_EQ(perm(m, Stat::CAST_CT), 3);
}

TEST_F(AbilityTest, KnockoutSelfFallsOnTheLastCastOfItsSequence) {
  // Three casts to a sequence put two ordinary ones before the last, so the unit must still stand
  // after the second cast and fall with the third.
  MonsterRef m = kelvari("knockout_self_ability", {}, caster_stats(3));
  auto sim = battle(board({m, kelvari("battle_probe")}), empty_board());
  BattleUnit& u = unit(*sim, 0, 0);
  tick_until_casts(*sim, u, 2);
  EXPECT_FALSE(u.is_dead());
  tick_until_casts(*sim, u, 3);
  EXPECT_TRUE(u.is_dead());
  EXPECT_NE(std::find(Probe::events.begin(), Probe::events.end(), "ally_ko:t0s1<t0s0"), Probe::events.end());
}

TEST_F(AbilityTest, KnockoutSelfIsAbsorbedByAProtectCharge) {
  // With one cast per sequence each cast is the last one, so each tries the knockout. The first
  // uses up the single charge and leaves the unit standing; the second finds none and succeeds.
  MonsterRef m = kelvari("knockout_self_ability", {}, caster_stats(1));
  auto sim = battle(board({m}), empty_board());
  BattleUnit& u = unit(*sim, 0, 0);
  u.protect = 1;
  tick_until_casts(*sim, u, 1);
  EXPECT_FALSE(u.is_dead());
  EXPECT_EQ(u.protect, 0);
  tick_until_casts(*sim, u, 2);
  EXPECT_TRUE(u.is_dead());
}

}  // namespace
}  // namespace kelvari::testkit
