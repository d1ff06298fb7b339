/*
 * Plays purchases, refusals, rerolls and reloads through the shop's public actions and checks
 * everything an action leaves behind: gold, slots, blackboard entries, saves and the order of
 * notifications. The ShopPlay fixture logs signals as short texts; take_events hands over the log
 * and empties it, so tests call it before an action to drop the noise of their own preparation.
 * Calling frames between actions lets lockouts run out and queued saves be written, and without it
 * a second action would be refused as locked. The last tests reload a saved run and expect the
 * same shelf again.
 */
#include <gtest/gtest.h>

#include <utility>

#include "engine/core/translation.h"
#include "game/run/run_seeds.h"
#include "game/shop/test_shop_world.h"

namespace kelvari::shoptest {
namespace {

using Texts = std::vector<std::string>;

// The log holds the translated message while an outcome holds the key, so expected entries are
// translated here as well.
std::string error_text(std::string_view key) { return "error:" + tr(key); }

TEST_F(ShopPlay, BuyingACreaturePaysItsPriceAndPlacesIt) {
  struct Case {
    const char* species;
    int gold;
    // A coupon is a negative amount added to the price, so -3 on a pebble costing 3 gives 0, which
    // an empty purse can pay.
    int coupon;  // shop_pending_discount, 0 for none
    std::string_view refusal;
    int gold_after;
    int purchase_discount;  // 0: none recorded
  };
  const std::vector<Case> cases = {
      {"pebble", 10, 0, "", 7, 0},
      {"brute", 10, -3, "", 8, -3},  // a coupon on a cost of 5 charges 2
      {"pebble", 0, -3, "", 0, -3},  // a coupon can make it free
      {"brute", 4, 0, ShopManager::NOT_ENOUGH_GOLD_KEY, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.species) + " with " + std::to_string(c.gold));
    // The previous row may have bought something; its lock must run out, or this click would be
    // refused as locked whatever the row expects.
    frames();
    // An empty team makes slot 0 the landing place, which the check on team[0] relies on.
    run().team.assign(RunData::TEAM_SIZE, nullptr);
    run().gold = c.gold;
    MonsterRef offer = put_monster(1, c.species);
    if (c.coupon != 0) offer->blackboard["shop_pending_discount"] = c.coupon;
    take_events();

    const ShopOutcome outcome = shop().handle_slot_click(1);
    EXPECT_EQ(outcome.error_key, c.refusal);
    EXPECT_EQ(run().gold, c.gold_after);
    if (!c.refusal.empty()) {
      EXPECT_EQ(take_events(), Texts{error_text(c.refusal)});
      EXPECT_EQ(std::get<MonsterRef>(shop().current_shop_items[1]), offer) << "a refused creature stays on offer";
      // A refusal must not use up the coupon, so the player can come back with more gold and still
      // get the discount.
      EXPECT_EQ(dict_int(offer->blackboard, "shop_pending_discount", 0), c.coupon);
      continue;
    }
    // The order counts as well as the content: the purchase is reported first, and the bus event
    // comes between two shelf updates.
    EXPECT_EQ(take_events(), (Texts{"bought:1", "shelf", "bus:monster:" + std::string(c.species), "shelf"}));
    EXPECT_EQ(shelf()[1], "-");
    EXPECT_EQ(run().shop_content[1].index(), 0U) << "the emptied slot is stored on the run";
    EXPECT_EQ(run().team[0], offer);
    // On a purchase the pending coupon is taken off the creature and its amount kept under
    // purchase_discount, so it cannot be applied a second time.
    EXPECT_FALSE(offer->blackboard.contains("shop_pending_discount"));
    EXPECT_EQ(dict_int(offer->blackboard, "purchase_discount", 0), c.purchase_discount);
  }
}

TEST_F(ShopPlay, PurchasesAreIgnoredForAFifthOfASecondAfterEachPurchase) {
  put_monster(0, "pebble");
  put_monster(1, "spark");
  shop().current_shop_items[4] = priced("i_good");
  ASSERT_TRUE(shop().handle_slot_click(0).ok());
  take_events();

  Scheduler::main().run_for(0.15, 3);
  EXPECT_EQ(shop().handle_slot_click(1).error_key, ShopManager::SHOP_LOCKED_KEY);
  EXPECT_EQ(shop().handle_slot_click(4).error_key, ShopManager::SHOP_LOCKED_KEY);
  // Only the pebble has been paid for: 20 - 3 = 17. The item bought further down costs 4 and
  // leaves 13.
  EXPECT_EQ(run().gold, 17);
  EXPECT_EQ(take_events(), Texts{}) << "a locked shop refuses without a message";

  Scheduler::main().run_for(0.1, 2);
  ASSERT_TRUE(shop().handle_slot_click(4).ok());
  EXPECT_EQ(run().gold, 13);
  // An item purchase locks as well.
  EXPECT_EQ(shop().handle_slot_click(1).error_key, ShopManager::SHOP_LOCKED_KEY);
}

TEST_F(ShopPlay, ASaleRightAfterAPurchaseLocksPurchasesForTheFullTimeAgain) {
  put_monster(0, "pebble");
  put_monster(1, "spark");
  ASSERT_TRUE(shop().handle_slot_click(0).ok());
  Scheduler::main().run_for(0.15, 3);
  // The sale comes while the purchase's lock is still running. The purchase's timer falls due at
  // 0.2 s and must not open the shop, because the sale has moved the end to 0.35 s.
  _bus->monster_sold.emit();

  // 0.25 s after the purchase but only 0.1 s after the sale.
  Scheduler::main().run_for(0.1, 2);
  EXPECT_EQ(shop().handle_slot_click(1).error_key, ShopManager::SHOP_LOCKED_KEY);
  EXPECT_EQ(shelf()[1], "spark");

  // Now 0.25 s after the sale, so the renewed lock has run out too.
  Scheduler::main().run_for(0.15, 3);
  EXPECT_TRUE(shop().handle_slot_click(1).ok());
}

TEST_F(ShopPlay, AFullBoardSendsTheBuyToTheOverflowAndBlocksTheNextOne) {
  fill_board();
  put_monster(0, "pebble");
  put_monster(2, "brute");
  ASSERT_TRUE(shop().handle_slot_click(0).ok());
  ASSERT_EQ(run().overflow.size(), 1U);
  // The purchase lock has to be over first, or the next click would be refused for the lock and
  // not for the full board.
  frames();
  take_events();

  EXPECT_EQ(shop().handle_slot_click(2).error_key, ShopManager::BOARD_FULL_KEY);
  EXPECT_EQ(shelf()[2], "brute");
  // The blocked creature costs nothing; the 3 gold spent went on the pebble now in the overflow.
  EXPECT_EQ(run().gold, 17);
  EXPECT_EQ(take_events(), Texts{});
}

TEST_F(ShopPlay, ADraggedCreatureGoesToTheChosenFreeSlot) {
  put_monster(3, "spark");
  ASSERT_TRUE(shop().handle_slot_purchase_to(3, "bench", 2).ok());
  // The bench has its full length even with a single creature on it, which is checked before slot
  // 2 is read.
  ASSERT_EQ(run().bench.size(), RunData::BENCH_SIZE);
  EXPECT_TRUE(run().bench[2]);
  EXPECT_EQ(run().bench[2]->data->id, "spark");
}

TEST_F(ShopPlay, EmptySlotsAndBadIndicesBuyNothing) {
  shop().current_shop_items[2] = std::monostate{};
  // One empty slot, one index below the shelf and one just past its five slots: all three end in
  // the same refusal instead of an out-of-range access.
  for (int index : {2, -1, 5}) {
    EXPECT_EQ(shop().handle_slot_click(index).error_key, ShopManager::EMPTY_SLOT_KEY) << index;
  }
  EXPECT_EQ(run().gold, 20);
  EXPECT_EQ(take_events(), Texts{});
}

TEST_F(ShopPlay, AForeignCreatureBoughtJoinsTheRoster) {
  // The test means something only if the species starts outside the roster, so this is checked
  // before the purchase.
  ASSERT_FALSE(run().has_species_in_roster("o2"));
  put_monster(0, "o2");
  ASSERT_TRUE(shop().handle_slot_click(0).ok());
  EXPECT_TRUE(run().has_species_in_roster("o2"));
  bool offered = false;
  for (const SpeciesRef& s : shop()._spawn_pool[1]) offered |= s->id == "o2";
  EXPECT_TRUE(offered) << "the roster change rebuilds the spawn pool";
}

TEST_F(ShopPlay, AFreeBuyChargeClaimsOnlyAPurchaseThatWouldNotBeFreeAlready) {
  run().add_trinket("t_charge");
  struct Case {
    const char* species;
    int coupon;
    Texts saw;
  };
  // pebble costs 3: the charge alone makes it free, so it is not free without
  // it; a coupon of -3 would have made it free anyway.
  const std::vector<Case> cases = {{"brute", 0, {"paid", "claimed"}}, {"pebble", -3, {"free", "claimed"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.species);
    frames();
    // The log is kept in shared knobs across rows, so it is emptied before each purchase.
    shop_knobs().charge_saw.clear();
    MonsterRef offer = put_monster(0, c.species);
    shop().prepare_shelf_monster(*offer);
    if (c.coupon != 0) offer->blackboard["shop_pending_discount"] = c.coupon;
    const int gold = run().gold;
    ASSERT_TRUE(shop().handle_slot_click(0).ok());
    // The charge takes 3 off and the coupon adds its own cut. Brute pays 5 - 3 = 2; pebble comes
    // to 3 - 3 - 3 = -3, which is held at 0 so that no gold is handed back.
    EXPECT_EQ(run().gold, gold - std::max(0, offer->data->cost - 3 + c.coupon));
    EXPECT_EQ(shop_knobs().charge_saw, c.saw);
  }
}

TEST_F(ShopPlay, BuyingAnItemUsesItAndRefillsItsSlot) {
  struct Case {
    const char* item;
    int gold;
    int potion_charges;
    std::string_view refusal;
    int gold_after;
    int uses_after;
    bool refilled;
    const char* refill;  // what slot 4 holds after the buy: "creature" or an item id
  };
  // The i_dud row is the odd one: the outcome carries an error key, yet the item is paid for,
  // counts as a use and has its slot refilled. The two rows after it are true refusals that leave
  // gold, count and slot alone.
  const std::vector<Case> cases = {
      {"i_good", 10, 0, "", 6, 1, true, "creature"},
      {"i_good", 10, 1, "", 6, 1, true, "p_plain"},  // a potion charge still brews after the budget is spent
      {"b_refund", 10, 0, "", 8, 0, true, "item"},   // the refunded use leaves the budget open
      {"i_dud", 10, 0, ShopManager::EFFECT_FIZZLED_KEY, 6, 1, true, "creature"},
      {"i_good", 3, 0, ShopManager::NOT_ENOUGH_GOLD_KEY, 3, 0, false, "i_good"},
      {"i_picky", 0, 0, ShopManager::NOTHING_TO_USE_KEY, 0, 0, false, "i_picky"},  // checked before the gold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " with " + std::to_string(c.gold));
    frames();
    run().gold = c.gold;
    run().blackboard["items_bought_this_round"] = 0;
    run().blackboard["witch_potion_charges"] = c.potion_charges;
    // A leftover avoid list is planted so the row can show what becomes of it: a completed
    // purchase clears it and a refusal leaves it.
    run().blackboard["last_shop_item_ids"] = Dict::array({"i_dud"});
    run().clear_ledger_item_note();
    shop().current_shop_items[4] = priced(c.item);
    const int64_t seq = roll_seq();
    take_events();

    const ShopOutcome outcome = shop().handle_slot_click(4);
    EXPECT_EQ(outcome.error_key, c.refusal);
    EXPECT_EQ(run().gold, c.gold_after);
    EXPECT_EQ(dict_int(run().blackboard, "items_bought_this_round", -1), c.uses_after);
    const std::string slot4 = shelf()[4];
    if (!c.refilled) {
      EXPECT_EQ(take_events(), Texts{error_text(c.refusal)});
      EXPECT_EQ(slot4, "item:" + std::string(c.item) + "@4");
      EXPECT_EQ(roll_seq(), seq);
      EXPECT_TRUE(run().blackboard.contains("last_shop_item_ids"));
      continue;
    }
    // An item that fizzles logs its error where a working one logs the cost update; everything
    // after that entry is the same for both.
    const Texts used = c.refusal.empty() ? Texts{"cost:3"} : Texts{error_text(c.refusal)};
    Texts expected = used;
    for (const char* e : {"bought:4", "cost:3", "bus:item", "shelf"}) expected.push_back(e);
    EXPECT_EQ(take_events(), expected);
    EXPECT_EQ(roll_seq(), seq + 1) << "the refill reseeds once";
    EXPECT_FALSE(run().blackboard.contains("last_shop_item_ids"));
    EXPECT_EQ(dict_str(run().ledger_item_note(), "i"), c.item);
    EXPECT_EQ(dict_int(run().ledger_item_note(), "iu"), c.uses_after);
    const std::string refill = c.refill;
    // The refill is random, so for "creature" and "item" just the kind is checked. The potion row
    // names the exact item and its price of 3.
    if (refill == "creature") {
      EXPECT_EQ(slot4.rfind("item:", 0), std::string::npos) << slot4;
    } else if (refill == "item") {
      EXPECT_EQ(slot4.rfind("item:", 0), 0U) << slot4;
    } else {
      EXPECT_EQ(slot4, "item:" + refill + "@3");
    }
  }
}

TEST_F(ShopPlay, RerollsChargeTheFreeRerollFirstAndNotifyInOrder) {
  run().gold = 3;
  run().free_rerolls = 1;
  // Freezing first gives the reroll something to undo, so the thaw appears at the head of the
  // expected order.
  shop().toggle_shop_freeze();
  take_events();

  ASSERT_TRUE(shop().reroll_shop().ok());
  EXPECT_EQ(run().gold, 3);
  EXPECT_EQ(run().free_rerolls, 0);
  // The cost is announced even when a free reroll pays, and it stays at 3: the signal gives the
  // price, not what was charged.
  EXPECT_EQ(take_events(), (Texts{"thawed", "shelf*", "cost:3", "bus:rerolled"}));

  frames();
  ASSERT_TRUE(shop().reroll_shop().ok());
  EXPECT_EQ(run().gold, 0);
  // The lockout is waited out so that the next refusal is about the missing gold; a locked reroll
  // would be silent.
  frames();
  take_events();
  EXPECT_EQ(shop().reroll_shop().error_key, ShopManager::NOT_ENOUGH_GOLD_KEY);
  EXPECT_EQ(take_events(), Texts{error_text(ShopManager::NOT_ENOUGH_GOLD_KEY)});
}

// The reroll counter on screen follows the manager's signal; a free reroll
// spent by the shop used to leave it showing the old count.
TEST_F(ShopPlay, SpendingAFreeRerollAnnouncesTheNewCount) {
  std::vector<int> announced;
  ScopedConnection heard = _rm->free_rerolls_updated.connect([&](int n) { announced.push_back(n); });
  // Two free rerolls and gold for exactly one paid one: the three rerolls below use up both, and
  // the third must announce nothing.
  run().gold = 3;
  run().free_rerolls = 2;
  ASSERT_TRUE(shop().reroll_shop().ok());
  frames();
  ASSERT_TRUE(shop().reroll_shop().ok());
  frames();
  ASSERT_TRUE(shop().reroll_shop().ok());
  EXPECT_EQ(announced, (std::vector<int>{1, 0})) << "a paid reroll changes no count";
}

TEST_F(ShopPlay, EveryShopActionQueuesItsOwnSaveForTheEndOfTheFrame) {
  const int writes = _store->writes;
  shop().toggle_shop_freeze();
  shop().toggle_shop_freeze();
  put_monster(0, "pebble");
  ASSERT_TRUE(shop().handle_slot_click(0).ok());
  EXPECT_EQ(_store->writes, writes) << "nothing is written during the action";
  frames();
  // Two toggles and one purchase make at least three writes, so saves queued in the same frame are
  // not merged into one. The bound is a minimum because other saves may land in the same frames.
  EXPECT_GE(_store->writes, writes + 3);
  // The stored run shows slot 0 empty, so the last write was made from the state after the
  // purchase.
  EXPECT_EQ(shelf_text(RunData::from_dictionary(_store->stored)->shop_content)[0], "-");
}

TEST_F(ShopPlay, TheRefillAfterAnItemReplaysAfterAReload) {
  shop().current_shop_items[4] = priced("i_good");
  // The item was put on the manager's shelf by hand, so a save is requested and allowed to finish
  // before the run is copied; the reloaded shelf below depends on it.
  shop().request_auto_save();
  frames();
  const Dict saved = run().to_dictionary();

  ASSERT_TRUE(shop().handle_slot_click(4).ok());
  const std::vector<std::string> first = shelf();

  RunRef reloaded = RunData::from_dictionary(saved);
  reloaded->_rebuild_active_passives();
  _rm->set_data(reloaded);
  ShopManager again(reloaded);
  // Opening restores the stored shelf without a reseed, so the counter is where it was before the
  // first purchase and the refill draws from the same stream.
  again.setup(reloaded->seeds().current_seed);
  EXPECT_EQ(shelf_text(again.current_shop_items)[4], "item:i_good@4") << "the saved shelf comes back as it was";
  ASSERT_TRUE(again.handle_slot_click(4).ok());
  EXPECT_EQ(shelf_text(again.current_shop_items), first);
}

TEST_F(ShopPlay, ReopeningFromTheSameSaveShowsTheSameShelf) {
  struct Case {
    const char* name;
    Texts stored;  // species id, "i_good" or "-"; none when the round start cleared it
    bool refill_frozen;
    Texts expect;  // "?" for a slot rolled anew
    int reseeds;
  };
  // An empty list and a list of five gaps are different things: the first means no shelf exists
  // yet and one is rolled, the second is a shelf bought out, which must stay bare.
  const std::vector<Case> cases = {
      {"a shelf the round start cleared", {}, false, {"?", "?", "?", "?", "?"}, 1},
      {"a shelf in progress",
       {"pebble", "-", "brute", "-", "i_good"},
       false,
       {"pebble", "-", "brute", "-", "item:i_good@4"},
       0},
      {"a shelf bought empty", {"-", "-", "-", "-", "-"}, false, {"-", "-", "-", "-", "-"}, 0},
      {"a frozen shelf with two gaps",
       {"pebble", "-", "brute", "-", "moss"},
       true,
       {"pebble", "?", "brute", "?", "moss"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frames();
    ShelfContents stored;
    for (const std::string& entry : c.stored) {
      if (entry == "-") {
        stored.emplace_back(std::monostate{});
      } else if (entry == "i_good") {
        stored.emplace_back(_db->get_item_by_id(entry));
      } else {
        stored.emplace_back(monster(entry));
      }
    }
    run().shop_content = stored;
    run().blackboard["refill_frozen_shop"] = c.refill_frozen;
    const int64_t seq = roll_seq();
    const Dict saved = run().to_dictionary();

    std::vector<Texts> opened;
    // Both openings start from the same saved copy, so nothing the first one does can reach the
    // second.
    for (int time = 0; time < 2; ++time) {
      RunRef reloaded = RunData::from_dictionary(saved);
      reloaded->_rebuild_active_passives();
      _rm->set_data(reloaded);
      ShopManager again(reloaded);
      again.setup(reloaded->seeds().current_seed);
      opened.push_back(shelf_text(again.current_shop_items));
      EXPECT_EQ(roll_seq(), seq + c.reseeds);
      EXPECT_FALSE(dict_bool(reloaded->blackboard, "refill_frozen_shop", false));
    }
    // Slots marked "?" have no fixed expectation below, so this comparison is what shows that they
    // are rolled alike both times.
    EXPECT_EQ(opened[0], opened[1]);
    for (size_t i = 0; i < c.expect.size(); ++i) {
      if (c.expect[i] == "?") {
        EXPECT_NE(opened[0][i], "-") << i;
      } else {
        EXPECT_EQ(opened[0][i], c.expect[i]) << i;
      }
    }
  }
}

TEST_F(ShopPlay, SettingUpAgainConnectsEachReactionOnce) {
  int hp_updates = 0;
  ScopedConnection hp(run().player_hp_updated.connect([&](int64_t) { ++hp_updates; }));
  take_events();
  run().passives_updated.emit();
  _rm->team_updated.emit();
  // One emission of each signal sets the baseline, so the test needs no fixed number of reactions;
  // it asks only that later setups do not add to it.
  const Texts once = take_events();
  const int hp_once = std::exchange(hp_updates, 0);

  shop().setup(run().seeds().current_seed);
  shop().setup(run().seeds().current_seed);
  // Setting up may log events and update hit points itself, so both records are cleared before the
  // signals are sent again.
  take_events();
  hp_updates = 0;
  run().passives_updated.emit();
  _rm->team_updated.emit();
  EXPECT_EQ(take_events(), once);
  EXPECT_EQ(hp_updates, hp_once);
}

}  // namespace
}  // namespace kelvari::shoptest
