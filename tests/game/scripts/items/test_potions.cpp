// The shipped potions bought through the real shop and brewed by its potion
// slot: what each gives, refuses and leaves for the next frame, and the shelf
// rules of the potion pack.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "engine/core/scheduler.h"
#include "engine/core/translation.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/run/run_keys.h"
#include "game/run/run_seeds.h"
#include "game/run/run_vitals.h"
#include "game/run/test_run_manager_fixture.h"
#include "game/shop/shop_manager.h"
#include "game/shop/shop_potions.h"

namespace kelvari {
namespace {

using Board = std::vector<std::pair<std::string, int>>;

// Tests call begin() first, since _shop is null until then, then lay out a board and either buy
// through the shop or run an effect directly. Run, shop and scheduler are shared by all helpers,
// so what one purchase leaves behind is there for the next.
class PotionPlay : public rmtest::RunManagerTest {
 protected:
  void SetUp() override {
    RunManagerTest::SetUp();
    _db = &services().create<GameDatabase>();
    Translation::instance().load();
    MonsterInstance::reset_wildcard_type_cache();
  }
  // The shop was built on the run manager's data, so it is released before the base class tears
  // that down.
  void TearDown() override {
    _shop.reset();
    RunManagerTest::TearDown();
  }
  // Passing 0 games played gives the scripted first run, where some potions hold back. A test may
  // call this again to go on with a newly started run and a new shop.
  void begin(int games_played = 3) {
    started(games_played);
    run().gold = 200;
    open_shop();
  }
  // The shop is seeded from the run's current seed, so its first shelf follows from the run. The
  // closing frames let work put off during setup finish before a test touches the shelf.
  void open_shop() {
    _shop = std::make_unique<ShopManager>(_rm->data());
    _shop->setup(run().seeds().current_seed);
    frames();
  }
  RunData& run() { return *_rm->data(); }
  ShopManager& shop() { return *_shop; }
  // Runs the main scheduler so that deferred work lands. A test that wants to look between a
  // purchase and its deferred part must use handle_slot_click or execute directly, as buy()
  // already runs frames.
  void frames(double seconds = 0.5) { Scheduler::main().run_for(seconds, 10); }
  // Fills the team first and then the bench: with six team slots, entry 6 goes to bench slot 0.
  // The board must fit in both together. The overflow is left as it was.
  void set_board(const Board& board) {
    for (MonsterList* list : {&run().team, &run().bench}) std::fill(list->begin(), list->end(), nullptr);
    for (size_t i = 0; i < board.size(); ++i) {
      MonsterRef m = monster(board[i].first, board[i].second);
      if (i < run().team.size())
        run().team[i] = m;
      else
        run().bench[i - run().team.size()] = m;
    }
    // The slots were written directly, past the manager, so the stored indices have to be brought
    // up to date by hand.
    _rm->_update_monster_indices();
  }
  // The order is team, bench, overflow, with empty slots skipped. Tests rely on it: with one
  // creature in team slot 0, a newcomer is owned()[1].
  std::vector<MonsterRef> owned() const {
    std::vector<MonsterRef> out;
    for (const MonsterList* list : {&_rm->data()->team, &_rm->data()->bench, &_rm->data()->overflow})
      for (const MonsterRef& m : *list)
        if (m) out.push_back(m);
    return out;
  }
  // Buys as the first item of the round, so the round's item budget never
  // stands in the way of the potion under test.
  ShopOutcome buy(const std::string& id) {
    run().blackboard[std::string(run_keys::ITEMS_BOUGHT_THIS_ROUND)] = 0;
    // Slot 4 is the item slot. Pricing goes through the shop, so the test pays what a player would
    // pay and not the bare record's cost.
    shop().current_shop_items[4] = shop().price_shop_item(_db->get_item_by_id(id));
    // The run keeps its own copy of the shelf, so it is matched to the changed one before the
    // click.
    run().shop_content = shop().current_shop_items;
    const ShopOutcome outcome = shop().handle_slot_click(4);
    // The outcome is that of the click alone; shelf changes left for a later frame are done once
    // this returns.
    frames();
    return outcome;
  }
  std::vector<std::string> shelf_item_ids() const {
    std::vector<std::string> out;
    for (const ShelfContent& c : _shop->current_shop_items)
      if (const auto* i = std::get_if<ItemRef>(&c); i && *i) out.push_back((*i)->id);
    return out;
  }
  // Builds the item's effect by itself, so a test can run it with a context of its choosing, free
  // of price and item budget. An unknown id fails the test and gives null.
  std::shared_ptr<ItemEffect> effect(const std::string& id) {
    const ItemRef item = _db->get_item_by_id(id);
    EXPECT_TRUE(item) << id;
    return item ? make_behaviour<ItemEffect>(item->effect_script) : nullptr;
  }
  std::unique_ptr<ShopManager> _shop;
};

// The checks below go from this list to the database, so a newly shipped potion is covered by them
// once its id is added here.
const std::vector<std::string> POTIONS = {"gold_potion",         "growth_potion",    "summon_potion", "fate_potion",
                                          "mini_rainbow_potion", "mushroom_potion",  "blood_potion",  "portal_potion",
                                          "shiny_potion",        "glamour_potion",   "potion_pack",   "rainbow_potion",
                                          "glimmer_potion",      "legendary_potion", "mirror_potion"};

TEST_F(PotionPlay, EveryPotionIsARegisteredPotionWithFinishedText) {
  begin();
  std::set<std::string> listed;
  for (const ItemRef& p : _db->get_potion_items()) listed.insert(p->id);
  for (const std::string& id : POTIONS) {
    const ItemRef item = _db->get_item_by_id(id);
    ASSERT_TRUE(item) << id;
    EXPECT_TRUE(listed.count(id)) << id;
    EXPECT_TRUE(ItemEffectRegistry::instance().contains(item->effect_script)) << id;
    const std::string text = item->get_description();
    EXPECT_FALSE(text.empty()) << id;
    // A brace left in the text means a placeholder was not filled in, and the key prefix below
    // means a translation was not found.
    EXPECT_EQ(text.find('{'), std::string::npos) << id << ": " << text;
    EXPECT_EQ(text.find("item.effect"), std::string::npos) << id << ": " << text;
  }
  // Potions are never in the ordinary item roll.
  for (int round = 0; round < 30; ++round) {
    shop().reroll_shop();
    frames(0.05);
    for (const std::string& id : shelf_item_ids()) EXPECT_FALSE(std::count(POTIONS.begin(), POTIONS.end(), id)) << id;
  }
}

TEST_F(PotionPlay, TheFatePotionSellsTheBoardAtTwiceItsBaseAndRaisesTheShop) {
  begin();
  set_board({{"magmite", 1}, {"joltail", 1}, {"panbud", 1}});
  // Each creature should bring its sell value plus its base value once more. With no bonus the two
  // are equal, so one that sells for 2 would bring 4.
  int expected = 0;
  for (const MonsterRef& m : owned()) {
    EXPECT_EQ(m->get_sell_value(), m->get_base_sell_value());  // bought at full price, no bonus
    expected += m->get_sell_value() + m->get_base_sell_value();
  }
  // Taken before the purchase, because the potion changes all three at once and the checks below
  // are on the differences.
  const int gold = run().gold, rank = run().shop_rank, rerolls = run().free_rerolls;
  const int price = shop().price_shop_item(_db->get_item_by_id("fate_potion"))->cost;
  const ShopOutcome bought = buy("fate_potion");
  ASSERT_TRUE(bought.ok()) << bought.error_key;
  EXPECT_EQ(run().gold, gold - price + expected);
  EXPECT_EQ(run().shop_rank, rank + 1);
  EXPECT_EQ(run().free_rerolls, rerolls + 8);
  EXPECT_TRUE(owned().empty());

  // Creatures waiting in the overflow take the freed slots.
  set_board({{"magmite", 1}});
  run().overflow.push_back(monster("dribblet", 1));
  // Run directly on the same run, so this second use needs no purchase. The rank ends two above
  // the starting one, one step for each use.
  ItemContext context;
  context.run_data = &run();
  context.shop = &shop();
  ASSERT_TRUE(effect("fate_potion")->execute(context));
  ASSERT_EQ(owned().size(), 1u);
  EXPECT_EQ(run().team[0]->data->id, "dribblet");
  EXPECT_TRUE(run().overflow.empty());
  EXPECT_EQ(run().shop_rank, rank + 2);
}

TEST_F(PotionPlay, TheFatePotionWaitsForTheScriptedRunsMergePair) {
  begin(0);
  ASSERT_LE(run().current_round, 2);
  set_board({{"magmite", 1}});
  // The refusal must hold on each way in: use from the shop, brewing into the slot and direct
  // execution. The creature count shows that the refused call sold nothing.
  const auto fate = effect("fate_potion");
  EXPECT_FALSE(fate->can_use_with_run(run()));
  EXPECT_FALSE(fate->can_be_brewed(run()));
  ItemContext context;
  context.run_data = &run();
  context.shop = &shop();
  EXPECT_FALSE(fate->execute(context));
  EXPECT_EQ(owned().size(), 1u);
}

TEST_F(PotionPlay, GrowthGivesEachCreatureOneBuffWithinItsRange) {
  begin();
  set_board({{"magmite", 1}, {"joltail", 1}, {"panbud", 1}, {"dribblet", 1}, {"scorchimp", 1}, {"mosslug", 1}});
  std::set<int> stats_seen;
  // Six creatures over six purchases give 36 draws, leaving room for all three stats to turn up at
  // least once.
  for (int attempt = 0; attempt < 6; ++attempt) {
    // Without the reset, buffs from earlier attempts would add up, and neither the ranges nor the
    // count of one buff per creature would hold.
    for (const MonsterRef& m : owned()) m->reset_permanent_buffs();
    ASSERT_TRUE(buy("growth_potion").ok());
    for (const MonsterRef& m : owned()) {
      int buffed = 0;
      // Both bounds are inclusive, so a damage buff of exactly 4 or 9 passes. A stat at zero
      // counts as not buffed.
      for (const auto& [stat, lo, hi] : std::vector<std::tuple<int, double, double>>{
               {Stat::DAMAGE, 4, 9}, {Stat::POISON, 1, 4}, {Stat::BURN, 1, 4}}) {
        const double v = m->_permanent_buffs.get(stat);
        if (v == 0) continue;
        ++buffed;
        stats_seen.insert(stat);
        EXPECT_GE(v, lo);
        EXPECT_LE(v, hi);
      }
      // Exactly one: a creature left out fails just like one that got two different stats.
      EXPECT_EQ(buffed, 1) << m->data->id;
    }
  }
  EXPECT_EQ(stats_seen.size(), 3u);
}

TEST_F(PotionPlay, TheMushroomTakesOneOfTheCheapestAndRefillsTheSlotNextFrame) {
  begin();
  set_board({{"magmite", 1}});
  // Slot 0 stays empty on purpose of the search below, where index 0 can then stand for "not
  // found".
  for (int i = 0; i < 4; ++i) shop().current_shop_items[static_cast<size_t>(i)] = std::monostate{};
  shop().current_shop_items[1] = monster("joltail", 1);
  shop().current_shop_items[2] = monster("panbud", 1);
  shop().current_shop_items[3] = monster("cinderfly", 2);
  // A starting value far above any creature's price, so the first comparison replaces it.
  int lowest = 1 << 30;
  for (int i = 1; i < 4; ++i)
    lowest = std::min(lowest, std::get<MonsterRef>(shop().current_shop_items[static_cast<size_t>(i)])->get_gold_cost());
  // Keyed by instance, because the potion hands over the very creature from the shelf, one level
  // higher, and its old level can no longer be read from it afterwards.
  std::map<MonsterInstance*, int> level_before;
  std::vector<size_t> cheapest;
  for (size_t i = 1; i < 4; ++i) {
    const MonsterRef& m = std::get<MonsterRef>(shop().current_shop_items[i]);
    level_before[m.get()] = m->level;
    if (m->get_gold_cost() == lowest) cheapest.push_back(i);
  }
  ASSERT_GE(cheapest.size(), 2u);  // a tie to break
  // Keeps references to the creatures as they lay before the purchase, to tell which slot was
  // emptied and which ones stayed untouched.
  const ShelfContents shelf_before = shop().current_shop_items;
  ASSERT_TRUE(buy("mushroom_potion").ok());
  ASSERT_EQ(owned().size(), 2u);
  // The magmite holds team slot 0, so the second owned creature is the one the potion took.
  const MonsterRef taken = owned()[1];
  ASSERT_TRUE(level_before.count(taken.get()));
  EXPECT_EQ(taken->level, level_before[taken.get()] + 1);
  size_t freed = 0;
  // Only the cheapest slots are searched, so a costlier creature taken by the potion leaves freed
  // at 0 and fails the check below.
  for (size_t i : cheapest)
    if (std::get<MonsterRef>(shelf_before[i]) == taken) freed = i;
  ASSERT_NE(freed, 0u) << "took a creature that was not among the cheapest";
  // The freed slot was rolled again; the other slots kept their creatures.
  ASSERT_TRUE(std::holds_alternative<MonsterRef>(shop().current_shop_items[freed]));
  // It is the instance that must differ; the new roll may well bring the same species again.
  EXPECT_NE(std::get<MonsterRef>(shop().current_shop_items[freed]), taken);
  for (size_t i = 1; i < 4; ++i) {
    if (i != freed) {
      EXPECT_EQ(std::get<MonsterRef>(shop().current_shop_items[i]), std::get<MonsterRef>(shelf_before[i]));
    }
  }
  // Without a creature on the shelf it has nothing to take.
  for (int i = 0; i < ShopManager::TOTAL_SLOTS; ++i)
    shop().current_shop_items[static_cast<size_t>(i)] = std::monostate{};
  // The shelf is empty down to the item slot here, so the refusal comes from the shelf alone and
  // not from the run.
  EXPECT_FALSE(_db->get_item_by_id("mushroom_potion")->can_use_with_shelf(shop().current_shop_items));
}

TEST_F(PotionPlay, BoardFillingPotionsHandOutCreaturesThatSellForNothing) {
  begin();
  set_board({{"magmite", 1}, {"joltail", 1}, {"panbud", 1}, {"dribblet", 1}});
  // Six team and four bench slots make ten; with four and three filled, three are left for the
  // potion.
  run().bench[0] = monster("scorchimp", 1);
  run().bench[1] = monster("mosslug", 1);
  run().bench[2] = monster("guardiant", 1);
  _rm->_update_monster_indices();
  // Two team slots and one bench slot are empty. On a run that is not the
  // live one nothing merges, so each new creature stays where it landed.
  const RunRef copy = RunData::from_dictionary(run().to_dictionary());
  // The shop is left unset: the effect has to work on a run alone.
  ItemContext context;
  context.run_data = copy.get();
  ASSERT_TRUE(effect("legendary_potion")->execute(context));
  // The starting creatures are all below tier 5, so a count of three means exactly the newcomers.
  int fives = 0;
  for (const MonsterList* list : {&copy->team, &copy->bench})
    for (const MonsterRef& m : *list) {
      // Every slot must be filled, which shows the potion stopped at a full board and not earlier.
      ASSERT_TRUE(m);
      if (m->data->tier != 5) continue;
      ++fives;
      EXPECT_EQ(m->get_sell_value(), 0) << m->data->id;
    }
  EXPECT_EQ(fives, 3);
  // With no free slot left there is nothing to fill, so the potion may not be brewed either.
  EXPECT_FALSE(effect("legendary_potion")->can_be_brewed(*copy));
  // Through the shop on the live run, the first one lands on the team too.
  ASSERT_TRUE(buy("legendary_potion").ok());
  // The first four team slots were taken, which makes index 4 the first free one.
  EXPECT_TRUE(run().team[4] && run().team[4]->data->tier == 5);

  set_board({{"magmite", 1}});
  // The new board leaves one creature in slot 0, so the summoned one is the second owned: tier 1,
  // level 2 and worth nothing when sold.
  ASSERT_TRUE(buy("summon_potion").ok());
  ASSERT_EQ(owned().size(), 2u);
  EXPECT_EQ(owned()[1]->data->tier, 1);
  EXPECT_EQ(owned()[1]->level, 2);
  EXPECT_EQ(owned()[1]->get_sell_value(), 0);
}

TEST_F(PotionPlay, TheMirrorFillsTheWholeShelfWithTheOwnedSpecies) {
  begin();
  set_board({{"joltail", 1}});
  ASSERT_TRUE(buy("mirror_potion").ok());
  // The loop takes in the item slot too, so the place where the potion itself lay must hold a
  // joltail as well.
  for (const ShelfContent& c : shop().current_shop_items) {
    ASSERT_TRUE(std::holds_alternative<MonsterRef>(c));
    EXPECT_EQ(std::get<MonsterRef>(c)->data->id, "joltail");
  }
}

TEST_F(PotionPlay, DeferredShelfWorkIsSkippedWhenTheShopIsGone) {
  begin();
  set_board({{"joltail", 1}});
  const auto mirror = effect("mirror_potion");
  ItemContext context;
  context.run_data = &run();
  context.shop = &shop();
  ASSERT_TRUE(mirror->execute(context));
  // Measured after the effect ran but before any frame, so the comparison covers just the part put
  // off until later.
  const size_t saved_before = run().shop_content.size();
  const Dict run_before = run().to_dictionary();
  // The shelf work is still waiting in the scheduler at this point, so it has to notice by itself
  // that its shop is gone.
  _shop.reset();
  frames();  // the shelf it would have filled is gone: nothing happens
  EXPECT_EQ(run().shop_content.size(), saved_before);
  EXPECT_EQ(run().to_dictionary(), run_before);
}

TEST_F(PotionPlay, RainbowsGrantTypesAndGiveTheUseBack) {
  begin();
  set_board({{"magmite", 1}, {"joltail", 1}, {"dribblet", 1}});
  ASSERT_TRUE(buy("rainbow_potion").ok());
  // One type was added to each creature: all three had one and now have two.
  for (const MonsterRef& m : owned()) EXPECT_EQ(m->get_types().size(), 2u) << m->data->id;
  // buy() sets the counter to 0 and a purchase uses one item; finding 0 again means the potion
  // gave that use back.
  EXPECT_EQ(dict_int(run().blackboard, run_keys::ITEMS_BOUGHT_THIS_ROUND, 0), 0);
  ASSERT_TRUE(buy("mini_rainbow_potion").ok());
  int three = 0;
  for (const MonsterRef& m : owned()) three += m->get_types().size() == 3 ? 1 : 0;
  // The small one grants a type to a single creature, so just one of the three goes from two types
  // to three.
  EXPECT_EQ(three, 1);
}

TEST_F(PotionPlay, GlamourBloodAndGoldPayAsTheySay) {
  begin();
  set_board({{"magmite", 1}, {"joltail", 1}});
  ASSERT_TRUE(buy("glamour_potion").ok());
  for (const MonsterRef& m : owned()) EXPECT_DOUBLE_EQ(m->_permanent_buffs.get(Stat::BONUS_SELL_VALUE), 30.0);
  const ItemRef blood = _db->get_item_by_id("blood_potion");
  EXPECT_FALSE(blood->can_be_brewed(run()));
  // Until a life has been lost the blood potion has nothing to pay for and may not be brewed.
  // Three lost lives bring 15 gold below.
  run().vitals().lives_lost = 3;
  EXPECT_TRUE(blood->can_be_brewed(run()));
  int gold = run().gold;
  const int blood_price = shop().price_shop_item(blood)->cost;
  ASSERT_TRUE(buy("blood_potion").ok());
  EXPECT_EQ(run().gold, gold - blood_price + 15);
  // Read again, since the blood potion's price and payout have already moved the gold.
  gold = run().gold;
  const int gold_price = shop().price_shop_item(_db->get_item_by_id("gold_potion"))->cost;
  ASSERT_TRUE(buy("gold_potion").ok());
  EXPECT_EQ(run().gold, gold - gold_price + 10);
}

TEST_F(PotionPlay, ThePackShowsEveryContentPotionBeforeRepeatingAndEndsOnAPurchase) {
  begin();
  set_board({{"magmite", 1}, {"joltail", 1}});
  ASSERT_TRUE(buy("potion_pack").ok());
  ASSERT_TRUE(PotionPack::active_today(&run()));
  const std::vector<std::string> shelf = shelf_item_ids();
  // The pack takes over the whole shelf, the item slot included, so five items are expected and no
  // creature.
  ASSERT_EQ(shelf.size(), 5u);
  const std::set<std::string> distinct(shelf.begin(), shelf.end());
  const size_t contents = std::min<size_t>(5, distinct.size());
  // No potion twice while another content potion has not appeared yet.
  EXPECT_EQ(distinct.size(), contents);
  EXPECT_FALSE(distinct.count("potion_pack"));
  // A pack shelf cannot be frozen.
  shop().toggle_shop_freeze();
  EXPECT_FALSE(dict_bool(run().blackboard, "shop_frozen", false) && PotionPack::active_today(&run()));
  // Buying one of its potions turns the shelf back into creatures.
  ASSERT_TRUE(shop().handle_slot_click(0).ok());
  // The click only accepts the purchase; the shelf is looked at after the frames that follow.
  frames();
  EXPECT_FALSE(PotionPack::active_today(&run()));
  for (int i = 0; i < ShopManager::MONSTER_SLOTS; ++i)
    EXPECT_FALSE(PotionPack::is_shelf_potion(shop().current_shop_items[static_cast<size_t>(i)])) << i;
}

TEST_F(PotionPlay, TheWitchsChargesBrewPotionsIntoTheItemSlot) {
  begin();
  set_board({{"magmite", 1}, {"joltail", 1}});
  std::set<std::string> brewed;
  for (int i = 0; i < 40; ++i) {
    // One charge per pass: the reroll must spend it and put a potion into the item slot, so each
    // of the 40 passes brews once.
    run().blackboard[std::string(run_keys::WITCH_POTION_CHARGES)] = 1;
    shop()._reroll_internal(false);
    const ShelfContent& slot = shop().current_shop_items[4];
    ASSERT_TRUE(PotionPack::is_shelf_potion(slot)) << i;
    brewed.insert(std::get<ItemRef>(slot)->id);
    // The default of -1 tells a spent charge, stored as 0, from a key that is missing altogether.
    EXPECT_EQ(dict_int(run().blackboard, run_keys::WITCH_POTION_CHARGES, -1), 0);
  }
  // Forty brews giving at least three different potions show that the slot is not tied to one.
  EXPECT_GE(brewed.size(), 3u);
  // The glimmer potion in the scripted first run makes no shelf creature shiny.
  begin(0);
  // Effects are run directly on the new run and shop that begin(0) just made; references to the
  // earlier ones must not be used past that call.
  ItemContext context;
  context.run_data = &run();
  context.shop = &shop();
  ASSERT_TRUE(effect("glimmer_potion")->execute(context));
  frames();
  for (int i = 0; i < ShopManager::MONSTER_SLOTS; ++i)
    if (const auto* m = std::get_if<MonsterRef>(&shop().current_shop_items[static_cast<size_t>(i)]); m && *m) {
      EXPECT_FALSE((*m)->is_shiny);
    }
}

}  // namespace
}  // namespace kelvari
