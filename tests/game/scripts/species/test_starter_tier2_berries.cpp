// berroon's whole berry cycle with the shipped record: a battle ripens
// berries, the next round turns them into charges, and each shelf roll spends
// one on a berry while charges last, the counter following along.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/services.h"
#include "game/battle/battle_simulation.h"
#include "game/database/content_tree.h"
#include "game/database/game_database.h"
#include "game/model/item_effect.h"
#include "game/run/run_fixture.h"
#include "game/run/run_keys.h"
#include "game/services/signal_bus.h"
#include "game/shop/shop_manager.h"

namespace kelvari::runtest {
namespace {

class Tier2TestBerry : public BerryEffect {};
KELVARI_REGISTER_ITEM_EFFECT(Tier2TestBerry, "tier2test_berry");

// The shipped berroon and its type and set, one berry and one plain item.
const testkit::ContentTree& berry_content() {
  static const std::unique_ptr<testkit::ContentTree> built = [] {
    auto tree = std::make_unique<testkit::ContentTree>();
    auto copy = [&](const std::string& relative) {
      Dict record;
      EXPECT_TRUE(read_json_file(content_dir() / relative, record, "Test")) << relative;
      tree->put(relative, record);
    };
    copy("game/sets/starter.json");
    copy("game/monsters/type_data/grass.json");
    copy("game/monsters/species_data/set_starter/t2_berroon/berroon.json");
    tree->put(
        "game/items/t1_juniper.json",
        Dict{{"kind", "item"}, {"id", "juniper"}, {"tier", 1}, {"cost", 3}, {"effect_script", "tier2test_berry"}});
    tree->put("game/items/t1_cake.json", Dict{{"kind", "item"}, {"id", "cake"}, {"tier", 1}, {"cost", 3}});
    return tree;
  }();
  return *built;
}

class BerroonCycle : public RunWorld {
 protected:
  void SetUp() override {
    RunWorld::SetUp();
    // Replaces the fixture's database, so creatures come from _db here.
    _db = &services().create<GameDatabase>(berry_content().root());
    services().create<SignalBus>();
    _run = make_live_run();
    _run->current_round = 3;
    _run->blackboard["items_bought_this_round"] = 1;  // only charges can put an item on the shelf now
  }

  // A fresh roll of the shelf: the id of its last slot, "monster" or "-" (this
  // world has no creature the shop could roll there).
  std::string roll_last_slot() {
    _run->shop_content.clear();
    ShopManager shop(_run);
    shop.setup(5);
    const ShelfContent& c = shop.current_shop_items[4];
    if (const auto* i = std::get_if<ItemRef>(&c); i && *i) return (*i)->id;
    if (const auto* m = std::get_if<MonsterRef>(&c); m && *m) return "monster";
    return "-";
  }

  int counter(const MonsterRef& m) { return m->ability_instance->get_counter_value(*m, _run.get()); }

  GameDatabase* _db = nullptr;
  RunRef _run;
};

TEST_F(BerroonCycle, TwoBerriesFromALevelTwoBattleFillTheNextTwoItemSlots) {
  MonsterRef berroon = MonsterInstance::create(_db->get_species_by_id("berroon"));
  berroon->level_up(2);
  _run->team[0] = berroon;
  ASSERT_EQ(_db->get_berry_items().size(), 1U);
  EXPECT_NE(roll_last_slot(), "juniper") << "no charges yet";

  RunRef opponent = make_run();
  auto sim = BattleSimulation::create();
  sim->initialize(_run, opponent);
  sim->resolve_start_phase();
  EXPECT_EQ(counter(berroon), 2) << "pending berries count";
  EXPECT_EQ(dict_int(_run->blackboard, run_keys::BERROON_BERRY_CHARGES), 0);

  _run->notify_round_start();
  EXPECT_EQ(dict_int(_run->blackboard, run_keys::BERROON_BERRY_CHARGES), 2);
  EXPECT_EQ(counter(berroon), 2);

  EXPECT_EQ(roll_last_slot(), "juniper");
  EXPECT_EQ(counter(berroon), 1);
  EXPECT_EQ(roll_last_slot(), "juniper");
  EXPECT_EQ(counter(berroon), 0);
  EXPECT_NE(roll_last_slot(), "juniper") << "the charges are spent";
}

}  // namespace
}  // namespace kelvari::runtest
