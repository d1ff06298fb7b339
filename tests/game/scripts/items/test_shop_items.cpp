// The shipped shop items on the shipped content, bought through the real
// shop: what each record offers, refuses, targets and does, what it costs in
// gold and item budget, replays from a saved run, and how the items that act
// later (tickets, chips, the lasso, coffee) land.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "engine/core/scheduler.h"
#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/run/gift_line.h"
#include "game/run/run_keys.h"
#include "game/run/run_seeds.h"
#include "game/run/run_vitals.h"
#include "game/run/test_run_manager_fixture.h"
#include "game/shop/shop_manager.h"

namespace kelvari {
namespace {

using Board = std::vector<std::pair<std::string, int>>;  // species id, level; team slots in order

// The shipped content and a shop on a live run of the starter set.
class ItemPlay : public rmtest::RunManagerTest {
 protected:
  // The database has to exist before the run is started on its content. Translation and the
  // wildcard cache belong to the whole process, not to this fixture, so they are set afresh for
  // each test.
  void SetUp() override {
    RunManagerTest::SetUp();
    _db = &services().create<GameDatabase>();
    Translation::instance().load();
    MonsterInstance::reset_wildcard_type_cache();
    started();
    run().gold = 100;
    open_shop();
  }
  // The connections go first, then the shop whose signal they listen to, and last the run data
  // under both.
  void TearDown() override {
    _watching.clear();
    _shop.reset();
    RunManagerTest::TearDown();
  }

 public:
  using RunManagerTest::monster;

  // Tests call this again after the manager's data has changed, because a shop stays with the run
  // it was built on. Messages from every shop opened land in the same _errors list until a test
  // clears it.
  void open_shop() {
    _watching.clear();
    _shop = std::make_unique<ShopManager>(_rm->data());
    _shop->setup(run().seeds().current_seed);
    _watching += _shop->error_message.connect([this](const std::string& msg) { _errors.push_back(msg); });
    // Work put off during setup is done here, so it cannot change a shelf a test has since
    // arranged.
    frames();
  }

  RunData& run() { return *_rm->data(); }
  ShopManager& shop() { return *_shop; }
  void frames(double seconds = 0.5) { Scheduler::main().run_for(seconds, 10); }

  // Fills team slots only, so the board must not be longer than the team. Bench creatures are
  // removed, while the overflow stays as it was.
  void set_board(const Board& board) {
    for (MonsterRef& m : run().team) m = nullptr;
    for (MonsterRef& m : run().bench) m = nullptr;
    for (size_t i = 0; i < board.size(); ++i) run().team[i] = monster(board[i].first, board[i].second);
  }
  // Empty slots are skipped, so the result never holds a null and callers may dereference each
  // entry.
  std::vector<MonsterRef> owned() const {
    std::vector<MonsterRef> out;
    for (const MonsterList* list : {&_rm->data()->team, &_rm->data()->bench, &_rm->data()->overflow})
      for (const MonsterRef& m : *list)
        if (m) out.push_back(m);
    return out;
  }
  ItemRef record(const std::string& id) {
    const ItemRef item = _db->get_item_by_id(id);
    EXPECT_TRUE(item) << id;
    return item;
  }
  // Puts the item in the item slot, priced as the shop prices it, and buys it.
  ShopOutcome buy(const std::string& id) {
    shop().current_shop_items[4] = shop().price_shop_item(record(id));
    // The run's own copy of the shelf is matched to the changed one before the click.
    run().shop_content = shop().current_shop_items;
    const ShopOutcome outcome = shop().handle_slot_click(4);
    // Tickets and other effects that act on a later frame are done when this returns; a test that
    // needs the moment before clicks slot 4 itself.
    frames();
    return outcome;
  }
  // A missing key reads as 0 uses here and as a budget of 1 below, the values of a round in which
  // nothing has been bought.
  int uses() const { return dict_int32(_rm->data()->blackboard, run_keys::ITEMS_BOUGHT_THIS_ROUND, 0); }
  int budget() const { return dict_int32(_rm->data()->blackboard, run_keys::MAX_ITEMS_PER_ROUND, 1); }
  // Counts the creature slots alone and leaves out the item slot, so the full shelf gives
  // MONSTER_SLOTS and one creature taken gives one less.
  int creature_slots_filled() const {
    int n = 0;
    for (int i = 0; i < ShopManager::MONSTER_SLOTS; ++i)
      if (std::holds_alternative<MonsterRef>(_shop->current_shop_items[static_cast<size_t>(i)])) ++n;
    return n;
  }
  // The tiers of the five shelf slots (0 where a slot holds no creature).
  std::vector<int> shelf_tiers() const {
    // Covers the item slot as well, since a ticket fills that one with a creature too.
    std::vector<int> out;
    for (const ShelfContent& c : _shop->current_shop_items) {
      const auto* m = std::get_if<MonsterRef>(&c);
      out.push_back(m && *m ? (*m)->data->tier : 0);
    }
    return out;
  }

  std::unique_ptr<ShopManager> _shop;
  // Holds translated messages, not keys, so expected values go through tr() before they are
  // compared.
  std::vector<std::string> _errors;
  ConnectionSet _watching;
};

// The target lists in the table are indices into this board, such as 0 and 2 for the hot pepper.
// Changing a species or its place changes what those items highlight.
const Board DEFAULT_BOARD = {{"cinderfly", 1}, {"joltail", 1}, {"scorchimp", 1}};

// The predicate gets a dereferenced creature, so the list must hold no null, as owned() ensures.
int count_if_owned(const std::vector<MonsterRef>& mons, const std::function<bool(const MonsterInstance&)>& test) {
  return static_cast<int>(std::count_if(mons.begin(), mons.end(), [&](const MonsterRef& m) { return test(*m); }));
}

// The lower bound rejects the 0 that shelf_tiers() gives for a slot without a creature, so a
// half-filled shelf fails even though 0 is below the limit.
bool all_tiers_at_most(const std::vector<int>& tiers, int tier) {
  return std::all_of(tiers.begin(), tiers.end(), [tier](int t) { return t >= 1 && t <= tier; });
}

// --- Records. ---

TEST_F(ItemPlay, EveryRecordNamesARegisteredEffectAndReadsAsFinishedText) {
  // The potions have tests of their own.
  ASSERT_EQ(_db->items_db.size() - _db->get_potion_items().size(), 39u);
  // Potions are walked here too; only the count above leaves them out.
  for (const ItemRef& item : _db->items_db) {
    EXPECT_TRUE(ItemEffectRegistry::instance().contains(item->effect_script)) << item->id;
    // A lookup that fails would hand back the key itself, so a name equal to its key counts as
    // untranslated.
    EXPECT_NE(item->name(), item->name_key) << item->id << ": untranslated name";
    const std::string text = item->get_description();
    EXPECT_NE(text, "Description not set.") << item->id;
    EXPECT_EQ(text.find('{'), std::string::npos) << item->id << ": unfilled placeholder in " << text;
    EXPECT_EQ(text.find("item.effect."), std::string::npos) << item->id << ": untranslated " << text;
    EXPECT_GE(item->cost, 0) << item->id;
    // The price ceiling is twice the first round's base income plus ten gold for each tier, so a
    // tier 3 item may cost 30 more than the doubled income.
    EXPECT_LE(item->cost, RunManager::round_base_income(1) * 2 + item->tier * 10) << item->id;
  }
  const std::vector<std::string> berries = [&] {
    std::vector<std::string> ids;
    for (const ItemRef& item : _db->get_berry_items()) ids.push_back(item->id);
    return ids;
  }();
  // Compares the order as well as the ids, so a third berry or a changed order fails.
  EXPECT_EQ(berries, (std::vector<std::string>{"nana_berry", "pom_berry"}));
}

// --- One table over every record, through the real purchase. ---

struct ItemCase {
  // The defaults describe an item that is offered, highlights nothing, uses up one purchase and
  // gives no gold, so a case names just what differs from that.
  std::string id;
  // What can_appear_in_shop must answer after setup. The item is put on the shelf either way, so
  // an item that is not offered can still be bought and its refusal checked.
  bool offered = true;
  std::string_view refusal{};  // "" when it took effect
  std::vector<int> targets{};  // what the shop highlights while hovered
  int gold_gain = 0;           // gold the effect itself gives, beyond the price
  int uses_after = 1;          // "items_bought_this_round" afterwards
  int budget_after = 1;        // "max_items_per_round" afterwards
  // Runs after the common reset and before the first expectation, so it may overwrite anything the
  // reset put in place.
  std::function<void(ItemPlay&)> setup{};
  // Runs last, when the deferred frames have passed and the gold and item counters have been
  // checked.
  std::function<void(ItemPlay&)> check{};
};

class ItemTable : public ItemPlay {
 protected:
  // All cases of a table share one run and one shop. The board, round, lives, gold and the two
  // item counters are put back here; other state, such as the shop rank, carries over, and so the
  // apex bait case sets its own rank.
  void run_case(const ItemCase& c) {
    SCOPED_TRACE(c.id);
    set_board(DEFAULT_BOARD);
    run().current_round = 3;
    run().vitals().lives = 10;
    run().gold = 100;
    run().blackboard[std::string(run_keys::ITEMS_BOUGHT_THIS_ROUND)] = 0;
    run().blackboard[std::string(run_keys::MAX_ITEMS_PER_ROUND)] = 1;
    if (c.setup) c.setup(*this);
    const ItemRef item = record(c.id);
    // Both questions are asked before the purchase, because the item may change the very board
    // they depend on.
    EXPECT_EQ(item->can_appear_in_shop(run()), c.offered);
    EXPECT_EQ(item->get_targeted_team_indices(run()), c.targets);
    // Cleared after setup, so the list holds messages from this purchase alone.
    _errors.clear();
    const ShopOutcome outcome = buy(c.id);
    EXPECT_EQ(outcome.error_key, c.refusal);
    // A refusal for having nothing to use must cost neither gold nor a use; every other outcome
    // counts as a paid purchase.
    const bool charged = c.refusal != ShopManager::NOTHING_TO_USE_KEY;
    // For the red coin this is 100 minus its price plus 20; for an uncharged refusal it stays 100.
    EXPECT_EQ(run().gold, 100 - (charged ? item->cost : 0) + c.gold_gain);
    EXPECT_EQ(uses(), charged ? c.uses_after : 0);
    EXPECT_EQ(budget(), c.budget_after);
    if (!c.refusal.empty()) {
      // One message and no more: a refusal reported twice fails, as does one shown as a bare key.
      EXPECT_EQ(_errors, std::vector<std::string>{tr(c.refusal)});
    }
    if (c.check) c.check(*this);
  }
};

TEST_F(ItemTable, EveryItemThroughThePurchasePath) {
  const std::string_view NONE = ShopManager::NOTHING_TO_USE_KEY;
  // Counts creatures with at least one buff, not the buffs themselves, so two buffs on one
  // creature still count once.
  auto buffed_count = [](ItemPlay& t) {
    return count_if_owned(t.owned(), [](const MonsterInstance& m) { return m.has_any_permanent_buffs(); });
  };
  // Returns the check for a ticket of the given tier: five filled slots, none above the tier and
  // all exactly at it. The tier is captured by value because the check outlives this call.
  auto ticket = [](int tier) {
    return [tier](ItemPlay& t) {
      const std::vector<int> tiers = t.shelf_tiers();
      EXPECT_TRUE(all_tiers_at_most(tiers, tier)) << testing::PrintToString(tiers);
      // The shipped shop pool reaches tier 6 (the mythicals): every ticket fills with its own tier.
      EXPECT_EQ(std::count(tiers.begin(), tiers.end(), std::min(tier, 6)), 5) << "the highest tier the pool has";
    };
  };
  // Gifts, tickets and the lasso are checked for what waits or lies on the shelf after the
  // purchase; items that act on creatures are checked on the board. Designated fields must keep
  // the order in which ItemCase declares them.
  const std::vector<ItemCase> cases = {
      {.id = "cake", .check = [&](ItemPlay& t) { EXPECT_EQ(buffed_count(t), 2); }},
      {.id = "coupon",
       .check =
           [](ItemPlay& t) {
             for (int i = 0; i < ShopManager::MONSTER_SLOTS; ++i) {
               if (const auto* m = std::get_if<MonsterRef>(&t.shop().current_shop_items[static_cast<size_t>(i)])) {
                 // Compared with the record's own cost, so the discount is exactly 3 gold for each
                 // creature on the shelf, whatever was rolled.
                 EXPECT_EQ((*m)->get_gold_cost(), (*m)->data->cost - 3);
               }
             }
           }},
      {.id = "fake_coin", .check = [](ItemPlay& t) { EXPECT_EQ(t.run().free_rerolls, 1); }},
      {.id = "voucher",
       .setup = [](ItemPlay& t) { t.run().team[2] = nullptr; },
       .check = [](ItemPlay& t) { EXPECT_EQ(t.creature_slots_filled(), 3); }},
      {.id = "gray_chip",
       .check = [](ItemPlay& t) { EXPECT_EQ(dict_int(t.run().blackboard, run_keys::PENDING_WIN_BONUS, 0), 15); }},
      {.id = "green_stone",
       .targets = {1, 2},
       .check =
           [](ItemPlay& t) {
             // The count takes in the whole board, so the creature in slot 0 is part of it
             // although it is not a target.
             EXPECT_EQ(count_if_owned(t.owned(), [](const MonsterInstance& m) { return m.data->tier == 2; }), 2);
           }},
      {.id = "apex_bait",
       .setup = [](ItemPlay& t) { t.run().shop_rank = 3; },
       .check = [](ItemPlay& t) { EXPECT_EQ(t.run().shop_rank, 4); }},
      {.id = "feast", .targets = {0, 1, 2}, .check = [&](ItemPlay& t) { EXPECT_EQ(buffed_count(t), 3); }},
      {.id = "red_coin",
       .gold_gain = 20,
       .check =
           [](ItemPlay& t) {
             // The reset put lives at 10, so one has gone. The count of lost lives is not reset
             // between cases, so this must be the run's first loss.
             EXPECT_EQ(t.run().vitals().lives, 9);
             EXPECT_EQ(t.run().vitals().lives_lost, 1);
           }},
      {.id = "dowsing_rod",
       .check = [](ItemPlay& t) { EXPECT_FALSE(t.run().pending_reward.empty()) << "a common trinket gift waits"; }},
      {.id = "gray_ticket", .check = ticket(1)},
      {.id = "green_ticket", .check = ticket(2)},
      {.id = "nana_berry",
       .targets = {0},
       .uses_after = 0,
       .check = [](ItemPlay& t) { EXPECT_NEAR(t.run().team[0]->get_stat(Stat::COOLDOWN_SPEED), 0.05, 1e-9); }},
      {.id = "pom_berry",
       .targets = {0},
       .uses_after = 0,
       .check = [&](ItemPlay& t) { EXPECT_TRUE(t.run().team[0]->has_any_permanent_buffs()); }},
      {.id = "basic_candy",
       .targets = {0, 1, 2},
       .check =
           [](ItemPlay& t) {
             // All three are highlighted as possible targets, yet just one of them gains a level.
             EXPECT_EQ(count_if_owned(t.owned(), [](const MonsterInstance& m) { return m.level == 2; }), 1);
           }},
      {.id = "gold_powder",
       .check =
           [](ItemPlay& t) {
             // Summed over the board, because the item chooses who gets the bonus: 20 in all,
             // wherever it lands.
             int bonus = 0;
             for (const MonsterRef& m : t.owned()) bonus += m->get_permanent_sell_bonus();
             EXPECT_EQ(bonus, 20);
           }},
      {.id = "lucky_coin", .gold_gain = 3, .uses_after = 0},
      {.id = "battery_pack", .targets = {1}, .check = [&](ItemPlay& t) { EXPECT_EQ(buffed_count(t), 1); }},
      {.id = "black_sludge", .offered = false, .refusal = NONE},
      {.id = "blue_ticket", .check = ticket(3)},
      {.id = "hot_pepper", .targets = {0, 2}, .check = [&](ItemPlay& t) { EXPECT_EQ(buffed_count(t), 2); }},
      {.id = "mystic_pearl", .offered = false, .refusal = NONE},
      {.id = "shiny_pebble", .offered = false, .refusal = NONE},
      {.id = "coffee",
       .targets = {0},
       .check =
           [](ItemPlay& t) { EXPECT_EQ(dict_int(t.run().blackboard, run_keys::BONUS_START_OF_BATTLE_REPEATS, 0), 1); }},
      {.id = "focus_pill",
       .targets = {1},
       .check = [](ItemPlay& t) { EXPECT_NEAR(t.run().team[1]->get_stat(Stat::COOLDOWN_SPEED), 0.15, 1e-9); }},
      {.id = "lootbox",
       .check =
           [](ItemPlay& t) {
             // No creature of the default board has tier 5, so the one found came out of the box.
             EXPECT_EQ(count_if_owned(t.owned(), [](const MonsterInstance& m) { return m.data->tier == 5; }), 1);
           }},
      {.id = "recruiting_flyer",
       .check =
           [](ItemPlay& t) {
             // The default board is all level 1, so a level 3 creature can only be the recruit.
             EXPECT_EQ(
                 count_if_owned(t.owned(), [](const MonsterInstance& m) { return m.level == 3 && m.data->tier == 2; }),
                 1);
           }},
      {.id = "tote_bag", .budget_after = 3},
      {.id = "purple_gift",
       .check = [](ItemPlay& t) { EXPECT_FALSE(t.run().pending_reward.empty()) << "a super rare trinket gift waits"; }},
      {.id = "purple_ticket", .check = ticket(4)},
      {.id = "magic_lasso",
       .check =
           [](ItemPlay& t) {
             // Buying it only arms the lasso. The catch itself comes with a battle and has its own
             // tests below.
             EXPECT_TRUE(dict_bool(t.run().blackboard, std::string(RunData::MAGIC_LASSO_ARMED_KEY), false));
           }},
      {.id = "rare_candy", .targets = {0, 1, 2}},
      {.id = "golden_gift",
       .check = [](ItemPlay& t) { EXPECT_FALSE(t.run().pending_reward.empty()) << "a legendary trinket gift waits"; }},
      {.id = "golden_ticket", .check = ticket(5)},
      {.id = "black_feather",
       .check =
           [](ItemPlay& t) {
             // A cast shows itself by the permanent buff it leaves. One creature with a buff means
             // one creature made the extra cast.
             int casts = 0;
             for (const MonsterRef& m : t.owned()) casts += m->has_any_permanent_buffs() ? 1 : 0;
             EXPECT_EQ(casts, 1);
           }},
      {.id = "shiny_berry",
       .uses_after = 0,
       .check =
           [](ItemPlay& t) {
             EXPECT_EQ(count_if_owned(t.owned(), [](const MonsterInstance& m) { return m.is_shiny; }), 1);
           }},
      {.id = "ultra_candy", .offered = false, .refusal = NONE},
      {.id = "crimson_gift",
       .check = [](ItemPlay& t) { EXPECT_FALSE(t.run().pending_reward.empty()) << "a mythic trinket gift waits"; }},
      {.id = "crimson_ticket", .check = ticket(6)},
  };
  // Keeps the table complete: a newly shipped item that is not a potion needs a case here before
  // the test passes again.
  ASSERT_EQ(cases.size(), _db->items_db.size() - _db->get_potion_items().size());
  for (const ItemCase& c : cases) run_case(c);
}

TEST_F(ItemTable, CreatureItemsFindTheirTargetsWhenTheBoardHasThem) {
  // These items find nothing, or something else, on the default board, so each case first changes
  // the board to suit them.
  const std::vector<ItemCase> cases = {
      {.id = "ultra_candy",
       .targets = {1},
       .setup = [](ItemPlay& t) { t.run().team[1]->level_up(3); },
       .check = [](ItemPlay& t) { EXPECT_EQ(t.run().team[1]->level, 4); }},
      {.id = "rare_candy",
       .targets = {0},
       .setup =
           [](ItemPlay& t) {
             // Raising the other two leaves slot 0 as the only target, which makes the outcome
             // certain where the default board offers three.
             t.run().team[1]->level_up(2);
             t.run().team[2]->level_up(2);
           },
       .check = [](ItemPlay& t) { EXPECT_EQ(t.run().team[0]->level, 2); }},
      {.id = "mystic_pearl",
       .targets = {1, 6},
       .setup =
           [](ItemPlay& t) {
             // Target indices run on from the team to the bench: behind six team slots, bench slot
             // 0 is index 6.
             t.run().team[1]->add_extra_type(MonsterInstance::ALL_TYPE_ID);  // painted: every type
             t.run().bench[0] = t.monster("dribblet");
           },
       .check =
           [](ItemPlay& t) {
             EXPECT_TRUE(t.run().team[1]->has_any_permanent_buffs());
             EXPECT_TRUE(t.run().bench[0]->has_any_permanent_buffs());
             // The creature that was not a target must stay untouched, so the buff did not simply
             // go to the whole board.
             EXPECT_FALSE(t.run().team[0]->has_any_permanent_buffs());
           }},
      {.id = "pom_berry", .targets = {0}, .uses_after = 0, .setup = [](ItemPlay& t) { t.run().team[0] = nullptr; }},
  };
  for (const ItemCase& c : cases) run_case(c);
}

// --- Stones. ---

TEST_F(ItemPlay, TheGreenStoneKeepsSellValueFromRisingAndHasItsOpeningRoundsRule) {
  set_board({{"joltail", 2}});
  // The stone replaces the species by one of a higher tier, and without this bound it could be
  // used to turn gold into more gold.
  const int sell_before = run().team[0]->get_sell_value();
  ASSERT_TRUE(buy("green_stone").ok());
  EXPECT_EQ(run().team[0]->data->tier, 2);
  EXPECT_LE(run().team[0]->get_sell_value(), sell_before);

  const ItemRef stone = record("green_stone");
  // Being stocked and being usable are separate here: with no common on the board the stone may
  // appear in round 2, yet it cannot be used. From round 3 on it is not stocked either.
  set_board({{"cinderfly", 1}});
  run().current_round = 2;
  EXPECT_TRUE(stone->can_appear_in_shop(run())) << "stocked in the opening rounds without a common";
  EXPECT_FALSE(stone->is_usable(run(), shop().current_shop_items));
  run().current_round = 3;
  EXPECT_FALSE(stone->can_appear_in_shop(run()));
  // Round 1 alone would allow the stone, so this refusal comes from the level 4 creature on the
  // board.
  set_board({{"joltail", 4}});
  run().current_round = 1;
  EXPECT_FALSE(stone->can_appear_in_shop(run())) << "never beside a finished common";
}

// --- Replays. ---

TEST_F(ItemPlay, EverySeededItemPicksAlikeFromTheSameSavedRun) {
  // The levels are mixed because every item below has to take effect: on the default board, all at
  // level 1, the ultra candy finds no target.
  set_board({{"cinderfly", 1}, {"joltail", 1}, {"scorchimp", 1}, {"dribblet", 3}, {"venopuff", 1}});
  const Dict saved = run().to_dictionary();
  auto outcome = [&](const std::string& id) {
    // Each call loads its own copy from the one saved state, so a first use cannot influence the
    // second and any difference comes from the item's own choice.
    const RunRef copy = RunData::from_dictionary(saved);
    // Passives are not ready after loading until they are rebuilt, and effects may depend on them.
    copy->_rebuild_active_passives();
    ItemContext context{nullptr, copy.get(), false};
    EXPECT_TRUE(record(id)->execute_effect(context)) << id;
    // An empty slot is written as an empty object, so the position counts too: the same creature
    // in another slot makes the boards differ.
    Dict board = Dict::array();
    for (const MonsterList* list : {&copy->team, &copy->bench, &copy->overflow})
      for (const MonsterRef& m : *list) board.push_back(m ? m->serialize() : Dict::object());
    return board;
  };
  for (const std::string id :
       {"green_stone", "basic_candy", "gold_powder", "rare_candy", "black_feather", "shiny_berry", "ultra_candy"}) {
    // Both results come from the same saved run, so an item drawing from anything but the run's
    // own state would sooner or later differ here.
    EXPECT_EQ(outcome(id), outcome(id)) << id;
  }
}

// --- Tickets. ---

TEST_F(ItemPlay, ATicketRollsTheShelfOnTheNextFrameWithoutAdvancingTheShopSequence) {
  // Clicked directly and not through buy(), which would already run the frames and hide the moment
  // between payment and roll.
  shop().current_shop_items[4] = shop().price_shop_item(record("green_ticket"));
  ASSERT_TRUE(shop().handle_slot_click(4).ok());
  // Read after the purchase and before the roll, so the comparison below shows that the ticket's
  // roll neither advances the sequence nor makes the next reroll dearer.
  const int64_t seq = dict_int(run().blackboard, ShopManager::SHOP_ROLL_SEQ_KEY, 0);
  const int rerolls = shop().reroll_cost();
  frames();
  // Five creatures, the item slot included: the ticket's own place is filled as well.
  EXPECT_EQ(shelf_tiers(), (std::vector<int>{2, 2, 2, 2, 2}));
  EXPECT_EQ(dict_int(run().blackboard, ShopManager::SHOP_ROLL_SEQ_KEY, 0), seq);
  EXPECT_EQ(shop().reroll_cost(), rerolls);
  EXPECT_EQ(shelf_tiers().size(), run().shop_content.size());
  EXPECT_TRUE(std::holds_alternative<MonsterRef>(run().shop_content[4])) << "the shelf is saved with the run";
}

TEST_F(ItemPlay, ATicketWhoseShopIsGoneDoesNothing) {
  shop().current_shop_items[4] = shop().price_shop_item(record("gray_ticket"));
  ASSERT_TRUE(shop().handle_slot_click(4).ok());
  // Taken after the click, so the purchase itself is already in it and only the pending roll could
  // still change anything.
  const ShelfContents kept = run().shop_content;
  _shop.reset();
  frames();
  EXPECT_EQ(run().shop_content.size(), kept.size());
  // Compares the kind of content in each slot, creature, item or nothing, not which one it is.
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(run().shop_content[i].index(), kept[i].index()) << i;
}

// --- Chips, the lasso and the battle commit. ---

class ItemCommit : public ItemPlay {
 protected:
  // A battle is committed on a copy of the run, so the tests below look for its results on that
  // copy.
  RunRef committed_copy() { return _rm->data()->duplicate_deep(RunData::CopyMode::BATTLE); }
  // An empty id leaves its slot free, so a creature can be placed anywhere: four entries before
  // the dribblet put it in slot 4.
  RunRef opponent(const Board& board) {
    RunRef enemy = RunData::create_new();
    for (size_t i = 0; i < board.size(); ++i)
      if (!board[i].first.empty()) enemy->team[i] = monster(board[i].first, board[i].second);
    return enemy;
  }
};

TEST_F(ItemCommit, TwoChipsPayThirtyAfterAWinAndNothingOtherwise) {
  // Both passes go through the same run. Finding 30 and not 60 before the second battle shows that
  // the first pair of chips was used up.
  for (const bool won : {true, false}) {
    SCOPED_TRACE(won ? "won" : "lost");
    // Raised from the usual 1, since both chips are bought in one round.
    run().blackboard[std::string(run_keys::MAX_ITEMS_PER_ROUND)] = 2;
    ASSERT_TRUE(buy("gray_chip").ok());
    ASSERT_TRUE(buy("gray_chip").ok());
    EXPECT_EQ(dict_int(run().blackboard, run_keys::PENDING_WIN_BONUS, 0), 30);
    const RunRef copy = committed_copy();
    // Read from the copy, as the bonus is paid there.
    const int gold = copy->gold;
    _rm->commit_battle(copy, {.won = won});
    EXPECT_EQ(copy->gold, gold + (won ? 30 : 0));
    // The bonus lapses after a defeat as well, so it cannot wait for a later win.
    EXPECT_FALSE(copy->blackboard.contains(std::string(run_keys::PENDING_WIN_BONUS)));
    _rm->finish_watched_battle();
    // Finishing the battle may leave the manager with other run data, so the shop is built again
    // on what it holds now.
    open_shop();
  }
}

TEST_F(ItemCommit, TheLassoCatchArrivesAfterADefeatAndIsReadThroughTheCheckedReader) {
  ASSERT_TRUE(buy("magic_lasso").ok());
  // Slot 4 is the top middle and is preferred, so the dribblet is caught although the joltail in
  // slot 0 comes first.
  RunRef enemy = opponent({{"joltail", 1}, {"", 0}, {"", 0}, {"", 0}, {"dribblet", 2}});
  // A crafted upload: an impossible level and a bloated blackboard.
  enemy->team[4]->level = 99;
  for (int i = 0; i < 5000; ++i) enemy->team[4]->blackboard["junk_" + std::to_string(i)] = i;
  // The enemy is read while the battle is under way; the catch is handed to the commit later,
  // through lasso_copy.
  const MonsterRef caught = _rm->take_magic_lasso_catch(*enemy);
  ASSERT_TRUE(caught);
  EXPECT_EQ(_db->get_base_species_id(caught->data->id), "dribblet");
  EXPECT_LE(caught->level, MonsterInstance::MAX_LEVEL);
  // The catch must be a creature of its own, with the level brought down to the maximum and the
  // oversized blackboard cut.
  EXPECT_NE(caught.get(), enemy->team[4].get());
  EXPECT_LT(caught->blackboard.size(), 5000u);
  // The run keeps the catch under this key until the commit, which has to remove it together with
  // the armed flag.
  EXPECT_TRUE(run().blackboard.contains(std::string(RunData::DEFERRED_LASSO_KEY)));

  const RunRef copy = committed_copy();
  // One defeat does not end this run, so the commit must not lead to the summary.
  EXPECT_NE(_rm->commit_battle(copy, {.won = false, .lasso_copy = caught}), "run_summary");
  EXPECT_TRUE(copy->has_monster_on_board(caught.get()));
  EXPECT_FALSE(copy->blackboard.contains(std::string(RunData::MAGIC_LASSO_ARMED_KEY)));
  EXPECT_FALSE(copy->blackboard.contains(std::string(RunData::DEFERRED_LASSO_KEY)));
}

TEST_F(ItemCommit, TheLassoTakesTheFirstCreatureWhenTopMiddleIsEmptyAndWaitsForAnEndlessContinuation) {
  // Without a lasso the result is null, which also shows that the later catch comes from the
  // purchase.
  EXPECT_EQ(_rm->take_magic_lasso_catch(*opponent({{"joltail", 1}})), nullptr) << "nothing armed";
  ASSERT_TRUE(buy("magic_lasso").ok());
  const MonsterRef caught = _rm->take_magic_lasso_catch(*opponent({{"", 0}, {"venopuff", 1}}));
  ASSERT_TRUE(caught);
  EXPECT_EQ(caught->data->id, "venopuff");

  // One short of the target, so the win below ends the run and the catch has no next round to
  // arrive in.
  run().current_wins = RunManager::WIN_TARGET - 1;
  const RunRef copy = committed_copy();
  ASSERT_EQ(_rm->commit_battle(copy, {.won = true, .lasso_copy = caught}), "run_summary");
  ASSERT_EQ(_rm->finish_watched_battle(), "run_summary");
  // Counts in the overflow as well, because the catch may find the board full.
  auto venopuffs = [&] {
    int n = 0;
    for (const MonsterList* list : {&copy->team, &copy->bench, &copy->overflow})
      for (const MonsterRef& m : *list) n += m && m->data->id == "venopuff" ? 1 : 0;
    return n;
  };
  // Taken after the run has ended: the one venopuff more must come from going on in endless mode,
  // not from the commit.
  const int before = venopuffs();
  _rm->continue_in_endless_mode(copy);
  const int after = venopuffs();
  EXPECT_EQ(after, before + 1);
}

// --- Lives, echoes and budgets. ---

TEST_F(ItemPlay, TheRedCoinAtTwoLivesAndAtOne) {
  // The lowest number of lives at which the coin can still be paid for: one goes and one is left.
  run().vitals().lives = 2;
  ASSERT_TRUE(buy("red_coin").ok());
  EXPECT_EQ(run().vitals().lives, 1);
  // There is no price in this sum, so the coin itself costs nothing and the 20 gold come whole.
  EXPECT_EQ(run().gold, 100 + 20);
  const ItemRef coin = record("red_coin");
  EXPECT_FALSE(coin->can_appear_in_shop(run()));
  EXPECT_FALSE(coin->is_usable(run(), shop().current_shop_items));

  _errors.clear();
  // The third field marks the use as an echo. The same refusal is then made twice, silently for
  // the echo and with a message for the direct use, and neither may take the last life.
  ItemContext echo{&shop(), &run(), true};
  EXPECT_FALSE(coin->execute_effect(echo));
  EXPECT_TRUE(_errors.empty()) << "an echo's refusal stays hidden";
  ItemContext direct{&shop(), &run(), false};
  EXPECT_FALSE(coin->execute_effect(direct));
  EXPECT_EQ(_errors, std::vector<std::string>{tr("error.shop.not_enough_life")});
  EXPECT_EQ(run().vitals().lives, 1);
  EXPECT_EQ(tr("error.shop.not_enough_life"), "Not enough life!");
}

TEST_F(ItemPlay, TheLuckyCoinsEchoRaisesTheBudgetOnceItsUseWasGivenBack) {
  ASSERT_TRUE(buy("lucky_coin").ok());
  EXPECT_EQ(uses(), 0);
  // The purchase already gave its use back, so the count is 0 and the echo has none to return. It
  // raises the budget from 1 to 2 instead of taking the count below zero.
  ItemContext echo{&shop(), &run(), true};
  EXPECT_TRUE(record("lucky_coin")->execute_effect(echo));
  EXPECT_EQ(uses(), 0);
  EXPECT_EQ(budget(), 2);
  // Each effect gives 3 gold and the echo is not charged: the price is paid once and 6 gold come
  // in.
  EXPECT_EQ(run().gold, 100 - record("lucky_coin")->cost + 6);
}

TEST_F(ItemPlay, TwoToteBagsGiveFiveThenOneNextRound) {
  run().blackboard[std::string(run_keys::MAX_ITEMS_PER_ROUND)] = 1;
  ASSERT_TRUE(buy("tote_bag").ok());
  // The second purchase fits because the first raised the budget to 3; each bag adds two, so 1
  // becomes 3 and then 5.
  ASSERT_TRUE(buy("tote_bag").ok());
  EXPECT_EQ(budget(), 5);
  // Marks a round start as due, and then the round logic is run by hand. It brings the budget back
  // to 1, so the bags last for one round.
  run().pending_round_start = true;
  _rm->start_round_logic();
  EXPECT_EQ(budget(), 1);
}

TEST_F(ItemPlay, TheVoucherOnAFullBoardMergesOrOverflows) {
  set_board({});
  // Ten different species at level 2 fill six team and four bench slots and leave no free place.
  const std::vector<std::string> ids = {"bumblebolt", "guardiant", "joltail",  "magmite",  "mosslug",
                                        "panbud",     "pebbler",   "spinarai", "venopuff", "berroon"};
  for (size_t i = 0; i < ids.size(); ++i)
    (i < run().team.size() ? run().team[i] : run().bench[i - run().team.size()]) = monster(ids[i], 2);
  const size_t overflow_before = run().overflow.size();
  // Includes the overflow, so a creature that arrives without merging makes this count grow by
  // one.
  const int board_before = static_cast<int>(owned().size());
  ASSERT_TRUE(buy("voucher").ok());
  settle();
  // Which of the two happens depends on the creature the voucher takes. A merge leaves the total
  // as it was; otherwise the overflow has one more. A creature that vanished from the shelf would
  // also have to show up here.
  const bool merged = static_cast<int>(owned().size()) == board_before;
  const bool overflowed = run().overflow.size() == overflow_before + 1;
  EXPECT_TRUE(merged || overflowed);
  EXPECT_EQ(creature_slots_filled(), ShopManager::MONSTER_SLOTS - 1);
}

// --- A headless run. ---

TEST_F(ItemPlay, AHeadlessRunBuysItemsFromRealShelvesAcrossSavesAndReloads) {
  // Item kinds by effect script; a reload between purchases must neither lose
  // nor change what the items did.
  std::set<std::string> bought;
  // Eight rounds of fifteen shelves each give 120 chances to buy, with a save and reload after
  // each.
  for (int round = 0; round < 8; ++round) {
    run().pending_round_start = true;
    _rm->start_round_logic();
    // Lifts the rank to at least 2 in the first round and 9 in the last, but never lowers it, so
    // items that raise the rank keep their effect.
    run().shop_rank = std::max<int>(run().shop_rank, 2 + round);
    open_shop();
    for (int attempt = 0; attempt < 15; ++attempt) {
      // Topped up before each attempt, together with the item budget, so that neither gold nor the
      // budget stops a purchase.
      run().gold = 300;
      run().blackboard[std::string(run_keys::MAX_ITEMS_PER_ROUND)] = 99;
      // Points into the shelf itself, so it is only good until the shelf changes.
      const auto* slot = std::get_if<ItemRef>(&shop().current_shop_items[4]);
      if (slot && *slot && (*slot)->is_usable(run(), shop().current_shop_items)) {
        // Copied before the click, because the purchase and the frames after it replace what the
        // slot pointer refers to.
        const std::string id = (*slot)->id;
        shop().handle_slot_click(4);
        frames();
        settle();
        bought.insert(id);
      }
      // Save and reload: the reloaded run saves exactly as the saved one.
      const Dict saved = run().to_dictionary();
      const RunRef reloaded = RunData::from_dictionary(saved);
      reloaded->_rebuild_active_passives();
      // The shop still belongs to the old run, so it goes before the manager changes over to the
      // reloaded one.
      _shop.reset();
      _rm->set_data(reloaded);
      // Saving, loading and saving again must give the same data; anything an item left behind
      // that is not stored or not read back shows up here.
      EXPECT_EQ(reloaded->to_dictionary(), saved) << "round " << round << ", attempt " << attempt;
      open_shop();
      for (MonsterRef& m : run().bench) m = nullptr;  // room for creature items
      shop().reroll_shop();
      frames();
    }
  }
  // Counts different ids, so buying the same item again and again does not pass.
  EXPECT_GE(bought.size(), 10u) << testing::PrintToString(bought);
}

// --- Gifts. ---

TEST_F(ItemPlay, AKeptGiftThatCanNoLongerBeDrawnIsRefusedBeforeItIsPaidFor) {
  // Without tier-4 trinkets no such gift can be drawn.
  std::erase_if(_db->trinkets_db, [](const TrinketRef& t) { return t->tier == 4; });
  // The gift is put on the shelf although nothing can be drawn for it, like one that was kept
  // there from earlier. The refusal has to come before payment, so gold and uses stay untouched.
  const ShopOutcome outcome = buy("purple_gift");
  EXPECT_EQ(outcome.error_key, ShopManager::NOTHING_TO_USE_KEY);
  EXPECT_EQ(run().gold, 100);
  EXPECT_EQ(uses(), 0);
}

// Runs without the fixture: ids that name no creature, the empty one among them, need no loaded
// species to get the general line.
TEST(GiftLine, ItemGiftsShowTheGenericLineAndCreaturesTheirThanks) {
  EXPECT_EQ(gift_line_key("gift_item"), TRINKET_GIFT_LINE_KEY);
  EXPECT_EQ(gift_line_key(""), TRINKET_GIFT_LINE_KEY);
}

// Here the shipped species are loaded, so a real species id is told apart from the id used for
// item gifts.
TEST_F(ItemPlay, GiftLinesNameASpeciesOnlyForCreatureGivers) {
  EXPECT_EQ(gift_line_key("joltail"), MONSTER_GIFT_LINE_KEY);
  EXPECT_EQ(gift_line_key("gift_item"), TRINKET_GIFT_LINE_KEY);
}

}  // namespace
}  // namespace kelvari
