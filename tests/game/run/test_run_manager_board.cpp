// Board operations and merging: placement, overflow, merges of board copies and
// of incoming creatures, keep scores, gifts per action, cascades, the bought
// hook, swaps, sales, instant level-ups and reconciling.

#include "game/run/run_lists.h"
#include "game/run/test_run_manager_fixture.h"

namespace kelvari::rmtest {
namespace {

class Board : public RunManagerTest {
 protected:
  // Asks the manager on each call instead of keeping a reference, so it follows the manager if
  // another run is started.
  RunData& run() { return *_rm->data(); }
  void SetUp() override {
    RunManagerTest::SetUp();
    started();
    // Comes last because it acts on the run that started() has set up; each test then begins
    // inside a round.
    _rm->start_round_logic();
  }
};

TEST_F(Board, PlacementPrefersTheDroppedSlotThenTeamThenBench) {
  const MonsterRef a = monster("pebbler");
  const MonsterRef b = monster("joltail");
  const MonsterRef c = monster("emberpaw");
  _rm->add_monster_auto(a, false, "bench", 2);
  _rm->add_monster_auto(b, false, "bench", 2);  // taken: first empty team slot
  _rm->add_monster_auto(c, false, "team", 9);   // no such slot
  EXPECT_EQ(run().bench[2], a);
  EXPECT_EQ(run().team[0], b);
  EXPECT_EQ(run().team[1], c);
  // Slot numbers run over both zones, with the bench starting at 10, so bench place 2 is slot 12.
  EXPECT_EQ(a->slot_index, 12);
  EXPECT_EQ(a->team_id, 0);
  EXPECT_EQ(heard_count("pebbler:acquired"), 1u);
  EXPECT_TRUE(_rm->add_monster_to_bench(monster("mythy")));
  EXPECT_EQ(_user->mythicals.count("mythy"), 1u);
}

TEST_F(Board, ThirdCopyMergesAtTheBestKeptPlaceWithOneGiftAndRepeatedBoughtHook) {
  run().equip_trainer("tr_echo");
  const MonsterRef benched = monster("pebbler");
  _rm->add_monster_auto(benched, false, "bench", 0);
  const MonsterRef teamed = monster("pebbler");
  _rm->add_monster_auto(teamed, false, "team", 3);
  const MonsterRef bought = monster("pebbler");
  // The purchase is dropped on the bench, yet the team copy survives: the place of a copy
  // outweighs both its age and where the new one landed.
  _rm->add_monster_auto(bought, true, "bench", 1);

  EXPECT_EQ(run().team[3], teamed);
  EXPECT_EQ(teamed->level, 2);
  EXPECT_EQ(run().bench[0], nullptr);
  EXPECT_EQ(_rm->level_up_rewards_generated(), 1);
  EXPECT_EQ(_rm->last_reward_tier_filter(), 1);
  EXPECT_EQ(heard_count("pebbler:bought"), 0u);  // fires once the chain settles
  settle();
  EXPECT_EQ(heard_count("pebbler:bought"), 3u);  // once plus two repeats, on the survivor
  EXPECT_EQ(_rm->level_up_rewards_generated(), 1);
}

TEST_F(Board, EqualKeepScoresKeepTheScanOrder) {
  const MonsterRef first = monster("pebbler");
  const MonsterRef second = monster("pebbler");
  _rm->add_monster_auto(first, false, "bench", 1);
  _rm->add_monster_auto(second, false, "bench", 3);
  _rm->add_monster_auto(monster("pebbler"), false, "bench", 0);
  // All three sit on the bench: the one in the first bench slot survives.
  ASSERT_NE(run().bench[0], nullptr);
  EXPECT_EQ(run().bench[0]->level, 2);
  EXPECT_EQ(run().bench[1], nullptr);
  EXPECT_EQ(run().bench[3], nullptr);
  // The oldest copy was absorbed and keeps its level of 1. The last to arrive wins here because it
  // lies in the lowest bench slot.
  EXPECT_EQ(first->level, 1);
}

TEST_F(Board, CascadeReachesLevelThreeAfterTheWaitWithOneGift) {
  // One level 2 and two level 1 copies are waiting, so a single purchase sets off both steps:
  // three level 1 copies make a second level 2, which then pairs with this one.
  const MonsterRef old = monster("joltail", 2);
  _rm->add_monster_auto(old, false, "team", 0);
  _rm->add_monster_auto(monster("joltail"), false, "team", 1);
  _rm->add_monster_auto(monster("joltail"), false, "team", 2);
  int settled = 0;
  _rm->run_when_merge_settles(old, [&] { ++settled; });
  const MonsterRef bought = monster("joltail");
  _rm->add_monster_auto(bought, true);
  EXPECT_EQ(old->level, 2);
  EXPECT_EQ(_rm->level_up_rewards_generated(), 1);
  // Half a second is still inside the wait between the two merges; the next 0.2 seconds carry it
  // past the end.
  Scheduler::main().run_for(0.5, 5);
  EXPECT_EQ(old->level, 2);
  Scheduler::main().run_for(0.2, 2);
  EXPECT_EQ(old->level, 3);
  EXPECT_EQ(run().team[0], old);
  settle();
  EXPECT_EQ(_rm->level_up_rewards_generated(), 1);
  EXPECT_EQ(heard_count("joltail:bought"), 1u);
  // The callback waits for the whole chain, not for each merge, and runs once.
  EXPECT_EQ(settled, 1);
}

TEST_F(Board, AFullBoardMergesAnIncomingCopyWithoutASlotOrSendsItToTheOverflow) {
  fill_board();
  run().team[0] = monster("pebbler");
  run().team[1] = monster("pebbler");
  // The slots were written directly, past the manager, so the slot numbers stored in the creatures
  // have to be brought up to date before it works with them.
  _rm->_update_monster_indices();
  const MonsterRef keeper = run().team[0];
  // No slot is free, but none is needed: with two copies on the board the third is absorbed at
  // once.
  _rm->add_monster_auto(monster("pebbler"), true);
  EXPECT_EQ(keeper->level, 2);
  EXPECT_EQ(run().team[1], nullptr);
  EXPECT_TRUE(run().overflow.empty());

  fill_board();
  run().team[2] = monster("joltail");
  _rm->_update_monster_indices();
  const MonsterRef lone = monster("joltail");
  _rm->add_monster_auto(lone, true);
  ASSERT_EQ(run().overflow.size(), 1u);
  EXPECT_EQ(run().overflow[0], lone);
  // Overflow numbers start at 20, after the bench range.
  EXPECT_EQ(lone->slot_index, 20);
}

TEST_F(Board, AnIncomingPreferredSurvivorTakesTheBestPartnersSlot) {
  fill_board();
  run().team[4] = monster("emberpaw");
  run().bench[1] = monster("emberpaw");
  _rm->_update_monster_indices();
  // A different species from its two partners, and still part of the same merge. It survives
  // although it came last and takes over team slot 4, the better of the partners' places.
  const MonsterRef evolved = monster("oniclaw");
  _rm->add_monster_auto(evolved, true);
  EXPECT_EQ(run().team[4], evolved);
  EXPECT_EQ(evolved->level, 2);
  EXPECT_EQ(evolved->slot_index, 4);
  EXPECT_EQ(run().bench[1], nullptr);
  EXPECT_TRUE(run().has_monster_on_board(evolved.get()));
  EXPECT_EQ(_rm->last_reward_tier_filter(), 2);
  settle();
  EXPECT_EQ(heard_count("oniclaw:bought"), 1u);
}

TEST_F(Board, TwoCopyMergeCarriesADiscountOfOneCopy) {
  run().equip_trainer("tr_two");
  _rm->add_monster_auto(monster("pebbler"));
  _rm->add_monster_auto(monster("pebbler"));
  const MonsterRef survivor = run().team[0];
  EXPECT_EQ(survivor->level, 2);
  // The discount is stored as a negative amount, the cost of the one copy that a usual merge of
  // three would have needed in addition.
  EXPECT_EQ(dict_int(survivor->blackboard, "purchase_discount", 0), -survivor->data->cost);
}

TEST_F(Board, IndefiniteMergersPairAnyLevelLowestFirst) {
  _rm->add_monster_auto(monster("blobby", 3));
  _rm->add_monster_auto(monster("blobby", 3));
  EXPECT_EQ(run().team[0]->level, 4);
  // Two equal levels are enough for this species, even at 4, where an instant level-up stops.
  _rm->add_monster_auto(monster("blobby", 4));
  EXPECT_EQ(run().team[0]->level, 5);
}

TEST_F(Board, SwapExchangesValidPositionsAndIgnoresBadOnes) {
  const MonsterRef a = monster("pebbler");
  _rm->add_monster_auto(a);
  // The target is empty, so the swap works as a move and renumbers the creature to 13.
  _rm->swap_units("team", 0, "bench", 3);
  EXPECT_EQ(run().bench[3], a);
  EXPECT_EQ(a->slot_index, 13);
  const int writes = _store->writes;
  // The team ends at index 5 and the bench at 3. Each entry has one position outside these ranges
  // or names the overflow, and must leave the board alone and write nothing to the store.
  const std::tuple<const char*, int, const char*, int> bad[] = {
      {"team", 6, "bench", 0}, {"bench", -1, "team", 0}, {"bench", 4, "team", 0}, {"overflow", 0, "bench", 3}};
  for (const auto& [fz, fi, tz, ti] : bad) {
    _rm->swap_units(fz, fi, tz, ti);
    EXPECT_EQ(run().bench[3], a) << fz << fi << tz << ti;
  }
  EXPECT_EQ(_store->writes, writes);
}

TEST_F(Board, SellingATeamCreatureMovesTheFirstOverflowCreatureUp) {
  fill_board();
  const MonsterRef o1 = monster("pebbler");
  const MonsterRef o2 = monster("joltail");
  run().overflow = {o1, o2};
  _rm->_update_monster_indices();
  int sold = 0;
  _bus->monster_sold.connect([&] { ++sold; });
  const int gold = run().gold;
  // Read before the sale, because the sold creature has left the slot afterwards.
  const int value = run().team[2]->get_sell_value();
  _rm->sell_unit("team", 2);
  EXPECT_EQ(run().team[2], o1);
  EXPECT_EQ(o1->slot_index, 2);
  ASSERT_EQ(run().overflow.size(), 1u);
  // The second waiting creature moves from 21 to 20 when the first leaves the overflow, so the
  // numbers stay without a gap.
  EXPECT_EQ(o2->slot_index, 20);
  EXPECT_EQ(run().gold, gold + value);
  EXPECT_EQ(sold, 1);
  _rm->sell_unit("bench", 9);  // nothing there
  EXPECT_EQ(sold, 1);
}

TEST_F(Board, SellingWaitsForTheScriptedRunsMergePair) {
  // Replaces the run from the fixture with the scripted one. A single creature there is not yet
  // the pair to be merged, so the sale is refused and the creature stays.
  RunData& curated = started(0);
  _rm->start_round_logic();
  _rm->add_monster_auto(monster("pebbler"));
  _rm->sell_unit("team", 0);
  EXPECT_NE(curated.team[0], nullptr);
}

TEST_F(Board, InstantLevelUpRaisesToTheCapAndNoFurther) {
  const MonsterRef m = monster("pebbler", 3);
  _rm->add_monster_auto(m);
  _rm->apply_instant_level_up(m);
  EXPECT_EQ(m->level, 4);
  EXPECT_EQ(heard_count("pebbler:leveled_from_3"), 1u);
  const int writes = _store->writes;
  // At level 4 the call is a no-op that does not even save, so repeating it costs nothing.
  _rm->apply_instant_level_up(m);
  EXPECT_EQ(m->level, 4);
  EXPECT_EQ(_store->writes, writes);
  EXPECT_EQ(_rm->level_up_rewards_generated(), 0);
}

TEST_F(Board, InstantLevelUpPairsWithAnotherLevelTwoWithoutAGift) {
  const MonsterRef a = monster("joltail", 2);
  const MonsterRef b = monster("joltail");
  _rm->add_monster_auto(a);
  _rm->add_monster_auto(b);
  // Raises b from 1 to 2, which makes it a partner for a. The pair merges to level 3 within the
  // same call, and since it grew out of an instant level-up no reward is generated.
  _rm->apply_instant_level_up(b);
  EXPECT_EQ(a->level, 3);
  EXPECT_EQ(run().team[1], nullptr);
  EXPECT_EQ(_rm->level_up_rewards_generated(), 0);
}

TEST_F(Board, ReconcilePerformsWaitingMergesAndStopsForAPendingReward) {
  run().team[0] = monster("pebbler");
  run().team[1] = monster("pebbler");
  run().bench[0] = monster("pebbler");
  _rm->_update_monster_indices();
  // A reward still waiting to be chosen blocks merging, as a merge would generate another one.
  run().pending_reward = Dict{{"type", "level_up"}};
  EXPECT_FALSE(_rm->reconcile_team_merges());
  run().pending_reward = Dict::object();
  EXPECT_TRUE(_rm->reconcile_team_merges());
  EXPECT_EQ(run().team[0]->level, 2);
  EXPECT_EQ(_rm->level_up_rewards_generated(), 1);
  // The merge has used up the copies, so a further call finds nothing and says so. The return
  // value tells whether something merged.
  EXPECT_FALSE(_rm->reconcile_team_merges());
}

TEST_F(Board, TheLassoCopyArrivesOnceWhenArmed) {
  const MonsterRef stored = monster("joltail");
  run().blackboard[std::string(RunData::DEFERRED_LASSO_KEY)] = stored->serialize();
  // The stored copy alone is not enough; without the armed flag nothing arrives.
  _rm->claim_deferred_lasso_copy();
  EXPECT_EQ(run().team[0], nullptr);
  run().blackboard[std::string(RunData::MAGIC_LASSO_ARMED_KEY)] = true;
  _rm->claim_deferred_lasso_copy();
  // The first claim removes the armed flag, which is what keeps this second one from placing
  // another copy.
  _rm->claim_deferred_lasso_copy();
  ASSERT_NE(run().team[0], nullptr);
  EXPECT_EQ(run().team[0]->data->id, "joltail");
  EXPECT_EQ(run().team[1], nullptr);
  EXPECT_FALSE(run().blackboard.contains(std::string(RunData::MAGIC_LASSO_ARMED_KEY)));
}

}  // namespace
}  // namespace kelvari::rmtest

namespace kelvari::rmtest {
namespace {

// Starts with two pebblers and a joltail on the team, one copy short of a merge, so changing the
// third creature's species is enough to complete it.
class Transforms : public RunManagerTest {
 protected:
  void SetUp() override {
    RunManagerTest::SetUp();
    started();
    _rm->start_round_logic();
    _rm->add_monster_auto(monster("pebbler"));
    _rm->add_monster_auto(monster("pebbler"));
    _changed = monster("joltail");
    _rm->add_monster_auto(_changed);
  }
  MonsterRef _changed;
};

TEST_F(Transforms, ATransformationIntoAMatchingSpeciesMergesWithAGift) {
  // The test makes no manager call after this, so the manager must react to the species change by
  // itself.
  _changed->change_species(_db->get_species_by_id("pebbler"));
  EXPECT_EQ(_rm->data()->team[0]->level, 2);
  EXPECT_EQ(_rm->level_up_rewards_generated(), 1);
  EXPECT_TRUE(run_lists::contains(_rm->data()->monsters_ever_owned, "pebbler"));
}

TEST_F(Transforms, DeferredTransformMergesWaitForReconcile) {
  _rm->defer_transform_merges = true;
  _changed->change_species(_db->get_species_by_id("pebbler"));
  EXPECT_EQ(_rm->data()->team[0]->level, 1);
  // Reconciling respects the flag too: while it is set, the three matching copies stay unmerged
  // and the call reports false.
  EXPECT_FALSE(_rm->reconcile_team_merges());
  _rm->defer_transform_merges = false;
  EXPECT_TRUE(_rm->reconcile_team_merges());
  EXPECT_EQ(_rm->data()->team[0]->level, 2);
}

TEST_F(Transforms, WaitersWhoseSourceLeftTheBoardRunWhenAChainSettles) {
  const MonsterRef gone = _rm->data()->team[2];
  int ran = 0;
  _rm->run_when_merge_settles(gone, [&] { ++ran; });
  // With its source sold, the waiter has no chain of its own to wait for. It is not dropped but
  // runs when the next chain, started by the third pebbler, settles.
  _rm->sell_unit("team", 2);
  _rm->add_monster_auto(monster("pebbler"));
  EXPECT_EQ(ran, 0);
  settle();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace kelvari::rmtest
