/*
 * Checks what the shop puts in a slot, using small content trees and live runs. The first group
 * rolls a whole shelf and reads its last slot, where counters on the run's blackboard decide
 * between a creature, a berry and a potion. The second rolls only the item slot over many seeds
 * and compares the offers with an expected set. Some tests replay the random generator beside the
 * shop, so they depend on the number and order of its draws: an added or moved draw breaks them
 * even if the odds stay the same.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/model/ability.h"
#include "game/model/item_effect.h"
#include "game/model/passive.h"
#include "game/run/run_fixture.h"
#include "game/run/run_trinkets.h"
#include "game/services/signal_bus.h"
#include "game/shop/shop_manager.h"

namespace kelvari::runtest {
namespace {

class ShopTestPotion : public PotionEffect {};
class ShopTestBerry : public BerryEffect {};
KELVARI_REGISTER_ITEM_EFFECT(ShopTestPotion, "shoptest_potion");
KELVARI_REGISTER_ITEM_EFFECT(ShopTestBerry, "shoptest_berry");

class ShopTestLuckyCharm : public Passive {
 public:
  // The bonus is added to 1 before it multiplies the base chance, so 19 gives 20 times
  // SHINY_CHANCE, the factor the test below uses.
  double on_get_shiny_chance_bonus() override { return 19.0; }
};
KELVARI_REGISTER_PASSIVE(ShopTestLuckyCharm, "shoptest_lucky");

// One tier-1 species, a plain item, two potions (tiers 1 and 2) and two berries.
const testkit::ContentTree& charge_content() {
  // Built on first use and kept until the program ends, so each test's database reads the same
  // tree without writing the files again.
  static const std::unique_ptr<testkit::ContentTree> built = [] {
    auto tree = std::make_unique<testkit::ContentTree>();
    tree->put("game/sets/starter.json", testkit::ContentTree::set("starter"));
    tree->put("game/monsters/type_data/fire.json", Dict{{"kind", "type"}, {"id", "fire"}});
    tree->put("game/monsters/species_data/s1.json", testkit::ContentTree::species("s1", 1, {"starter"}, {"fire"}));
    auto item = [&](const std::string& id, int tier, const std::string& script) {
      Dict d{{"kind", "item"}, {"id", id}, {"tier", tier}, {"cost", 4}};
      // Plain items get no "effect_script" key at all rather than an empty one.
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
    _db = &services().create<GameDatabase>(charge_content().root());
    services().create<SignalBus>();
    _run = make_live_run();
    _run->blackboard["items_bought_this_round"] = 1;  // the round's one item is spent
  }

  // A fresh roll of the shelf (a saved shelf would be restored instead).
  std::string last_slot() {
    _run->shop_content.clear();
    ShopManager shop(_run);
    shop.setup(5);
    const ShelfContent& c = shop.current_shop_items[4];
    // A slot can hold a null reference, so each branch tests the pointer before using it; a null
    // or empty slot reads as "-".
    if (const auto* i = std::get_if<ItemRef>(&c); i && *i) return (*i)->id;
    if (const auto* m = std::get_if<MonsterRef>(&c); m && *m) return "monster";
    return "-";
  }

  GameDatabase* _db = nullptr;
  RunRef _run;
};

TEST_F(ShopCharges, ASpentBudgetStillOffersAPotionOrBerryWhileChargesLast) {
  ASSERT_EQ(_db->get_potion_items().size(), 2U);
  ASSERT_EQ(_db->get_berry_items().size(), 2U);
  EXPECT_EQ(last_slot(), "monster");

  // One charge pays for one berry. The roll brings it down to 0, so the potion roll below can't be
  // answered with a berry.
  _run->blackboard["berroon_berry_charges"] = 1;
  const std::string berry = last_slot();
  EXPECT_TRUE(berry == "b1" || berry == "b2") << berry;
  EXPECT_EQ(_run->blackboard["berroon_berry_charges"], 0);

  _run->blackboard["witch_potion_charges"] = 1;
  EXPECT_EQ(last_slot(), "p1") << "tier 1 odds brew the tier-1 potion";
  EXPECT_EQ(_run->blackboard["witch_potion_charges"], 0);
  // The id is stored together with the round, which is what lets the next round tell a fresh
  // repeat from an old one.
  EXPECT_EQ(_run->blackboard["witch_last_potion"], (Dict{{"id", "p1"}, {"round", _run->current_round}}));
}

TEST_F(ShopCharges, YesterdaysPotionIsNotBrewedAgainWhileAnotherCanBe) {
  _run->current_round = 4;
  _run->blackboard["witch_potion_charges"] = 1;
  // p1 was brewed in round 3 and the run is in round 4, so p1 is passed over, leaving p2 as the
  // only other potion in this content.
  _run->blackboard["witch_last_potion"] = Dict{{"id", "p1"}, {"round", 3}};
  EXPECT_EQ(last_slot(), "p2");
}

TEST_F(ShopCharges, ABudgetOfZeroRollsACreatureEvenWithCharges) {
  // A maximum of 0 differs from a spent budget: charges get past the latter but not the former,
  // and they are kept, still 3 after the roll.
  _run->blackboard["max_items_per_round"] = 0;
  _run->blackboard["items_bought_this_round"] = 0;
  _run->blackboard["berroon_berry_charges"] = 3;
  _run->blackboard["witch_potion_charges"] = 3;
  EXPECT_EQ(last_slot(), "monster");
  EXPECT_EQ(_run->blackboard["berroon_berry_charges"], 3);
}

TEST_F(ShopCharges, ItemUsesLeftCountOneMoreForABerryOrPotionOnTheShelf) {
  const ShelfContent berry = _db->get_item_by_id("b1");
  const ShelfContent plain = _db->get_item_by_id("i1");
  // With the round's item already bought, the plain item has 0 uses left and the berry 0 + 1.
  EXPECT_EQ(ShopManager::get_item_uses_left(*_run, berry), 1);
  EXPECT_EQ(ShopManager::get_item_uses_left(*_run, plain), 0);
  _run->blackboard["items_bought_this_round"] = 0;
  _run->blackboard["max_items_per_round"] = 2;
  EXPECT_EQ(ShopManager::get_item_uses_left(*_run, plain), 2);
  _run->blackboard["max_items_per_round"] = 0;
  // The extra use disappears together with the budget, in line with the roll that offers only a
  // creature at a maximum of 0.
  EXPECT_EQ(ShopManager::get_item_uses_left(*_run, berry), 0);
}

TEST_F(ShopCharges, AShinyBonusOfNineteenMakesOneCreatureInTenShiny) {
  _run->trinkets().held = {"t_lucky"};
  // The held list was written directly, so the passives are rebuilt by hand to bring the charm's
  // bonus into play.
  _run->_rebuild_active_passives();
  int announced = 0;
  ScopedConnection bus(SignalBus::get().shiny_spawned.connect([&] { ++announced; }));
  ShopManager shop(_run);
  // The slot is rolled without setup(), so the pool it draws from is prepared here.
  shop.rebuild_spawn_pool();
  int shinies = 0;
  int only_with_bonus = 0;  // draws above the base chance that the bonus turned shiny
  for (uint64_t seed = 0; seed < 400; ++seed) {
    shop.rng.seed(seed);
    // Copied after seeding, so both generators start from the same state and the copy can be
    // stepped ahead without disturbing the shop's.
    Pcg32 replay = shop.rng;  // tier, species, then the shiny draw
    replay.randi_range(1, 100);
    // The species draw is used up even though only one species exists; leaving it out would make
    // the next line read the wrong number.
    replay.next_u32();
    const double draw = replay.randf();
    shop.roll_monster_slot(0, Dict{{"1", 100}});
    const bool shiny = std::get<MonsterRef>(shop.current_shop_items[0])->is_shiny;
    // Checked seed by seed instead of as a rate, so a wrong factor or a shifted draw fails at a
    // named seed. The bound is inclusive.
    EXPECT_EQ(shiny, draw <= ShopManager::SHINY_CHANCE * 20.0) << seed;
    shinies += shiny ? 1 : 0;
    only_with_bonus += (shiny && draw > ShopManager::SHINY_CHANCE) ? 1 : 0;
  }
  // Makes sure some draws fell between the base chance and 20 times it; otherwise the loop would
  // pass just as well with no bonus at all.
  EXPECT_GT(only_with_bonus, 0);
  EXPECT_EQ(announced, shinies);
}

}  // namespace
}  // namespace kelvari::runtest

namespace kelvari::runtest {
namespace {

double& mythical_item_chance() {
  // A static lets a test change the hook's answer after the ability has been built. The value
  // outlasts the test, so the fixture sets it back to 0.
  static double chance = 0.0;
  return chance;
}
int& shop_tier_bonus() {
  static int bonus = 0;
  return bonus;
}

class ShopTestNeedsATarget : public ItemEffect {
 public:
  // Refuses whatever the shelf holds, so an item with this effect must never be offered.
  bool can_use_with_shelf(const ShelfContents&) override { return false; }
};
class ShopTestMythSeeker : public Ability {
 public:
  // Read at each call, so the chance can differ from case to case without building the creature's
  // ability anew.
  double on_get_shop_mythical_item_chance() override { return mythical_item_chance(); }
};
class ShopTestTierBonus : public Passive {
 public:
  int on_get_shop_item_tier_bonus() override { return shop_tier_bonus(); }
};
KELVARI_REGISTER_ITEM_EFFECT(ShopTestNeedsATarget, "shoptest_needs_target");
KELVARI_REGISTER_ABILITY(ShopTestMythSeeker, "shoptest_myth_seeker");
KELVARI_REGISTER_PASSIVE(ShopTestTierBonus, "shoptest_tier_bonus");

// Plain items of tiers 1, 3 and 6 (one tier-1 item unique per round, one that
// never finds a target on the shelf), a tier-1 potion and a creature whose
// ability raises the mythical item chance.
const testkit::ContentTree& item_roll_content() {
  static const std::unique_ptr<testkit::ContentTree> built = [] {
    auto tree = std::make_unique<testkit::ContentTree>();
    tree->put("game/sets/starter.json", testkit::ContentTree::set("starter"));
    tree->put("game/monsters/type_data/fire.json", Dict{{"kind", "type"}, {"id", "fire"}});
    Dict seeker = testkit::ContentTree::species("seeker", 1, {"starter"}, {"fire"});
    seeker["ability_script"] = "shoptest_myth_seeker";
    tree->put("game/monsters/species_data/seeker.json", seeker);
    auto item = [&](const std::string& id, int tier, const std::string& script, bool unique = false) {
      Dict d{{"kind", "item"}, {"id", id}, {"tier", tier}, {"cost", 4}, {"unique_per_round", unique}};
      if (!script.empty()) d["effect_script"] = script;
      tree->put("game/items/" + id + ".json", d);
    };
    item("a1", 1, "");
    item("b1", 1, "");
    item("u1", 1, "", true);
    item("needy1", 1, "shoptest_needs_target");
    item("p1", 1, "shoptest_potion");
    // Tiers 2, 4 and 5 hold no items. The case with a bonus of 1 relies on that gap, because 1 + 1
    // lands on the empty tier 2.
    item("c3", 3, "");
    item("m6", 6, "");
    Dict bonus = testkit::ContentTree::trinket("t_bonus", 1, {"starter"});
    bonus["passive_script"] = "shoptest_tier_bonus";
    tree->put("game/trinkets/t_bonus.json", bonus);
    return tree;
  }();
  return *built;
}

// Keeps one shop for the whole test and rolls its item slot again and again, so anything a roll
// writes to the run is still there for the next roll unless the test resets it.
class ShopItemRoll : public RunWorld {
 protected:
  void SetUp() override {
    RunWorld::SetUp();
    services().create<GameDatabase>(item_roll_content().root());
    services().create<SignalBus>();
    mythical_item_chance() = 0.0;
    shop_tier_bonus() = 0;
    _run = make_live_run();
    // Held from the start with a bonus of 0, which changes nothing; a case then sets only the
    // number and needn't rebuild the passives.
    _run->trinkets().held = {"t_bonus"};
    _run->_rebuild_active_passives();
    _shop = std::make_unique<ShopManager>(_run);
    _shop->rebuild_spawn_pool();
  }

  // What the item slot offers under tier-1 odds: an item id or "creature".
  std::string roll(uint64_t seed) {
    // Reseeding on each call makes the offer depend only on the seed and the state of the run, not
    // on how many rolls came before.
    _shop->rng.seed(seed);
    _shop->_roll_item_slot(4, Dict{{"1", 100}});
    const ShelfContent& c = _shop->current_shop_items[4];
    if (const auto* i = std::get_if<ItemRef>(&c); i && *i) return (*i)->id;
    return std::holds_alternative<MonsterRef>(c) ? "creature" : "-";
  }

  RunRef _run;
  std::unique_ptr<ShopManager> _shop;
};

TEST_F(ShopItemRoll, TheItemSlotOffersOnlyItemsOfTheRolledTierThatFitTheShelfAndTheRound) {
  struct Case {
    const char* name;
    int tier_bonus;
    double mythical_chance;
    Dict last_shop_items;
    Dict spawned_unique;
    std::set<std::string> offered;
  };
  // The odds fix the rolled tier at 1, so the bonus alone decides the rest: 1 + 2 gives tier 3 and
  // c3, while 1 + 9 would be 10 and is held at 6, giving m6.
  const std::vector<Case> cases = {
      {"tier 1: never a potion, never an item without a target",
       0,
       0.0,
       Dict::array(),
       Dict::array(),
       {"a1", "b1", "u1"}},
      {"items thrown away by the last reroll wait while others qualify",
       0,
       0.0,
       Dict::array({"a1", "u1"}),
       Dict::array(),
       {"b1"}},
      {"a unique item already offered this round stays away", 0, 0.0, Dict::array(), Dict::array({"u1"}), {"a1", "b1"}},
      {"a tier bonus raises the rolled tier", 2, 0.0, Dict::array(), Dict::array(), {"c3"}},
      {"the raised tier stops at the mythical tier", 9, 0.0, Dict::array(), Dict::array(), {"m6"}},
      {"a tier without items falls back to a creature", 1, 0.0, Dict::array(), Dict::array(), {"creature"}},
      {"a certain mythical chance always upgrades", 0, 1.0, Dict::array(), Dict::array(), {"m6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shop_tier_bonus() = c.tier_bonus;
    mythical_item_chance() = c.mythical_chance;
    // Empties the team so that no case inherits the creature placed for another.
    _run->team.assign(RunData::TEAM_SIZE, nullptr);
    // The chance reaches the shop through the seeker's ability, so the variable alone isn't
    // enough: the creature has to stand in the team.
    if (c.mythical_chance > 0) place(*_run, "seeker", 0);
    std::set<std::string> offered;
    for (uint64_t seed = 0; seed < 60; ++seed) {
      // Both lists are restored before each seed because a roll writes to the run. Without that,
      // u1 would drop out after its first offer and later seeds would be choosing from a different
      // list.
      _run->blackboard["last_shop_item_ids"] = c.last_shop_items;
      _run->blackboard["spawned_unique_items"] = c.spawned_unique;
      offered.insert(roll(seed));
    }
    // Equal sets prove two things: nothing unexpected came up in 60 rolls, and each expected item
    // came up at least once.
    EXPECT_EQ(offered, c.offered);
  }
}

TEST_F(ShopItemRoll, AUniqueItemIsOfferedOnceARoundAcrossRerolls) {
  int offered = 0;
  // The blackboard is left alone between these rolls. The first u1 is noted there and keeps it out
  // of the remaining ones, so 60 rolls add up to exactly 1.
  for (uint64_t seed = 0; seed < 60; ++seed) offered += roll(seed) == "u1" ? 1 : 0;
  EXPECT_EQ(offered, 1);
  EXPECT_EQ(_run->blackboard["spawned_unique_items"], Dict::array({"u1"}));
}

TEST_F(ShopItemRoll, TheMythicalUpgradeDrawsOnlyWhenItHasAChance) {
  // Without a chance the pick follows the tier draw directly; with one a real
  // draw comes between them, so the same seed may pick another tier-1 item.
  Pcg32 replay(3);
  replay.randi_range(1, 100);
  // The order matters: the pick is the draw modulo 3 used as an index, so a remainder of 2 means
  // u1. Another tier-1 item that qualifies would change both the list and the divisor.
  const std::vector<std::string> tier1 = {"a1", "b1", "u1"};
  EXPECT_EQ(roll(3), tier1[replay.next_u32() % 3]);

  mythical_item_chance() = 0.25;
  place(*_run, "seeker", 0);
  int upgraded = 0;
  for (uint64_t seed = 0; seed < 400; ++seed) {
    // Forgets a u1 offered by an earlier seed, so each seed starts from the same candidates.
    _run->blackboard["spawned_unique_items"] = Dict::array();
    Pcg32 draws(seed);
    draws.randi_range(1, 100);
    // Strictly below: a draw of exactly 0.25 doesn't upgrade, unlike the shiny check, which
    // includes its bound.
    const bool below = draws.randf() < 0.25;
    const std::string got = roll(seed);
    EXPECT_EQ(got == "m6", below) << seed;
    upgraded += below ? 1 : 0;
  }
  // A quarter of 400 seeds is 100 upgrades, and the limits leave 40 on either side. The seeds are
  // fixed, so the count is the same on each run.
  EXPECT_GT(upgraded, 60);
  EXPECT_LT(upgraded, 140);
}

}  // namespace
}  // namespace kelvari::runtest
