#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/services.h"
#include "game/items/item_effect.h"
#include "game/passives/passive.h"
#include "game/run/run_fixture.h"
#include "game/shop/shop_manager.h"
#include "systems/signals/signal_bus.h"

namespace kelvari::runtest {
namespace {

class ShopTestPotion : public PotionEffect {};
class ShopTestBerry : public BerryEffect {};
KELVARI_REGISTER_ITEM_EFFECT(ShopTestPotion, "shoptest_potion");
KELVARI_REGISTER_ITEM_EFFECT(ShopTestBerry, "shoptest_berry");

class ShopTestLuckyCharm : public Passive {
 public:
  double on_get_shiny_chance_bonus() override { return 19.0; }
};
KELVARI_REGISTER_PASSIVE(ShopTestLuckyCharm, "shoptest_lucky");

// One tier-1 species, a plain item, two potions (tiers 1 and 2) and two berries.
const testkit::ContentTree& charge_content() {
  static const std::unique_ptr<testkit::ContentTree> built = [] {
    auto tree = std::make_unique<testkit::ContentTree>();
    tree->put("game/sets/starter.json", testkit::ContentTree::set("starter"));
    tree->put("game/monsters/type_data/fire.json", Dict{{"kind", "type"}, {"id", "fire"}});
    tree->put("game/monsters/species_data/s1.json", testkit::ContentTree::species("s1", 1, {"starter"}, {"fire"}));
    auto item = [&](const std::string& id, int tier, const std::string& script) {
      Dict d{{"kind", "item"}, {"id", id}, {"tier", tier}, {"cost", 4}};
      if (!script.empty()) d["effect_script"] = script;
      tree->put("game/items/" + id + ".json", d);
    };
    Dict charm = testkit::ContentTree::trinket("t_lucky", 1, {"starter"});
    charm["passive_script"] = "shoptest_lucky";
    tree->put("game/trinkets/t_lucky.json", charm);
    item("i1", 1, "");
    item("p1", 1, "shoptest_potion");
    item("p2", 2, "shoptest_potion");
    item("b1", 1, "shoptest_berry");
    item("b2", 1, "shoptest_berry");
    return tree;
  }();
  return *built;
}

class ShopCharges : public RunWorld {
 protected:
  void SetUp() override {
    RunWorld::SetUp();
    db_ = &services().create<GameDatabase>(charge_content().root());
    services().create<SignalBus>();
    run_ = make_live_run();
    run_->blackboard["items_bought_this_round"] = 1;  // the round's one item is spent
  }

  // A fresh roll of the shelf (a saved shelf would be restored instead).
  std::string last_slot() {
    run_->shop_content.clear();
    ShopManager shop(run_);
    shop.setup(5);
    const ShelfContent& c = shop.current_shop_items[4];
    if (const auto* i = std::get_if<ItemRef>(&c); i && *i) return (*i)->id;
    if (const auto* m = std::get_if<MonsterRef>(&c); m && *m) return "monster";
    return "-";
  }

  GameDatabase* db_ = nullptr;
  RunRef run_;
};

TEST_F(ShopCharges, ASpentBudgetStillOffersAPotionOrBerryWhileChargesLast) {
  ASSERT_EQ(db_->get_potion_items().size(), 2U);
  ASSERT_EQ(db_->get_berry_items().size(), 2U);
  EXPECT_EQ(last_slot(), "monster");

  run_->blackboard["berroon_berry_charges"] = 1;
  const std::string berry = last_slot();
  EXPECT_TRUE(berry == "b1" || berry == "b2") << berry;
  EXPECT_EQ(run_->blackboard["berroon_berry_charges"], 0);

  run_->blackboard["witch_potion_charges"] = 1;
  EXPECT_EQ(last_slot(), "p1") << "tier 1 odds brew the tier-1 potion";
  EXPECT_EQ(run_->blackboard["witch_potion_charges"], 0);
  EXPECT_EQ(run_->blackboard["witch_last_potion"], (Dict{{"id", "p1"}, {"round", run_->current_round}}));
}

TEST_F(ShopCharges, YesterdaysPotionIsNotBrewedAgainWhileAnotherCanBe) {
  run_->current_round = 4;
  run_->blackboard["witch_potion_charges"] = 1;
  run_->blackboard["witch_last_potion"] = Dict{{"id", "p1"}, {"round", 3}};
  EXPECT_EQ(last_slot(), "p2");
}

TEST_F(ShopCharges, ABudgetOfZeroRollsACreatureEvenWithCharges) {
  run_->blackboard["max_items_per_round"] = 0;
  run_->blackboard["items_bought_this_round"] = 0;
  run_->blackboard["berroon_berry_charges"] = 3;
  run_->blackboard["witch_potion_charges"] = 3;
  EXPECT_EQ(last_slot(), "monster");
  EXPECT_EQ(run_->blackboard["berroon_berry_charges"], 3);
}

TEST_F(ShopCharges, ItemUsesLeftCountOneMoreForABerryOrPotionOnTheShelf) {
  const ShelfContent berry = db_->get_item_by_id("b1");
  const ShelfContent plain = db_->get_item_by_id("i1");
  EXPECT_EQ(ShopManager::get_item_uses_left(*run_, berry), 1);
  EXPECT_EQ(ShopManager::get_item_uses_left(*run_, plain), 0);
  run_->blackboard["items_bought_this_round"] = 0;
  run_->blackboard["max_items_per_round"] = 2;
  EXPECT_EQ(ShopManager::get_item_uses_left(*run_, plain), 2);
  run_->blackboard["max_items_per_round"] = 0;
  EXPECT_EQ(ShopManager::get_item_uses_left(*run_, berry), 0);
}

TEST_F(ShopCharges, AShinyBonusOfNineteenMakesOneCreatureInTenShiny) {
  run_->trinket_ids = {"t_lucky"};
  run_->_rebuild_active_passives();
  int announced = 0;
  ScopedConnection bus(SignalBus::get().shiny_spawned.connect([&] { ++announced; }));
  ShopManager shop(run_);
  shop._build_spawn_pool();
  int shinies = 0;
  int only_with_bonus = 0;  // draws above the base chance that the bonus turned shiny
  for (uint64_t seed = 0; seed < 400; ++seed) {
    shop.rng.seed(seed);
    Pcg32 replay = shop.rng;  // tier, species, then the shiny draw
    replay.randi_range(1, 100);
    replay.next_u32();
    const double draw = replay.randf();
    shop._roll_monster_slot(0, Dict{{"1", 100}});
    const bool shiny = std::get<MonsterRef>(shop.current_shop_items[0])->is_shiny;
    EXPECT_EQ(shiny, draw <= ShopManager::SHINY_CHANCE * 20.0) << seed;
    shinies += shiny ? 1 : 0;
    only_with_bonus += (shiny && draw > ShopManager::SHINY_CHANCE) ? 1 : 0;
  }
  EXPECT_GT(only_with_bonus, 0);
  EXPECT_EQ(announced, shinies);
}

}  // namespace
}  // namespace kelvari::runtest
