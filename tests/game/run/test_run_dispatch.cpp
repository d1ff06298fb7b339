/*
 * Checks how a run files its passives into per-hook lists and in what order its notify calls reach
 * passives, charges, queued options and creatures. Tests hold trinkets by id, call
 * _rebuild_active_passives to turn them into live instances, fire one notification and compare the
 * journal that passives and creatures write to. That journal is shared by every run in a test, so
 * many tests clear it after set-up, which itself logs equips. The later tests cover equips and
 * shop openings that suspend; these advance only when the test drives the main Scheduler by hand.
 */
#include <gtest/gtest.h>

#include "engine/core/scheduler.h"
#include "game/run/run_fixture.h"
#include "game/run/run_knobs.h"
#include "game/run/run_trinkets.h"

using namespace kelvari;
using namespace kelvari::runtest;

namespace {

// Keeps list order and duplicates, so one comparison checks both the order of a hook list and how
// often an id is filed. Each entry is dereferenced without a test, so the list must hold no null.
Ids sources(const std::vector<PassiveRef>& list) {
  Ids out;
  for (const PassiveRef& p : list) out.push_back(p->source_id);
  return out;
}

class RunDispatch : public RunWorld {};

TEST_F(RunDispatch, ActiveListAndHookListsFollowTheFilingRules) {
  RunRef run = make_live_run();
  run->trainer_id = "tr_rec";
  // The ids are interleaved on purpose: t_final is held first, so its place at the end of the
  // ongoing list can't come from the held order, and t_rec_a is held twice.
  run->trinkets().held = {"t_final", "t_rec_a", "t_bare", "t_rec_b", "t_rec_a"};
  run->_rebuild_active_passives();

  // The active list is simply the trainer followed by the trinkets as held; reordering happens in
  // the hook lists alone.
  EXPECT_EQ(sources(run->_active_passives), (Ids{"tr_rec", "t_final", "t_rec_a", "t_bare", "t_rec_b", "t_rec_a"}));
  // Two copies give two entries; the final-cooldown reader stands last.
  EXPECT_EQ(sources(run->_passives_apply_ongoing), (Ids{"tr_rec", "t_rec_a", "t_rec_b", "t_rec_a", "t_final"}));
  EXPECT_EQ(run->_final_cooldown_reader_count, 1);
  EXPECT_EQ(sources(run->_passives_round_start), (Ids{"tr_rec", "t_rec_a", "t_rec_b", "t_rec_a"}));
  // A class that overrides nothing is filed nowhere, but is still active.
  for (const auto* list : {&run->_passives_round_start, &run->_passives_apply_ongoing, &run->_passives_trinket_gained})
    for (const PassiveRef& p : *list) EXPECT_NE(p->source_id, "t_bare");
  EXPECT_EQ(journal_of("equip"), (Ids{"tr_rec", "t_rec_a", "t_rec_b", "t_rec_a"}));
}

TEST_F(RunDispatch, LevelUpListRunsTrainersFirstWhateverTheFilingOrder) {
  RunRef run = make_live_run();
  run->_rebuild_active_passives();
  // Files a passive by hand, the active list first and then the hook lists through _bin_passive.
  // This allows a trinket to be filed before the trainer, an order a rebuild would not give.
  auto make = [&](const char* script, const char* kind, const char* id) {
    PassiveRef p = make_behaviour<Passive>(script);
    p->source_kind = kind;
    p->source_id = id;
    run->_active_passives.push_back(p);
    run->_bin_passive(p);
  };
  make("runtest_recorder", "trinket", "first_trinket");
  make("runtest_recorder", "trainer", "trainer");
  make("runtest_recorder", "trinket", "second_trinket");
  // Only the level-up list puts the trainer ahead. The round-start list, filled by the same three
  // calls, keeps the filing order, so the sorting belongs to the hook and not to _bin_passive as a
  // whole.
  EXPECT_EQ(sources(run->_passives_monster_level_up), (Ids{"trainer", "first_trinket", "second_trinket"}));
  EXPECT_EQ(sources(run->_passives_round_start), (Ids{"first_trinket", "trainer", "second_trinket"}));

  MonsterRef leveled = place(*run, "s1a", 0, 2);
  place(*run, "s1b", 1);
  place(*run, "plain", 2);
  run->notify_monster_level_up(*leveled, true);
  EXPECT_EQ(journal_of("level_up_merge"), (Ids{"trainer", "first_trinket", "second_trinket"}));
  // Other creatures with an ability hear it; the leveled one does not.
  EXPECT_EQ(journal_of("ally_level_up"), (Ids{"s1b"}));
}

TEST_F(RunDispatch, RebuildCleansUpOldInstancesAndReequipsNewOnes) {
  RunRef run = make_live_run();
  run->trinkets().held = {"t_rec_a"};
  run->_rebuild_active_passives();
  // Holding this reference keeps the old instance allocated, so a new one can't reuse its address
  // and make the inequality at the end fail by chance.
  const PassiveRef first = run->_active_passives.at(0);
  journal().clear();
  run->equip_trainer("tr_rec");
  // The old instance must be cleaned up before any new one is equipped; otherwise both copies of
  // t_rec_a would be in effect at once. The trainer now takes index 0, which moves the trinket to
  // index 1.
  EXPECT_EQ(journal(), (Ids{"t_rec_a:cleanup", "tr_rec:equip", "t_rec_a:equip"}));
  EXPECT_NE(run->_active_passives.at(1), first);
}

TEST_F(RunDispatch, PassivesHearEventsBeforeCreaturesInSlotOrder) {
  RunRef run = make_live_run();
  run->trinkets().held = {"t_rec_a"};
  run->_rebuild_active_passives();
  // Creatures are placed in the order 11, 3, 0, so the expected order s1a, s1b can come only from
  // the slot numbers. The one in slot 0 logs nothing at round start.
  place(*run, "s1b", 11);
  place(*run, "s1a", 3);
  place(*run, "plain", 0);
  journal().clear();
  run->notify_round_start();
  EXPECT_EQ(journal(), (Ids{"t_rec_a:round_start", "s1a:round_start", "s1b:round_start"}));
}

TEST_F(RunDispatch, CopiedWalksIgnoreChangesLiveWalksReachAppendedPassives) {
  RunRef run = make_live_run();
  run->trinkets().held = {"t_grower"};
  run->_rebuild_active_passives();
  // Round end walks the live list: the trinket gained by the grower is reached.
  run->notify_round_end();
  EXPECT_EQ(journal_of("round_end"), (Ids{"t_grower", "t_rec_b"}));

  // A second run is needed because the first one already holds the trinket its grower gained.
  RunRef other = make_live_run();
  other->trinkets().held = {"t_grower"};
  other->_rebuild_active_passives();
  journal().clear();
  // Battle loss walks a copy: the new trinket hears nothing of this loss.
  other->notify_battle_loss();
  EXPECT_EQ(journal_of("battle_loss"), (Ids{"t_grower"}));
  // The new trinket was gained during the loss, so its silence in the journal is due to the copied
  // walk and not to a failed gain.
  EXPECT_EQ(other->trinkets().held, (Ids{"t_grower", "t_rec_b"}));
}

TEST_F(RunDispatch, APassiveMayUseUpItsOwnTrinketWhileTheSnapshotWalksOn) {
  RunRef run = make_live_run();
  // The spender stands first, so its removal shifts t_rec_a down by one place. A walk by index
  // over the changed list would then step past t_rec_a, which the journal check would show.
  run->trinkets().held = {"t_spender", "t_rec_a"};
  run->_rebuild_active_passives();
  run->notify_round_start();
  EXPECT_EQ(journal_of("round_start"), (Ids{"t_spender", "t_rec_a"}));
  EXPECT_EQ(run->trinkets().held, (Ids{"t_rec_a"}));
  EXPECT_EQ(run->trinkets().used, (Ids{"t_spender"}));
  // The hook list was already refreshed when the trinket was used up, while the walk in progress
  // went on over its snapshot.
  EXPECT_EQ(sources(run->_passives_round_start), (Ids{"t_rec_a"}));
}

TEST_F(RunDispatch, APassiveUsingUpItsTrinketInALiveWalkLivesUntilTheWalkEnds) {
  RunRef run = make_live_run();
  run->trinkets().held = {"t_spender", "t_rec_a"};
  run->_rebuild_active_passives();
  ASSERT_EQ(run->_active_passives.front()->source_id, "t_spender");
  // A weak pointer watches the instance without owning it. A PassiveRef here would keep the
  // passive alive by itself, and both the check during the walk and the one after it would prove
  // nothing.
  const std::weak_ptr<Passive> spender = run->_active_passives.front();
  run->notify_round_end();
  EXPECT_EQ(journal_of("round_end_alive"), (Ids{"t_spender"}));
  EXPECT_TRUE(journal_of("round_end_gone").empty());
  EXPECT_EQ(run->trinkets().held, (Ids{"t_rec_a"}));
  // Nothing keeps the used-up instance once the walk is over.
  EXPECT_TRUE(spender.expired());
}

TEST_F(RunDispatch, OngoingRefreshGivesPassiveBuffsToBoardAndPreparesTheShelf) {
  RunRef run = make_live_run();
  run->trinkets().held = {"t_final", "t_rec_a"};
  MonsterRef on_team = place(*run, "s1a", 0);
  MonsterRef on_shelf = monster("myth");
  // The second shelf place is empty, so the refresh has to step over a monostate as well as reach
  // the creature. The shelf and the team are filled before the rebuild, because the rebuild is
  // what triggers the refresh.
  run->shop_content = {on_shelf, std::monostate{}};
  run->_rebuild_active_passives();
  EXPECT_EQ(on_team->get_ongoing_total(Stat::DAMAGE), 1.0);
  EXPECT_EQ(on_shelf->get_ongoing_total(Stat::DAMAGE), 1.0);
  // The reader comes after the other passive on every creature.
  EXPECT_EQ(journal_of("ongoing"), (Ids{"t_rec_a", "t_final", "t_rec_a", "t_final"}));
  // Preparing a live shelf creature marks its species as encountered.
  EXPECT_EQ(user().mythical_monsters, (Ids{"myth"}));
}

TEST_F(RunDispatch, BoughtDispatchRunsPassivesChargesThenCreatures) {
  RunRef run = make_live_run();
  run->trinkets().held = {"t_rec_a"};
  run->_rebuild_active_passives();
  place(*run, "s1a", 0);
  MonsterRef bought = place(*run, "s1b", 1);
  // Both flags are set beforehand, so finding them false afterwards shows that the dispatch used
  // them up. A flag left standing would carry over to the next purchase.
  run->mark_next_buy_free();
  run->upgrade_disc_fired_this_buy = true;
  journal().clear();
  run->notify_monster_bought(*bought);
  // The bought creature hears its own purchase, in its slot order along with the other one.
  EXPECT_EQ(journal_of("bought"), (Ids{"t_rec_a", "s1a", "s1b"}));
  EXPECT_FALSE(run->is_current_buy_free());
  EXPECT_FALSE(run->upgrade_disc_fired_this_buy);
}

TEST_F(RunDispatch, MergeRequirementTable) {
  struct Case {
    // The length of the list also sets how many copies are passed in.
    std::vector<int> reductions;  // one creature each
    bool reducer_held;
    int expected;
  };
  // Each creature needs 3 copies less its reduction, but at least 2. A lower requirement counts
  // once enough copies share it: with 2, 3, 3 one copy alone accepts 2, so the answer stays 3,
  // while with 2, 2, 3 two copies do and the answer is 2.
  const std::vector<Case> cases = {
      {{1, 0, 0}, true, 3},   // requirements 2, 3, 3
      {{1, 1, 0}, true, 2},   // 2, 2, 3
      {{1}, true, 3},         // a single creature needing 2
      {{5, 5}, true, 2},      // never below 2
      {{1, 1, 1}, false, 3},  // no reducing passive
      {{}, true, 3},
  };
  for (const Case& c : cases) {
    RunRef run = make_live_run();
    if (c.reducer_held) run->trinkets().held = {"t_merge"};
    run->_rebuild_active_passives();
    MonsterList copies;
    for (int r : c.reductions) {
      MonsterRef m = monster("s1a");
      // The reduction lives on the creature but takes effect through the held t_merge; without
      // that trinket three reductions of 1 still give 3.
      m->blackboard["runtest_reduction"] = r;
      copies.push_back(m);
    }
    // A null entry ends each list, so the count must skip nulls; the empty case passes a list
    // holding nothing else.
    copies.push_back(nullptr);
    EXPECT_EQ(run->get_lv1_merge_requirement(copies), c.expected) << ::testing::PrintToString(c.reductions);
  }
}

TEST_F(RunDispatch, ShopItemQueries) {
  struct Case {
    int tier_bonus;
    double discount;
    int base_tier;
    int base_cost;
    int tier;
    int cost;
  };
  // The bonus is added before clamping: 2 + 9 = 11 becomes 6, and 2 - 5 = -3 becomes 1. Costs
  // round down after the discount, so in the last row 9 x 0.75 = 6.75 gives 6.
  const std::vector<Case> cases = {
      {9, 0.5, 2, 7, 6, 3},     // tier clamps to 6; 7 x 0.5 floors to 3
      {-5, 1.4, 2, 7, 1, 0},    // tier clamps to 1; a discount above 1 makes it free
      {1, -0.3, 3, 10, 4, 10},  // a negative discount counts as none
      {0, 0.25, 6, 9, 6, 6},
  };
  for (const Case& c : cases) {
    knobs().item_tier_bonus = c.tier_bonus;
    knobs().item_discount = c.discount;
    RunRef run = make_live_run();
    run->trinkets().held = {"t_shop"};
    run->_rebuild_active_passives();
    EXPECT_EQ(run->get_shop_item_tier(c.base_tier), c.tier);
    EXPECT_EQ(run->get_shop_item_cost(c.base_cost), c.cost);
  }
  RunRef run = make_live_run();
  EXPECT_EQ(run->get_shop_item_budget(), 1);
  run->blackboard["max_items_per_round"] = 3;
  EXPECT_EQ(run->get_shop_item_budget(), 3);
  // The disabling passive outranks the blackboard: the budget falls to 0 although
  // max_items_per_round still says 3.
  knobs().items_disabled = true;
  run->trinkets().held = {"t_shop"};
  run->_rebuild_active_passives();
  EXPECT_EQ(run->get_shop_item_budget(), 0);
  EXPECT_EQ(run->get_start_of_battle_repeats(), 2);
  EXPECT_EQ(run->get_on_bought_repeats(), 1);
  run->blackboard["bonus_start_of_battle_repeats"] = 4;
  EXPECT_EQ(run->get_one_time_start_of_battle_repeats(), 4);
}

TEST_F(RunDispatch, WeightLocksEditLastWhateverTheActiveOrder) {
  RunRef run = make_live_run();
  // The lock is held first, so an edit in active order would put it first in the "order" array
  // too.
  run->trinkets().held = {"t_lock", "t_weights"};
  run->_rebuild_active_passives();
  Dict weights = {{"order", Dict::array()}};
  run->apply_shop_weight_modifiers(weights, true);
  EXPECT_EQ(weights["order"], Dict::array({"t_weights", "t_lock"}));
}

TEST_F(RunDispatch, RoundEndSnapshotsGoldBeforeThePassivesRun) {
  RunRef run = make_live_run();
  run->gold = 17;
  run->notify_round_end();
  // Gold changes after the round end, yet the interest base stays at 17: it is a stored number,
  // not a fresh reading of the purse.
  run->gold = 3;
  EXPECT_EQ(run->get_round_end_interest_base(), 17);
}

TEST_F(RunDispatch, BattleDamageGoesToTheTeamAndZeroToTheRest) {
  RunRef run = make_live_run();
  place(*run, "s1a", 0);
  place(*run, "s1b", 10);
  run->overflow.push_back(monster("s1c"));
  // The fraction is cut off, not rounded: 123.9 is reported and totalled as 123. Bench and
  // overflow creatures are still told, with 0, after the team.
  run->commit_battle_damage(123.9);
  EXPECT_EQ(journal(), (Ids{"s1a:damage_123", "s1b:damage_0", "s1c:damage_0"}));
  EXPECT_EQ(run->damage_dealt_total, 123);
}

TEST_F(RunDispatch, ItemPurchasesCountMythicalsAndEchoesSkipThePassives) {
  RunRef run = make_live_run();
  place(*run, "s1a", 0);
  const ItemRef myth = db().get_item_by_id("i_myth");
  run->notify_item_bought(*myth);
  run->echo_item_use(*myth);
  // The purchase and the echo each add one, so an echoed mythical item counts again, and the
  // creature hears both.
  EXPECT_EQ(dict_int(run->blackboard, "mythical_items_used"), 2);
  EXPECT_EQ(journal_of("item_i_myth"), (Ids{"s1a", "s1a"}));
}

TEST_F(RunDispatch, TransformedDispatchPaintsFilesByPresenceThenTellsTheCreature) {
  RunRef run = make_live_run();
  run->trinkets().held = {"t_transform", "t_rec_a"};
  // The species is listed as painted before the creature arrives, and the transformed dispatch
  // turns that entry into paint on the creature itself.
  run->blackboard["painted_species"] = Dict::array({"s1a"});
  run->_rebuild_active_passives();
  EXPECT_EQ(sources(run->_passives_monster_transformed), (Ids{"t_transform"}));
  MonsterRef m = place(*run, "s1a", 0);
  journal().clear();
  run->notify_monster_transformed(*m);
  EXPECT_EQ(journal(), (Ids{"t_transform:transformed", "s1a:transformed_into"}));
  EXPECT_TRUE(m->is_painted());
}

TEST_F(RunDispatch, LevelFourOnTheLiveRunSetsTheProfileFlag) {
  RunRef live = make_live_run();
  MonsterRef m = place(*live, "s1a", 0, 4);
  live->notify_monster_level_up(*m);
  // A run from make_run is not the live one. Its creature reaches the same level 4, yet the
  // profile mark stays at 1.
  RunRef copy = make_run();
  MonsterRef c = place(*copy, "s1a", 0, 4);
  copy->notify_monster_level_up(*c);
  EXPECT_EQ(user().level_4_marks, 1);
}

TEST_F(RunDispatch, AWaitingEquipRunsOnAfterTheRebuildAndStopsWithTheRun) {
  RunRef run = make_live_run();
  place(*run, "s1a", 0);
  place(*run, "s1b", 1);
  run->trinkets().held = {"t_stepper"};
  run->_rebuild_active_passives();
  // The rebuild returns while the equip is still waiting, so no creature has been stepped yet.
  EXPECT_TRUE(journal_of("stepped").empty());
  // A second rebuild while the first is under way is turned away by the run flag.
  run->_rebuild_active_passives();
  Scheduler::main().run_for(0.2, 8);
  // Each creature is stepped once. Had the second rebuild started its own equip, the ids would
  // appear twice.
  EXPECT_EQ(journal_of("stepped"), (Ids{"s1a", "s1b"}));

  journal().clear();
  run->_rebuild_active_passives();
  // Just long enough for the first step, so that the run disappears between s1a and s1b.
  Scheduler::main().run_for(0.06, 2);
  run.reset();  // the run is dropped between two steps
  Scheduler::main().run_for(0.2, 8);
  EXPECT_EQ(journal_of("stepped"), (Ids{"s1a"}));
}

TEST_F(RunDispatch, OneTimeGiftsReachOnlyTheLiveRunAndOnlyOnce) {
  RunRef run = make_live_run();
  run->trinkets().held = {"t_one_time"};
  run->_rebuild_active_passives();
  // The second rebuild makes a new instance of the trinket, so the memory of the gift can't live
  // in the instance; a second payment would push the gold past 5.
  run->_rebuild_active_passives();
  EXPECT_EQ(run->gold, 5);
  RunRef copy = make_run();
  copy->trinkets().held = {"t_one_time"};
  copy->_rebuild_active_passives();
  EXPECT_EQ(copy->gold, 0);
}

// --- The shop opening suspends. ---

TEST_F(RunDispatch, ShopReadyAwaitsPassivesThenOptionsThenCreatures) {
  RunRef run = make_live_run();
  run->trinkets().held = {"t_shop_wait"};
  // Choice 1 is queued ahead of choice 0, so opt_b before opt_a shows that the queue order counts.
  // The unknown event in between must not stop the options behind it.
  run->pending_shop_ready_event_options = Dict::array({Dict{{"event_id", "ev_shop"}, {"choice_index", 1}},
                                                       Dict{{"event_id", "unknown"}, {"choice_index", 0}},
                                                       Dict{{"event_id", "ev_shop"}, {"choice_index", 0}}});
  run->_rebuild_active_passives();
  place(*run, "s1a", 0);
  journal().clear();

  Task<void> opening = run->notify_shop_ready();
  EXPECT_FALSE(opening.done());
  EXPECT_TRUE(journal().empty());
  // The frame limit makes a stuck task fail at the assertion below instead of hanging the test.
  for (int i = 0; i < 5 && !opening.done(); ++i) Scheduler::main().advance_frame(1.0 / 60);
  ASSERT_TRUE(opening.done());
  EXPECT_EQ(journal(), (Ids{"t_shop_wait:shop_ready", "opt_b:shop_ready", "opt_a:shop_ready", "s1a:shop_ready"}));
  // Each queued option acts at one opening only, the unknown one without acting.
  EXPECT_TRUE(run->pending_shop_ready_event_options.empty());
}

TEST_F(RunDispatch, ACreatureMergedAwayDuringTheWaitIsSkippedAndItsAbsorberHeard) {
  RunRef run = make_live_run();
  run->trinkets().held = {"t_shop_wait"};
  run->_rebuild_active_passives();
  MonsterRef keeper = place(*run, "s1a", 0);
  place(*run, "s1b", 1);
  // Runs while the opening is suspended, so the board that the task set out with is no longer the
  // board it returns to.
  knobs().during_shop_wait = [&](RunData& r) {
    MonsterRef absorber = monster("s1c");
    absorber->combine_with(*r.team[1]);
    absorber->combine_with(*keeper);
    r.team[0] = nullptr;
    r.team[1] = nullptr;
    r.team[2] = absorber;
    r.bench[0] = monster("s2a");  // arrived during the wait: not heard
  };
  Task<void> opening = run->notify_shop_ready();
  for (int i = 0; i < 3 && !opening.done(); ++i) Scheduler::main().advance_frame(1.0 / 60);
  ASSERT_TRUE(opening.done());
  // Both original creatures lead to the same absorber, and it still hears the opening only once.
  EXPECT_EQ(journal_of("shop_ready"), (Ids{"t_shop_wait", "s1c"}));
}

TEST_F(RunDispatch, ShopReadyStopsWhenTheRunStopsBeingLiveOrIsGone) {
  RunRef run = make_live_run();
  run->trinkets().held = {"t_shop_wait", "t_shop_wait"};
  run->_rebuild_active_passives();
  place(*run, "s1a", 0);
  Task<void> opening = run->notify_shop_ready();
  // Making another run live while the first is waiting ends the first one's opening before a hook
  // is heard, although the first run itself still exists.
  RunRef replacement = make_live_run();
  for (int i = 0; i < 3; ++i) Scheduler::main().advance_frame(1.0 / 60);
  EXPECT_TRUE(opening.done());
  EXPECT_TRUE(journal_of("shop_ready").empty());

  // Makes the first run live again, so the second half tests the loss of the run object and not
  // the loss of its live state.
  _live->hold(run);
  Task<void> second = run->notify_shop_ready();
  run.reset();
  Scheduler::main().advance_frame(1.0 / 60);
  EXPECT_TRUE(second.done());
  EXPECT_TRUE(second.cancelled());
}

TEST_F(RunDispatch, ASecondDrainDuringARunningOneReturnsAtOnce) {
  RunRef run = make_live_run();
  run->pending_shop_ready_event_options = Dict::array({Dict{{"event_id", "ev_shop"}, {"choice_index", 0}}});
  Task<void> first = run->notify_shop_ready();
  Task<void> second = run->notify_shop_ready();
  // No frame has passed since the call, so the second opening did not wait for the first. The
  // option is then heard once, from the first task.
  EXPECT_TRUE(second.done());
  for (int i = 0; i < 3 && !first.done(); ++i) Scheduler::main().advance_frame(1.0 / 60);
  EXPECT_EQ(journal_of("shop_ready"), (Ids{"opt_a"}));
}

}  // namespace
