// The trinkets with rules of their own, on the shipped content: purchases,
// round starts, defeats, gifts and shop odds as a player meets them.

#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"
#include "game/scripts/trinkets/trinket_fixture.h"

namespace kelvari::trinkettest {
namespace {

class TrinketShop : public TrinketPlay {};

// The limit is one free common per round for the whole run, not one per bin, so the same numbers
// must hold for one bin and for two.
TEST_F(TrinketShop, ABargainBinFreesOneCommonARoundAndTwoBinsStillFreeOne) {
  for (const int bins : {1, 2}) {
    SCOPED_TRACE(std::to_string(bins) + " bins");
    // The fixture is built once per test, not once per pass, so the loop resets it by hand.
    // Without this the second pass would start with the first pass's bin and its used-up discount
    // still in the run. The pairs stay balanced: the first TearDown closes the automatic SetUp,
    // and the automatic TearDown closes the last one.
    TearDown();
    SetUp();
    set_board({});
    give("bargain_bin", bins);
    set_shelf({"magmite", "joltail", "cinderfly"});
    // Both commons show 0 at the same time, because the discount sits on every candidate until one
    // is bought and is not tied to a single slot.
    EXPECT_EQ(shelf_at(0)->get_gold_cost(), 0);
    EXPECT_EQ(shelf_at(1)->get_gold_cost(), 0);
    EXPECT_EQ(shelf_at(2)->get_gold_cost(), 10) << "tier 2 pays";
    // A tier-2 purchase leaves the discounts in place.
    const int gold = run().gold;
    ASSERT_TRUE(shop().handle_slot_click(2).ok());
    frames();
    EXPECT_EQ(run().gold, gold - 10);
    EXPECT_EQ(shelf_at(1)->get_gold_cost(), 0);
    // This purchase costs 0, so gold stays at the earlier total minus 10, and it uses up the
    // round's discount: slot 1 goes from 0 back to 10 even when a second bin is held.
    ASSERT_TRUE(shop().handle_slot_click(0).ok());
    frames();
    EXPECT_EQ(run().gold, gold - 10);
    EXPECT_EQ(shelf_at(1)->get_gold_cost(), 10) << "the other common costs again";
    // A refresh applies the ongoing passives again, so a discount worked out from the held bins
    // alone would come back here. The use has to be remembered for the rest of the round.
    run()._refresh_all_ongoing_passives();
    EXPECT_EQ(shelf_at(1)->get_gold_cost(), 10) << "and keeps costing through refreshes";
    next_round();
    // The shelf is set again after the round change so that slot 0 holds a known common, whatever
    // the new round stocked.
    set_shelf({"magmite"});
    EXPECT_EQ(shelf_at(0)->get_gold_cost(), 0) << "a new round frees one again";
  }
}

TEST_F(TrinketShop, APurchaseMadeFreeByAnItemLeavesTheBinsDiscountAndKey) {
  set_board({});
  give("bargain_bin");
  set_shelf({"magmite", "joltail"});
  run().mark_next_buy_free();
  // Taking the last passive relies on the bin being the latest one added; giving another trinket
  // after it would put a different passive here.
  const PassiveRef bin = run()._active_passives.back();
  // The hook is called by hand between marking and clearing the free buy, so no real purchase runs
  // and the bin's answer depends on that flag alone.
  bin->on_monster_bought(*shelf_at(0), run());
  run().clear_buy_flags();
  // The key must be absent, not merely false. Had the bin counted this purchase as its own, the
  // other common would cost 10 again.
  EXPECT_FALSE(run().blackboard.contains(std::string(run_keys::BARGAIN_BIN_USED)));
  EXPECT_EQ(shelf_at(1)->get_gold_cost(), 0);
}

TEST_F(TrinketShop, TwoPowerBandsGiveTheFirstPurchaseFortyAndTheSecondNothing) {
  set_board({});
  give("power_band", 2);
  // Both bands are held before the round starts, so the purchase of slot 0 is the first one of a
  // round that began with them.
  next_round();
  set_shelf({"magmite", "joltail"});
  // The references are taken before buying, so each gain is read on the same creature after it has
  // left the shelf.
  const MonsterRef first = shelf_at(0);
  const MonsterRef second = shelf_at(1);
  const double first_before = first->get_stat(Stat::DAMAGE);
  const double second_before = second->get_stat(Stat::DAMAGE);
  ASSERT_TRUE(shop().handle_slot_click(0).ok());
  frames();
  ASSERT_TRUE(shop().handle_slot_click(1).ok());
  frames();
  // The two bands add 20 each to the same purchase. The second copy is not saved for the next
  // creature, which therefore gains 0.
  EXPECT_NEAR(first->get_stat(Stat::DAMAGE) - first_before, 40.0, 1e-9);
  EXPECT_NEAR(second->get_stat(Stat::DAMAGE) - second_before, 0.0, 1e-9);
}

TEST_F(TrinketShop, EverySpeedWhistleActsOnThePurchaseAndIsSpent) {
  set_board({});
  give("speed_whistle", 2);
  set_shelf({"magmite", "joltail"});
  const MonsterRef bought = shelf_at(0);
  const double before = bought->get_stat(Stat::COOLDOWN_SPEED);
  ASSERT_TRUE(shop().handle_slot_click(0).ok());
  frames();
  // Each whistle gives 0.12, so two give 0.24 on one purchase, and both leave the held list
  // together.
  EXPECT_NEAR(bought->get_stat(Stat::COOLDOWN_SPEED) - before, 0.24, 1e-9);
  EXPECT_EQ(held("speed_whistle"), 0);
}

TEST_F(TrinketShop, TheEchoCharmRepeatsBoughtAbilitiesOncePerCharm) {
  EXPECT_EQ(run().get_on_bought_repeats(), 0);
  give("echo_charm", 2);
  EXPECT_EQ(run().get_on_bought_repeats(), 2);
}

TEST_F(TrinketShop, APowerPouchBuffsTheBoardOnEveryItemBought) {
  set_board({{"magmite", 1}, {"joltail", 1}});
  give("power_pouch");
  // The stat is read after the pouch is given, so only the two notifications can make up the
  // difference: 2 damage each, 4 in total. Slot 1 is read to show that the buff reaches past the
  // first creature.
  const double before = run().team[1]->get_stat(Stat::DAMAGE);
  const ItemRef cake = _db->get_item_by_id("coupon");
  ASSERT_TRUE(cake);
  run().notify_item_bought(*cake);
  run().notify_item_bought(*cake);
  EXPECT_NEAR(run().team[1]->get_stat(Stat::DAMAGE) - before, 4.0, 1e-9);
}

TEST_F(TrinketShop, AMembershipCardRaisesThisRoundsBudgetAtOnceAndEveryLaterRoundByOne) {
  EXPECT_EQ(run().get_shop_item_budget(), 1);
  give("membership_card");
  EXPECT_EQ(run().get_shop_item_budget(), 2);
  // Rebuilding creates the passives anew, so a bonus paid on every creation would lift the budget
  // from 2 to 3 here.
  run()._rebuild_active_passives();
  EXPECT_EQ(run().get_shop_item_budget(), 2) << "a rebuild in the same round adds nothing";
  next_round();
  // The bonus is added to each round's base of 1 and does not pile up: one card gives 1 + 1 = 2 in
  // every later round, and two cards give 3.
  EXPECT_EQ(run().get_shop_item_budget(), 2);
  give("membership_card");
  EXPECT_EQ(run().get_shop_item_budget(), 3);
  next_round();
  EXPECT_EQ(run().get_shop_item_budget(), 3);
}

TEST_F(TrinketShop, AMarketLicenseRaisesTheRankOncePerCopyEver) {
  const int rank = run().shop_rank;
  give("market_license");
  EXPECT_EQ(static_cast<int>(run().shop_rank), rank + 1);
  const RunRef copy = battle_copy();
  EXPECT_EQ(static_cast<int>(copy->shop_rank), rank + 1) << "the battle copy does not rise again";
  give("market_license");
  EXPECT_EQ(static_cast<int>(run().shop_rank), rank + 2);
  // Two rises are already applied when one copy is removed. Giving a copy again brings the held
  // count back to 2, which does not exceed the applied 2, so the rank stays at plus 2; a rise on
  // every gain would make it plus 3.
  run().remove_trinket("market_license");
  run()._rebuild_active_passives();
  give("market_license");
  EXPECT_EQ(static_cast<int>(run().shop_rank), rank + 2) << "the applied count never falls";
}

TEST_F(TrinketShop, APiggyBankPaysATenthOfTheGoldHeldAtTheRoundsEnd) {
  struct Case {
    int gold;
    int banks;
    int paid;
  };
  // Each bank rounds down by itself and works from the same starting gold. With 39 gold and two
  // banks that is 3 + 3 = 6; a tenth of the doubled amount would round to 7, and so would a second
  // bank that counted the first one's payment (42 gives 4).
  for (const Case& c : std::vector<Case>{{39, 1, 3}, {9, 1, 0}, {39, 2, 6}, {0, 1, 0}}) {
    SCOPED_TRACE(std::to_string(c.gold) + " gold, " + std::to_string(c.banks) + " banks");
    TearDown();
    SetUp();
    give("piggy_bank", c.banks);
    _rm->set_gold(c.gold);
    int predicted = 0;
    // The prediction is summed over every active passive, so it also shows that nothing else in
    // this fresh run promises gold.
    for (const PassiveRef& p : run()._active_passives) predicted += p->get_predicted_round_gold(run());
    EXPECT_EQ(predicted, c.paid);
    const std::string text = _db->get_trinket_by_id("piggy_bank")->get_description<Passive>(&run());
    // The description shows the power of one copy, so two banks paying 6 must show 3. When nothing
    // is paid, the power line has to be missing altogether, which is why two truth values are
    // compared.
    EXPECT_EQ(text.find(tr("ability.current_power", Dict{{"power", Glossary::gold_text(c.paid / c.banks)}})) !=
                  std::string::npos,
              c.paid > 0)
        << text;
    // Only the round-end notice is sent, instead of playing on to the next round, so no other
    // round income can mix with the banks' payment.
    run().notify_round_end();
    EXPECT_EQ(run().gold, c.gold + c.paid);
  }
}

TEST_F(TrinketShop, LuresAndNotesEditTheOddsUnlessAVipPassIsHeld) {
  struct Case {
    std::string trinket;
    Dict weights;  // at shop rank 1
  };
  // Whole dictionaries are compared, so a tier that a case leaves out must be missing from the
  // resulting odds as well.
  const std::vector<Case> cases = {
      {"sweet_lure", Dict{{"1", 110}, {"2", 15}}},
      {"plain_lure", Dict{{"1", 120}}},
      {"research_notes", Dict{{"1", 100}, {"5", 30}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trinket);
    TearDown();
    SetUp();
    run().shop_rank = 1;
    give(c.trinket);
    // The modifiers edit the weights in place, so each check starts from a newly fetched base
    // table.
    Dict weights = ShopManager::_base_tier_weights(1);
    run().apply_shop_weight_modifiers(weights, true);
    EXPECT_EQ(weights, c.weights);
    // The pass is only pushed into the held list and no passive is filed for it, so the lures have
    // to find it by looking at that list.
    run().trinkets().held.push_back("vip_pass");
    Dict with_pass = ShopManager::_base_tier_weights(1);
    run().apply_shop_weight_modifiers(with_pass, true);
    // With the pass held, a lure must leave the base odds untouched and must no longer be offered.
    // Neither is asserted for research_notes.
    if (c.trinket != "research_notes") {
      EXPECT_EQ(with_pass, ShopManager::_base_tier_weights(1));
      EXPECT_FALSE(_db->get_trinket_by_id(c.trinket)->meets_requirements<Passive>(run()));
    }
  }
  // The reset drops the pass left by the last case, which would refuse the lure by itself and hide
  // the effect of the trainer.
  TearDown();
  SetUp();
  run().trainer_id = "gentleman";
  EXPECT_FALSE(_db->get_trinket_by_id("sweet_lure")->meets_requirements<Passive>(run()));
}

TEST_F(TrinketShop, TheGoldBraceletGrantsOncePerCopyPerRoundAndWaitsForACreature) {
  set_board({});
  give("gold_bracelet");
  next_round();
  // The default of -1 tells a recorded count of 0 apart from a missing key: the round start did
  // run and granted nothing.
  EXPECT_EQ(dict_int32(run().blackboard, run_keys::GOLD_BRACELET_ACTIVATIONS, -1), 0) << "nobody to grant";
  set_board({{"magmite", 1}});
  const int sell = run().team[0]->get_sell_value();
  // The unused grant is still waiting, so opening the shop once a creature is there pays the 8.
  open_shop();
  EXPECT_EQ(run().team[0]->get_sell_value(), sell + 8);
  open_shop();
  EXPECT_EQ(run().team[0]->get_sell_value(), sell + 8) << "reopening grants nothing more";
  give("gold_bracelet");
  open_shop();
  EXPECT_EQ(run().team[0]->get_sell_value(), sell + 8) << "a bracelet gained mid-round waits";
  next_round();
  // Both bracelets now count for the new round: the earlier 8 plus 2 times 8 makes 24.
  EXPECT_EQ(run().team[0]->get_sell_value(), sell + 24);
}

TEST_F(TrinketShop, SmallClubAndCrestsAreOfferedOnlyToBoardsTheyFit) {
  struct Case {
    std::string trinket;
    std::string fits;
    std::string does_not;
  };
  // Magmite is the misfit for every trinket and each board holds one creature, so only the change
  // of species can turn a refusal into an offer.
  const std::vector<Case> cases = {{"small_club", "craghorn", "magmite"},
                                   {"earth_crest", "gildshell", "magmite"},
                                   {"sea_crest", "dribblet", "magmite"},
                                   {"bug_net", "spinarai", "magmite"},
                                   {"winged_fossil", "cicadence", "magmite"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trinket);
    const TrinketRef t = _db->get_trinket_by_id(c.trinket);
    set_board({{c.does_not, 1}});
    EXPECT_FALSE(t->meets_requirements<Passive>(run()));
    set_board({{c.fits, 1}});
    EXPECT_TRUE(t->meets_requirements<Passive>(run()));
  }
}

TEST_F(TrinketShop, ABugNetTakesThreeOffBugsOnTheShelf) {
  set_board({{"spinarai", 1}});
  give("bug_net");
  set_shelf({"guardiant", "magmite"});
  // The net takes 3 off guardiant's 10, while magmite on the same shelf keeps its full price.
  EXPECT_EQ(shelf_at(0)->get_gold_cost(), 7);
  EXPECT_EQ(shelf_at(1)->get_gold_cost(), 10);
}

// --- Defeats, victories and round starts. ---

class TrinketOutcomes : public TrinketPlay {};

TEST_F(TrinketOutcomes, FakeDiamondsPayAtANonFinalDefeatAndIdleAtTheLastOne) {
  give("fake_diamond", 2);
  const int gold = run().gold;
  commit(false);
  EXPECT_EQ(held("fake_diamond"), 0);
  // Each diamond pays 40, so one defeat turns two of them into 80 gold, with one reveal apiece.
  EXPECT_EQ(run().gold, gold + 80);
  const Dict reveals = run().take_pending_box_reveals();
  ASSERT_EQ(reveals.size(), 2u);

  TearDown();
  SetUp();
  give("fake_diamond");
  RunRef copy = battle_copy();
  // No lives left and the second chance already used make this the final defeat. The diamond must
  // then stay held, pay nothing and queue no reveal.
  copy->vitals().lives = 0;
  copy->vitals().has_used_second_chance = true;
  const int before = copy->gold;
  copy->notify_battle_loss();
  EXPECT_EQ(std::count(copy->trinkets().held.begin(), copy->trinkets().held.end(), "fake_diamond"), 1);
  EXPECT_EQ(copy->gold, before);
  EXPECT_FALSE(copy->has_pending_box_reveals());
}

TEST_F(TrinketOutcomes, TwoLockedBoxesArmOnOneDefeatAndBothOpenAtTheNextRound) {
  give("locked_box", 2);
  commit(false);
  // One defeat arms both boxes, but they stay in the held list until the next round opens them.
  EXPECT_EQ(dict_int32(run().blackboard, run_keys::LOCKED_BOX_ARMED, 0), 2);
  EXPECT_EQ(held("locked_box"), 2);
  const size_t before = run().trinkets().held.size();
  next_round();
  // A count of 0 also means that neither box may hand out another locked_box.
  EXPECT_EQ(held("locked_box"), 0);
  EXPECT_EQ(run().trinkets().held.size(), before);  // two boxes out, two trinkets in
  EXPECT_FALSE(run().blackboard.contains(std::string(run_keys::LOCKED_BOX_ARMED)));
  const Dict reveals = run().take_pending_box_reveals();
  ASSERT_EQ(reveals.size(), 2u);
  for (const Dict& r : reveals) EXPECT_NE(r.dump().find("locked_box"), std::string::npos) << r.dump();
}

TEST_F(TrinketOutcomes, ALockedBoxIsOfferedOnlyWhenADefeatWouldNotEndTheRun) {
  const TrinketRef box = _db->get_trinket_by_id("locked_box");
  EXPECT_TRUE(box->meets_requirements<Passive>(run()));
  _user->summary->games_played = 0;
  EXPECT_FALSE(box->meets_requirements<Passive>(run())) << "not in a first game";
  // The game count is restored first, so the last refusal can only come from the lives and the
  // used second chance.
  _user->summary->games_played = 3;
  run().vitals().lives = 1;
  run().vitals().has_used_second_chance = true;
  EXPECT_FALSE(box->meets_requirements<Passive>(run()));
}

TEST_F(TrinketOutcomes, VictoryTrinketsPayOnTheCommittedCopy) {
  set_board({{"magmite", 1}, {"joltail", 1}});
  give("boxing_glove");
  give("gold_trophy");
  const double damage = run().team[1]->get_stat(Stat::DAMAGE);
  const int gold = run().gold;
  commit(true);
  // The team is fetched through run() again after the commit, so the gain is read on the creature
  // that the live run now holds.
  EXPECT_NEAR(run().team[1]->get_stat(Stat::DAMAGE) - damage, 5.0, 1e-9);
  // This is a lower bound because the victory may bring gold from elsewhere; the trophy accounts
  // for 8 of it.
  EXPECT_GE(run().gold, gold + 8);
}

TEST_F(TrinketOutcomes, ATreasureMapRaisesOneGiftByATierAndIsSpent) {
  give("treasure_map", 2);
  // Two maps raise tier 2 to 3, not to 4, and tier 6 stays at 6 because it is the top. Asking for
  // the tier spends nothing; the notice that a gift was generated takes one map.
  EXPECT_EQ(run().get_gift_trinket_tier(2), 3) << "however many maps are held";
  EXPECT_EQ(run().get_gift_trinket_tier(6), 6);
  run().notify_trinket_gift_generated();
  EXPECT_EQ(held("treasure_map"), 1);
  give("mini_duplicator");
  EXPECT_FALSE(_db->get_trinket_by_id("treasure_map")->meets_requirements<Passive>(run()));
}

TEST_F(TrinketOutcomes, GreedyGlovesMakeGiftsTakeAllAndAreNotOfferedTwice) {
  const TrinketRef gloves = _db->get_trinket_by_id("greedy_gloves");
  EXPECT_FALSE(run().is_take_all_gift(2));
  give("greedy_gloves");
  EXPECT_TRUE(run().is_take_all_gift(2));
  // The tier on offer is set before the question, so the refusal is tested while a gift is being
  // put together.
  run().set_offering_gift_tier(2);
  EXPECT_FALSE(gloves->meets_requirements<Passive>(run()));
  run().notify_trinket_gift_generated();
  // The spent gloves are reported through the consume queue, and comparing the whole list allows
  // exactly one entry.
  const std::vector<std::string> queued = run().take_gift_consume_queue();
  EXPECT_EQ(queued, std::vector<std::string>{"greedy_gloves"});
}

// --- Team-row rules. ---

class TrinketTeamRow : public TrinketPlay {};

TEST_F(TrinketTeamRow, TheKaleidoscopeRewardsCreaturesThatShareNoTypeAndTheWildcardSharesAll) {
  struct Case {
    std::string name;
    Board board;
    bool wildcard_in_slot_2;
    std::vector<bool> buffed;  // team slots 0..2
  };
  // The rule is judged per creature, not per team: with two fires, joltail keeps its buff while
  // both fires lose theirs. The wildcard shares a type with everyone, so magmite and joltail lose
  // the buff they have as a pair.
  const std::vector<Case> cases = {
      {"alone", {{"magmite", 1}}, false, {true}},
      {"fire and electric", {{"magmite", 1}, {"joltail", 1}}, false, {true, true}},
      {"two fires", {{"magmite", 1}, {"scorchimp", 1}, {"joltail", 1}}, false, {false, false, true}},
      {"wildcard", {{"magmite", 1}, {"joltail", 1}, {"dribblet", 1}}, true, {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    set_board(c.board);
    // The extra type is added before the trinket is given, because no refresh follows that would
    // bring a later change into the totals.
    if (c.wildcard_in_slot_2) run().team[2]->add_extra_type("all");
    give("kaleidoscope");
    for (size_t i = 0; i < c.buffed.size(); ++i)
      EXPECT_NEAR(run().team[i]->get_ongoing_total(Stat::COOLDOWN_SPEED), c.buffed[i] ? 0.35 : 0.0, 1e-9) << i;
  }
}

TEST_F(TrinketTeamRow, TheRainbowBerryCountsTeamTypesOnlyAndShowsItsPower) {
  const TrinketRef berry = _db->get_trinket_by_id("rainbow_berry");
  set_board({});
  give("rainbow_berry");
  EXPECT_EQ(berry->get_description<Passive>(&run()), berry->get_description<Passive>()) << "no detail when empty";
  set_board({{"magmite", 1}, {"venopuff", 1}});
  run().bench[0] = monster("joltail");
  // The bench slot is written directly, so the ongoing buffs must be refreshed before joltail can
  // receive any.
  run()._refresh_all_ongoing_passives();
  // fire, toxic and water: 12; the bench creature's electric does not count but it is buffed
  EXPECT_NEAR(run().bench[0]->get_ongoing_total(Stat::DAMAGE), 12.0, 1e-9);
  EXPECT_NE(berry->get_description<Passive>(&run()).find("12"), std::string::npos);
}

TEST_F(TrinketTeamRow, AWingedFossilReachesACreatureThatBecomesFlyingAtTheNextRefresh) {
  set_board({{"cicadence", 1}, {"magmite", 1}});
  give("winged_fossil");
  EXPECT_NEAR(run().team[1]->get_ongoing_total(Stat::DAMAGE_MULTIPLIER), 0.0, 1e-9);
  run().team[1]->add_extra_type("flying");
  run()._refresh_all_ongoing_passives();
  // All six effect multipliers gain 0.25 once, while cooldown speed, checked afterwards, must stay
  // at 0.
  for (int stat : {Stat::DAMAGE_MULTIPLIER, Stat::SHIELD_MULTIPLIER, Stat::SHOCK_MULTIPLIER, Stat::HEAL_MULTIPLIER,
                   Stat::POISON_MULTIPLIER, Stat::BURN_MULTIPLIER})
    EXPECT_NEAR(run().team[1]->get_ongoing_total(stat), 0.25, 1e-9) << stat;
  EXPECT_NEAR(run().team[1]->get_ongoing_total(Stat::COOLDOWN_SPEED), 0.0, 1e-9);
}

}  // namespace
}  // namespace kelvari::trinkettest
