/*
 * Checks ShopManager at close range: the odds per shop rank, item prices, the rolling of single
 * slots and whole shelves, and the short lockouts after a reroll or a sale. Rolls are repeatable
 * because the generator is reseeded from the run seed plus a counter on the run's blackboard, so
 * many tests watch that counter to tell a fresh roll from a restored shelf. ShopRules leaves the
 * shop unbuilt until a test has arranged the run, while ShopActions starts with an open shop and
 * records its signals. Timed behaviour is driven by stepping the main Scheduler.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "game/run/run_fixture.h"
#include "game/run/run_knobs.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"
#include "game/services/signal_bus.h"
#include "game/shop/shop_manager.h"
#include "game/shop/test_shop_world.h"

namespace kelvari::runtest {
namespace {

class ShopRules : public RunWorld {
 protected:
  void SetUp() override {
    RunWorld::SetUp();
    services().create<SignalBus>();
    _run = make_live_run();
  }

  // Builds the manager on the first call and returns the same one afterwards, so a test can still
  // change the run before the constructor sees it. Table tests that need a fresh manager per row
  // build a local one instead.
  ShopManager& shop() {
    if (!_shop) _shop = std::make_unique<ShopManager>(_run);
    return *_shop;
  }

  static std::vector<std::string> shelf_text(const ShelfContents& shelf) { return shoptest::shelf_text(shelf); }

  // Reads the counter from the run, not from a manager, so it also counts rolls made by local
  // managers on _run and gives 0 before the first roll.
  int64_t roll_seq() const { return dict_int(_run->blackboard, ShopManager::SHOP_ROLL_SEQ_KEY, 0); }

  RunRef _run;
  std::unique_ptr<ShopManager> _shop;
};

TEST_F(ShopRules, TheOddsTableFollowsTheShopRank) {
  struct Case {
    int rank;
    Dict weights;
    int highest;
  };
  const std::vector<Case> cases = {
      {0, {{"1", 100}}, 1},
      {1, {{"1", 100}}, 1},
      {2, {{"1", 90}, {"2", 10}}, 2},
      {3, {{"1", 75}, {"2", 25}}, 2},
      {4, {{"1", 67}, {"2", 30}, {"3", 3}}, 3},
      {5, {{"1", 55}, {"2", 30}, {"3", 15}}, 3},
      {6, {{"1", 45}, {"2", 32}, {"3", 20}, {"4", 3}}, 4},
      {8, {{"1", 25}, {"2", 30}, {"3", 35}, {"4", 10}}, 4},
      {9, {{"1", 20}, {"2", 25}, {"3", 38}, {"4", 15}, {"5", 2}}, 5},
      {13, {{"1", 1}, {"2", 10}, {"3", 30}, {"4", 39}, {"5", 20}}, 5},
      {14, {{"1", 1}, {"2", 2}, {"3", 20}, {"4", 47}, {"5", 30}}, 5},
      {30, {{"1", 1}, {"2", 2}, {"3", 20}, {"4", 47}, {"5", 30}}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rank);
    EXPECT_EQ(ShopManager::_base_tier_weights(c.rank).dump(), c.weights.dump());
    EXPECT_EQ(ShopManager::get_highest_base_tier(c.rank), c.highest);
    // Rank 0 is tried on the static functions alone; here it is raised to 1, which has the same
    // row and so the same highest tier.
    _run->shop_rank = std::max(1, c.rank);
    EXPECT_EQ(ShopManager::get_highest_shown_tier(*_run), c.highest);
  }
  // Every row sums to a hundred, so the odds shown are percentages.
  for (int rank = 1; rank <= ShopManager::MAX_MEANINGFUL_RANK; ++rank) {
    int sum = 0;
    const Dict row = ShopManager::_base_tier_weights(rank);
    for (const Dict& v : row) sum += v.get<int>();
    EXPECT_EQ(sum, 100) << rank;
  }
}

TEST_F(ShopRules, TheWeightedTierSkipsZeroWeightsAndFallsBackToTierOne) {
  ShopManager& s = shop();
  s.rng.seed(7);
  // The empty tiers come before the full one, so a draw that let a zero weight match its lowest
  // roll could show up as tier 1 or 2 somewhere in the 200 tries.
  for (int i = 0; i < 200; ++i) EXPECT_EQ(s.pick_weighted_tier(Dict{{"1", 0}, {"2", 0}, {"3", 100}}), 3);
  // The weights add up to zero, so there is nothing to draw, and the answer is tier 1 although the
  // table does not list it.
  EXPECT_EQ(s.pick_weighted_tier(Dict{{"2", 0}, {"5", 0}}), 1);
  EXPECT_EQ(s.pick_weighted_tier(Dict::object()), 1);
  // Both tiers of an even split come up, and a modifier-added tier 6 can be rolled.
  std::set<int> seen;
  for (int i = 0; i < 200; ++i) seen.insert(s.pick_weighted_tier(Dict{{"1", 50}, {"6", 50}}));
  EXPECT_EQ(seen, (std::set<int>{1, 6}));
}

TEST_F(ShopRules, ReseedingHashesTheRunSeedAndARunWideCounter) {
  _run->seeds().current_seed = 4242;
  ShopManager& s = shop();
  for (int n = 0; n < 3; ++n) {
    s.advance_shop_rng();
    // The counter value hashed is the one from before the step: the first pass seeds from
    // "4242:shop:0" and leaves the counter at 1.
    Pcg32 expected(fnv1a32("4242:shop:" + std::to_string(n)));
    // Taking a number from the shop's generator does not disturb the next pass, because
    // advance_shop_rng seeds it again.
    EXPECT_EQ(s.rng.next_u32(), expected.next_u32()) << n;
    EXPECT_EQ(roll_seq(), n + 1);
  }
}

TEST_F(ShopRules, PricesComeFromTheRecordWithDiscountsAndNeverGoBelowZero) {
  struct Case {
    const char* id;
    int own_cost;
    int cost_mod;
    double discount;
    int price;
  };
  // The own cost of 99 must not show in a price, because i_plain has a record and the record's
  // cost wins. In the first row (0 + 5) * 0.5 = 2.5 becomes 2; in the fourth, 8 * 0.75 = 6.
  const std::vector<Case> cases = {
      {"i_plain", 99, 5, 0.5, 2},     // the record's cost (0) + 5, halved and floored
      {"i_plain", 99, 5, 1.4, 0},     // discounts above 1 make it free
      {"i_plain", 99, -10, 0.0, 0},   // a negative base never gives a negative price
      {"i_unknown", 8, 0, 0.25, 6},   // no record: priced from its own cost
      {"i_unknown", 8, 2, -0.5, 10},  // a negative discount counts as none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " discount " + std::to_string(c.discount));
    knobs().item_discount = c.discount;
    // The held list is written directly, so the passives are rebuilt by hand, after the discount
    // knob and the trinket are both in place.
    _run->trinkets().held = {"t_shop"};
    _run->_rebuild_active_passives();
    _run->item_state = Dict{{c.id, {{"cost_mod", c.cost_mod}}}};
    auto item = std::make_shared<ItemData>();
    item->id = c.id;
    item->cost = c.own_cost;
    const ItemRef priced = shop().price_shop_item(item);
    EXPECT_EQ(priced->cost, c.price);
    // Repricing a shelf copy of a record starts again from the record's cost.
    if (db().get_item_by_id(c.id)) {
      // In the first row, starting from the copy's price of 2 would give (2 + 5) * 0.5, floored to
      // 3 instead of 2. Items without a record are skipped, since their only base is the cost that
      // pricing has just changed.
      EXPECT_EQ(shop().price_shop_item(priced)->cost, c.price);
    }
  }
  const ItemRef record = db().get_item_by_id("i_plain");
  EXPECT_NE(shop().price_shop_item(record), record) << "the shelf never holds the database's own record";
}

TEST_F(ShopRules, TheSpeciesDrawStepsDownPastMaxedSpeciesButNeverUp) {
  ShopManager& s = shop();
  // With team[0] empty the first species goes to slot 0; the second finds it taken and goes to
  // slot 1, so neither overwrites the other.
  for (const char* id : {"s3a", "s3b"}) place(*_run, id, _run->team[0] ? 1 : 0, 3);
  // Draws read a prepared pool, so it has to be rebuilt after the team changes and before the
  // first draw.
  s.rebuild_spawn_pool();
  s.rng.seed(1);
  for (int i = 0; i < 20; ++i) {
    SpeciesRef got = s._get_random_species_from_pool(3);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->tier, 2);
  }

  _run->active_set_id = "other";  // a roster of one tier-1 species
  _run->team.assign(RunData::TEAM_SIZE, nullptr);
  place(*_run, "other", 0, 3);
  s.rebuild_spawn_pool();
  // Tier 1 has nothing below it, and from tier 5 the search steps down through empty tiers to the
  // same end: a null species, not an error.
  EXPECT_FALSE(s._get_random_species_from_pool(1));
  EXPECT_FALSE(s._get_random_species_from_pool(5));
  s.roll_monster_slot(2, Dict{{"1", 100}});
  // When no species can be drawn the slot is left empty, so code that reads a shelf must expect
  // gaps even straight after a roll.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(s.current_shop_items[2]));
}

TEST_F(ShopRules, TheItemSlotFollowsTheRoundsItemBudget) {
  struct Case {
    int budget;
    int bought;
    bool disabled;
    bool item;
  };
  const std::vector<Case> cases = {
      {1, 0, false, true},  {1, 1, false, false}, {2, 1, false, true},
      {0, 0, false, false}, {1, 0, true, false},  // a passive that disables shop items
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.budget) + "/" + std::to_string(c.bought));
    knobs().items_disabled = c.disabled;
    _run->trinkets().held = {"t_shop"};
    _run->_rebuild_active_passives();
    _run->blackboard["max_items_per_round"] = c.budget;
    _run->blackboard["items_bought_this_round"] = c.bought;
    // With charges banked the slot still rolls no item when the budget is 0.
    _run->blackboard["berroon_berry_charges"] = 2;
    // A stored shelf would be restored instead of rolled, so each row clears it and opens a new
    // manager.
    _run->shop_content.clear();
    ShopManager s(_run);
    s.setup(11);
    EXPECT_EQ(s._item_slot_rolls_item(), c.item);
    const std::string last = shelf_text(s.current_shop_items).back();
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // the "item:" prefix.
    EXPECT_EQ(last.rfind("item:", 0) == 0, c.item) << last;
  }
}

TEST_F(ShopRules, AnItemThrownAwayByARerollIsAvoidedUnlessItIsTheOnlyOne) {
  ShopManager& s = shop();
  // This is the list a reroll leaves behind, written by hand so that the slot roll can be tried
  // alone. Avoiding a listed item is a preference: it gives way when the slot would otherwise have
  // no item to offer.
  _run->blackboard["last_shop_item_ids"] = Dict::array({"i_plain"});
  s._roll_item_slot(4, Dict{{"1", 100}});
  EXPECT_EQ(shelf_text(s.current_shop_items)[4], "item:i_plain@0") << "the only tier-1 item is still offered";
}

TEST_F(ShopRules, AFullRollReplaysAfterASaveAndReload) {
  _run->seeds().current_seed = 987654;
  _run->shop_rank = 9;
  _run->blackboard["shop_roll_seq"] = 5;
  // Taken before the shop opens, so the copy still carries counter 5 and has to roll. A save taken
  // after setup would bring back the finished shelf and prove nothing about the draw.
  const Dict saved = _run->to_dictionary();

  shop().setup(_run->seeds().current_seed);
  const std::vector<std::string> first = shelf_text(shop().current_shop_items);
  EXPECT_EQ(roll_seq(), 6);
  EXPECT_EQ(first.size(), 5U);

  // The same run read back from its save rolls the same shelf.
  RunRef reloaded = RunData::from_dictionary(saved);
  _live->hold(reloaded);
  ShopManager again(reloaded);
  again.setup(reloaded->seeds().current_seed);
  EXPECT_EQ(shelf_text(again.current_shop_items), first);

  // Reopening the shop in the same round restores the shelf without drawing.
  _live->hold(_run);
  // This save is taken after the roll, so it holds the shelf and counter 6, and the counter must
  // still be 6 after opening.
  const RunRef reopened = RunData::from_dictionary(_run->to_dictionary());
  _live->hold(reopened);
  ShopManager third(reopened);
  third.setup(reopened->seeds().current_seed);
  EXPECT_EQ(shelf_text(third.current_shop_items), first);
  EXPECT_EQ(dict_int(reopened->blackboard, "shop_roll_seq", 0), 6);
}

// Fixed shelves for fixed seeds. A saved run resumes on any device and on the
// next version of the game, so a change of hash, generator or draw order that
// moves any of these is a change to every saved run's shelves.
TEST_F(ShopRules, AFullRollGivesTheSameShelfOnEveryPlatform) {
  struct Case {
    int64_t seed;
    int64_t roll_seq;
    int rank;
    std::vector<std::string> shelf;
  };
  const std::vector<Case> cases = {
      {1, 0, 1, {"s1c", "plain", "s1a", "plain", "item:i_plain@0"}},
      {987654, 5, 9, {"s3a", "s2a", "s3a", "s3a", "item:i_plain@0"}},
      {-31337, 12, 14, {"s3b", "s3a", "s3a", "s3a", "s3b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    // Seed and counter together pick the random stream: the first row rolls from "1:shop:0" and
    // the last from "-31337:shop:12", which also covers the minus sign in the hashed text.
    _run->seeds().current_seed = c.seed;
    _run->shop_rank = c.rank;
    _run->blackboard["shop_roll_seq"] = c.roll_seq;
    _run->shop_content.clear();
    ShopManager s(_run);
    s.setup(c.seed);
    EXPECT_EQ(shelf_text(s.current_shop_items), c.shelf);
    EXPECT_EQ(roll_seq(), c.roll_seq + 1);
  }
}

TEST_F(ShopRules, AFrozenShelfRefillsOnlyItsEmptySlotsWithOneReseed) {
  MonsterRef kept_a = monster("s1a");
  MonsterRef kept_b = monster("s1b");
  MonsterRef kept_c = monster("s1c");
  _run->shop_content = {kept_a, std::monostate{}, kept_b, std::monostate{}, kept_c};
  // Without this flag the gaps would count as slots already bought out and would stay empty.
  _run->blackboard["refill_frozen_shop"] = true;
  int updates = 0;
  shop().shop_updated.connect([&](const ShelfContents&, bool animate) {
    ++updates;
    EXPECT_FALSE(animate);
  });
  shop().setup(3);
  const ShelfContents& shelf = shop().current_shop_items;
  // Kept slots must hold the same monster objects that were stored, not new ones of the same
  // species.
  EXPECT_EQ(std::get<MonsterRef>(shelf[0]), kept_a);
  EXPECT_EQ(std::get<MonsterRef>(shelf[2]), kept_b);
  EXPECT_EQ(std::get<MonsterRef>(shelf[4]), kept_c);
  EXPECT_TRUE(std::get<MonsterRef>(shelf[1]));
  EXPECT_TRUE(std::get<MonsterRef>(shelf[3]));
  // Both gaps are filled from one reseed, so the counter moves by one however many slots are
  // refilled.
  EXPECT_EQ(roll_seq(), 1);
  // The flag is used up by the refill; left set, it would make the next opening fill slots the
  // player had since emptied.
  EXPECT_FALSE(_run->blackboard.contains("refill_frozen_shop"));
  EXPECT_GE(updates, 1);
}

}  // namespace
}  // namespace kelvari::runtest

namespace kelvari::runtest {
namespace {

class ShopActions : public RunWorld {
 protected:
  void SetUp() override {
    RunWorld::SetUp();
    services().create<SignalBus>();
    _run = make_live_run();
    _run->gold = 10;
    _shop = std::make_unique<ShopManager>(_run);
    _shop->setup(21);
    // The recorders are connected after setup, so the lists start empty and hold nothing from the
    // opening roll.
    _shop->error_message.connect([this](const std::string& msg) { _errors.push_back(msg); });
    _shop->freeze_state_changed.connect([this](bool frozen) { _freezes.push_back(frozen); });
    _shop->reroll_cost_updated.connect([this](int cost) { _costs.push_back(cost); });
  }
  int64_t roll_seq() const { return dict_int(_run->blackboard, ShopManager::SHOP_ROLL_SEQ_KEY, 0); }

  RunRef _run;
  std::unique_ptr<ShopManager> _shop;
  std::vector<std::string> _errors;
  std::vector<bool> _freezes;
  std::vector<int> _costs;
};

TEST_F(ShopActions, ARerollPaysDrawsAnewAndLocksOutRepeatsForAFewTenths) {
  int rerolled = 0;
  // The handler writes to a local variable, so the connection must end with this scope, before the
  // counter is gone.
  ScopedConnection bus(SignalBus::get().shop_rerolled.connect([&] { ++rerolled; }));
  const int64_t seq = roll_seq();

  EXPECT_TRUE(_shop->reroll_shop().ok());
  EXPECT_EQ(_run->gold, 7);
  EXPECT_EQ(roll_seq(), seq + 1);
  EXPECT_EQ(_costs, (std::vector<int>{ShopManager::REROLL_COST}));
  EXPECT_EQ(rerolled, 1);

  // Inside the 0.3 s lockout a repeat is refused silently and costs nothing.
  Scheduler::main().run_for(0.25, 5);
  EXPECT_EQ(_shop->reroll_shop().error_key, ShopManager::SHOP_LOCKED_KEY);
  EXPECT_EQ(_run->gold, 7);
  EXPECT_EQ(rerolled, 1);
  EXPECT_TRUE(_errors.empty());

  // This brings the time since the reroll to 0.35 s, just past the lockout.
  Scheduler::main().run_for(0.1, 2);
  EXPECT_TRUE(_shop->reroll_shop().ok());
  EXPECT_EQ(_run->gold, 4);
  EXPECT_EQ(rerolled, 2);
  EXPECT_EQ(roll_seq(), seq + 2);
}

TEST_F(ShopActions, ARerollWithoutTheGoldIsRefusedWithATranslatedMessage) {
  _run->gold = 2;
  const int64_t seq = roll_seq();
  const ShopOutcome outcome = _shop->reroll_shop();
  EXPECT_EQ(outcome.error_key, ShopManager::NOT_ENOUGH_GOLD_KEY);
  EXPECT_EQ(_errors, (std::vector<std::string>{tr(ShopManager::NOT_ENOUGH_GOLD_KEY)}));
  EXPECT_EQ(_run->gold, 2);
  EXPECT_EQ(roll_seq(), seq);
  EXPECT_FALSE(_shop->_reroll_locked) << "a refused reroll must not lock the next one";
}

TEST_F(ShopActions, ARerollRemembersTheItemsItThrewAway) {
  // The item is placed by hand so that the test does not depend on what the opening roll put in
  // the last slot.
  _shop->current_shop_items[4] = _shop->price_shop_item(db().get_item_by_id("i_plain"));
  ASSERT_TRUE(_shop->reroll_shop().ok());
  EXPECT_EQ(_run->blackboard["last_shop_item_ids"], Dict::array({"i_plain"}));
}

TEST_F(ShopActions, FreezingIsStoredForTheNextRoundAndARerollUndoesIt) {
  _shop->toggle_shop_freeze();
  EXPECT_TRUE(_shop->is_shop_frozen);
  EXPECT_TRUE(_run->is_shop_frozen_next_round);
  EXPECT_EQ(_run->shop_content.size(), 5U) << "the frozen shelf is stored on the run";

  ASSERT_TRUE(_shop->reroll_shop().ok());
  EXPECT_FALSE(_shop->is_shop_frozen);
  EXPECT_FALSE(_run->is_shop_frozen_next_round);
  EXPECT_EQ(_freezes, (std::vector<bool>{true, false}));
}

TEST_F(ShopActions, ASaleLocksPurchasesForAFifthOfASecond) {
  // No creature is sold here: the lock comes from the shop listening to the bus, whoever emits the
  // signal.
  SignalBus::get().monster_sold.emit();
  EXPECT_TRUE(_shop->_purchase_locked);
  Scheduler::main().run_for(0.15, 3);
  EXPECT_TRUE(_shop->_purchase_locked);
  Scheduler::main().run_for(0.1, 2);
  EXPECT_FALSE(_shop->_purchase_locked);
}

TEST_F(ShopActions, LockoutTimersOutlivingTheShopDoNothing) {
  ASSERT_TRUE(_shop->reroll_shop().ok());
  // The reroll has just started its lockout timer, so the shop is destroyed while that timer is
  // pending, and the run below goes well past its due time.
  _shop.reset();
  Scheduler::main().run_for(0.5, 5);  // must not touch the destroyed shop
  SUCCEED();
}

}  // namespace
}  // namespace kelvari::runtest
