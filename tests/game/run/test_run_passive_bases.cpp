/*
 * Checks the answers a passive gives when a subclass overrides nothing, then how a trinket record
 * and a run put such answers to use. Detailed is registered under a script name, so a TrinketData
 * that carries the name reaches the class without the test building one. The remaining tests hand
 * a bare RunData to an Untouched passive or to the RunAccess interface, with no fixture behind
 * them.
 */
#include <gtest/gtest.h>

#include "game/database/game_database.h"
#include "game/model/passive.h"
#include "game/run/run_data.h"
#include "game/run/run_keys.h"

// The base passive's answers when it is handed a real run record.

using namespace kelvari;

namespace {

// Overrides nothing, so what a test reads through it comes from Passive itself.
class Untouched : public Passive {};

// Two of its answers depend on the run's gold, which lets a test tell whether the run it passed
// really reached the passive.
class Detailed : public Passive {
 public:
  std::string get_description() override { return "Gives gold."; }
  std::string get_run_detail(RunAccess& run) override { return "(" + std::to_string(run.gold) + " so far)"; }
  bool meets_requirements(RunAccess& run) override { return run.gold > 0; }
};

// The trinket test finds the class by this text, so it must stay equal to the passive_script given
// there.
KELVARI_REGISTER_PASSIVE(Detailed, "passivetest_detailed");

TEST(Passive, DefaultsAreNeutral) {
  Untouched p;
  RunData run;
  EXPECT_EQ(p.get_description(), "Description not set.");
  EXPECT_TRUE(p.meets_requirements(run));
  EXPECT_TRUE(p.is_offerable_for_set("any"));
  EXPECT_TRUE(p.get_board_marker().empty());
  EXPECT_EQ(p.get_run_detail(run), "");
  EXPECT_EQ(p.get_predicted_round_gold(run), 0);
  EXPECT_TRUE(p.is_offerable_by_mask(run));
  EXPECT_FALSE(p.reads_final_cooldown());
  EXPECT_FALSE(p.is_free_first_buy_charge());
  EXPECT_EQ(p.free_charge_priority(), 0);
  EXPECT_FALSE(p.is_shop_weight_lock());
  EXPECT_EQ(p.on_get_player_hp_modifier(), 0);
  EXPECT_EQ(p.on_get_player_hp_percent_modifier(), 0.0);
  EXPECT_EQ(p.on_get_shiny_chance_bonus(), 0.0);
  EXPECT_EQ(p.on_get_healing_multiplier(), 0.0);
  EXPECT_EQ(p.on_get_shielding_multiplier(), 0.0);
  EXPECT_EQ(p.on_get_start_of_battle_repeats(), 0);
  EXPECT_EQ(p.on_get_on_bought_repeats(), 0);
  EXPECT_TRUE(p.stacks_within_one_gift());
  EXPECT_EQ(p.on_get_trinket_tier_bonus(), 0);
  EXPECT_EQ(p.on_get_shop_item_tier_bonus(), 0);
  EXPECT_EQ(p.on_get_shop_item_discount(), 0.0);
  EXPECT_FALSE(p.on_get_shop_items_disabled());
  EXPECT_FALSE(p.on_get_trinket_take_all(3));
  EXPECT_FALSE(p.on_get_trinket_steal());
  EXPECT_EQ(p.on_get_trinket_choice_count_bonus(), 0);
  EXPECT_FALSE(p.is_trinket_copier());
  EXPECT_TRUE(p.source_kind.empty());
  EXPECT_TRUE(p.source_id.empty());
  // The suspending hooks finish at once by default.
  Task<void> equip = p.on_equip(run);
  Task<void> shop = p.on_shop_ready(run);
  EXPECT_TRUE(equip.done());
  EXPECT_TRUE(shop.done());
}

TEST(Passive, TrinketRecordsAskAFreshInstance) {
  TrinketData trinket;
  trinket.passive_script = "passivetest_detailed";
  RunData run;
  EXPECT_EQ(trinket.get_description<Passive>(), "Gives gold.");
  // Gold is still 0 here and Detailed asks for more than 0.
  EXPECT_FALSE(trinket.meets_requirements<Passive>(run));
  run.gold = 3;
  // Passing the run appends the detail after one space; the earlier call without a run gives the
  // description alone.
  EXPECT_EQ(trinket.get_description<Passive>(&run), "Gives gold. (3 so far)");
  EXPECT_TRUE(trinket.meets_requirements<Passive>(run));
  // The run's own offer object must agree with the record when asked about the same trinket.
  EXPECT_TRUE(run.trinket_offer().meets_requirements(trinket));
}

TEST(Passive, MaskResolutionRoundLooksAheadWhileARoundStartIsPending) {
  Untouched p;
  RunData run;
  run.current_round = 4;
  EXPECT_EQ(p.mask_resolution_round(run), 4);
  run.pending_round_start = true;
  // The pending start belongs to the next round, so the answer is 4 + 1.
  EXPECT_EQ(p.mask_resolution_round(run), 5);
}

TEST(Passive, RefundedItemUseNeverGoesBelowNone) {
  RunData run;
  RunAccess& access = run;
  const std::string key(run_keys::ITEMS_BOUGHT_THIS_ROUND);
  run.blackboard[key] = 2;
  access.refund_item_use();
  // The fallback of -1 matches no expected count, so a missing key fails here and cannot pass for
  // 0.
  EXPECT_EQ(dict_int(run.blackboard, key, -1), 1);
  access.refund_item_use();
  // This is the third refund against a count of 2: the count goes 2, 1, 0 and then stays at 0.
  access.refund_item_use();
  EXPECT_EQ(dict_int(run.blackboard, key, -1), 0);
}

}  // namespace
