// The trinkets of tiers 3 to 6 with rules of their own, on the shipped
// content: shop odds, rerolls, purchases, merges, level-ups and defeats as a
// player meets them.

#include <set>

#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"
#include "game/scripts/trinkets/trinket_fixture.h"

namespace kelvari::trinkettest {
namespace {

// Puts trinkets on a live run and checks what the shop, the board and the gold then show. Shop
// tests share the helpers here: reroll() settles pending frames, rolls and settles again,
// shelf_tiers() reads the shelf that results, and displayed_odds() computes weights without
// rolling. Tests that need a fresh run partway through call TearDown() and SetUp() again, because
// held trinkets and blackboard keys live on the run. The second fixture covers defeats, victories,
// gifted trinkets and buffs tied to board slots, driven through commit(), give() and set_board().
class LateTrinketShop : public TrinketPlay {
 protected:
  // Slots without a creature are skipped, so comparing the result with a vector of four entries
  // checks both the tiers and that exactly four creatures are on offer.
  std::vector<int> shelf_tiers() {
    std::vector<int> tiers;
    for (int i = 0; i < ShopManager::MONSTER_SLOTS; ++i)
      if (MonsterRef m = shelf_at(i)) tiers.push_back(m->data->tier);
    return tiers;
  }
  // ASSERT_TRUE returns only from this helper. After a failed roll the calling test goes on with
  // the shelf it had, so later failures in that test may just follow from this one.
  void reroll() {
    frames();
    ASSERT_TRUE(shop().reroll_shop().ok());
    frames();
  }
  // The rank argument picks the base table only. The modifiers are applied by the run itself and
  // see its own state, so a test that cares about the run's rank has to set shop_rank as well.
  Dict displayed_odds(int rank) {
    Dict weights = ShopManager::_base_tier_weights(rank);
    run().apply_shop_weight_modifiers(weights, true);
    return weights;
  }
};

TEST_F(LateTrinketShop, RiggedDiceLockTheRoundsFirstFullRollToTheHighestTier) {
  struct Case {
    std::string name;
    std::vector<std::string> also_held;
    int tier;
  };
  const std::vector<Case> cases = {{"alone at rank 1", {}, 1}, {"with research notes", {"research_notes"}, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already called SetUp() once, so tearing down first keeps the calls paired.
    // The last case is torn down by the framework.
    TearDown();
    SetUp();
    run().shop_rank = 1;
    for (const std::string& id : c.also_held) give(id);
    // Taken after the other trinkets are given and before the dice, so the comparison two lines on
    // isolates the dice from whatever research_notes does to the odds.
    const Dict shown = displayed_odds(1);
    give("rigged_dice");
    EXPECT_EQ(displayed_odds(1), shown) << "the displayed odds stay as they are";
    reroll();
    // The rank stays at 1 in both cases: the dice alone fill the shelf with tier 1, and with
    // research_notes held all four slots are tier 5.
    EXPECT_EQ(shelf_tiers(), std::vector<int>(4, c.tier));
    EXPECT_FALSE(run().is_rigged_shop_pending()) << "spent for the round";
    EXPECT_TRUE(dict_bool(run().blackboard, run_keys::SHOP_RIG_SPENT_THIS_ROUND));
    next_round();
    // The rank is read again after next_round(), so a rank that has moved raises the expected tier
    // with it. The max keeps 5 for the research_notes case, where the base table of a low rank
    // ends below that.
    const int highest = std::max(c.tier, ShopManager::get_highest_base_tier(static_cast<int>(run().shop_rank)));
    EXPECT_EQ(shelf_tiers(), std::vector<int>(4, highest)) << "the next round's first shelf is rigged again";
    EXPECT_FALSE(run().is_rigged_shop_pending());
  }
}

TEST_F(LateTrinketShop, ARiggedRollTakesPrecedenceOverABurningIncenseAndDoesNotUseItUp) {
  run().shop_rank = 1;
  // The notes lift the rigged roll to tier 5 while the incense rolls tier 3, so the shelf alone
  // tells which of the two rules served a roll.
  give("research_notes");
  give("blue_incense");
  give("rigged_dice");
  // The counter is the second witness: 5 at the start, still 5 after the rigged roll, and 4 once
  // the incense has served one.
  const int left = run().get_incense_shops_left();
  ASSERT_EQ(left, 5);
  reroll();
  EXPECT_EQ(shelf_tiers(), std::vector<int>(4, 5));
  EXPECT_EQ(run().get_incense_shops_left(), left);
  reroll();
  EXPECT_EQ(shelf_tiers(), std::vector<int>(4, 3)) << "the second roll is the incense's";
  EXPECT_EQ(run().get_incense_shops_left(), left - 1);
}

TEST_F(LateTrinketShop, TwoArcadeCoinsGiveTwentyFreeRerollsAfterTheRunsOwn) {
  run().free_rerolls = 1;
  give("arcade_coins", 2);
  // One free reroll of the run's own plus ten for each of the two coins makes 21.
  EXPECT_EQ(run().get_free_rerolls_available(), 21);
  const int gold = run().gold;
  reroll();
  EXPECT_EQ(run().free_rerolls, 0) << "the run's own free reroll goes first";
  EXPECT_EQ(held("arcade_coins"), 2);
  for (int i = 1; i <= 20; ++i) {
    reroll();
    // A coin is held until its tenth reroll is spent. Both remain for i = 1 to 9, one goes at i =
    // 10, and the last goes at i = 20.
    EXPECT_EQ(held("arcade_coins"), i < 10 ? 2 : (i < 20 ? 1 : 0)) << i;
  }
  EXPECT_EQ(run().gold, gold) << "every reroll was free";
  EXPECT_EQ(shop().reroll_cost(), ShopManager::REROLL_COST);
  // The bank is empty at this point, and a rebuild of the passives must not fill it again.
  run()._rebuild_active_passives();
  EXPECT_EQ(run().get_free_rerolls_available(), 0);
}

TEST_F(LateTrinketShop, TheScrapSwordCountsHeldCommonTrinketsAndFollowsTheHeldList) {
  set_board({{"magmite", 1}});
  const TrinketRef sword = _db->get_trinket_by_id("scrap_sword");
  EXPECT_FALSE(sword->meets_requirements<Passive>(run()));
  give("gold_nugget", 2);
  give("junk");
  EXPECT_TRUE(sword->meets_requirements<Passive>(run()));
  give("scrap_sword");
  // Two nuggets and one junk are three common trinkets at 2 damage each, hence 6. The sword is
  // tier 3 itself and adds nothing to its own count.
  EXPECT_NEAR(run().team[0]->get_ongoing_total(Stat::DAMAGE), 6.0, 1e-9);
  EXPECT_NE(sword->get_description<Passive>(&run()).find("+6"), std::string::npos);
  // Using up one of the two nuggets leaves two common trinkets, and the refresh recounts the bonus
  // to 2 x 2 = 4.
  run().mark_trinket_used("gold_nugget");
  run()._refresh_all_ongoing_passives();
  EXPECT_NEAR(run().team[0]->get_ongoing_total(Stat::DAMAGE), 4.0, 1e-9);
}

TEST_F(LateTrinketShop, AVipPassEmptiesTheLowTiersAndFallsBackToRare) {
  struct Case {
    int rank;
    Dict weights;
  };
  give("vip_pass");
  // At rank 2 nothing is left to roll once tiers 1 and 2 are emptied, so tier 3 gets a weight of
  // 100. At rank 4 tier 3 has a weight of 3, which is enough and is not raised. The emptied tiers
  // keep their keys with a zero, and the comparison covers the whole dictionary.
  for (const Case& c :
       std::vector<Case>{{2, Dict{{"1", 0}, {"2", 0}, {"3", 100}}}, {4, Dict{{"1", 0}, {"2", 0}, {"3", 3}}}}) {
    SCOPED_TRACE(c.rank);
    EXPECT_EQ(displayed_odds(c.rank), c.weights);
  }
  run().shop_rank = 4;
  reroll();
  EXPECT_EQ(shelf_tiers(), std::vector<int>(4, 3));

  TearDown();
  SetUp();
  EXPECT_TRUE(_db->get_trinket_by_id("vip_pass")->meets_requirements<Passive>(run()));
  give("plain_lure");
  EXPECT_FALSE(_db->get_trinket_by_id("vip_pass")->meets_requirements<Passive>(run()));
  // Each refusal is checked on its own run. Without this reset the gentleman check could pass
  // merely because plain_lure is still held.
  TearDown();
  SetUp();
  run().trainer_id = "gentleman";
  EXPECT_FALSE(_db->get_trinket_by_id("vip_pass")->meets_requirements<Passive>(run()));
}

TEST_F(LateTrinketShop, TheGrowLampLetsTwoGrassCopiesMergeButNotAMixedPair) {
  give("grow_lamp");
  const MonsterRef grass_a = monster("magmite"), grass_b = monster("magmite"), plain = monster("magmite");
  // All copies are the same species and differ only in this added type, so a change in the merge
  // requirement can come only from the lamp reading the type.
  grass_a->add_extra_type("grass");
  grass_b->add_extra_type("grass");
  EXPECT_EQ(run().get_lv1_merge_requirement({grass_a, grass_b}), 2);
  // The higher requirement in the group wins: the grass copy would need 2 and the plain one 3, so
  // the pair needs 3 and cannot merge.
  EXPECT_EQ(run().get_lv1_merge_requirement({grass_a, plain}), 3) << "requirements [2, 3]";
  EXPECT_EQ(run().get_lv1_merge_requirement({grass_a, plain, monster("magmite")}), 3);
  // With a second lamp a further step down would give 1, which would let a single creature merge
  // with nothing. The requirement stops at 2.
  give("grow_lamp");
  EXPECT_EQ(run().get_lv1_merge_requirement({grass_a, grass_b}), 2) << "never below two";
  EXPECT_NE(_db->get_trinket_by_id("grow_lamp")->get_description<Passive>().find("2"), std::string::npos);
}

TEST_F(LateTrinketShop, AnEchoBellRepeatsAFreeItemOnceAndAPricedItemNever) {
  const ItemRef feast = _db->get_item_by_id("feast");
  ASSERT_TRUE(feast);
  struct Case {
    int price;
    double gain;
  };
  // Feast adds 5 damage per use, so a free one that is repeated once gives 10 and a priced one
  // gives 5.
  for (const Case& c : std::vector<Case>{{0, 10.0}, {feast->cost, 5.0}}) {
    SCOPED_TRACE(c.price);
    TearDown();
    SetUp();
    set_board({{"magmite", 1}});
    give("echo_bell");
    // The price is changed on a copy because the database hands out a shared record, and writing
    // to that would change feast for everything else that reads it.
    auto priced = std::make_shared<ItemData>(*feast);
    priced->cost = c.price;
    shop().current_shop_items[ShopManager::MONSTER_SLOTS] = ItemRef(priced);
    const double before = run().team[0]->get_stat(Stat::DAMAGE);
    const int budget_used = dict_int32(run().blackboard, run_keys::ITEMS_BOUGHT_THIS_ROUND, 0);
    frames();
    ASSERT_TRUE(shop().handle_slot_click(ShopManager::MONSTER_SLOTS).ok());
    frames();
    EXPECT_NEAR(run().team[0]->get_stat(Stat::DAMAGE) - before, c.gain, 1e-9);
    // The repeat is not a purchase: the round's item count rises by one in both cases, even where
    // the effect landed twice.
    EXPECT_EQ(dict_int32(run().blackboard, run_keys::ITEMS_BOUGHT_THIS_ROUND, 0), budget_used + 1);
  }
}

TEST_F(LateTrinketShop, FoolsGoldTurnsTheItemOnTheShelfIntoACreatureAndPaysFifteen) {
  shop().current_shop_items[ShopManager::MONSTER_SLOTS] = _db->get_item_by_id("feast");
  // The run keeps its own record of the shelf beside the shop's, so both are set to the same
  // content before the trinket acts on it.
  run().shop_content = shop().current_shop_items;
  give("fools_gold");
  frames();
  EXPECT_TRUE(std::holds_alternative<MonsterRef>(shop().current_shop_items[ShopManager::MONSTER_SLOTS]));
  EXPECT_EQ(run().get_shop_item_budget(), 0);
  EXPECT_TRUE(_db->get_trinket_by_id("fools_gold")->has_drawback);
  // Read after the trinket is given, so the 15 gold measured below come from the start of the
  // round and not from gaining the trinket.
  const int gold = run().gold;
  run().notify_round_start();
  EXPECT_EQ(run().gold, gold + 15);
}

TEST_F(LateTrinketShop, UpgradeDiscsRaiseOnePurchaseBelowLevelThreeEach) {
  set_board({});
  give("upgrade_disc", 2);
  set_shelf({"magmite", "joltail"});
  // The reference is taken before the click, since the purchase takes the creature off the shelf.
  // It is then the same object whose level is read.
  const MonsterRef first = shelf_at(0);
  ASSERT_TRUE(shop().handle_slot_click(0).ok());
  frames();
  EXPECT_EQ(first->level, 2);
  EXPECT_EQ(held("upgrade_disc"), 1) << "one disc per purchase";

  // set_shelf() takes species only, so a level 3 creature is put into slot 0 by hand, again in
  // both the shop and the run.
  const MonsterRef grown = monster("joltail", 3);
  set_shelf({});
  shop().current_shop_items[0] = grown;
  run().shop_content = shop().current_shop_items;
  frames();
  ASSERT_TRUE(shop().handle_slot_click(0).ok());
  frames();
  EXPECT_EQ(grown->level, 3);
  EXPECT_EQ(held("upgrade_disc"), 1) << "a level-3 purchase leaves it";
}

TEST_F(LateTrinketShop, TheMegaUpgradeDiscWaitsForLevelThreeAndLiftsItToFour) {
  set_board({{"magmite", 1}});
  give("mega_upgrade_disc", 2);
  const MonsterRef m = run().team[0];
  m->level_up(2);
  // The disc acts on the notice of a level-up, not on level_up() itself. A notice at level 2
  // spends nothing. At level 3 one of the two discs lifts the creature to 4, and the other is kept
  // and does not push it further.
  run().notify_monster_level_up(*m, true);
  EXPECT_EQ(m->level, 2);
  EXPECT_EQ(held("mega_upgrade_disc"), 2);
  m->level_up(3);
  run().notify_monster_level_up(*m, true);
  EXPECT_EQ(m->level, 4);
  EXPECT_EQ(held("mega_upgrade_disc"), 1) << "one disc per level-up";
}

TEST_F(LateTrinketShop, TheSilverWatchRewardsMergeLevelUpsOnly) {
  set_board({{"magmite", 1}, {"joltail", 1}});
  give("silver_watch");
  const MonsterRef merged = run().team[0], lifted = run().team[1];
  merged->level_up(2);
  // Both creatures reach level 2. What sets them apart for the watch is the flag, true for a merge
  // and false for any other level-up.
  run().notify_monster_level_up(*merged, true);
  lifted->level_up(2);
  run().notify_monster_level_up(*lifted, false);
  EXPECT_NEAR(merged->get_base_permanent_stat(Stat::COOLDOWN_SPEED), 0.12, 1e-9);
  EXPECT_NEAR(lifted->get_base_permanent_stat(Stat::COOLDOWN_SPEED), 0.0, 1e-9);
}

TEST_F(LateTrinketShop, TheFancySwordCountsEveryHeldTrinketItselfIncluded) {
  set_board({{"magmite", 1}});
  give("gold_nugget", 9);
  give("fancy_sword");
  // Nine nuggets and the sword make ten trinkets at 0.03 each, so 0.3. Copies of one id count
  // separately, and the junk below makes eleven, hence 0.33 without a refresh asked for by the
  // test.
  EXPECT_NEAR(run().team[0]->get_ongoing_total(Stat::DAMAGE_MULTIPLIER), 0.3, 1e-9);
  const std::string text = _db->get_trinket_by_id("fancy_sword")->get_description<Passive>(&run());
  EXPECT_NE(text.find("+30%"), std::string::npos) << text;
  give("junk");
  EXPECT_NEAR(run().team[0]->get_ongoing_total(Stat::DAMAGE_MULTIPLIER), 0.33, 1e-9);
}

TEST_F(LateTrinketShop, TheMysticIncenseQueuesAMythicalEvenWhenAllAreMaxedAndPlacesIt) {
  std::vector<std::string> mythicals;
  for (const SpeciesRef& s : run().get_species_pool(6)) mythicals.push_back(s->id);
  ASSERT_FALSE(mythicals.empty());
  Board maxed;
  for (size_t i = 0; i < mythicals.size() && i < 6; ++i) maxed.push_back({mythicals[i], 3});
  set_board(maxed);
  // Saved before the incense is gained, so that the gift can be replayed from the same state
  // further down.
  const Dict saved = run().to_dictionary();
  give("mystic_incense");
  const Dict queue = dict_array(run().blackboard, run_keys::MYSTIC_INCENSE_SPECIES_QUEUE);
  ASSERT_EQ(queue.size(), 1u);
  const std::string queued = queue[0].get<std::string>();
  EXPECT_NE(std::find(mythicals.begin(), mythicals.end(), queued), mythicals.end());
  run()._rebuild_active_passives();
  EXPECT_EQ(dict_array(run().blackboard, run_keys::MYSTIC_INCENSE_SPECIES_QUEUE).size(), 1u)
      << "rebuilds queue nothing";

  // The same run read back queues the same species.
  RunRef again = RunData::from_dictionary(saved);
  _rm->set_data(again);
  again->_rebuild_active_passives();
  // The species drawn has to follow from the saved state alone. If it came from anything outside
  // the save, a restart could change which mythical the player is owed.
  again->add_trinket("mystic_incense");
  EXPECT_EQ(dict_array(again->blackboard, run_keys::MYSTIC_INCENSE_SPECIES_QUEUE), queue);

  open_shop();
  // The roll pays the debt: the incense is spent, the queue is emptied and the queued species
  // stands on the shelf. The slot is left open, so the loop below searches them all.
  reroll();
  EXPECT_EQ(held("mystic_incense"), 0);
  EXPECT_TRUE(dict_array(run().blackboard, run_keys::MYSTIC_INCENSE_SPECIES_QUEUE).empty());
  bool placed = false;
  for (int i = 0; i < ShopManager::MONSTER_SLOTS; ++i)
    placed = placed || (shelf_at(i) && shelf_at(i)->data->id == queued);
  EXPECT_TRUE(placed);
}

TEST_F(LateTrinketShop, ShopSpawnTrinketsMarkEveryShelfCreature) {
  struct Case {
    std::string trinket;
    std::string species;
    int stat;
    double gain;
  };
  const std::vector<Case> cases = {
      {"power_bell", "magmite", Stat::DAMAGE, 25.0},
      {"mighty_bell", "magmite", Stat::DAMAGE, 300.0},
      {"blitz_bell", "magmite", Stat::COOLDOWN_SPEED, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trinket);
    TearDown();
    SetUp();
    set_shelf({c.species});
    const double before = shelf_at(0)->get_base_permanent_stat(c.stat);
    give(c.trinket);
    // A second creature of the same species is put out while the trinket is held, so the
    // difference to the first is what the trinket adds as a creature appears.
    set_shelf({c.species});
    EXPECT_NEAR(shelf_at(0)->get_base_permanent_stat(c.stat) - before, c.gain, 1e-9);
  }
}

TEST_F(LateTrinketShop, RocketBootsGiveShelfCreaturesFlightOnceAndTheFlightStaysAfterPurchase) {
  set_board({});
  give("rocket_boots");
  set_shelf({"magmite", "cicadence"});
  EXPECT_TRUE(shelf_at(0)->has_type("flying"));
  EXPECT_EQ(shelf_at(0)->get_extra_types(), std::vector<std::string>{"flying"});
  EXPECT_TRUE(shelf_at(1)->get_extra_types().empty()) << "already flying";
  // The added type must not pile up. Cicadence above shows that a creature flying by nature gets
  // no extra type, and this refresh shows that one already given the type gets no second entry.
  run()._refresh_all_ongoing_passives();
  EXPECT_EQ(shelf_at(0)->get_extra_types().size(), 1u);
  const MonsterRef bought = shelf_at(0);
  ASSERT_TRUE(shop().handle_slot_click(0).ok());
  frames();
  EXPECT_TRUE(bought->has_type("flying"));
}

TEST_F(LateTrinketShop, TheRainbowPearlMakesShelfCreaturesShiny) {
  give("rainbow_pearl");
  set_shelf({"magmite"});
  EXPECT_TRUE(shelf_at(0)->is_shiny);
}

TEST_F(LateTrinketShop, OfferRulesFollowTheBoard) {
  struct Case {
    std::string trinket;
    std::string fits;
    std::string does_not;
  };
  const std::vector<Case> cases = {{"sapphire_amulet", "dribblet", "magmite"}, {"topaz_amulet", "gildshell", "magmite"},
                                   {"terrarium", "spinarai", "magmite"},       {"grow_lamp", "panbud", "magmite"},
                                   {"razor_beak", "cicadence", "magmite"},     {"giant_club", "craghorn", "magmite"},
                                   {"repeater_charm", "aster", "magmite"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trinket);
    const TrinketRef t = _db->get_trinket_by_id(c.trinket);
    // The trinket itself is not given, so the answer depends on the board alone. Trying a misfit
    // first shows that owning just any creature is not enough.
    set_board({{c.does_not, 1}});
    EXPECT_FALSE(t->meets_requirements<Passive>(run()));
    set_board({{c.fits, 1}});
    EXPECT_TRUE(t->meets_requirements<Passive>(run()));
  }
}

TEST_F(LateTrinketShop, AmuletsAndTheRepeaterFeedTheRunsBattleFactors) {
  give("sapphire_amulet");
  give("topaz_amulet", 2);
  give("repeater_charm");
  double heal = 0.0, shield = 0.0;
  // Contributions are added up, not multiplied: one sapphire_amulet gives 0.25 healing, and two
  // topaz_amulet copies give 2 x 0.25 = 0.5 shielding.
  for (const PassiveRef& p : run()._passives_healing_mult) heal += p->on_get_healing_multiplier();
  for (const PassiveRef& p : run()._passives_shielding_mult) shield += p->on_get_shielding_multiplier();
  EXPECT_NEAR(heal, 0.25, 1e-9);
  EXPECT_NEAR(shield, 0.5, 1e-9);
  EXPECT_EQ(run().get_start_of_battle_repeats(), 1);
}

class LateTrinketOutcomes : public TrinketPlay {};

TEST_F(LateTrinketOutcomes, TheMysteriousChestGrantsALegendaryAfterEveryNonFinalDefeatAndStays) {
  give("mysterious_chest");
  for (int defeat = 1; defeat <= 3; ++defeat) {
    SCOPED_TRACE(defeat);
    const size_t before = run().trinkets().held.size();
    // Lives are topped up before each defeat so that none of the three is the run's last.
    run().vitals().lives = 5;
    commit(false);
    EXPECT_EQ(held("mysterious_chest"), 1);
    EXPECT_EQ(run().trinkets().held.size(), before + 1);
    // A newly granted trinket goes to the end of the held list, so the last entry is the one this
    // defeat brought.
    const std::string granted = run().trinkets().held.back();
    EXPECT_EQ(_db->get_trinket_by_id(granted)->tier, 5) << granted;
    // Taking the reveals must also clear them, or the second pass would find two where one is
    // expected.
    const Dict reveals = run().take_pending_box_reveals();
    ASSERT_EQ(reveals.size(), 1u);
    EXPECT_NE(reveals.dump().find("mysterious_chest"), std::string::npos);
  }
  RunRef last = battle_copy();
  // No lives left and the second chance already used make this defeat final. The copy is notified
  // directly instead of going through commit().
  last->vitals().lives = 0;
  last->vitals().has_used_second_chance = true;
  const size_t before = last->trinkets().held.size();
  last->notify_battle_loss();
  EXPECT_EQ(last->trinkets().held.size(), before) << "the last defeat grants nothing";
}

TEST_F(LateTrinketOutcomes, TheHolyGrailPaysAHundredForAVictory) {
  give("holy_grail");
  const int gold = run().gold;
  commit(true);
  // Only a lower bound, since other gold may come with a victory.
  EXPECT_GE(run().gold, gold + 100);
}

TEST_F(LateTrinketOutcomes, TheUltraDuplicatorCopiesEveryGiftedTrinketAndStays) {
  // The third argument marks the trinket as a gift. Without it the grant is by name, which the
  // copiers leave alone, as holy_grail shows below.
  give("ultra_duplicator", 1, true);
  EXPECT_EQ(held("ultra_duplicator"), 1) << "it does not copy itself";
  give("wood_sword", 1, true);
  EXPECT_EQ(held("wood_sword"), 2);
  give("power_band", 1, true);
  EXPECT_EQ(held("power_band"), 2);
  EXPECT_EQ(held("ultra_duplicator"), 1);
  give("holy_grail");
  EXPECT_EQ(held("holy_grail"), 1) << "named grants are not copied";
  EXPECT_FALSE(_db->get_trinket_by_id("mini_duplicator")->meets_requirements<Passive>(run()));
}

TEST_F(LateTrinketOutcomes, TheMegaDuplicatorAddsTwoCopiesOnceThenIsSpent) {
  give("mega_duplicator");
  give("wood_sword", 1, true);
  // The gift itself plus two copies makes three. The duplicator is spent by that, so the next gift
  // stays single.
  EXPECT_EQ(held("wood_sword"), 3);
  EXPECT_EQ(held("mega_duplicator"), 0);
  give("power_band", 1, true);
  EXPECT_EQ(held("power_band"), 1);
}

TEST_F(LateTrinketOutcomes, CrownsAndTheLinkCableBuffTheirCreatures) {
  // The empty entries keep slots 1 to 3 free and put joltail on slot 4, the one the crowns act on.
  // Magmite on slot 0 serves as the control.
  set_board({{"magmite", 1}, {}, {}, {}, {"joltail", 1}});
  give("master_crown");
  give("winged_crown");
  give("haste_crown");
  give("link_cable");
  give("zenith_stone");
  const MonsterRef crowned = run().team[4], other = run().team[0];
  for (int stat : {Stat::DAMAGE_MULTIPLIER, Stat::SHIELD_MULTIPLIER, Stat::SHOCK_MULTIPLIER, Stat::HEAL_MULTIPLIER,
                   Stat::POISON_MULTIPLIER, Stat::BURN_MULTIPLIER}) {
    EXPECT_NEAR(crowned->get_ongoing_total(stat), 0.8, 1e-9) << stat;
    EXPECT_NEAR(other->get_ongoing_total(stat), 0.0, 1e-9) << stat;
  }
  EXPECT_NEAR(crowned->get_ongoing_total(Stat::CAST_CT), 1.0, 1e-9);
  EXPECT_NEAR(crowned->get_ongoing_total(Stat::COOLDOWN_SPEED), 0.2, 1e-9);
  EXPECT_NEAR(other->get_ongoing_total(Stat::COOLDOWN_SPEED), 0.0, 1e-9);
  // Slot 0 misses the crowns' buffs but does have global targeting and the stat gain bonus, so
  // those two are not bound to slot 4.
  EXPECT_GT(other->get_stat(Stat::GLOBAL_TARGETING), 0.0);
  EXPECT_NEAR(other->get_ongoing_total(Stat::STAT_GAIN_MULTIPLIER), 0.8, 1e-9);
  // Three crowns are held, yet the slot shows a single plain marker.
  EXPECT_EQ(run().get_board_markers().at(4), "crown");
}

}  // namespace
}  // namespace kelvari::trinkettest
