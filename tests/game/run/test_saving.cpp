// Saving: ledger batching, full saves and the cloud permission, concluding and
// ending a run, the round salt, the statistics records, the background and
// the quit flush.

#include <functional>
#include <utility>

#include "game/run/run_keys.h"
#include "game/run/saving_fixture.h"
#include "game/shop/shop_manager.h"

namespace kelvari::rmtest {
namespace {

using Saving = SavingTest;

TEST_F(Saving, ThirtyNineActionsWriteOnceAfterTenSecondsAndTheFortiethAtOnce) {
  RunData& run = cloud_run();
  // Counts are compared with this baseline, so ledger writes made while the run starts do not
  // matter.
  const size_t after_start = _cloud->ledger_run_ids.size();
  for (int i = 0; i < 39; ++i) {
    _rm->save_game();
    Scheduler::main().run_for(0.2, 1);  // 7.8 s of play in all
  }
  EXPECT_EQ(_cloud->ledger_run_ids.size(), after_start);
  // The time adds up to 39 * 0.2 + 2.3 = 10.1 seconds. The delay runs from the first action; if
  // every action restarted it, nothing would be due yet.
  Scheduler::main().run_for(2.3, 3);  // just past ten seconds after the first action
  EXPECT_EQ(_cloud->ledger_run_ids.size(), after_start + 1);
  // A write does not shorten the trail, only an acknowledgement does. That is why one more action
  // reaches forty although a write has just gone out.
  EXPECT_EQ(run.ledger_trail_pending().size(), 39u);  // nothing acknowledged yet

  _rm->save_game();  // the fortieth unacknowledged entry
  EXPECT_EQ(_cloud->ledger_run_ids.size(), after_start + 2);
  EXPECT_FALSE(_rm->ledger_flush_pending());
  Scheduler::main().run_for(11.0, 11);
  // The immediate write left nothing queued, so another eleven seconds add no write.
  EXPECT_EQ(_cloud->ledger_run_ids.size(), after_start + 2);
}

TEST_F(Saving, ARunBegunOfflineNeverWritesTheLedgerOrTheCloud) {
  cloud_manager();
  // The session goes offline before the run starts, because the run's origin is what must keep it
  // off the cloud.
  _rm->set_session_online(false);
  started();
  const RunRef kept = _rm->data();  // ending the run drops the manager's hold
  RunData& run = *kept;
  _rm->start_round_logic();  // the trail opens with the round
  // From here to end_run() the test goes through the ways a save can be triggered: an action, a
  // full save, the background, the delayed write, concluding and ending.
  _rm->save_game();
  _rm->save_full();
  _os->notify_background(true);
  Scheduler::main().run_for(12.0, 24);
  _rm->conclude_run_save();
  _rm->end_run();
  Scheduler::main().run_for(1.0, 4);
  EXPECT_TRUE(run.offline_origin);
  EXPECT_TRUE(_cloud->ledger_run_ids.empty());
  EXPECT_TRUE(_cloud->saved_run_ids.empty());
  EXPECT_TRUE(_cloud->calls.empty());
  EXPECT_EQ(_cloud->loads, 0);
  // The actions are still recorded, only into the run's own offline trail.
  EXPECT_FALSE(run.offline_trail.empty());
}

TEST_F(Saving, FullSaveWritesLocalAndLedgerAtOnceAndTheCloudAfterVerification) {
  RunData& run = cloud_run();
  const int writes = _store->writes;
  const size_t ledgers = _cloud->ledger_run_ids.size();
  const size_t clouds = _cloud->saved_run_ids.size();
  _rm->begin_online_session();  // a live run coming back online is checked first
  _cloud->hold_run(run);
  // Holds back the cloud's answer, so the verification stays open and the test can look at the
  // state in between.
  _cloud->hold_loads = true;

  EXPECT_TRUE(_rm->save_full());
  // The local save and the ledger do not wait for the verification; only the cloud save is counted
  // as pending.
  EXPECT_EQ(_store->writes, writes + 1);
  EXPECT_EQ(_cloud->ledger_run_ids.size(), ledgers + 1);
  EXPECT_EQ(_rm->cloud_flush_pending(), 1);
  EXPECT_EQ(_cloud->saved_run_ids.size(), clouds);

  EXPECT_TRUE(_rm->save_full());  // a second save while the first waits
  EXPECT_EQ(_rm->cloud_flush_pending(), 2);
  _cloud->hold_loads = false;
  Scheduler::main().run_for(0.1, 2);
  EXPECT_EQ(_rm->cloud_flush_pending(), 0);
  // Both waiting saves are sent once the answer arrives; the second does not replace the first.
  EXPECT_EQ(_cloud->saved_run_ids.size(), clouds + 2);
  EXPECT_FALSE(_rm->resume_unverified());
}

// The check for an ended run has to come after the wait: the save was allowed when it was
// requested, and the run was concluded before the cloud answered.
TEST_F(Saving, AFullSaveWaitingOnTheCloudSendsNothingForARunThatEndedMeanwhile) {
  RunData& run = cloud_run();
  _rm->begin_online_session();
  _cloud->hold_run(run);
  _cloud->hold_loads = true;
  _rm->save_full();
  const size_t clouds = _cloud->saved_run_ids.size();
  _rm->conclude_run_save();
  _cloud->hold_loads = false;
  Scheduler::main().run_for(0.2, 4);
  EXPECT_EQ(_cloud->saved_run_ids.size(), clouds);
  // The abandoned save must still leave the pending count, or anything waiting for the flush would
  // never see it reach zero.
  EXPECT_EQ(_rm->cloud_flush_pending(), 0);
}

TEST_F(Saving, ConcludingLocksSavingAndRemovesLocalAndCloudSaves) {
  RunData& run = cloud_run();
  // Queues a delayed ledger write, which concluding must drop; the eleven seconds at the end would
  // otherwise send it.
  _rm->save_game();
  ASSERT_TRUE(_rm->ledger_flush_pending());
  const size_t ledgers = _cloud->ledger_run_ids.size();

  _rm->conclude_run_save();
  EXPECT_TRUE(_rm->saving_locked());
  EXPECT_TRUE(_store->stored.empty());
  EXPECT_EQ(_cloud->calls, std::vector<std::string>{"clear_save:" + run.run_id});

  // Actions after the end still keep the trail, but write and queue nothing:
  // a late ledger write would race the ledger's deletion.
  const int writes = _store->writes;
  const size_t trail = run.ledger_trail_pending().size();
  EXPECT_FALSE(_rm->save_game());
  EXPECT_FALSE(_rm->save_full());
  EXPECT_EQ(run.ledger_trail_pending().size(), trail + 1);
  EXPECT_FALSE(_rm->ledger_flush_pending());
  Scheduler::main().run_for(11.0, 11);
  EXPECT_EQ(_store->writes, writes);
  EXPECT_EQ(_cloud->ledger_run_ids.size(), ledgers);
}

// The name becomes part of the test's name, so it must be unique and contain only letters, digits
// and underscores.
struct LockedCase {
  const char* name;
  bool by_conflict;    // else the run was concluded
  int pending_before;  // unacknowledged trail entries when saving locks
};

class LockedSaving : public SavingTest, public ::testing::WithParamInterface<LockedCase> {};

// Saving locks for a concluded run and for the stale copy of a session. A
// ledger write sent then could land after end_run deleted the row and bring it
// back, so not even the fortieth entry writes, and a queued write stays unsent.
TEST_P(LockedSaving, ActionSavesKeepTheTrailButWriteNothing) {
  const LockedCase& c = GetParam();
  RunData& run = cloud_run();
  // No time passes between these saves, so with 39 of them the delayed write is still queued when
  // saving locks.
  for (int i = 0; i < c.pending_before; ++i) _rm->save_game();
  ASSERT_EQ(run.ledger_trail_pending().size(), static_cast<size_t>(c.pending_before));
  // Taken before the lock, so a ledger write caused by locking itself would be noticed too.
  const size_t ledgers = _cloud->ledger_run_ids.size();
  if (c.by_conflict)
    _bus->session_conflict.emit();
  else
    _rm->conclude_run_save();
  ASSERT_TRUE(_rm->saving_locked());
  // Taken after the lock, because this count is about the action that follows and not about
  // locking.
  const int writes = _store->writes;

  EXPECT_FALSE(_rm->save_game());
  EXPECT_EQ(run.ledger_trail_pending().size(), static_cast<size_t>(c.pending_before + 1));
  EXPECT_EQ(_cloud->ledger_run_ids.size(), ledgers);
  // Longer than the ten-second delay, so a write left in the queue would show up.
  Scheduler::main().run_for(11.0, 11);
  EXPECT_EQ(_cloud->ledger_run_ids.size(), ledgers);
  EXPECT_EQ(_store->writes, writes);
}

// An action after 39 entries is the fortieth, which writes at once when saving is open. These rows
// show that the lock goes before that rule.
INSTANTIATE_TEST_SUITE_P(Saving, LockedSaving,
                         ::testing::Values(LockedCase{"ConcludedFirstAction", false, 0},
                                           LockedCase{"ConcludedFortiethAction", false, 39},
                                           LockedCase{"ConflictFirstAction", true, 0},
                                           LockedCase{"ConflictFortiethActionWithAWriteQueued", true, 39}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(Saving, EndingCancelsTheProvidersLedgerQueueBeforeDeletingTheLedger) {
  RunData& run = cloud_run();
  // Copied because ending the run drops the manager's hold on it, and the id is needed afterwards.
  const std::string id = run.run_id;
  _rm->conclude_run_save();
  _rm->end_run();
  EXPECT_EQ(_rm->data(), nullptr);
  EXPECT_FALSE(_rm->saving_locked());
  // Concluding and ending each clear the save, hence the two equal entries. The queue is cancelled
  // before the ledger is cleared, since a write still queued could bring the deleted row back.
  EXPECT_EQ(_cloud->calls,
            (std::vector<std::string>{"clear_save:" + id, "clear_save:" + id, "cancel_ledger_queue", "clear_ledger"}));

  // Ending has lifted the lock, so the new run writes its own save under a different id.
  _rm->start_new_run();  // the next run saves again
  EXPECT_FALSE(_store->stored.empty());
  EXPECT_NE(dict_str(_store->stored, "run_id"), id);
}

TEST_F(Saving, AClearWaitingOnTheCloudLeavesTheNextRunsSaveAlone) {
  RunData& ended = cloud_run();
  _rm->begin_online_session();  // unverified: the clear must ask the cloud first
  _cloud->hold_run(ended);
  _cloud->hold_loads = true;
  // The old run's clear is still waiting for the cloud when the next run starts and saves.
  _rm->end_run();
  _rm->start_new_run();
  const std::string next_id = _rm->data()->run_id;
  _cloud->hold_loads = false;
  Scheduler::main().run_for(0.2, 4);
  // There is no clear_save entry: by the time the answer arrives the next run has saved, and a
  // late clear would delete that save.
  EXPECT_EQ(_cloud->calls, (std::vector<std::string>{"cancel_ledger_queue", "clear_ledger"}));
  EXPECT_EQ(_cloud->saved_run_ids.back(), next_id);
}

TEST_F(Saving, CloudClearsNeedTheProvidersOperationAndAnAllowedCloudSave) {
  cloud_run();
  // The provider offers no operation at all, so neither the save nor the ledger may be cleared.
  _cloud->offered.clear();
  _rm->conclude_run_save();
  _rm->end_run();
  EXPECT_TRUE(_cloud->calls.empty());

  RunData& stale = started();
  // Clearing a save is offered this time, so only the session conflict can be what holds the clear
  // back.
  _cloud->offered = {ProviderOp::CLEAR_SAVE};
  _bus->session_conflict.emit();  // this session is the stale copy
  _rm->end_run();
  EXPECT_TRUE(_cloud->calls.empty()) << stale.run_id;
}

TEST_F(Saving, ARoundSaltForALaterRoundIsSavedLocally) {
  RunData& run = cloud_run();
  const int writes = _store->writes;
  const std::string round = std::to_string(run.current_round);
  const std::string next_round = std::to_string(run.current_round + 1);
  // The key joins the run id and the round. This one names the current round and the next one
  // names another run, so neither may cause a write.
  _rm->receive_round_salt(run.run_id + ":" + round, "stale");
  _rm->receive_round_salt("other:" + next_round, "foreign");
  EXPECT_EQ(_store->writes, writes);
  // With the run at round 1, for example, only the key ending in ":2" is accepted here, and the
  // salt is stored right away.
  _rm->receive_round_salt(run.run_id + ":" + next_round, "fresh");
  EXPECT_EQ(_store->writes, writes + 1);
  EXPECT_EQ(dict_str(_store->stored, "round_salt"), "fresh");
}

// An edited save may hold any number under a sequence key: the next step
// stays a positive whole number within the bound instead of wrapping.
TEST_F(Saving, SequenceNumbersOfAnEditedSaveStayWithinTheirBound) {
  RunData& run = cloud_run();
  // Gives the shop manager the same live run, so all three steps work on one blackboard.
  const RunRef live = _rm->data();
  ShopManager shop(live);
  // Pairs each sequence key with the call that advances it, so the same edited values go through
  // all three.
  const std::pair<std::string, std::function<void()>> steps[] = {
      {std::string(run_keys::ROUND_ACTION_SEQ), [&] { _rm->save_game(); }},
      {std::string(run_keys::RUN_RNG_SEQ), [&] { (void)run.next_run_rng(); }},
      {std::string(run_keys::SHOP_ROLL_SEQ), [&] { shop.advance_shop_rng(); }},
  };
  for (const auto& [key, step] : steps) {
    // The values are a double far beyond int64_t, the largest int64_t, where adding one would
    // overflow, the bound itself, and a negative number.
    for (const Dict& edited : {Dict(1e300), Dict(9223372036854775807LL), Dict(run_keys::MAX_SEQUENCE), Dict(-7)}) {
      run.blackboard[key] = edited;
      step();
      const Dict& after = run.blackboard[key];
      // The double must have been replaced by a whole number, not merely reduced.
      EXPECT_TRUE(after.is_number_integer()) << key << " " << edited.dump();
      // The fallback of -1 makes a missing or unreadable value fail the next check instead of
      // passing as 0.
      const int64_t value = dict_int(run.blackboard, key, -1);
      EXPECT_GE(value, 0) << key << " " << edited.dump();
      EXPECT_LE(value, run_keys::MAX_SEQUENCE) << key << " " << edited.dump();
    }
    // An ordinary value must simply go up by one; the bound may not disturb it.
    run.blackboard[key] = 41;
    step();
    EXPECT_EQ(dict_int(run.blackboard, key), 42) << key << ": the normal step is unchanged";
  }
  // The sequence is advanced before the save is written. In the other order the store would still
  // hold 41.
  EXPECT_EQ(dict_int(_store->stored.at("blackboard"), run_keys::ROUND_ACTION_SEQ), 42) << "the save holds the step";
}

// This run needs no verification, so the cloud save goes out within the 0.1 seconds allowed here.
TEST_F(Saving, GoingToTheBackgroundWritesAFullSave) {
  RunData& run = cloud_run();
  const int writes = _store->writes;
  const size_t clouds = _cloud->saved_run_ids.size();
  _os->notify_background(true);
  Scheduler::main().run_for(0.1, 2);
  EXPECT_EQ(_store->writes, writes + 1);
  EXPECT_EQ(_cloud->saved_run_ids.size(), clouds + 1);
  EXPECT_EQ(_cloud->saved_run_ids.back(), run.run_id);
}

struct QuitCase {
  const char* name;
  bool live_run;
  double queue_busy_for;  // seconds; < 0: never idles
  // The expected time from the close request to the quit, in seconds.
  double quits_after;
  bool hung_verification = false;  // the cloud load before the quit's save never answers
};

class QuitFlush : public SavingTest, public ::testing::WithParamInterface<QuitCase> {};

// A true answer of save_run is only a queued payload: the quit waits for the
// provider's queue, but never longer than three seconds.
TEST_P(QuitFlush, QuitsOnceTheCloudQueueIdlesOrAfterThreeSeconds) {
  const QuitCase& c = GetParam();
  if (c.live_run)
    cloud_run();
  else
    cloud_manager();
  if (c.hung_verification) {
    // Puts the run back into the unverified state, so that the quit's save has to wait for a load
    // that is never answered.
    _rm->begin_online_session();  // the quit's save must ask the cloud first
    _cloud->hold_loads = true;
  }
  _cloud->hold_save_queue = true;
  // Taken just before the request and on the real clock, the same clock the loop reads.
  const double requested = Scheduler::main().time(Clock::REAL);
  _os->notify_close_request();
  EXPECT_TRUE(_rm->quit_flush_started());
  if (c.live_run) {
    // The new run's and the quit's, unless the quit's waits on the cloud.
    EXPECT_EQ(_cloud->saved_run_ids.size(), c.hung_verification ? 1u : 2u);
  }
  // At most 200 * 0.05 = 10 seconds, well past the three-second limit, so a quit that never comes
  // fails the test instead of hanging it.
  for (int frame = 0; frame < 200 && _quits.empty(); ++frame) {
    // The queue is released before the step, so its idling is noticed one frame later: a queue
    // busy for 1.0 second gives a quit at 1.05.
    if (c.queue_busy_for >= 0 && Scheduler::main().time(Clock::REAL) - requested >= c.queue_busy_for)
      _cloud->hold_save_queue = false;
    Scheduler::main().run_for(0.05, 1);
  }
  ASSERT_EQ(_quits.size(), 1u);
  // The tolerance is a little over two frames of 0.05 seconds.
  EXPECT_NEAR(_quits[0] - requested, c.quits_after, 0.11);
  // The flush counts as done only when the queue really went idle. Quitting because time ran out
  // leaves it false, also when the queue is idle but the verification hangs.
  EXPECT_EQ(_rm->quit_flush_done(), c.queue_busy_for >= 0 && !c.hung_verification);
}

// In the last row the queue is idle from the start, so the three seconds come from the unanswered
// load alone.
INSTANTIATE_TEST_SUITE_P(Saving, QuitFlush,
                         ::testing::Values(QuitCase{"IdleQueue", true, 0.0, 0.05},
                                           QuitCase{"QueueIdlesAfterOneSecond", true, 1.0, 1.05},
                                           QuitCase{"HungCloud", true, -1.0, 3.0},
                                           QuitCase{"HungCloudWithoutARun", false, -1.0, 3.0},
                                           QuitCase{"HungVerification", true, 0.0, 3.0, true}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// save_run answering true only means queued: the flush goes on until the
// provider's queue is idle.
TEST_F(Saving, TheCloudFlushWaitsForTheVerificationAndThenForTheProvidersQueue) {
  RunData& run = cloud_run();
  _rm->begin_online_session();
  _cloud->hold_run(run);
  _cloud->hold_loads = true;
  _cloud->hold_save_queue = true;
  const size_t clouds = _cloud->saved_run_ids.size();
  _rm->save_full();
  // Started while both the load and the queue are held, so the two waits can be released one after
  // the other.
  Task<void> flush = _rm->wait_for_cloud_flush();
  Scheduler::main().run_for(0.2, 4);
  EXPECT_FALSE(flush.done());
  EXPECT_EQ(_cloud->saved_run_ids.size(), clouds);

  _cloud->hold_loads = false;
  Scheduler::main().run_for(0.2, 4);
  EXPECT_EQ(_cloud->saved_run_ids.size(), clouds + 1);
  // The save has been handed over and nothing is pending in the manager, yet the flush must still
  // wait for the provider's queue.
  EXPECT_EQ(_rm->cloud_flush_pending(), 0);
  EXPECT_FALSE(flush.done());

  _cloud->hold_save_queue = false;
  Scheduler::main().run_for(0.1, 2);
  EXPECT_TRUE(flush.done());
}

TEST_F(Saving, ASecondCloseRequestQuitsAtOnceAndOnlyOnce) {
  cloud_run();
  // The queue stays busy, so the first request alone would wait its full three seconds; 0.2
  // seconds later nothing has quit.
  _cloud->hold_save_queue = true;
  _os->notify_close_request();
  Scheduler::main().run_for(0.2, 4);
  EXPECT_TRUE(_quits.empty());
  _os->notify_close_request();
  EXPECT_EQ(_quits.size(), 1u);
  // Runs past the first request's limit, which must not cause a second quit.
  Scheduler::main().run_for(4.0, 40);
  EXPECT_EQ(_quits.size(), 1u);
}

TEST_F(Saving, TheCloseRequestIsLeftAloneWhenNotHandled) {
  cloud_run();
  _rm->handles_close_request = false;
  _os->notify_close_request();
  // Four seconds exceed the longest wait, so a quit that was only delayed would be seen.
  Scheduler::main().run_for(4.0, 40);
  EXPECT_FALSE(_rm->quit_flush_started());
  EXPECT_TRUE(_quits.empty());
}

TEST_F(Saving, TrainerChoicesCarryTheModeAndTheRunsMmr) {
  cloud_manager();
  // The rating is set before the first call, so the 0 in the first entry comes from the missing
  // run.
  _user->mmr_for_run = 1450;
  _rm->log_trainer_choices({"a", "b"}, "b");  // no run: no MMR
  started().is_ranked = true;
  _rm->log_trainer_choices({"a", "b", "c"}, "c");
  // Without a summary the rating is logged as 0, while the mode still comes from the run.
  _user->summary.reset();
  _rm->log_trainer_choices({"d"}, "d");
  _cloud->offered.clear();
  _rm->log_trainer_choices({"e"}, "e");
  // Each entry reads choice, mode, rating and then the options. Four calls give three entries,
  // because the last was made with no operation offered.
  EXPECT_EQ(_cloud->trainer_logs, (std::vector<std::string>{"b|casual|0|a|b", "c|ranked|1450|a|b|c", "d|ranked|0|d"}));
  // The server keeps one pick per run: each names the run it began.
  ASSERT_EQ(_cloud->trainer_log_runs.size(), 3u);
  EXPECT_EQ(_cloud->trainer_log_runs[0], "");
  EXPECT_FALSE(_cloud->trainer_log_runs[1].empty());
  EXPECT_EQ(_cloud->trainer_log_runs[1], _rm->data()->run_id);
}

// The rows fill these flags by position, so the order of the fields matters.
struct ResultsCase {
  const char* name;
  bool endless;
  bool session_offline;
  bool begun_offline;
  bool offered;
  bool logged;
};

class RunResults : public SavingTest, public ::testing::WithParamInterface<ResultsCase> {};

TEST_P(RunResults, AreSentOnlyForAnOnlineRunThatIsNotEndless) {
  const ResultsCase& c = GetParam();
  cloud_manager();
  if (c.begun_offline) _rm->set_session_online(false);
  RunData& run = started();
  // The session is back online before the results are logged, so only the run's offline start can
  // stop them.
  if (c.begun_offline) _rm->begin_online_session();
  // The run began online here and loses the connection afterwards, which is the opposite case.
  if (c.session_offline) _rm->set_session_online(false);
  run.is_endless_mode = c.endless;
  if (!c.offered) _cloud->offered.clear();
  run.current_wins = 7;
  // The second event has no choice_index and must be sent with -1. The round is left out of what
  // is sent.
  run.event_history = Dict::array(
      {Dict{{"round", 3}, {"event_id", "shrine"}, {"choice_index", 1}}, Dict{{"round", 6}, {"event_id", "market"}}});
  _user->mmr_for_run = 1320;
  _rm->log_run_results();
  // Checks the count in both directions, so a row that expects nothing fails if anything was sent.
  ASSERT_EQ(_cloud->run_results.size(), c.logged ? 1u : 0u);
  if (!c.logged) return;
  const Dict& sent = _cloud->run_results[0];
  EXPECT_EQ(dict_str(sent, "trainer_id"), run.trainer_id);
  EXPECT_EQ(dict_int(sent, "wins"), 7);
  EXPECT_EQ(dict_str(sent, "mode"), "casual");
  EXPECT_EQ(dict_int(sent, "mmr"), 1320);
  EXPECT_EQ(dict_str(sent, "set_id"), "starter");
  EXPECT_EQ(dict_str(sent, "run_id"), run.run_id);
  EXPECT_EQ(dict_array(sent, "event_picks"), Dict::array({Dict{{"event_id", "shrine"}, {"choice_index", 1}},
                                                          Dict{{"event_id", "market"}, {"choice_index", -1}}}));
  // Only the type is checked for these two lists, as their contents depend on how the run started.
  EXPECT_TRUE(dict_array(sent, "trinket_ids").is_array());
  EXPECT_TRUE(dict_array(sent, "monster_species_ids").is_array());
}

// Each row that expects nothing changes a single condition from the first row, so a failure points
// to that condition.
INSTANTIATE_TEST_SUITE_P(Saving, RunResults,
                         ::testing::Values(ResultsCase{"Online", false, false, false, true, true},
                                           ResultsCase{"Endless", true, false, false, true, false},
                                           ResultsCase{"SessionOffline", false, true, false, true, false},
                                           ResultsCase{"BegunOffline", false, false, true, true, false},
                                           ResultsCase{"NotOffered", false, false, false, false, false}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace kelvari::rmtest
