// Trinket gifts: "item" and "level_up" gifts, their claim (take-all, steal)
// and announcing a saved gift again.

#include "game/run/gift_steal.h"
#include "game/run/run_lists.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"
#include "game/run/test_rewards_fixture.h"

namespace kelvari::rwtest {
namespace {

using run_lists::texts;

// Exercises trinket gifts from trigger to claim. trigger_trinket_reward draws the options, stores
// the gift as a dictionary in the live run's pending_reward, saves the run and announces it; the
// fixture's announced list records each announcement. confirm_trinket_selection grants from that
// stored gift, clears it and brings up the next queued one. What a held trinket changes about a
// gift is written into it at the trigger, so tests call run() first, then hold(), then trigger.
class GiftTest : public RewardsTest {
 protected:
  // Each id must name a trinket of the test database, as the lookup is dereferenced directly.
  Ids tier_of(const Ids& ids) {
    Ids tiers;
    for (const std::string& id : ids) tiers.push_back(std::to_string(_db->get_trinket_by_id(id)->tier));
    return tiers;
  }
  // Reads the live run at every call, so the result follows the pending gift; once the gift is
  // cleared the list is empty.
  Ids options() const { return texts(_rm->data()->pending_reward.value("options", Dict::array())); }
  // The run's held trinkets after the first `skip`.
  Ids held_after(size_t skip) const {
    const Ids& held = _rm->data()->trinkets().held;
    // The clamp keeps the start inside the list: with 4 held, a skip of 2 gives the last two and a
    // skip of 9 gives none.
    return Ids(held.begin() + static_cast<std::ptrdiff_t>(std::min(skip, held.size())), held.end());
  }
};

TEST_F(GiftTest, AnItemGiftIsStoredSavedAndAnnounced) {
  RunData& live = run();
  const int writes_before = _store->writes;
  ASSERT_TRUE(_rm->trigger_trinket_reward(1, 3, "gift_item"));

  const Dict& reward = live.pending_reward;
  EXPECT_EQ(dict_str(reward, "reward_type"), "item");
  EXPECT_EQ(dict_str(reward, "monster_id"), "gift_item");
  // The take-all and steal keys are present even when no held trinket uses them, as false and
  // empty arrays.
  EXPECT_FALSE(dict_bool(reward, "take_all"));
  EXPECT_EQ(reward.at("take_all_consume"), Dict::array());
  EXPECT_EQ(reward.at(std::string(GiftSteal::STEAL_ORDER_KEY)), Dict::array());
  ASSERT_EQ(options().size(), 3u);
  EXPECT_EQ(tier_of(options()), (Ids{"1", "1", "1"}));

  EXPECT_GT(_store->writes, writes_before);
  // The gift is already in the written save, so quitting before the choice does not lose it.
  EXPECT_EQ(_store->stored.at("pending_reward"), reward);
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0].reward_type, "item");
  EXPECT_EQ(announced[0].option_ids, options());
  EXPECT_EQ(announced[0].giver_id, "gift_item");
}

TEST_F(GiftTest, ItemGiftsHonourExclusionsAndMarkMythicalsAndAnEmptyPoolGivesNothing) {
  RunData& live = run();
  hold("u2");  // unique: never offered again
  // Asks for 5 but gets 2: the exclusions remove t2a and t2b, holding u2 removes it too, and
  // naming t2a twice changes nothing.
  ASSERT_TRUE(_rm->trigger_trinket_reward(2, 5, "", {"t2a", "t2b", "t2a"}));
  const Ids offered = options();
  EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), (std::set<std::string>{"t2c", "t2d"}));
  // Emptied by hand instead of claimed, so the held trinkets stay as they are for the next draw.
  live.pending_reward = Dict::object();

  ASSERT_TRUE(_rm->trigger_trinket_reward(6, 3, "fate"));
  EXPECT_EQ(options(), Ids{"m6"});
  // Being offered is enough to mark the mythical; nothing has been claimed yet.
  EXPECT_EQ(_user->mythicals.count("m6"), 1u);
  live.pending_reward = Dict::object();
  announced.clear();

  const int writes_before = _store->writes;
  // A tier without trinkets returns false and leaves no trace: nothing pending, announced or
  // written.
  EXPECT_FALSE(_rm->trigger_trinket_reward(5, 3, "gift_item"));
  EXPECT_TRUE(live.pending_reward.empty());
  EXPECT_TRUE(announced.empty());
  EXPECT_EQ(_store->writes, writes_before);
}

TEST_F(GiftTest, AMergeGivesALevelUpGiftOfTheSurvivorsTierNamedForItsSpecies) {
  RunData& live = run();
  live.team[0] = monster("crag");
  live.team[1] = monster("crag");
  _rm->_update_monster_indices();
  // Needed after writing to the team array directly, before the third monster arrives and the
  // merge is looked for.
  _rm->add_monster_auto(monster("crag"), true);
  settle();

  EXPECT_EQ(_rm->level_up_rewards_generated(), 1);
  EXPECT_EQ(dict_str(live.pending_reward, "reward_type"), "level_up");
  EXPECT_EQ(dict_str(live.pending_reward, "monster_id"), "crag");
  // The options follow the tier of the merged monster, here 2.
  EXPECT_EQ(tier_of(options()), (Ids{"2", "2", "2"}));
  EXPECT_EQ(_store->stored.at("pending_reward"), live.pending_reward);
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0].reward_type, "level_up");
  EXPECT_EQ(announced[0].giver_id, "crag");
}

TEST_F(GiftTest, APickIsAnOrdinaryGiftAndAPickTheGiftDidNotOfferClaimsNothing) {
  RunData& live = run();
  ASSERT_TRUE(_rm->trigger_trinket_reward(1, 3, "gift_item"));
  const Ids offered = options();
  const size_t held = live.trinkets().held.size();

  // The return value is the id of a stolen trinket, so a refused pick and an ordinary successful
  // one both give "". The held list and the pending gift show which it was.
  EXPECT_EQ(_rm->confirm_trinket_selection("t2a"), "");
  EXPECT_EQ(_rm->confirm_trinket_selection(""), "");
  EXPECT_EQ(options(), offered) << "the gift still waits";
  EXPECT_EQ(live.trinkets().held.size(), held);

  EXPECT_EQ(_rm->confirm_trinket_selection(offered[1]), "");
  EXPECT_EQ(held_after(held), Ids{offered[1]});
  EXPECT_FALSE(_rm->has_pending_reward());
  EXPECT_EQ(_store->stored.at("pending_reward"), Dict::object());
  EXPECT_EQ(_rm->confirm_trinket_selection(offered[0]), "") << "nothing is pending any more";
  EXPECT_EQ(held_after(held), Ids{offered[1]});
}

TEST_F(GiftTest, TakeAllGrantsEveryOptionPickFirstAndUsesUpTheQueuedTrinkets) {
  RunData& live = run();
  hold("sack");
  hold("coupon");
  ASSERT_TRUE(_rm->trigger_trinket_reward(1, 3, "gift_item"));
  EXPECT_TRUE(dict_bool(live.pending_reward, "take_all"));
  // The sack switches take-all on and is kept; the coupon is listed here, to be used up when the
  // gift is claimed that way.
  EXPECT_EQ(texts(live.pending_reward.at("take_all_consume")), Ids{"coupon"});
  const Ids offered = options();

  // A refused pick must not spend the coupon either.
  EXPECT_EQ(_rm->confirm_trinket_selection("t2a", true), "") << "a pick the gift did not offer";
  EXPECT_EQ(live.trinkets().held, (Ids{"sack", "coupon"}));
  EXPECT_EQ(options(), offered) << "the gift still waits";

  EXPECT_EQ(_rm->confirm_trinket_selection(offered[2], true), "");
  // The pick comes first and the rest follow in offer order: picking the third of three gives 2,
  // 0, 1. The coupon has moved from held to used.
  EXPECT_EQ(live.trinkets().held, (Ids{"sack", offered[2], offered[0], offered[1]}));
  EXPECT_TRUE(run_lists::contains(live.trinkets().used, "coupon"));
  EXPECT_FALSE(_rm->has_pending_reward());
}

TEST_F(GiftTest, TakeAllWithoutAPickGrantsEveryOptionInOfferOrder) {
  run();
  hold("sack");
  ASSERT_TRUE(_rm->trigger_trinket_reward(1, 3, "gift_item"));
  const Ids offered = options();
  // An empty pick is valid with take-all, while without it the same call claims nothing.
  EXPECT_EQ(_rm->confirm_trinket_selection("", true), "");
  EXPECT_EQ(held_after(1), offered);
  EXPECT_FALSE(_rm->has_pending_reward());
}

TEST_F(GiftTest, WithASingleOptionTakeAllIsAnOrdinaryPickAndUsesNothingUp) {
  RunData& live = run();
  hold("sack");
  hold("coupon");
  // The exclusions leave t2d as the single option of tier 2, so there is no second trinket for
  // take-all to add.
  ASSERT_TRUE(_rm->trigger_trinket_reward(2, 3, "", {"t2a", "t2b", "t2c", "u2"}));
  ASSERT_EQ(options(), Ids{"t2d"});
  const size_t held = live.trinkets().held.size();

  EXPECT_EQ(_rm->confirm_trinket_selection("t2d", true), "");
  EXPECT_EQ(held_after(held), Ids{"t2d"});
  EXPECT_FALSE(run_lists::contains(live.trinkets().used, "coupon"));
}

TEST_F(GiftTest, AStealGiftAlsoGrantsTheFirstOptionOfItsStoredOrderWithoutADrawback) {
  RunData& live = run();
  hold("glove");
  ASSERT_TRUE(_rm->trigger_trinket_reward(1, 3, "gift_item"));
  const Ids offered = options();
  // A reordering of the options, fixed when the gift was made.
  const Ids order = texts(live.pending_reward.at(std::string(GiftSteal::STEAL_ORDER_KEY)));
  EXPECT_EQ(std::set<std::string>(order.begin(), order.end()), std::set<std::string>(offered.begin(), offered.end()));

  const std::string pick = offered[0];
  std::string expected;
  // Works out the expected theft independently: the first id in the stored order that is neither
  // the pick nor has a drawback. With an order of b, a, c and a pick of b, that is a, or c if a
  // has a drawback.
  for (const std::string& id : order)
    if (id != pick && !_db->get_trinket_by_id(id)->has_drawback) {
      expected = id;
      break;
    }
  // Without a candidate the expected id would be "", and the test could pass with no theft at all.
  ASSERT_FALSE(expected.empty());
  // The run may change before the player chooses; the stored order decides.
  live.seeds().current_seed += 99;
  const size_t held = live.trinkets().held.size();
  EXPECT_EQ(_rm->confirm_trinket_selection(pick), expected);
  EXPECT_EQ(held_after(held), (Ids{pick, expected}));
}

TEST_F(GiftTest, ASavedGiftIsAnnouncedAgainWhenAnyOptionIsKnownEvenWithoutAGiver) {
  RunData& live = run();
  EXPECT_FALSE(_rm->resume_pending_rewards()) << "nothing pending";

  // "ghost" names no known trinket and is left out of the announcement; the known option alone
  // keeps the gift alive.
  live.pending_reward = Dict{{"reward_type", "item"}, {"options", Dict::array({"ghost", "t1c"})}, {"monster_id", ""}};
  ASSERT_TRUE(_rm->resume_pending_rewards());
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0].reward_type, "item");
  EXPECT_EQ(announced[0].option_ids, Ids{"t1c"});
  EXPECT_EQ(announced[0].giver_id, "");

  // With no known option left there is nothing to choose from, so the gift is not announced.
  live.pending_reward["options"] = Dict::array({"ghost"});
  EXPECT_FALSE(_rm->resume_pending_rewards());
  EXPECT_EQ(announced.size(), 1u);
}

// A gift an item left without a giver used to stay unannounced after a resume,
// and every merge waited behind it for good.
TEST_F(GiftTest, MergesWaitingBehindAResumedGiftWithoutAGiverGoOnOnceItIsClaimed) {
  RunData& live = run();
  live.pending_reward = Dict{{"reward_type", "item"}, {"options", Dict::array({"t1a", "t1b"})}, {"monster_id", ""}};
  // Placed directly, so the three equal monsters stay unmerged until reconcile_team_merges is
  // called.
  for (size_t i = 0; i < 3; ++i) live.team[i] = monster("pebble");
  _rm->_update_monster_indices();
  EXPECT_FALSE(_rm->reconcile_team_merges()) << "merges wait while the gift is pending";
  EXPECT_EQ(_rm->level_up_rewards_generated(), 0);

  ASSERT_TRUE(_rm->resume_pending_rewards());
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0].giver_id, "");
  // Claiming clears the pending gift, which is what the merge below was waiting for.
  EXPECT_EQ(_rm->confirm_trinket_selection(announced[0].option_ids[1]), "");

  EXPECT_TRUE(_rm->reconcile_team_merges());
  EXPECT_EQ(_rm->level_up_rewards_generated(), 1);
  EXPECT_EQ(dict_str(live.pending_reward, "reward_type"), "level_up");
  EXPECT_EQ(dict_str(live.pending_reward, "monster_id"), "pebble");
}

// A second merge used to overwrite the pending gift, and the first announced
// gift was lost. Gifts wait in order, saved with the run, and each is
// announced once the one before it is claimed.
TEST_F(GiftTest, GiftsOfMergesWhileOneIsPendingWaitInOrderAndAreAllClaimed) {
  RunData& live = run();
  ASSERT_TRUE(_rm->trigger_trinket_reward(1, 3, "gift_item"));
  const Ids first = options();
  const size_t held = live.trinkets().held.size();
  // Slots 0 and 3 keep the pairs apart: crag fills 0 and 1, pebble 3 and 4, and the third of each
  // arrives through add_monster_auto.
  const std::pair<const char*, size_t> merges[] = {{"crag", 0}, {"pebble", 3}};
  for (const auto& [species, slot] : merges) {
    live.team[slot] = monster(species);
    live.team[slot + 1] = monster(species);
    _rm->_update_monster_indices();
    _rm->add_monster_auto(monster(species), true);
    settle();
  }
  EXPECT_EQ(_rm->level_up_rewards_generated(), 2);
  EXPECT_EQ(options(), first) << "the pending gift stays as announced";
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(dict_array(_store->stored.at("blackboard"), "queued_rewards").size(), 2u) << "saved with the run";

  // The claim itself moves the next queued gift into pending_reward, announces it and saves.
  _rm->confirm_trinket_selection(first[0]);
  ASSERT_EQ(announced.size(), 2u);
  EXPECT_EQ(announced[1].reward_type, "level_up");
  EXPECT_EQ(announced[1].giver_id, "crag");
  EXPECT_EQ(options(), announced[1].option_ids);
  EXPECT_EQ(_store->stored.at("pending_reward"), live.pending_reward);

  _rm->confirm_trinket_selection(announced[1].option_ids[0]);
  ASSERT_EQ(announced.size(), 3u);
  EXPECT_EQ(announced[2].giver_id, "pebble");
  _rm->confirm_trinket_selection(announced[2].option_ids[0]);
  EXPECT_FALSE(_rm->has_pending_reward());
  // The key is removed with the last queued gift, not left behind as an empty list.
  EXPECT_FALSE(dict_has(live.blackboard, "queued_rewards"));
  EXPECT_EQ(live.trinkets().held.size(), held + 3);
}

TEST_F(GiftTest, AGiftSurvivesASaveAndResumeAndIsClaimedAfterwards) {
  run();
  hold("glove");
  ASSERT_TRUE(_rm->trigger_trinket_reward(1, 3, "gift_item"));
  const Dict saved = _store->stored;

  // Resumes by hand: read the save, rebuild the passives, then make the run live. The earlier
  // announcement is dropped so that the count below covers the resumed gift.
  RunRef resumed = RunData::from_dictionary(saved);
  resumed->_rebuild_active_passives();
  _rm->set_data(resumed);
  announced.clear();
  ASSERT_TRUE(_rm->resume_pending_rewards());
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0].option_ids, texts(saved.at("pending_reward").at("options")));
  EXPECT_EQ(announced[0].giver_id, "gift_item");
  // The theft is resolved from the saved gift, so a pick after the reload steals what the stored
  // order dictates.
  EXPECT_EQ(_rm->confirm_trinket_selection(announced[0].option_ids[0]),
            GiftSteal::resolve(saved.at("pending_reward"), announced[0].option_ids[0]));
  EXPECT_FALSE(_rm->has_pending_reward());
}

}  // namespace
}  // namespace kelvari::rwtest
