#include <gtest/gtest.h>

#include "game/database/content_tree.h"
#include "game/run/run_data.h"

using namespace kelvari;

namespace {

class Untouched : public Passive {};

// Overrides through an intermediate class count as the leaf's own.
class Middle : public Passive {
 public:
  void on_round_start(RunData&) override {}
};
class Leaf : public Middle {
 public:
  bool reads_final_cooldown() override { return true; }
  void on_monster_transformed(MonsterInstance&, RunData&) override {}
};

class SetPicky : public Passive {
 public:
  bool is_offerable_for_set(const std::string& set_id) override { return set_id == "starter"; }
};

class Detailed : public Passive {
 public:
  std::string get_description() override { return "Gives gold."; }
  std::string get_run_detail(RunData& run) override { return "(" + std::to_string(run.gold) + " so far)"; }
  bool meets_requirements(RunData& run) override { return run.gold > 0; }
};

KELVARI_REGISTER_PASSIVE(Untouched, "passivetest_untouched");
KELVARI_REGISTER_PASSIVE(Detailed, "passivetest_detailed");
KELVARI_REGISTER_PASSIVE(Leaf, "passivetest_leaf");
KELVARI_REGISTER_PASSIVE(SetPicky, "passivetest_set_picky");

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

TEST(Passive, OverrideDetectionSeesIntermediateClassesAndThePresenceHook) {
  auto untouched = make_behaviour<Passive>("passivetest_untouched");
  auto leaf = make_behaviour<Passive>("passivetest_leaf");
  ASSERT_TRUE(untouched && leaf);
  EXPECT_TRUE(PassiveRegistry::instance().get_implemented_method_names("passivetest_untouched").empty());
  EXPECT_EQ(PassiveRegistry::instance().get_implemented_method_names("passivetest_leaf"),
            (std::vector<std::string>{"on_round_start", "reads_final_cooldown", "on_monster_transformed"}));
  EXPECT_TRUE(leaf->implements_hook("on_round_start"));
  EXPECT_TRUE(leaf->implements_hook("on_monster_transformed"));
  EXPECT_FALSE(leaf->implements_hook("on_round_end"));
  EXPECT_FALSE(untouched->implements_hook("on_round_start"));
}

TEST(Passive, TrinketRecordsAskAFreshInstance) {
  TrinketData trinket;
  trinket.passive_script = "passivetest_detailed";
  RunData run;
  EXPECT_EQ(trinket.get_description<Passive>(), "Gives gold.");
  EXPECT_FALSE(trinket.meets_requirements<Passive>(run));
  run.gold = 3;
  EXPECT_EQ(trinket.get_description<Passive>(&run), "Gives gold. (3 so far)");
  EXPECT_TRUE(trinket.meets_requirements<Passive>(run));
  EXPECT_TRUE(run.trinket_offer().meets_requirements(trinket));
}

TEST(Passive, MaskResolutionRoundLooksAheadWhileARoundStartIsPending) {
  Untouched p;
  RunData run;
  run.current_round = 4;
  EXPECT_EQ(p.mask_resolution_round(run), 4);
  run.pending_round_start = true;
  EXPECT_EQ(p.mask_resolution_round(run), 5);
}

TEST(Passive, TrainerOfferTestAsksAFreshPassive) {
  testkit::ContentTree tree;
  tree.put("game/sets/starter.json", testkit::ContentTree::set("starter"));
  tree.put("game/sets/other.json", testkit::ContentTree::set("other"));
  Dict picky = testkit::ContentTree::trainer("picky", {"starter", "other"});
  picky["passive_script"] = "passivetest_set_picky";
  tree.put("game/trainers/picky.json", picky);
  tree.put("game/trainers/open.json", testkit::ContentTree::trainer("open", {"starter", "other"}));
  GameDatabase db(tree.root());
  install_trainer_offer_test(db);
  auto ids = [&](const char* set) {
    std::vector<std::string> out;
    for (const auto& t : db.get_random_trainers(5, {}, set)) out.push_back(t->id);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(ids("starter"), (std::vector<std::string>{"open", "picky"}));
  EXPECT_EQ(ids("other"), (std::vector<std::string>{"open"}));
}

// The game and the tools never called the installer, so a trainer whose
// passive refuses a set was offered in it all the same.
TEST(Passive, EveryDatabaseAsksTrainersPassivesFromTheStart) {
  testkit::ContentTree tree;
  tree.put("game/sets/starter.json", testkit::ContentTree::set("starter"));
  tree.put("game/sets/other.json", testkit::ContentTree::set("other"));
  Dict picky = testkit::ContentTree::trainer("picky", {"starter", "other"});
  picky["passive_script"] = "passivetest_set_picky";
  tree.put("game/trainers/picky.json", picky);
  GameDatabase db(tree.root());
  EXPECT_EQ(db.get_random_trainers(5, {}, "starter").size(), 1u);
  EXPECT_TRUE(db.get_random_trainers(5, {}, "other").empty() ||
              db.get_random_trainers(5, {}, "other").front()->id != "picky");
}

}  // namespace
