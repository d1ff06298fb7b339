// The run manager's instance: provider choice, the ways offline and back, the
// untrusted mark, identity changes, session conflicts, ledger acknowledgements
// and flushes, relays and ghost promotion.

#include "engine/core/os/fake_os_services.h"
#include "game/run/run_seeds.h"
#include "game/run/test_run_manager_fixture.h"

namespace kelvari::rmtest {
namespace {

using Sessions = RunManagerTest;

TEST_F(Sessions, ChoosesItsProviderOnceByBuildKind) {
  RunManagerOptions options;
  options.build_kind = BuildKind::WEB;
  std::vector<BuildKind> asked;
  options.make_provider = [&](BuildKind kind) {
    asked.push_back(kind);
    return std::make_unique<testkit::FakeDataProvider>();
  };
  RunManager& rm = services().create<RunManager>(std::move(options));
  // The factory has already been asked once when create() returns, before data_provider() is first
  // called, and it was given the build kind from the options.
  EXPECT_EQ(asked, std::vector<BuildKind>{BuildKind::WEB});
  EXPECT_NE(dynamic_cast<testkit::FakeDataProvider*>(&rm.data_provider()), nullptr);

  // Without a provider module the base provider answers its defaults.
  RunManager& bare = services().create<RunManager>();
  LogCapture log;
  RunRef run = RunData::create_new();
  EXPECT_FALSE(bare.data_provider().save_run(*run));
  EXPECT_TRUE(log.contains("DataProvider: save_run not implemented"));
}

TEST_F(Sessions, EveryOfflineSwitchRefusesWithoutTheSetsBundles) {
  manager();
  // The snapshot is made available so that the missing bundles are the only reason left for a
  // refusal. A refused switch leaves the session online.
  _user->snapshot_exists = _user->snapshot_loads = true;
  EXPECT_FALSE(_rm->begin_offline_session("starter"));
  EXPECT_FALSE(_rm->begin_unauthenticated_offline_session("starter"));
  EXPECT_FALSE(_rm->begin_unclaimed_offline_session("starter"));
  EXPECT_TRUE(_rm->session_online());
}

TEST_F(Sessions, SnapshotSessionNeedsSnapshotBundlesAndALoadingSnapshot) {
  struct Case {
    bool exists, loads, bundles, switched;
  };
  // The first three cases each lack one requirement: an existing snapshot, one that loads, or the
  // set's bundles on disk. Only the last has all three and switches, and cloud writes are then
  // blocked.
  for (const Case c : {Case{false, true, true, false}, Case{true, false, true, false}, Case{true, true, false, false},
                       Case{true, true, true, true}}) {
    SetUp();
    manager();
    _user->snapshot_exists = c.exists;
    _user->snapshot_loads = c.loads;
    if (c.bundles) _cache->sets_on_disk.insert("harune");
    EXPECT_EQ(_rm->begin_offline_session("harune"), c.switched);
    EXPECT_EQ(_rm->session_online(), !c.switched);
    EXPECT_EQ(_rm->cloud_writes_blocked(), c.switched);
  }
}

TEST_F(Sessions, UnauthenticatedAndUnclaimedSwitchesNeedAnOnlineSession) {
  manager();
  _cache->sets_on_disk.insert("starter");
  LogCapture log;
  EXPECT_TRUE(_rm->begin_unauthenticated_offline_session());
  EXPECT_TRUE(log.contains("RunManager: the session cannot authenticate; it continues offline"));
  // Unlike a snapshot session, this switch leaves cloud writes open.
  EXPECT_FALSE(_rm->cloud_writes_blocked());
  // The bundles are still on disk, so these two refusals come from the session already being
  // offline.
  EXPECT_FALSE(_rm->begin_unauthenticated_offline_session());
  EXPECT_FALSE(_rm->begin_unclaimed_offline_session("starter"));

  _rm->begin_online_session();
  EXPECT_TRUE(_rm->begin_unclaimed_offline_session("starter"));
  EXPECT_TRUE(log.contains("RunManager: the new run's profile claim could not be read; the run starts offline"));
  EXPECT_TRUE(_rm->offline_from_failed_claim());
  // Going back online also clears the failed-claim mark, so it cannot carry over into a later
  // offline session.
  _rm->begin_online_session();
  EXPECT_FALSE(_rm->offline_from_failed_claim());
  EXPECT_TRUE(_rm->session_online());
}

TEST_F(Sessions, OfflineSetFallsBackToTheLocalSaveThenTheSettings) {
  manager();
  // The order is the caller's set, then the set of the local save, then the last set in the
  // settings. With no save stored the answer is "harune"; once a save names "dev", that wins
  // although the settings are unchanged.
  _settings->last_set_id = "harune";
  EXPECT_EQ(_rm->offline_set_id("glitch"), "glitch");
  EXPECT_EQ(_rm->offline_set_id(), "harune");
  _store->stored = Dict{{"set_id", "dev"}};
  EXPECT_EQ(_rm->offline_set_id(), "dev");
}

TEST_F(Sessions, GoingOfflineMarksAnOnlineRunUntrustedOnce) {
  RunData& run = started();
  LogCapture log;
  _rm->set_session_online(false);
  // Repeating the switch must not log again, and returning online must not lift the mark: the run
  // stays untrusted once part of it was played offline.
  _rm->set_session_online(false);
  _rm->begin_online_session();
  EXPECT_TRUE(run.untrusted);
  EXPECT_EQ(log.count("RunManager: run " + run.run_id +
                      " is untrusted from here on (played in an offline session); its boards stay out of the pool"),
            1u);
}

TEST_F(Sessions, ARunBegunOfflineIsNeverMarked) {
  manager();
  _rm->set_session_online(false);
  RunData& run = started();
  EXPECT_TRUE(run.offline_origin);
  // Neither a failed ledger write nor another offline switch marks this run. The mark is for runs
  // that began online, and offline_origin already sets this one apart.
  _rm->note_ledger_write_failed(run.run_id);
  _rm->set_session_online(false);
  EXPECT_FALSE(run.untrusted);
}

TEST_F(Sessions, LedgerAnswersOnlyCountForTheLiveRun) {
  RunData& run = started();
  run.append_ledger_trail_entry();
  run.append_ledger_trail_entry();
  // The end position is valid for the live run, so only the run id can cause these answers to be
  // ignored. An empty id counts as foreign too.
  _rm->note_ledger_write_acknowledged("someone_else", run.ledger_trail_end());
  _rm->note_ledger_write_acknowledged("", run.ledger_trail_end());
  _rm->note_ledger_write_failed("someone_else");
  EXPECT_EQ(run.ledger_trail_acked(), 0);
  EXPECT_FALSE(run.untrusted);

  _rm->note_ledger_write_acknowledged(run.run_id, run.ledger_trail_end());
  EXPECT_EQ(run.ledger_trail_acked(), 2);
  EXPECT_TRUE(run.ledger_trail_pending().empty());
  LogCapture log;
  // The failure marks the run even though both entries were acknowledged before it and nothing is
  // pending.
  _rm->note_ledger_write_failed(run.run_id);
  EXPECT_TRUE(run.untrusted);
  EXPECT_TRUE(log.contains("(a ledger write did not land)"));
}

TEST_F(Sessions, IdentityChangeDropsTheRunAndClearsTheGuards) {
  started();
  // The conflict is raised first so that the guards are really set; otherwise the checks after the
  // identity change would pass without anything having been cleared.
  _bus->session_conflict.emit();
  EXPECT_TRUE(_rm->has_session_conflict());
  _auth->session_identity_changed.emit();
  EXPECT_EQ(_rm->data(), nullptr);
  EXPECT_FALSE(_rm->has_session_conflict());
  EXPECT_FALSE(_rm->saving_locked());
  EXPECT_FALSE(_rm->cloud_writes_blocked());
  EXPECT_FALSE(_rm->ledger_flush_pending());
  const int writes = _store->writes;
  // With the run gone, save_game() reports false and leaves the local store alone, so the old
  // identity's run is not written again.
  EXPECT_FALSE(_rm->save_game());
  EXPECT_EQ(_store->writes, writes);
  EXPECT_TRUE(_rm->session_online());
}

TEST_F(Sessions, SessionConflictLocksSavingUntilTheNextRun) {
  started();
  _bus->session_conflict.emit();
  EXPECT_TRUE(_rm->has_session_conflict());
  EXPECT_TRUE(_rm->saving_locked());
  EXPECT_TRUE(_rm->cloud_writes_blocked());
  const int writes = _store->writes;
  // Both counts are taken after the new run's own save, so the comparisons below see only what
  // happens during and after the conflict.
  const size_t cloud = _provider->saved_run_ids.size();
  EXPECT_FALSE(_rm->save_game());
  _rm->begin_online_session();  // a conflict keeps cloud writes blocked
  EXPECT_TRUE(_rm->cloud_writes_blocked());
  EXPECT_EQ(_store->writes, writes);

  // A new run is the way out of the conflict. The guards have to be down before its first save,
  // which then reaches the local store and the cloud once each.
  _rm->start_new_run();
  EXPECT_FALSE(_rm->has_session_conflict());
  EXPECT_FALSE(_rm->saving_locked());
  EXPECT_EQ(_store->writes, writes + 1);
  EXPECT_EQ(_provider->saved_run_ids.size(), cloud + 1);
}

TEST_F(Sessions, ActionSavesBatchTheLedgerForTenSecondsEvenWhilePaused) {
  RunData& run = started();
  const std::vector<std::string> after_start{run.run_id};  // the new run's full save
  EXPECT_EQ(_provider->ledger_run_ids, after_start);
  EXPECT_FALSE(_rm->ledger_flush_pending());
  const int64_t seq = run.save_seq;
  // Each save advances save_seq and the round's action count and leaves one entry pending, but the
  // ledger write itself waits for the batch.
  _rm->save_game();
  _rm->save_game();
  EXPECT_EQ(run.save_seq, seq + 2);
  EXPECT_EQ(dict_int(run.blackboard, "round_action_seq", 0), 2);
  EXPECT_EQ(run.ledger_trail_pending().size(), 2u);
  EXPECT_TRUE(_rm->ledger_flush_pending());
  // The flush must come due while the game is paused. After 9.5 seconds nothing new is written;
  // one more second passes the ten-second limit, and both actions go out in a single write.
  Scheduler::main().set_paused(true);
  Scheduler::main().run_for(9.5, 19);
  EXPECT_EQ(_provider->ledger_run_ids, after_start);
  Scheduler::main().run_for(1.0, 2);
  EXPECT_EQ(_provider->ledger_run_ids.size(), 2u);
  EXPECT_FALSE(_rm->ledger_flush_pending());
}

TEST_F(Sessions, FortyUnacknowledgedActionsWriteTheLedgerAtOnce) {
  started();
  // The one write counted here is the new run's full save. The 39 actions stay pending and the
  // fortieth triggers the flush. No time is advanced, so the timer cannot be what writes it.
  for (int i = 0; i < 39; ++i) _rm->save_game();
  EXPECT_EQ(_provider->ledger_run_ids.size(), 1u);
  _rm->save_game();
  EXPECT_EQ(_provider->ledger_run_ids.size(), 2u);
  EXPECT_FALSE(_rm->ledger_flush_pending());
}

TEST_F(Sessions, ARunBegunOfflineKeepsAnOfflineTrailAndNoLedger) {
  manager();
  _rm->set_session_online(false);
  RunData& run = started();
  // Round start opens the trail's entry for the round, and the save after it adds one action to
  // that entry instead of to the ledger trail.
  _rm->start_round_logic();
  _rm->save_game();
  EXPECT_TRUE(_provider->ledger_run_ids.empty());
  EXPECT_TRUE(run.ledger_trail_pending().empty());
  ASSERT_EQ(run.offline_trail.size(), 1u);
  EXPECT_EQ(dict_array(run.offline_trail[0], "actions").size(), 1u);
}

TEST_F(Sessions, TheWindowsCloseRequestSavesAndFlushes) {
  // Provided before started() creates the manager, so the service is already there when the
  // manager is built.
  services().provide<OsServices>(std::make_unique<FakeOsServices>());
  RunData& run = started();
  const int writes = _store->writes;
  services().get<OsServices>().notify_close_request();
  EXPECT_EQ(_store->writes, writes + 1);
  // The first id is from the new run's save, the second from the close request, which writes the
  // ledger at once instead of waiting for the ten-second batch.
  EXPECT_EQ(_provider->ledger_run_ids, (std::vector<std::string>{run.run_id, run.run_id}));
}

TEST_F(Sessions, RelaysExistOncePerRun) {
  RunData& run = started();
  // Setting the same run again must not connect its relays a second time, or the rank change below
  // would be reported as {4, 4}.
  _rm->set_data(_rm->data());
  std::vector<int> ranks;
  std::vector<int64_t> hps;
  _rm->shop_rank_updated.connect([&](int r) { ranks.push_back(r); });
  _rm->player_hp_updated.connect([&](int64_t hp) { hps.push_back(hp); });
  run.shop_rank = 4;
  run.notify_hp_changed();
  EXPECT_EQ(ranks, std::vector<int>{4});
  EXPECT_EQ(hps.size(), 1u);
}

TEST_F(Sessions, PromotionCarriesTrailSaltAndRoundEndGold) {
  RunData& live = started();
  live.gold = 44;
  _rm->end_round_logic();
  // The copy is taken after the round ended, so it already knows the 44 gold. The trail entries,
  // the acknowledgement and the salt reach the live run later, and only promotion can bring them
  // over.
  RunRef ghost = live.duplicate_deep(RunData::CopyMode::BATTLE);
  live.append_ledger_trail_entry();
  live.append_ledger_trail_entry();
  // One of the two entries is acknowledged, so the promoted run should have one acknowledged and
  // one still pending.
  _rm->note_ledger_write_acknowledged(live.run_id, 1);
  live.seeds().round_salt_for = "late_key";
  live.seeds().round_salt = "late_salt";

  // From here on the checks read the ghost, because the manager has let go of the run that live
  // refers to.
  _rm->promote_ghost_run(ghost);
  ASSERT_EQ(_rm->data(), ghost);
  EXPECT_EQ(ghost->seeds().round_salt_for, "late_key");
  EXPECT_EQ(ghost->seeds().round_salt, "late_salt");
  EXPECT_EQ(ghost->ledger_trail_acked(), 1);
  EXPECT_EQ(ghost->ledger_trail_pending().size(), 1u);
  EXPECT_EQ(ghost->get_round_end_interest_base(), 44);
  EXPECT_FALSE(ghost->untrusted);
}

TEST_F(Sessions, PromotionWhileOfflineMarksTheRun) {
  RunData& live = started();
  RunRef ghost = live.duplicate_deep(RunData::CopyMode::BATTLE);
  // The run is taken away before the session goes offline, so the switch finds nothing to mark and
  // the mark must come from the promotion itself.
  _rm->set_data(nullptr);
  _rm->set_session_online(false);
  _rm->promote_ghost_run(ghost);
  EXPECT_TRUE(ghost->untrusted);
}

TEST_F(Sessions, CacheWarmsAndRefreshesOnlyWithAProfile) {
  RunData& run = started();
  // Starting the run has already warmed and refreshed the cache, so both records are emptied to
  // count just the direct calls.
  _cache->warmed.clear();
  _cache->refreshed.clear();
  _rm->warm_opponent_cache(_rm->data());
  _rm->refresh_opponent_bundles(_rm->data());
  EXPECT_EQ(_cache->warmed.size(), 1u);
  EXPECT_EQ(_cache->refreshed.size(), 1u);
  _rm->set_session_online(false);
  _rm->refresh_opponent_bundles(_rm->data());
  EXPECT_EQ(_cache->refreshed.size(), 1u);
  // An offline session skips the refresh, but a needed recovery of the sign-in lets it through
  // even while offline, so the count rises from 1 to 2.
  _auth->recovery_needed = true;
  _rm->refresh_opponent_bundles(_rm->data());
  EXPECT_EQ(_cache->refreshed.size(), 2u);
  // Without a profile the warm-up is skipped and its count stays at 1.
  _user->summary.reset();
  _rm->warm_opponent_cache(_rm->data());
  EXPECT_EQ(_cache->warmed.size(), 1u);
  EXPECT_EQ(run.active_set_id, "starter");
}

TEST_F(Sessions, LeavingTheGameWaitsForTheCachesParsing) {
  started();
  services().destroy<RunManager>();
  // Destroying the manager drains the cache exactly once. The live-run source can still be asked
  // afterwards and answers with no run instead of the one just dropped.
  EXPECT_EQ(_cache->drains, 1);
  EXPECT_EQ(services().get<LiveRunSource>().live_run(), nullptr);
}

}  // namespace
}  // namespace kelvari::rmtest
