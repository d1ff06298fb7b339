// The event a round offers and the player's choice in an event.

#include "engine/core/log.h"
#include "game/run/run_seeds.h"
#include "game/run/run_vitals.h"
#include "game/run/test_rewards_fixture.h"

namespace kelvari::rwtest {
namespace {

// Covers how a round gets its event and what the player's choice does to the run.
// process_post_battle_progression fills pending_event_id, and queued_event_id when a second event
// waits. resolve_event_choice applies the option, records it, moves the queued event up and saves;
// determine_post_battle_state then answers "event" or "shop". Most choice tests set the two ids by
// hand through at_event instead of playing a battle.
class EventTest : public RewardsTest {
 protected:
  // A live run whose next round comes after `round` with `pending` as its event.
  RunData& at_event(const std::string& pending, const std::string& queued = "", int round = 2) {
    RunData& live = run();
    live.current_round = round;
    live.pending_event_id = pending;
    live.queued_event_id = queued;
    return live;
  }
};

TEST_F(EventTest, OnlyRoundsThreeSixAndNineHaveANaturalEvent) {
  for (int round = 0; round <= 41; ++round) {
    // Rounds 3, 6 and 9 give tiers 1, 2 and 3; the others up to 41, round 0 and round 12 included,
    // give 0.
    const int expected = round == 3 ? 1 : round == 6 ? 2 : round == 9 ? 3 : 0;
    EXPECT_EQ(RunManager::event_tier_for_round(round), expected) << round;
  }
}

TEST_F(EventTest, TheScriptedEventsComeWhenTheSetHasThemAndOtherwiseTheSeededDraw) {
  struct Case {
    int games_played;
    std::string set_id;
    int round;
    std::string scripted;  // "" when the seeded draw answers
  };
  // In the starter set a player with 0 games gets a scripted event in rounds 3, 6 and 9, one with
  // 4 games in round 9 alone. The other rows fall through to the draw.
  const std::vector<Case> cases = {
      {0, "starter", 3, "dragons_nest"},
      {0, "starter", 6, "pond_fairy"},
      {0, "starter", 9, "dragon_tamer"},
      {4, "starter", 9, "genius_inventor"},
      {0, "other", 3, ""},
      {4, "starter", 3, ""},
      {4, "starter", 6, ""},
      {1, "starter", 9, ""},
      {0, "starter", 4, ""},
  };
  run();
  for (const Case& c : cases) {
    _user->summary->games_played = c.games_played;
    // Round 4 has tier 0, which is raised to 1 so that there is a tier to draw from.
    const int tier = std::max(1, RunManager::event_tier_for_round(c.round));
    Pcg32 rng(41);
    const EventRef chosen = _rm->choose_round_event(tier, c.round, c.set_id, rng);
    ASSERT_TRUE(chosen) << c.set_id << " " << c.round;
    if (!c.scripted.empty()) {
      EXPECT_EQ(chosen->id, c.scripted);
    } else {
      // A second generator with the same seed repeats the draw, so equal ids show that the seeded
      // draw was used with the same arguments.
      Pcg32 same(41);
      EXPECT_EQ(chosen->id, _db->get_random_event_of_tier(tier, c.games_played, c.set_id, &same)->id)
          << c.games_played << " " << c.set_id << " " << c.round;
      EXPECT_EQ(chosen->tier, tier);
    }
  }
  _user->summary->games_played = 0;
  Pcg32 rng(41);
  EXPECT_EQ(_rm->choose_round_event(1, 3, "other", rng)->id, "ev_other");
}

TEST_F(EventTest, TheRoundsEventIsDrawnFromTheRunsSeedAndStaysTheSameOverAReload) {
  RunData& live = run(3);
  std::set<std::string> seen;
  for (int64_t seed = 1; seed <= 16; ++seed) {
    live.seeds().current_seed = seed;
    // The progression moves on to round 3, hence the tier 1 event expected below.
    live.current_round = 2;
    // Clears the event of the previous seed before the copy is taken, so both runs start without
    // one.
    live.pending_event_id.clear();
    RunRef reloaded = RunData::from_dictionary(live.to_dictionary());
    // Other draws of the run in between do not move the event's generator.
    live.next_run_rng();
    _rm->process_post_battle_progression(live);
    _rm->process_post_battle_progression(*reloaded);
    ASSERT_FALSE(live.pending_event_id.empty());
    EXPECT_EQ(reloaded->pending_event_id, live.pending_event_id) << seed;
    EXPECT_EQ(_db->get_event_by_id(live.pending_event_id)->tier, 1);
    seen.insert(live.pending_event_id);
  }
  // More than one event over 16 seeds shows that the draw depends on the seed.
  EXPECT_GT(seen.size(), 1u);
}

TEST_F(EventTest, AChosenOptionIsAppliedToTheTargetRecordedAndFullySaved) {
  RunData& live = at_event("ev1a");
  const int gold = live.gold;
  // A baseline, as creating the run may already have saved to the cloud.
  const size_t cloud_saves = _provider->saved_run_ids.size();
  const MonsterRef target = monster("pebble");
  live.team[0] = target;

  _rm->resolve_event_choice(0, target);
  EXPECT_EQ(option_log(), Ids{"ev1a_gold:applied_to_pebble"});
  EXPECT_EQ(live.gold, gold + 5);
  EXPECT_EQ(live.event_history.back(), (Dict{{"round", 2}, {"event_id", "ev1a"}, {"choice_index", 0}}));
  EXPECT_EQ(live.pending_event_id, "");
  EXPECT_TRUE(live.pending_shop_ready_event_options.empty());
  EXPECT_GT(_provider->saved_run_ids.size(), cloud_saves);
  EXPECT_EQ(_store->stored.at("event_history"), live.event_history);
  // No event is queued behind this one, so the player goes on to the shop.
  EXPECT_EQ(_rm->determine_post_battle_state(), "shop");
}

TEST_F(EventTest, AnOptionWithAShopReadyHookIsQueuedOnceAndRunsAtTheNextShop) {
  RunData& live = at_event("ev1b");
  _rm->resolve_event_choice(1, nullptr);
  EXPECT_EQ(option_log(), Ids{"ev1b_later:applied_to_none"});
  // The entry holds the event id and the choice index, plain values that can be written to the
  // save and looked up again at the shop.
  EXPECT_EQ(live.pending_shop_ready_event_options, Dict::array({Dict{{"event_id", "ev1b"}, {"choice_index", 1}}}));
  EXPECT_EQ(_store->stored.at("pending_shop_ready_event_options"), live.pending_shop_ready_event_options);

  // The second opening must add nothing: the entry is removed once its hook has run.
  for (int opening = 0; opening < 2; ++opening) {
    Task<void> shop = live.notify_shop_ready();
    // The notification is a task, driven frame by frame with a limit of 5, so a hook that never
    // ends fails the test instead of hanging it.
    for (int i = 0; i < 5 && !shop.done(); ++i) Scheduler::main().advance_frame(1.0 / 60);
    ASSERT_TRUE(shop.done());
  }
  EXPECT_EQ(option_log(), (Ids{"ev1b_later:applied_to_none", "ev1b_later:shop_ready"}));
  EXPECT_TRUE(live.pending_shop_ready_event_options.empty());
}

TEST_F(EventTest, AnIndexWithoutAnOptionIsRecordedAndMovesOnToTheQueuedEvent) {
  // Indices past the end and a negative one take the same path.
  for (int index : {2, 3, 99, -1}) {
    RunData& live = at_event("ev1c", "ev2a");
    const int gold = live.gold;
    _rm->resolve_event_choice(index);
    EXPECT_TRUE(option_log().empty()) << index;
    EXPECT_EQ(live.gold, gold);
    // The index is recorded as it was given, even -1.
    EXPECT_EQ(live.event_history.back(), (Dict{{"round", 2}, {"event_id", "ev1c"}, {"choice_index", index}}));
    EXPECT_EQ(live.pending_event_id, "ev2a");
    EXPECT_EQ(live.queued_event_id, "");
    EXPECT_EQ(_rm->determine_post_battle_state(), "event");
  }
}

TEST_F(EventTest, WithoutAPendingEventAChoiceDoesNothing) {
  RunData& live = at_event("", "ev2a");
  const size_t cloud_saves = _provider->saved_run_ids.size();
  _rm->resolve_event_choice(0);
  EXPECT_TRUE(live.event_history.empty());
  // The queued event moves up when a pending one is resolved; with none pending it stays where it
  // is.
  EXPECT_EQ(live.queued_event_id, "ev2a");
  EXPECT_EQ(_provider->saved_run_ids.size(), cloud_saves);
  EXPECT_TRUE(option_log().empty());
}

TEST_F(EventTest, APendingEventThatNamesNoEventIsDroppedAndLoggedSoThePlayerMovesOn) {
  LogCapture capture;
  RunData& live = at_event("removed_event", "ev2a");
  _rm->resolve_event_choice(0);
  EXPECT_TRUE(capture.contains("RunManager: resolve_event_choice: pending event 'removed_event' names no event"));
  EXPECT_TRUE(live.event_history.empty());
  EXPECT_TRUE(option_log().empty());
  // The unknown event leaves no history entry, but the queued one still moves up and is saved.
  EXPECT_EQ(live.pending_event_id, "ev2a");
  EXPECT_EQ(live.queued_event_id, "");
  EXPECT_EQ(_store->stored.at("pending_event_id"), "ev2a");

  // The same with nothing queued: the pending id becomes empty and the player reaches the shop.
  live.pending_event_id = "removed_event";
  _rm->resolve_event_choice(1);
  EXPECT_EQ(live.pending_event_id, "");
  EXPECT_EQ(_rm->determine_post_battle_state(), "shop");
}

TEST_F(EventTest, TheSecondChanceIsFollowedByTheQueuedEventOfTheRound) {
  RunData& live = run();
  live.current_round = 2;
  // With a single life left, the loss for round 2 ends the run and brings up the second chance.
  live.vitals().lives = 1;
  live.lose_lives(RunData::lives_loss_for_round(2));
  _rm->process_post_battle_progression(live);
  ASSERT_EQ(live.pending_event_id, "second_chance");
  // A copy, since resolving the second chance moves this id out of queued_event_id.
  const std::string queued = live.queued_event_id;
  ASSERT_FALSE(queued.empty());

  _rm->resolve_event_choice(0);
  EXPECT_EQ(live.pending_event_id, queued);
  EXPECT_EQ(_rm->determine_post_battle_state(), "event");
  _rm->resolve_event_choice(0);
  EXPECT_EQ(live.pending_event_id, "");
  EXPECT_EQ(_rm->determine_post_battle_state(), "shop");
  ASSERT_EQ(live.event_history.size(), 2u);
  EXPECT_EQ(dict_str(live.event_history[0], "event_id"), "second_chance");
  EXPECT_EQ(dict_str(live.event_history[1], "event_id"), queued);
}

}  // namespace
}  // namespace kelvari::rwtest
