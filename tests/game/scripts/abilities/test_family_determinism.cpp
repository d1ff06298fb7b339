// Boards made of the families fight the same battle whether it is committed
// (start phase in one call) or watched (stepped with recording).

#include <gtest/gtest.h>

#include "ability_fixture.h"
#include "game/battle/chaos_content.h"

namespace kelvari::testkit {
namespace {

// Builds two boards of six creatures from ability scripts and checks that two runs of the same
// battle stay in the same state. boards() derives everything from the variant number, so two calls
// give matching but separate boards. One pair goes to a plain battle() call; the other has its
// start phase driven by hand, in the order begin, step until nothing is left, finish. Both then
// receive equal ticks, and their state hashes must match after the start phase and after each
// tick.
class FamilyDeterminismTest : public AbilityTest {
 protected:
  std::pair<RunRef, RunRef> boards(int variant) {
    // Spreads the stats by slot and variant. Slot 4 in variant 3 gets cooldown 1.4, cast_ct 2,
    // damage 5, shield 3, heal 2 and burn 1.
    auto stats = [&](int i) {
      return MonsterStats{.cooldown = 0.8 + 0.3 * ((i + variant) % 5),
                          .cast_ct = 1 + (i + variant) % 3,
                          .damage = 4 + (i * 3 + variant) % 7,
                          .shield = (i + variant) % 4,
                          .heal = (i * 5) % 3,
                          .burn = (i + variant) % 2};
    };
    const std::vector<std::pair<const char*, const char*>> side0{{"cast_self_perm_buff", "bug"},
                                                                 {"trigger_ally_ability", "fire"},
                                                                 {"cast_adjacent_temp_buff_ability", "bug"},
                                                                 {"typed_ally_buff_ability_base", "fire"},
                                                                 {"knockout_self_ability", "bug"},
                                                                 {"immediate_cast_and_buff_ability", "water"}};
    const std::vector<std::pair<const char*, const char*>> side1{
        {"battle_start_self_buff_ability", "water"},
        {"ally_self_buff_ability", "fire"},
        {"battle_start_adjacent_self_perm_buff_ability", "water"},
        {"cast_temp_multi_buff_ability", "bug"},
        {"immediate_cast_ability", "grass"},
        {"test_tidewarden", "water"}};
    MonsterList a;
    MonsterList b;
    for (int i = 0; i < 6; ++i) {
      // Rotates the lists, so over six variants each script visits each slot. In variant 2, slot 0
      // takes entry 2 and slot 5 wraps to entry 1.
      const size_t at = static_cast<size_t>((i + variant) % 6);
      a.push_back(kelvari(side0[at].first, {side0[at].second}, stats(i), 1 + (i + variant) % 4));
      b.push_back(kelvari(side1[at].first, {side1[at].second}, stats(i + 3), 1 + (i * 2 + variant) % 4));
    }
    RunRef ra = board(a, 77 + variant);
    ra->blackboard["bonus_start_of_battle_repeats"] = variant % 2;
    return {ra, board(b, 5)};
  }
};

TEST_F(FamilyDeterminismTest, CommittedAndWatchedRunsAgree) {
  for (int variant = 0; variant < 6; ++variant) {
    auto [a0, a1] = boards(variant);
    // Built again because RunRef is a handle: reusing a0 and a1 would put both battles on the same
    // runs.
    auto [b0, b1] = boards(variant);
    auto committed = battle(a0, a1);
    auto watched = battle(b0, b1, false);
    watched->begin_start_phase(true);
    while (watched->next_start_step()) {
    }
    watched->finish_start_phase();
    ASSERT_EQ(battle_state_hash(*committed), battle_state_hash(*watched)) << "variant " << variant;
    int ticks = 0;
    while (!committed->data->battle_over && ticks < BattleSimulation::MAX_TICKS) {
      committed->update(BattleSimulation::TICK_DELTA);
      watched->update(BattleSimulation::TICK_DELTA);
      ++ticks;
      ASSERT_EQ(battle_state_hash(*committed), battle_state_hash(*watched))
          << "variant " << variant << " tick " << ticks;
    }
    // Fails when the loop ended at MAX_TICKS instead of at a decided battle.
    EXPECT_TRUE(committed->data->battle_over);
    EXPECT_EQ(committed->winner(), watched->winner());
  }
}

}  // namespace
}  // namespace kelvari::testkit
