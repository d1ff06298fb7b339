/*
 * Checks what an ability answers when no hook is overridden, which level caps a creature takes
 * from its ability, and which battle hook calls reach a unit that is knocked out or silenced. The
 * default answers and the hook filter are tested without a fixture. The creature tests use
 * MonsterTest, where a species goes into the catalog before make builds a creature from it.
 */
#include <gtest/gtest.h>

#include "monster_fixture.h"

namespace kelvari {
namespace {

using testkit::MonsterTest;

class NoRepeatsAbility : public Ability {
 public:
  // The only override here, so a changed repeat offer below can come from nothing but this hook.
  bool benefits_from_battle_start_repeats() override { return false; }
};

TEST(AbilityDefaults, DerivedAnswersFollowTheirBaseHooks) {
  Ability base;
  EXPECT_EQ(base.get_target_direction(), TargetDir::NONE);
  EXPECT_EQ(base.get_priority(), 0);
  EXPECT_TRUE(base.can_receive_charge());
  EXPECT_TRUE(base.justifies_battle_start_repeat_offer());
  EXPECT_FALSE(base.has_uncapped_levels());
  EXPECT_TRUE(base.get_merge_blackboard_rules().empty());
  EXPECT_EQ(base.get_counter_icon(), "");

  testkit::UnlimitedLevelsAbility unlimited;
  EXPECT_TRUE(unlimited.has_uncapped_levels());
  NoRepeatsAbility no_repeats;
  EXPECT_FALSE(no_repeats.justifies_battle_start_repeat_offer());
}

TEST_F(MonsterTest, LevelCapsFollowTheAbility) {
  catalog.add_species("pairs", "test_unlimited");
  catalog.add_species("tower", "test_uncapped");
  catalog.add_species("plain");
  auto tower = make("tower");
  tower->level_up(2);
  // Both test abilities lift the cap to 9999, while a species without an ability stops at 4.
  EXPECT_EQ(make("pairs")->get_max_level(), 9999);
  EXPECT_EQ(tower->get_max_level(), 9999);
  EXPECT_EQ(make("plain")->get_max_level(), 4);
  // Uncapped alone keeps the ordinary level factor.
  EXPECT_EQ(tower->level_cost_multiplier_for(2), 3);
}

TEST_F(MonsterTest, DefaultDescriptionSaysItIsMissing) {
  Translation::instance().add_table("en", Dict{{"ability.description_not_set", "Description not set."}});
  catalog.add_species("plain", "test_locked");
  auto m = make("plain");
  EXPECT_EQ(m->ability_instance->get_description(*m), "Description not set.");
}

TEST(BattleHookFilter, WhoHearsWhat) {
  using C = BattleHookCall;
  // The two flags give the expected answer when the unit is only knocked out and when it is only
  // silenced.
  struct Case {
    C call;
    bool knocked_out_hears, silenced_hears;
  };
  const std::vector<Case> cases = {
      {C::START_PHASE_BATTLE_START, false, false},
      {C::REQUESTED_BATTLE_START, true, true},
      {C::MONSTER_TRIGGERED, true, false},
      {C::MONSTER_CASTED, true, false},
      {C::TEAM_SHIELDED, true, false},
      {C::BATTLE_UPDATE, false, true},
      {C::BATTLE_TRINKET_GAINED, true, true},
      {C::ALLY_LEVEL_UP, true, true},
      {C::KNOCKED_OUT, true, true},
      {C::ALLY_KNOCKED_OUT, true, true},
      {C::ANY_KNOCKED_OUT, true, true},
      {C::ONGOING_CLEANUP, true, true},
      {C::COMPUTE_ONGOING_REPEATS, false, false},
      {C::ONGOING_UPDATE, false, false},
      {C::CAST, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.call));
    // A unit that is neither knocked out nor silenced hears every call in the table.
    EXPECT_TRUE(battle_hook_reaches(c.call, false, false));
    EXPECT_EQ(battle_hook_reaches(c.call, true, false), c.knocked_out_hears);
    EXPECT_EQ(battle_hook_reaches(c.call, false, true), c.silenced_hears);
  }
  // A cast that came due while the unit was up still runs its on_cast.
  EXPECT_TRUE(battle_hook_reaches(C::CAST, true, false, true));
  // The fourth argument lifts the bar for a knocked out unit only; silence still stops the cast.
  EXPECT_FALSE(battle_hook_reaches(C::CAST, false, true, true));
}

}  // namespace
}  // namespace kelvari
