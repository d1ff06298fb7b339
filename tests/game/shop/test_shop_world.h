#pragma once
// A shop on a live run held by a real run manager, over a small world made for
// the shop: three tier-1 starter species (one with a shiny form), a tier-2 one
// costing 5, two mythicals, a foreign set with one species pack, plain items
// whose uses succeed, fizzle, refund their use or find nothing to act on,
// the portal and glimmer potions plus a plain potion, and trinkets whose
// passives halve item prices, disable items or give a free-buy charge.
// Every signal the shop screen follows is written to `events` as text.

#include <memory>
#include <string>
#include <vector>

#include "game/run/test_run_manager_fixture.h"
#include "game/shop/shop_manager.h"

namespace kelvari::shoptest {

// Test passives read these; reset per test.
struct ShopKnobs {
  bool items_off = false;
  // What the charge passive saw when a creature was bought: "free" / "paid", then "claimed" / "other".
  std::vector<std::string> charge_saw;
};
ShopKnobs& shop_knobs();

const testkit::ContentTree& shop_world();

// The shelf as text: "species[*]" (star when shiny), "item:id@cost", "-" for empty.
std::vector<std::string> shelf_text(const ShelfContents& shelf);

class ShopPlay : public rmtest::RunManagerTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  RunData& run() { return *_rm->data(); }
  ShopManager& shop() { return *_shop; }
  // A priced shelf copy of an item record.
  ItemRef priced(const std::string& item_id);
  MonsterRef put_monster(int slot, const std::string& species_id);
  std::vector<std::string> shelf() const { return shelf_text(_shop->current_shop_items); }
  int64_t roll_seq() const;
  // Lets deferred saves, next-frame effects and lockouts run out.
  void frames(double seconds = 0.5) { Scheduler::main().run_for(seconds, 10); }
  // The recorded signals since the last call, then forgets them.
  std::vector<std::string> take_events();

  std::unique_ptr<ShopManager> _shop;
  std::vector<std::string> _events;
  ConnectionSet _watching;
};

}  // namespace kelvari::shoptest
