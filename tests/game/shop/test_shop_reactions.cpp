/*
 * Checks how the shelf answers events around it: trinkets gained or lost, rank upgrades, potions,
 * banked mythicals, and a second shop set up on the same run. A test writes run state or shelf
 * slots directly, triggers the reaction, then compares the shelf as text and, where order matters,
 * the recorded signals. Potion effects reach the shelf one frame after the click, so those tests
 * let frames run before looking. Run data outlives a single shop, which is how a round start or a
 * reopened screen is played.
 */
#include <gtest/gtest.h>

#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"
#include "game/shop/shop_potions.h"
#include "game/shop/test_shop_world.h"

namespace kelvari::shoptest {
namespace {

using Texts = std::vector<std::string>;

// In the frozen case slot 1 is the only gap, so the head of the queue, myth_b, lands there and
// myth_a stays banked. An id without a species leaves the queue without using up a slot, so myth_a
// still gets slot 0 in the last case.
TEST_F(ShopPlay, BankedMythicalsTakeTheirSlotsInQueueOrder) {
  struct Case {
    const char* name;
    bool after_full_roll;  // else a frozen shelf refilled at round start
    Texts shelf_before;    // frozen shelf only; "-" empty
    Dict queue;
    Texts expect_first;  // the leading slots after placing
    Dict queue_after;
  };
  const std::vector<Case> cases = {
      {"three after a full roll",
       true,
       {},
       Dict::array({"myth_a", "myth_b", "myth_a"}),
       {"myth_a", "myth_b", "myth_a"},
       Dict::array()},
      {"only empty slots of a frozen shelf",
       false,
       {"spark", "-", "moss", "spark", "moss"},
       Dict::array({"myth_b", "myth_a"}),
       {"spark", "myth_b", "moss", "spark", "moss"},
       Dict::array({"myth_a"})},
      {"an unknown species is dropped",
       false,
       {"-", "spark", "spark", "spark", "spark"},
       Dict::array({"nobody", "myth_a"}),
       {"myth_a", "spark"},
       Dict::array()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run().blackboard["mystic_incense_species_queue"] = c.queue;
    run().trinkets().held = {"mystic_incense"};
    // The run is shared by the cases. Without this clear, the use recorded by an earlier case
    // would satisfy the last check of a later one.
    run().trinkets().used.clear();
    ShelfContents frozen(ShopManager::TOTAL_SLOTS);
    // A "-" leaves the slot at its default value, which reads back as empty. The full-roll case
    // lists no slots, so the loop does nothing there.
    for (size_t i = 0; i < c.shelf_before.size(); ++i)
      if (c.shelf_before[i] != "-") frozen[i] = monster(c.shelf_before[i]);
    // A round start clears the stored shelf unless it was frozen.
    run().shop_content = c.after_full_roll ? ShelfContents{} : frozen;
    run().blackboard["refill_frozen_shop"] = !c.after_full_roll;
    // Placing happens during setup, so each case needs a shop of its own, built after the queue
    // and the stored shelf are written.
    ShopManager fresh(_rm->data());
    fresh.setup(run().seeds().current_seed);
    const Texts got = shelf_text(fresh.current_shop_items);
    // Only the leading slots are compared, because what follows them can be a random roll.
    EXPECT_EQ(Texts(got.begin(), got.begin() + static_cast<long>(c.expect_first.size())), c.expect_first);
    EXPECT_EQ(run().blackboard["mystic_incense_species_queue"], c.queue_after);
    EXPECT_FALSE(run().trinkets().used.empty()) << "placing a banked mythical uses up the incense";
  }
}

// With a mythical in each creature slot there is nothing to replace, so myth_b must stay queued
// for a later shelf. Slot 4 is compared with itself, which leaves its content open.
TEST_F(ShopPlay, BankedMythicalsNeverPushOutMythicalsAlreadyOffered) {
  for (int i = 0; i < ShopManager::MONSTER_SLOTS; ++i) put_monster(i, "myth_a");
  run().blackboard["mystic_incense_species_queue"] = Dict::array({"myth_b"});
  shop()._try_place_banked_mythical(true);
  EXPECT_EQ(shelf(), (Texts{"myth_a", "myth_a", "myth_a", "myth_a", shelf()[4]}));
  EXPECT_EQ(run().blackboard["mystic_incense_species_queue"], Dict::array({"myth_b"}));
}

TEST_F(ShopPlay, RaisingTheShopRankKeepsTheShelfAndChangesTheNextOdds) {
  int announced = -1;
  ScopedConnection c(_rm->shop_rank_updated.connect([&](int rank) { announced = rank; }));
  const Texts before = shelf();
  run().shop_rank = 2;
  // The argument is the number of ranks to add, not the target: 2 + 2 gives 4, and the signal
  // carries the new total.
  shop().upgrade_shop_rank(2);
  EXPECT_EQ(run().shop_rank, 4);
  EXPECT_EQ(announced, 4);
  EXPECT_EQ(shelf(), before);
  EXPECT_EQ(ShopManager::get_tier_weights(run().shop_rank).dump(), ShopManager::_base_tier_weights(4).dump());
}

TEST_F(ShopPlay, DisablingItemsTurnsEveryShelfItemIntoACreatureAtOnce) {
  // The knob is still off here, so gaining the trinket changes nothing yet and the two items below
  // can be put on the shelf first.
  run().add_trinket("t_no_items");
  shop().current_shop_items[2] = priced("i_good");
  shop().current_shop_items[4] = priced("p_plain");
  run().blackboard["potion_pack_round"] = run().current_round;
  const int64_t seq = roll_seq();
  // Drops whatever the preparation recorded, so the final check sees the reaction alone.
  take_events();

  shop_knobs().items_off = true;
  // Flipping the knob sends no signal. The rebuild is what makes the shop ask its passives again.
  run()._rebuild_active_passives();
  // Searching from position 0 finds the prefix only at the very start, so npos means the slot
  // holds no item.
  for (const std::string& slot : shelf()) EXPECT_EQ(slot.rfind("item:", 0), std::string::npos) << slot;
  EXPECT_EQ(roll_seq(), seq + 1) << "one reseed for all replaced slots";
  EXPECT_FALSE(run().blackboard.contains("potion_pack_round"));
  EXPECT_EQ(take_events(), (Texts{"shelf", "cost:3"}));
}

TEST_F(ShopPlay, RepricingFollowsTheDiscountAndNeverCompounds) {
  // No content file defines this id, so the price can't be looked up in a record and has to come
  // from the item itself.
  auto recordless = std::make_shared<ItemData>();
  recordless->id = "gift_item";
  recordless->cost = 8;
  shop().current_shop_items[3] = shop().price_shop_item(recordless);
  shop().current_shop_items[4] = priced("i_good");
  EXPECT_EQ(shelf()[3], "item:gift_item@8");

  run().add_trinket("t_half");  // passives_updated reprices the shelf
  EXPECT_EQ(shelf()[3], "item:gift_item@4");
  EXPECT_EQ(shelf()[4], "item:i_good@2");
  // At half price 8 becomes 4. If pricing started from the last price, these two calls would take
  // it on to 2 and then 1.
  for (int again = 0; again < 2; ++again) shop()._on_passives_updated();
  EXPECT_EQ(shelf()[3], "item:gift_item@4") << "a second pricing starts again from the item's own base";
  EXPECT_EQ(shelf_text(run().shop_content)[3], "item:gift_item@4");

  // Reopening the shop reprices the stored shelf once more, still from the base.
  ShopManager reopened(_rm->data());
  reopened.setup(run().seeds().current_seed);
  EXPECT_EQ(shelf_text(reopened.current_shop_items)[3], "item:gift_item@4");

  run().remove_trinket("t_half");
  EXPECT_EQ(shelf()[3], "item:gift_item@8");
  EXPECT_EQ(shelf()[4], "item:i_good@4");
}

TEST_F(ShopPlay, ShelfCreaturesAreRebuiltFromThePassivesHeldNow) {
  // The same handle is read to the end, so the rebuild has to change the offered creature in
  // place. Its price goes 5, then 5 - 3 = 2, then back to 5.
  MonsterRef offer = put_monster(0, "brute");
  offer->add_permanent_buff(Stat::DAMAGE, 5.0, 0.0);
  run().add_trinket("t_charge");
  EXPECT_EQ(offer->get_gold_cost(), 2);
  EXPECT_FALSE(offer->has_any_permanent_buffs()) << "shop buffs are rebuilt, not kept";
  run().remove_trinket("t_charge");
  EXPECT_EQ(offer->get_gold_cost(), 5);
}

TEST_F(ShopPlay, ThePortalPotionFillsTheCreatureSlotsWithForeignSpeciesNextFrame) {
  // The argument is the player's own set. The single pack belongs to "other", so it is foreign to
  // "starter" and gives three species, while "other" has nothing foreign left.
  ASSERT_EQ(PortalPotion::foreign_species("starter").size(), 3U);
  EXPECT_TRUE(PortalPotion::foreign_species("other").empty()) << "the starter set has no pack";
  shop().current_shop_items[4] = priced("portal_potion");
  ASSERT_TRUE(shop().handle_slot_click(4).ok());
  EXPECT_TRUE(PortalPotion::active_today(&run()));
  // The fallback of -1 makes a missing counter fail the check instead of passing as zero.
  EXPECT_EQ(dict_int(run().blackboard, "items_bought_this_round", -1), 0) << "the portal gives its use back";
  take_events();

  frames();
  const Texts got = shelf();
  // The ids of the foreign species start with 'o' and no starter id does, so the first letter
  // tells the sets apart.
  for (int i = 0; i < ShopManager::MONSTER_SLOTS; ++i) EXPECT_EQ(got[static_cast<size_t>(i)][0], 'o') << got[i];
  EXPECT_EQ(take_events().front(), "shelf*");
  // A later reroll this round still draws foreign species; the next round does not.
  frames();
  ASSERT_TRUE(shop().reroll_shop().ok());
  EXPECT_EQ(shelf()[0][0], 'o');
  run().current_round += 1;
  shop().rebuild_spawn_pool();
  // An empty pool would let the loop below pass without checking a single species.
  ASSERT_FALSE(shop()._spawn_pool[1].empty());
  for (const SpeciesRef& s : shop()._spawn_pool[1]) EXPECT_NE(s->id[0], 'o') << s->id;
}

TEST_F(ShopPlay, TheGlimmerPotionMakesEveryShelfCreatureShinyThisRound) {
  // Odd slots get pebble, the one species with a shiny form, and even slots get spark, which has
  // none.
  for (int i = 0; i < ShopManager::MONSTER_SLOTS; ++i) put_monster(i, i % 2 ? "pebble" : "spark");
  shop().current_shop_items[4] = priced("glimmer_potion");
  ASSERT_TRUE(GlimmerPotion().can_be_brewed(run()));
  ASSERT_TRUE(shop().handle_slot_click(4).ok());
  EXPECT_EQ(shelf()[1], "pebble") << "the shelf changes only on the next frame";
  frames();
  const Texts got = shelf();
  EXPECT_EQ(Texts(got.begin(), got.begin() + 4), (Texts{"spark", "pebble*", "spark", "pebble*"}))
      << "a species without a shiny form stays plain";
  EXPECT_FALSE(GlimmerPotion().can_be_brewed(run()));
  // A creature prepared after the potion took effect turns shiny too, so the effect covers later
  // offers of the round and not just the shelf of that moment.
  MonsterRef later = monster("pebble");
  shop().prepare_shelf_monster(*later);
  EXPECT_TRUE(later->is_shiny);
}

// The scripted first run keeps the player's first shiny for its tutorial, and
// the glimmer potion is no way around that.
TEST_F(ShopPlay, TheGlimmerPotionWaitsForTheFirstShinyTutorialInTheScriptedRun) {
  struct Case {
    const char* name;
    bool scripted;
    bool tutorial_seen;
    bool shiny;
  };
  const std::vector<Case> cases = {
      {"an ordinary run", false, false, true},
      {"the scripted run before the tutorial", true, false, false},
      {"the scripted run after the tutorial", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run().is_curated_run = c.scripted;
    _user->tutorial_flags.clear();
    if (c.tutorial_seen) _user->tutorial_flags.insert("first_shiny");
    // Writing the round mark directly stands for a drunk potion, so the three cases differ only in
    // the run kind and the tutorial flag.
    run().blackboard["glimmer_potion_round"] = run().current_round;
    MonsterRef offer = monster("pebble");
    shop().prepare_shelf_monster(*offer);
    EXPECT_EQ(offer->is_shiny, c.shiny);
  }
}

TEST_F(ShopPlay, ANextFrameEffectOutlivingItsShopDoesNothing) {
  shop().current_shop_items[4] = priced("glimmer_potion");
  ASSERT_TRUE(shop().handle_slot_click(4).ok());
  // The connections go before the shop whose signals they listen to. The potion's effect is still
  // pending when the shop is destroyed, and running the frames has to get past it without a crash.
  _watching.clear();
  _shop.reset();
  frames();
  SUCCEED();
}

TEST_F(ShopPlay, BuyingFromAPotionPackShelfTurnsItsPotionsBackIntoCreatures) {
  run().blackboard["potion_pack_round"] = run().current_round;
  for (int i = 0; i < ShopManager::TOTAL_SLOTS; ++i)
    shop().current_shop_items[static_cast<size_t>(i)] = priced("p_plain");
  // A creature among the potions shows that ending the pack replaces only the potion slots: slot 1
  // must still be spark afterwards.
  put_monster(1, "spark");

  shop().toggle_shop_freeze();
  EXPECT_FALSE(shop().is_shop_frozen) << "a potion-pack shelf cannot be frozen";
  const int64_t seq = roll_seq();
  ASSERT_TRUE(shop().handle_slot_click(2).ok());
  EXPECT_FALSE(PotionPack::active_today(&run()));
  const Texts got = shelf();
  EXPECT_EQ(got[1], "spark");
  for (int i : {0, 2, 3}) EXPECT_EQ(got[static_cast<size_t>(i)].rfind("item:", 0), std::string::npos) << got[i];
  EXPECT_EQ(got[4].rfind("item:", 0), std::string::npos) << "the spent budget refills slot 4 with a creature";
  EXPECT_EQ(roll_seq(), seq + 2) << "once for the pack's slots, once for the refill";
}

TEST_F(ShopPlay, SetUpReactsToTheBoardAndRenumbersIt) {
  MonsterRef a = monster("pebble");
  a->add_ongoing_buff("stale", Stat::DAMAGE, 9.0);
  run().team[3] = a;
  int hp_updates = 0;
  // Connected before the setup, so the updates sent during it are counted. The checks ask for at
  // least one, leaving the exact number open.
  ScopedConnection c(run().player_hp_updated.connect([&](int64_t) { ++hp_updates; }));
  ShopManager reopened(_rm->data());
  reopened.setup(run().seeds().current_seed);
  EXPECT_EQ(a->slot_index, 3);
  EXPECT_EQ(a->get_ongoing_total(Stat::DAMAGE), 0.0) << "buffs of the last screen are cleared";
  EXPECT_GE(hp_updates, 1);
  // The board's changes reach the shop through the run manager from then on.
  hp_updates = 0;
  _rm->team_updated.emit();
  EXPECT_GE(hp_updates, 1);
}

}  // namespace
}  // namespace kelvari::shoptest
