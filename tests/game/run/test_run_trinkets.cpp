/*
 * Checks how a run gains, copies, uses up and removes trinkets, and how its passives, gift rules
 * and mask picks follow. Most tests build a run, change its trinkets through the run's methods or
 * by writing the held list, and compare the lists with a journal of the hooks that fired. Writing
 * the held list directly is followed by a rebuild of the passives, because the queries depend on
 * them. One test works on the lists alone, without a run.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "game/run/run_fixture.h"
#include "game/run/run_knobs.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"

using namespace kelvari;
using namespace kelvari::runtest;

namespace {

// This name hides kelvari::RunTrinkets inside the unnamed namespace, so the lists' own type must
// be spelled with its namespace below.
class RunTrinkets : public RunWorld {};

TEST_F(RunTrinkets, ATrinketNeverHearsItsOwnGain) {
  RunRef run = make_live_run();
  place(*run, "s1a", 0);
  run->add_trinket("t_rec_a");
  run->add_trinket("t_rec_b");
  // The first trinket has no other one beside it to hear its gain, so its entry is empty; the
  // second is heard by the first only.
  EXPECT_EQ(journal_of("gained_t_rec_a"), Ids{});
  EXPECT_EQ(journal_of("gained_t_rec_b"), (Ids{"t_rec_a"}));
  EXPECT_EQ(journal_of("trinket_t_rec_b"), (Ids{"s1a"}));
  EXPECT_EQ(run->trinkets().gained_total, 2);
  EXPECT_EQ(run->trinkets().ever_held, (Ids{"t_rec_a", "t_rec_b"}));
}

TEST_F(RunTrinkets, OnlyPlayerGrantsReachCreaturesAndTheProfile) {
  // A run from make_run() is not the player's, so a plain grant must leave both the creature's
  // journal and the profile untouched.
  RunRef copy = make_run();
  place(*copy, "s1a", 0);
  copy->add_trinket("t_myth");
  EXPECT_TRUE(journal_of("trinket_t_myth").empty());
  EXPECT_TRUE(user().mythical_trinkets.empty());
  // A grant while a battle is committed counts as the player's.
  copy->add_trinket_post_battle("t_myth");
  // A single entry after two grants shows that the first stayed silent.
  EXPECT_EQ(journal_of("trinket_t_myth"), (Ids{"s1a"}));
  EXPECT_EQ(user().mythical_trinkets, (Ids{"t_myth"}));
}

TEST_F(RunTrinkets, ADuplicatorInsideATakeAllGrantCopiesAllAndIsUsedUpAtTheEnd) {
  RunRef run = make_live_run();
  run->add_trinket("t_dup");
  // The chosen trinket stands last in the list, yet it is granted first and the others follow in
  // list order.
  run->grant_take_all_gift({"t_rec_a", "t_unique", "t_plain"}, "t_plain");
  // Chosen first, then the others; every duplicable one was copied.
  EXPECT_EQ(journal_of("copies_t_plain").size(), 1u);
  EXPECT_EQ(journal_of("copies_t_rec_a").size(), 1u);
  EXPECT_EQ(journal_of("copies_t_unique").size(), 1u);
  // t_plain and t_rec_a are doubled while t_unique stays single. t_dup has moved to the used list,
  // but only after the whole grant, or the later trinkets would not have been copied.
  EXPECT_EQ(run->trinkets().held, (Ids{"t_plain", "t_plain", "t_rec_a", "t_rec_a", "t_unique"}));
  EXPECT_EQ(run->trinkets().used, (Ids{"t_dup"}));
  for (const PassiveRef& p : run->_active_passives) EXPECT_NE(p->source_id, "t_dup");
}

TEST_F(RunTrinkets, ADuplicatorGainedInAGrantDoesNotCopyThatGrant) {
  RunRef run = make_live_run();
  // t_dup is chosen and therefore gained first, so it is already held when the other two arrive
  // and still must not copy them.
  run->grant_take_all_gift({"t_rec_a", "t_dup", "t_plain"}, "t_dup");
  EXPECT_EQ(run->trinkets().held, (Ids{"t_dup", "t_rec_a", "t_plain"}));
  EXPECT_TRUE(journal_of("copies_t_rec_a").empty());
  run->add_trinket("t_plain");
  // The gift left one t_plain; the next grant adds two, which makes three, and uses up the
  // duplicator.
  EXPECT_EQ(run->trinkets().held, (Ids{"t_rec_a", "t_plain", "t_plain", "t_plain"}));
  EXPECT_EQ(run->trinkets().used, (Ids{"t_dup"}));
}

// A row whose bonus does not stack gives 2 + 1 = 3 from two copies, a stacking one 2 + 1 + 1 = 4.
// The last two rows show the ends: 6 with a bonus stays 6, and 0 without trinkets becomes 1.
TEST_F(RunTrinkets, GiftTierBonusCountsOncePerScriptUnlessItStacks) {
  struct Case {
    Ids held;
    int base;
    int tier;
  };
  const std::vector<Case> cases = {
      {{"t_tier_once", "t_tier_once"}, 2, 3},
      {{"t_tier_stack", "t_tier_stack"}, 2, 4},
      {{"t_tier_once", "t_tier_once", "t_tier_stack"}, 2, 4},
      {{"t_tier_stack"}, 6, 6},
      {{}, 0, 1},
  };
  for (const Case& c : cases) {
    RunRef run = make_live_run();
    run->trinkets().held = c.held;
    // The list was written directly, so the passives must be rebuilt before the tier is asked for.
    run->_rebuild_active_passives();
    EXPECT_EQ(run->get_gift_trinket_tier(c.base), c.tier) << ::testing::PrintToString(c.held);
  }
}

TEST_F(RunTrinkets, ChoiceCountTakeAllAndCopyTotals) {
  knobs().choice_bonus = -5;
  knobs().take_all_tier = 4;
  RunRef run = make_live_run();
  EXPECT_EQ(run->get_gift_choice_count(3), 3);
  EXPECT_EQ(run->get_next_trinket_copy_total(2), 1);
  run->trinkets().held = {"t_shop", "t_dup", "t_dup"};
  run->_rebuild_active_passives();
  // The bonus takes 3 down to 3 - 5 = -2, and the result is held at 1 so that a gift still offers
  // a choice.
  EXPECT_EQ(run->get_gift_choice_count(3), 1);
  EXPECT_TRUE(run->is_take_all_gift(4));
  EXPECT_FALSE(run->is_take_all_gift(3));
  // One trinket plus one copy for each of the two held duplicators makes three; with none held the
  // same call gave 1.
  EXPECT_EQ(run->get_next_trinket_copy_total(2), 3);
  EXPECT_EQ(run->get_next_trinket_copy_total(2, true), 1);
  EXPECT_TRUE(run->is_trinket_duplicable("t_plain"));
  // An id that is not known counts as duplicable; a trinket has to be marked to be refused.
  EXPECT_TRUE(run->is_trinket_duplicable("never_heard_of"));
  EXPECT_FALSE(run->is_trinket_duplicable("t_unique"));
}

TEST_F(RunTrinkets, GiftGenerationRunsOncePerScriptAndQueuesConsumption) {
  RunRef run = make_live_run();
  run->trinkets().held = {"t_tier_once", "t_tier_once"};
  run->_rebuild_active_passives();
  run->notify_trinket_gift_generated();
  // Two copies are held but the script runs once, so the journal has one entry.
  EXPECT_EQ(journal_of("gift_generated"), (Ids{"t_tier_once"}));
  // The refusal leaves the queue at a single entry, and taking the queue empties it. Both copies
  // are still held: queueing alone removes nothing.
  EXPECT_FALSE(run->defer_consume_one_per_gift("t_tier_once"));
  EXPECT_EQ(run->take_gift_consume_queue(), (Ids{"t_tier_once"}));
  EXPECT_TRUE(run->take_gift_consume_queue().empty());
  // Used up at once, and only once per gift.
  run->add_trinket("t_plain");
  run->add_trinket("t_plain");
  EXPECT_TRUE(run->consume_one_per_gift("t_plain"));
  // A second t_plain is still held, so the refusal comes from the limit per gift and not from a
  // lack of copies.
  EXPECT_FALSE(run->consume_one_per_gift("t_plain"));
  EXPECT_EQ(run->trinkets().held, (Ids{"t_tier_once", "t_tier_once", "t_plain"}));
  EXPECT_EQ(run->trinkets().used, (Ids{"t_plain"}));
}

TEST_F(RunTrinkets, UsingOrRemovingOneOfTwoCopiesDropsOneInstance) {
  RunRef run = make_live_run();
  run->trinkets().held = {"t_rec_a", "t_rec_b", "t_rec_a"};
  run->_rebuild_active_passives();
  // Clears what the setup may have logged, so the cleanup entry below belongs to the use alone.
  journal().clear();
  run->mark_trinket_used("t_rec_a");
  EXPECT_EQ(journal_of("cleanup"), (Ids{"t_rec_a"}));
  // The first matching copy goes: {a, b, a} becomes {b, a}. Only its passive instance is dropped,
  // leaving two of three.
  EXPECT_EQ(run->trinkets().held, (Ids{"t_rec_b", "t_rec_a"}));
  EXPECT_EQ(run->trinkets().used, (Ids{"t_rec_a"}));
  EXPECT_EQ(run->_passives_round_start.size(), 2u);
  run->remove_trinket("t_rec_a");
  EXPECT_EQ(run->trinkets().held, (Ids{"t_rec_b"}));
  EXPECT_EQ(run->_active_passives.size(), 1u);
  // Removing the second copy did not add it to the used list, so taking out one entry empties that
  // list.
  run->remove_used_trinket("t_rec_a");
  EXPECT_TRUE(run->trinkets().used.empty());
  // Nothing happens for trinkets that are not held.
  run->mark_trinket_used("t_rec_a");
  run->remove_trinket("t_rec_a");
  EXPECT_EQ(run->trinkets().held, (Ids{"t_rec_b"}));
}

TEST_F(RunTrinkets, TierCountsAndUniqueExclusionsFollowTheHeldTrinkets) {
  RunRef run = make_live_run();
  run->add_trinket("t_unique");
  run->add_trinket("t_plain");
  EXPECT_EQ(run->count_trinkets_of_tier(2), 1);
  EXPECT_EQ(run->count_trinkets_of_tier(1), 1);
  run->add_trinket("t_tier3");
  run->mark_trinket_used("t_unique");
  EXPECT_EQ(run->count_trinkets_of_tier(2), 0);
  EXPECT_EQ(run->count_trinkets_of_tier(3), 1);
  // The trinket was used up and is no longer held, yet it stays excluded.
  EXPECT_EQ(run->get_unique_trinket_exclusions(), (Ids{"t_unique"}));
}

// The lists on their own: a change through the methods forgets the tier
// counts, a direct write waits for forget_tier_counts(), and equality reads
// the lists alone.
TEST(RunTrinketLists, ChangesThroughTheMethodsForgetTheTierCounts) {
  // A stand-alone tier lookup: "b" is tier 2 and any other id is tier 1.
  const auto tier_of = [](std::string_view id) { return id == "b" ? 2 : 1; };
  kelvari::RunTrinkets bag;
  for (const char* id : {"a", "b", "a"}) {
    bag.note_held_once(id);
    bag.put_in_bag(id);
  }
  // This first query also stores the counts, so the next steps show whether each change drops
  // them.
  EXPECT_EQ(bag.count_of_tier(1, tier_of), 2);
  EXPECT_EQ(bag.gained_total, 3);
  EXPECT_EQ(bag.ever_held, (Ids{"a", "b"}));
  EXPECT_EQ(bag.copies("a"), 2);

  EXPECT_TRUE(bag.use_up("a"));
  EXPECT_EQ(bag.count_of_tier(1, tier_of), 1);
  EXPECT_EQ(bag.held, (Ids{"b", "a"}));
  EXPECT_EQ(bag.used, (Ids{"a"}));
  EXPECT_TRUE(bag.take_out("b"));
  EXPECT_EQ(bag.count_of_tier(2, tier_of), 0);
  EXPECT_FALSE(bag.take_out("b"));
  EXPECT_FALSE(bag.use_up("z"));
  EXPECT_TRUE(bag.take_out_used("a"));
  EXPECT_FALSE(bag.take_out_used("a"));
  EXPECT_EQ(bag.gained_total, 3) << "taking out does not undo a gain";

  // Makes sure a count is stored before the direct write; otherwise the next query would count
  // afresh and see the new entry.
  ASSERT_EQ(bag.count_of_tier(1, tier_of), 1);
  bag.held.push_back("a");
  EXPECT_EQ(bag.count_of_tier(1, tier_of), 1) << "still the counted value";
  bag.forget_tier_counts();
  EXPECT_EQ(bag.count_of_tier(1, tier_of), 2);

  kelvari::RunTrinkets same = bag;
  // Now one object has stored counts and the other has none, and they must still compare equal.
  same.forget_tier_counts();
  EXPECT_EQ(same, bag);
  same.mask_choices.push_back("youngster_m");
  EXPECT_NE(same, bag);
}

TEST_F(RunTrinkets, AGrantBatchRecomputesANonPlayerSideOnce) {
  RunRef copy = make_run();
  int announcements = 0;
  // Declared after the counter, so it is destroyed before the variable its callback refers to.
  ScopedConnection c = copy->player_hp_updated.connect([&](const int64_t&) { ++announcements; });
  copy->begin_trinket_grant_batch();
  copy->add_trinket("t_hp");
  copy->add_trinket("t_hp");
  EXPECT_EQ(announcements, 0);
  copy->end_trinket_grant_batch();
  // Two grants inside the batch lead to one announcement when it closes, not two.
  EXPECT_EQ(announcements, 1);
  copy->end_trinket_grant_batch();  // never below 0, nothing owed
  EXPECT_EQ(announcements, 1);
}

TEST_F(RunTrinkets, MaskPicksRollConfirmAndUndo) {
  RunRef run = make_live_run();
  // Set before the first mask is added, because adding it rolls the options at once and they must
  // leave out this trainer.
  run->trainer_id = "tr_mask_a";
  std::vector<Ids> requests;
  ScopedConnection c = run->mask_trainer_selection_requested.connect([&](const Ids& o) { requests.push_back(o); });
  run->add_trinket("mysterious_mask");
  run->add_trinket("mysterious_mask");
  ASSERT_EQ(requests.size(), 1u);  // the second mask waits for the open pick
  const Ids options = dict_array(run->trinkets().pending_mask_selection, "options").get<Ids>();
  EXPECT_EQ(options, requests[0]);
  // Never the run's own trainer, an excluded one or one that refuses masks.
  for (const std::string& id : options) {
    EXPECT_NE(id, "tr_mask_a");
    EXPECT_NE(id, "tr_excluded");
    EXPECT_NE(id, "tr_refuses");
  }
  // The open pick counts as pending until it is confirmed, so both masks are included.
  EXPECT_EQ(run->pending_mask_count(), 2);

  run->confirm_mask_trainer("tr_unique");
  EXPECT_EQ(journal_of("equip_masked"), (Ids{"tr_unique"}));
  EXPECT_FALSE(run->_mask_equip_in_progress);
  EXPECT_EQ(run->pending_mask_count(), 1);
  ASSERT_EQ(requests.size(), 2u);  // the next pick opened
  for (const std::string& id : requests[1]) EXPECT_NE(id, "tr_unique");
  // The confirmed trainer's passive comes last in the list, behind the run's own trainer.
  EXPECT_EQ(run->_active_passives.back()->source_id, "tr_unique");
  EXPECT_EQ(run->_active_passives.back()->source_kind, "trainer");

  // A mask is never used up; removing one drops the last pick and rebuilds.
  LogCapture log;
  run->mark_trinket_used("mysterious_mask");
  EXPECT_TRUE(log.contains("mark_trinket_used called for mysterious_mask; ignored."));
  run->remove_trinket("mysterious_mask");
  EXPECT_TRUE(run->trinkets().mask_choices.empty());
  EXPECT_EQ(run->_active_passives.back()->source_id, "tr_mask_a");
}

TEST_F(RunTrinkets, MaskOptionsReplayFromTheRunSeed) {
  auto roll = [&] {
    RunRef run = make_live_run();
    // The seed must be in place before the mask is added, since that is when the options are
    // rolled.
    run->seeds().current_seed = 4242;
    run->add_trinket("mysterious_mask");
    return dict_array(run->trinkets().pending_mask_selection, "options");
  };
  EXPECT_EQ(roll(), roll());
}

}  // namespace
