/*
 * Checks the bookkeeping a run keeps across shops, purchases and battles: counters that use up
 * held trinkets, reveals handed over once, boosts for shelf or bought creatures, and battle
 * changes undone afterwards. Most tests write held trinkets, blackboard entries or creatures
 * straight into a live run, call the run's methods and read the state back. Tests that need active
 * passives call _rebuild_active_passives() after setting the held list. Refreshing or buying is
 * what carries stored state over to the creatures, so the order of those calls matters.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "game/run/run_fixture.h"
#include "game/run/run_knobs.h"
#include "game/run/run_trinkets.h"

using namespace kelvari;
using namespace kelvari::runtest;

namespace {

class RunBlackboard : public RunWorld {};

TEST_F(RunBlackboard, IncenseCopiesLastABlockOfShopsEach) {
  RunRef run = make_live_run();
  run->trinkets().held = {"t_incense", "t_incense"};
  EXPECT_EQ(run->get_incense_shops_left(), 0);
  // Each held copy is worth the given number of shops, so two copies at 2 shops give 4.
  run->arm_incense("t_incense", 2);
  EXPECT_EQ(run->get_incense_shops_left(), 4);
  run->arm_incense("t_plain", 9);  // shops are left: nothing changes
  EXPECT_EQ(run->get_active_incense_id(), "t_incense");

  // Pairs of shops left and copies still held. A copy is used up when its block of two ends, so
  // the held count drops at 2 shops left and again at 0.
  const std::vector<std::pair<int, size_t>> after_each_shop = {{3, 2}, {2, 1}, {1, 1}, {0, 0}};
  for (const auto& [left, copies] : after_each_shop) {
    run->consume_incense_shop();
    EXPECT_EQ(run->get_incense_shops_left(), left);
    EXPECT_EQ(run->trinkets().held.size(), copies);
  }
  // Reaching zero clears the active id as well, and both copies have moved from the held list to
  // the used list.
  EXPECT_EQ(run->get_active_incense_id(), "");
  EXPECT_EQ(run->trinkets().used, (Ids{"t_incense", "t_incense"}));
  run->consume_incense_shop();  // nothing left to count
  EXPECT_EQ(run->trinkets().used.size(), 2u);
}

TEST_F(RunBlackboard, FreeRerollsComeFirstThenArcadeCoins) {
  RunRef run = make_live_run();
  run->trinkets().held = {"arcade_coins"};
  run->arm_arcade_coins(3);
  run->free_rerolls = 2;
  // Both sources count together: 2 free rerolls and 3 from the coins make 5.
  EXPECT_EQ(run->get_free_rerolls_available(), 5);
  run->spend_free_reroll();
  run->spend_free_reroll();
  EXPECT_EQ(run->free_rerolls, 0);
  EXPECT_EQ(run->get_arcade_coin_rerolls_left(), 3);
  for (int left : {2, 1, 0}) {
    run->spend_free_reroll();
    EXPECT_EQ(run->get_arcade_coin_rerolls_left(), left);
  }
  // Spending the last coin reroll also takes the trinket out of the held list.
  EXPECT_TRUE(run->trinkets().held.empty());
  // Armed once per run: a new coin keeps the first bank.
  run->trinkets().held = {"arcade_coins"};
  run->arm_arcade_coins(7);
  // The count had reached 0 with the trinket gone. Holding a coin again brings back the first bank
  // of 3, not the 7 just passed in.
  EXPECT_EQ(run->get_arcade_coin_rerolls_left(), 3);
}

TEST_F(RunBlackboard, RiggedDiceClaimOneRollPerRound) {
  RunRef run = make_live_run();
  EXPECT_FALSE(run->is_rigged_shop_pending());
  run->trinkets().held = {"rigged_dice"};
  EXPECT_TRUE(run->is_rigged_shop_pending());
  run->consume_rigged_shop();
  EXPECT_FALSE(run->is_rigged_shop_pending());
}

TEST_F(RunBlackboard, BoxRevealsAreTakenOnce) {
  RunRef run = make_live_run();
  // A reveal of 0 gold is dropped, so the player-facing list stays empty until something was
  // really gained.
  run->record_box_gold_reveal("box", 0);
  EXPECT_FALSE(run->has_pending_box_reveals());
  run->record_box_reveal("box", "t_plain");
  run->record_box_gold_reveal("box", 12);
  EXPECT_TRUE(run->has_pending_box_reveals());
  // Trinket and gold reveals share one list in the order they were recorded. Taking them empties
  // it, so the second take returns an empty array.
  EXPECT_EQ(run->take_pending_box_reveals(),
            Dict::array({Dict{{"source", "box"}, {"trinket", "t_plain"}}, Dict{{"source", "box"}, {"gold", 12}}}));
  EXPECT_EQ(run->take_pending_box_reveals(), Dict::array());
}

TEST_F(RunBlackboard, PaintAddsTheWildcardTypeOnce) {
  RunRef run = make_live_run();
  // The 7 is not a species id; reading the list has to pass over it without failing.
  run->blackboard["painted_species"] = Dict::array({"s1a", 7});
  MonsterRef painted = monster("s1a");
  MonsterRef other = monster("s1b");
  run->apply_species_paint(painted.get());
  run->apply_species_paint(painted.get());
  run->apply_species_paint(other.get());
  run->apply_species_paint(nullptr);
  EXPECT_EQ(painted->get_extra_types(), (Ids{"all"}));
  // The wildcard type answers for types the creature does not list itself, here water.
  EXPECT_TRUE(painted->has_type("water"));
  EXPECT_TRUE(other->get_extra_types().empty());
}

TEST_F(RunBlackboard, SmuggledSpeciesSortByTierKeepingListingOrder) {
  RunRef run = make_live_run();
  // The listing order is s3a, mystery, s1b, s2a, s1a. Sorting by tier leaves s1b ahead of s1a
  // because it was listed first, and mystery comes last. The "junk" entry is not a pack and is
  // skipped.
  run->blackboard["smuggled_packs"] = Dict::array({Dict{{"id", "p1"}, {"species", {"s3a", "mystery", "s1b"}}}, "junk",
                                                   Dict{{"id", "p2"}, {"species", {"s2a", "s1a"}}}});
  EXPECT_EQ(run->get_smuggled_species_ids(), (Ids{"s1b", "s1a", "s2a", "s3a", "mystery"}));
  EXPECT_TRUE(run->is_species_smuggled("s2a"));
  EXPECT_FALSE(run->is_species_smuggled("s3b"));
}

TEST_F(RunBlackboard, ShopTypeAndInstanceBuffsLandOnPreparedShelfCreatures) {
  RunRef run = make_live_run();
  int updates = 0;
  ScopedConnection c = run->passives_updated.connect([&] { ++updates; });
  run->add_shop_type_perm_buff("fire", "damage", 2);
  run->add_shop_type_perm_buff("fire", "damage", 1.5);
  // An empty type applies to creatures of every type, which is why both shelf creatures end up
  // with 4 shield.
  run->add_shop_type_perm_buff("", "shield", 4);
  {
    LogCapture log;
    run->add_shop_type_perm_buff("fire", "speed", 9);
    EXPECT_TRUE(log.contains("Unknown shop enchantment stat key: speed"));
  }
  // Three accepted buffs signal three updates. The rejected speed buff is logged but neither
  // stored nor signalled.
  EXPECT_EQ(updates, 3);
  EXPECT_EQ(run->get_shop_type_perm_buff("fire", "damage"), 3.5);
  EXPECT_EQ(run->get_shop_type_perm_buff("water", "damage"), 0.0);

  MonsterRef fire = monster("s1a");
  MonsterRef water = monster("s1b");
  // The shelf is assigned directly, so the buffs stored on the run reach these two creatures
  // through the refreshes below.
  run->shop_content = {fire, water};
  run->add_shop_instance_perm_buff(*water, "heal", 5);
  {
    LogCapture log;
    run->add_shop_instance_perm_buff(*water, "luck", 1);
    EXPECT_TRUE(log.contains("Unknown shop blessing stat key: luck"));
  }
  // Every refresh resets the shelf's permanent buffs and applies them again.
  run->_refresh_all_ongoing_passives();
  // The second pass is the one that proves the reset: adding on top of the first would leave fire
  // damage at 7 and shield at 8.
  run->_refresh_all_ongoing_passives();
  EXPECT_EQ(fire->_permanent_buffs.get(Stat::DAMAGE), 3.5);
  EXPECT_EQ(fire->_permanent_buffs.get(Stat::SHIELD), 4.0);
  EXPECT_EQ(water->_permanent_buffs.get(Stat::DAMAGE), 0.0);
  EXPECT_EQ(water->_permanent_buffs.get(Stat::SHIELD), 4.0);
  EXPECT_EQ(water->_permanent_buffs.get(Stat::HEAL), 5.0);
}

TEST_F(RunBlackboard, BuyChargesOpenEachOthersGatesAcrossPasses) {
  struct Case {
    int water_holder_slot;  // the holder of the charge gated on water
    const char* note;
  };
  // Holders are visited by slot, team before bench. Slots 1 and 10 come after the fire holder in
  // slot 0, so its new type is already there when they are reached. In the last case the water
  // holder sits in slot 0, before the fire holder in slot 2, and its gate is still shut on the
  // first visit.
  for (const Case& c : {Case{1, "later holder: same pass"}, Case{10, "bench holder: same pass"},
                        Case{0, "earlier holder: next pass"}}) {
    RunRef run = make_live_run();
    run->trinkets().held = {"t_spawn"};
    run->_rebuild_active_passives();
    const int fire_holder_slot = c.water_holder_slot == 0 ? 2 : 0;
    MonsterRef fire_holder = place(*run, "s1c", fire_holder_slot);
    MonsterRef water_holder = place(*run, "s1b", c.water_holder_slot);
    // The two charges form a chain: a fire purchase gains the water type, and a water purchase
    // gains 3 damage. The bought s1a is fire, so the second gate opens only through the first
    // charge.
    fire_holder->arm_pending_buy_type("fire", "water");
    water_holder->arm_pending_buy_buff("water", "damage", 3);
    MonsterRef bought = place(*run, "s1a", 4);
    // Placing creatures may already have written to the journal, so it is emptied just before the
    // purchase under test.
    journal().clear();
    run->notify_monster_bought(*bought);
    EXPECT_TRUE(bought->has_type("water")) << c.note;
    EXPECT_EQ(bought->_permanent_buffs.get(Stat::DAMAGE), 3.0) << c.note;
    EXPECT_TRUE(fire_holder->get_pending_buy_charges().empty()) << c.note;
    EXPECT_TRUE(water_holder->get_pending_buy_charges().empty()) << c.note;
    // One entry shows that the gained type is announced once, even where the charges take a second
    // pass.
    EXPECT_EQ(journal_of("gained_type_water"), (Ids{"t_spawn"})) << c.note;
  }
}

TEST_F(RunBlackboard, ChargesThatWouldNotLandStayArmed) {
  RunRef run = make_live_run();
  MonsterRef holder = place(*run, "s1a", 0);
  // The empty gate accepts any purchase, while the type charge waits for a water creature.
  holder->arm_pending_buy_buff("", "cast_ct", 1);
  holder->arm_pending_buy_type("water", "fire");
  MonsterRef locked = place(*run, "locked", 1);
  run->notify_monster_bought(*locked);
  // A cast-count charge means nothing to a locked cast count; the gate stays shut.
  EXPECT_EQ(holder->get_pending_buy_stat("", "cast_ct"), 1.0);
  EXPECT_EQ(locked->_permanent_buffs.get(Stat::CAST_CT), 0.0);
  MonsterRef water = place(*run, "s1b", 2);
  run->notify_monster_bought(*water);
  // The water purchase takes both charges at once; the one refused earlier was kept and not lost.
  EXPECT_TRUE(holder->get_pending_buy_charges().empty());
  EXPECT_EQ(water->_permanent_buffs.get(Stat::CAST_CT), 1.0);
  EXPECT_TRUE(water->has_type("fire"));
}

TEST_F(RunBlackboard, FreeBuyMarksNameTheClaimingScript) {
  RunRef run = make_live_run();
  // The order of this list sets the order of the active passives after the rebuild, which the
  // indexes 0 to 2 below rely on.
  run->trinkets().held = {"t_rec_a", "t_rec_b", "t_bare"};
  run->_rebuild_active_passives();
  const Passive& a = *run->_active_passives[0];
  const Passive& b = *run->_active_passives[1];
  const Passive& bare = *run->_active_passives[2];
  // With no claimant set, nobody else holds the charge, so the answer is false.
  EXPECT_FALSE(run->is_current_buy_charge_claimed_by_other(bare));
  run->mark_next_buy_charge_claimant(&a);
  run->mark_next_buy_already_free(true);
  EXPECT_FALSE(run->is_current_buy_charge_claimed_by_other(b));  // same script
  EXPECT_TRUE(run->is_current_buy_charge_claimed_by_other(bare));
  EXPECT_TRUE(run->is_current_buy_already_free());
  MonsterRef bought = place(*run, "s1a", 0);
  // The marks cover one purchase. This notification clears both the claimant and the free flag, so
  // neither leaks into the next buy.
  run->notify_monster_bought(*bought);
  EXPECT_FALSE(run->is_current_buy_charge_claimed_by_other(bare));
  EXPECT_FALSE(run->is_current_buy_already_free());
}

TEST_F(RunBlackboard, BattleRevertsRestoreLevelsAndSpecies) {
  RunRef run = make_live_run();
  MonsterRef evolved = place(*run, "emperooze", 0, 3);
  evolved->blackboard["battle_transform_revert_id"] = "dribblet";
  evolved->blackboard["battle_transform_is_evolution"] = true;
  MonsterRef changed = place(*run, "s1b", 10);
  changed->blackboard["battle_transform_revert_id"] = "s1a";
  MonsterRef leveled = monster("s1c", 4);
  leveled->blackboard["battle_level_revert"] = 9;
  run->overflow.push_back(leveled);

  // Passing false leaves changes marked as evolutions in place: emperooze stays, while the plain
  // change goes back to s1a.
  run->restore_battle_transforms(false);
  EXPECT_EQ(evolved->data->id, "emperooze");
  EXPECT_EQ(changed->data->id, "s1a");
  // Removing the entry with the revert keeps a later call from applying it again.
  EXPECT_FALSE(dict_has(changed->blackboard, "battle_transform_revert_id"));
  run->restore_battle_levels();
  EXPECT_EQ(leveled->level, 4);  // never above the creature's maximum
  EXPECT_FALSE(dict_has(leveled->blackboard, "battle_level_revert"));
  // The default argument includes evolutions, so this call turns emperooze back into dribblet and
  // clears its marks.
  run->restore_battle_transforms();
  EXPECT_EQ(evolved->data->id, "dribblet");
  EXPECT_FALSE(dict_has(evolved->blackboard, "battle_transform_is_evolution"));
}

TEST_F(RunBlackboard, FaebloomsShareTheRunsMythicalTally) {
  RunRef run = make_live_run();
  run->blackboard["mythical_items_used"] = 3;
  MonsterRef a = place(*run, "faebloom", 0);
  MonsterRef b = place(*run, "faebloom", 10);
  a->blackboard["faebloom_mythical_used"] = 2;
  b->blackboard["faebloom_mythical_used"] = 5;
  run->_refresh_all_ongoing_passives();
  // The highest count wins and is written everywhere: the run has 3 and the creatures 2 and 5, so
  // all three become 5.
  EXPECT_EQ(dict_int(run->blackboard, "mythical_items_used"), 5);
  EXPECT_EQ(dict_int(a->blackboard, "faebloom_mythical_used"), 5);
  EXPECT_EQ(dict_int(b->blackboard, "faebloom_mythical_used"), 5);
  // A faebloom that joins later shows the tally too, and mythical items raise it.
  MonsterRef late = monster("faebloom");
  run->overflow.push_back(late);
  run->notify_item_bought(*db().get_item_by_id("i_myth"));
  // The late creature had no count of its own. It reads 6, the shared 5 plus this item, and not 1.
  EXPECT_EQ(dict_int(late->blackboard, "faebloom_mythical_used"), 6);
  EXPECT_EQ(dict_int(a->blackboard, "faebloom_mythical_used"), 6);
}

}  // namespace
