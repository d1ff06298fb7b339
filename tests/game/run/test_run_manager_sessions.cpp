// The run manager's instance: provider choice, the ways offline and back, the
// untrusted mark, identity changes, session conflicts, ledger acknowledgements
// and flushes, relays and ghost promotion.

#include "engine/core/os/fake_os_services.h"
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
  user_->snapshot_exists = user_->snapshot_loads = true;
  EXPECT_FALSE(rm_->begin_offline_session("starter"));
  EXPECT_FALSE(rm_->begin_unauthenticated_offline_session("starter"));
  EXPECT_FALSE(rm_->begin_unclaimed_offline_session("starter"));
  EXPECT_TRUE(rm_->session_online());
}

TEST_F(Sessions, SnapshotSessionNeedsSnapshotBundlesAndALoadingSnapshot) {
  struct Case {
    bool exists, loads, bundles, switched;
  };
  for (const Case c : {Case{false, true, true, false}, Case{true, false, true, false}, Case{true, true, false, false},
                       Case{true, true, true, true}}) {
    SetUp();
    manager();
    user_->snapshot_exists = c.exists;
    user_->snapshot_loads = c.loads;
    if (c.bundles) cache_->sets_on_disk.insert("harune");
    EXPECT_EQ(rm_->begin_offline_session("harune"), c.switched);
    EXPECT_EQ(rm_->session_online(), !c.switched);
    EXPECT_EQ(rm_->cloud_writes_blocked(), c.switched);
  }
}

TEST_F(Sessions, UnauthenticatedAndUnclaimedSwitchesNeedAnOnlineSession) {
  manager();
  cache_->sets_on_disk.insert("starter");
  LogCapture log;
  EXPECT_TRUE(rm_->begin_unauthenticated_offline_session());
  EXPECT_TRUE(log.contains("RunManager: the session cannot authenticate; it continues offline"));
  EXPECT_FALSE(rm_->cloud_writes_blocked());
  EXPECT_FALSE(rm_->begin_unauthenticated_offline_session());
  EXPECT_FALSE(rm_->begin_unclaimed_offline_session("starter"));

  rm_->begin_online_session();
  EXPECT_TRUE(rm_->begin_unclaimed_offline_session("starter"));
  EXPECT_TRUE(log.contains("RunManager: the new run's profile claim could not be read; the run starts offline"));
  EXPECT_TRUE(rm_->offline_from_failed_claim());
  rm_->begin_online_session();
  EXPECT_FALSE(rm_->offline_from_failed_claim());
  EXPECT_TRUE(rm_->session_online());
}

TEST_F(Sessions, OfflineSetFallsBackToTheLocalSaveThenTheSettings) {
  manager();
  settings_->last_set_id = "harune";
  EXPECT_EQ(rm_->offline_set_id("glitch"), "glitch");
  EXPECT_EQ(rm_->offline_set_id(), "harune");
  store_->stored = Dict{{"set_id", "dev"}};
  EXPECT_EQ(rm_->offline_set_id(), "dev");
}

TEST_F(Sessions, GoingOfflineMarksAnOnlineRunUntrustedOnce) {
  RunData& run = started();
  LogCapture log;
  rm_->set_session_online(false);
  rm_->set_session_online(false);
  rm_->begin_online_session();
  EXPECT_TRUE(run.untrusted);
  EXPECT_EQ(log.count("RunManager: run " + run.run_id +
                      " is untrusted from here on (played in an offline session); its boards stay out of the pool"),
            1u);
}

TEST_F(Sessions, ARunBegunOfflineIsNeverMarked) {
  manager();
  rm_->set_session_online(false);
  RunData& run = started();
  EXPECT_TRUE(run.offline_origin);
  rm_->note_ledger_write_failed(run.run_id);
  rm_->set_session_online(false);
  EXPECT_FALSE(run.untrusted);
}

TEST_F(Sessions, LedgerAnswersOnlyCountForTheLiveRun) {
  RunData& run = started();
  run.append_ledger_trail_entry();
  run.append_ledger_trail_entry();
  rm_->note_ledger_write_acknowledged("someone_else", run.ledger_trail_end());
  rm_->note_ledger_write_acknowledged("", run.ledger_trail_end());
  rm_->note_ledger_write_failed("someone_else");
  EXPECT_EQ(run.ledger_trail_acked(), 0);
  EXPECT_FALSE(run.untrusted);

  rm_->note_ledger_write_acknowledged(run.run_id, run.ledger_trail_end());
  EXPECT_EQ(run.ledger_trail_acked(), 2);
  EXPECT_TRUE(run.ledger_trail_pending().empty());
  LogCapture log;
  rm_->note_ledger_write_failed(run.run_id);
  EXPECT_TRUE(run.untrusted);
  EXPECT_TRUE(log.contains("(a ledger write did not land)"));
}

TEST_F(Sessions, IdentityChangeDropsTheRunAndClearsTheGuards) {
  started();
  bus_->session_conflict.emit();
  EXPECT_TRUE(rm_->has_session_conflict());
  auth_->session_identity_changed.emit();
  EXPECT_EQ(rm_->data(), nullptr);
  EXPECT_FALSE(rm_->has_session_conflict());
  EXPECT_FALSE(rm_->saving_locked());
  EXPECT_FALSE(rm_->cloud_writes_blocked());
  EXPECT_FALSE(rm_->ledger_flush_pending());
  const int writes = store_->writes;
  EXPECT_FALSE(rm_->save_game());
  EXPECT_EQ(store_->writes, writes);
  EXPECT_TRUE(rm_->session_online());
}

TEST_F(Sessions, SessionConflictLocksSavingUntilTheNextRun) {
  started();
  bus_->session_conflict.emit();
  EXPECT_TRUE(rm_->has_session_conflict());
  EXPECT_TRUE(rm_->saving_locked());
  EXPECT_TRUE(rm_->cloud_writes_blocked());
  const int writes = store_->writes;
  const size_t cloud = provider_->saved_run_ids.size();
  EXPECT_FALSE(rm_->save_game());
  rm_->begin_online_session();  // a conflict keeps cloud writes blocked
  EXPECT_TRUE(rm_->cloud_writes_blocked());
  EXPECT_EQ(store_->writes, writes);

  rm_->start_new_run();
  EXPECT_FALSE(rm_->has_session_conflict());
  EXPECT_FALSE(rm_->saving_locked());
  EXPECT_EQ(store_->writes, writes + 1);
  EXPECT_EQ(provider_->saved_run_ids.size(), cloud + 1);
}

TEST_F(Sessions, ActionSavesBatchTheLedgerForTenSecondsEvenWhilePaused) {
  RunData& run = started();
  const std::vector<std::string> after_start{run.run_id};  // the new run's full save
  EXPECT_EQ(provider_->ledger_run_ids, after_start);
  EXPECT_FALSE(rm_->ledger_flush_pending());
  const int64_t seq = run.save_seq;
  rm_->save_game();
  rm_->save_game();
  EXPECT_EQ(run.save_seq, seq + 2);
  EXPECT_EQ(dict_int(run.blackboard, "round_action_seq", 0), 2);
  EXPECT_EQ(run.ledger_trail_pending().size(), 2u);
  EXPECT_TRUE(rm_->ledger_flush_pending());
  Scheduler::main().set_paused(true);
  Scheduler::main().run_for(9.5, 19);
  EXPECT_EQ(provider_->ledger_run_ids, after_start);
  Scheduler::main().run_for(1.0, 2);
  EXPECT_EQ(provider_->ledger_run_ids.size(), 2u);
  EXPECT_FALSE(rm_->ledger_flush_pending());
}

TEST_F(Sessions, FortyUnacknowledgedActionsWriteTheLedgerAtOnce) {
  started();
  for (int i = 0; i < 39; ++i) rm_->save_game();
  EXPECT_EQ(provider_->ledger_run_ids.size(), 1u);
  rm_->save_game();
  EXPECT_EQ(provider_->ledger_run_ids.size(), 2u);
  EXPECT_FALSE(rm_->ledger_flush_pending());
}

TEST_F(Sessions, ARunBegunOfflineKeepsAnOfflineTrailAndNoLedger) {
  manager();
  rm_->set_session_online(false);
  RunData& run = started();
  rm_->start_round_logic();
  rm_->save_game();
  EXPECT_TRUE(provider_->ledger_run_ids.empty());
  EXPECT_TRUE(run.ledger_trail_pending().empty());
  ASSERT_EQ(run.offline_trail.size(), 1u);
  EXPECT_EQ(dict_array(run.offline_trail[0], "actions").size(), 1u);
}

TEST_F(Sessions, TheWindowsCloseRequestSavesAndFlushes) {
  services().provide<OsServices>(std::make_unique<FakeOsServices>());
  RunData& run = started();
  const int writes = store_->writes;
  services().get<OsServices>().notify_close_request();
  EXPECT_EQ(store_->writes, writes + 1);
  EXPECT_EQ(provider_->ledger_run_ids, (std::vector<std::string>{run.run_id, run.run_id}));
}

TEST_F(Sessions, RelaysExistOncePerRun) {
  RunData& run = started();
  rm_->set_data(rm_->data());
  std::vector<int> ranks;
  std::vector<int64_t> hps;
  rm_->shop_rank_updated.connect([&](int r) { ranks.push_back(r); });
  rm_->player_hp_updated.connect([&](int64_t hp) { hps.push_back(hp); });
  run.shop_rank = 4;
  run.notify_hp_changed();
  EXPECT_EQ(ranks, std::vector<int>{4});
  EXPECT_EQ(hps.size(), 1u);
}

TEST_F(Sessions, PromotionCarriesTrailSaltAndRoundEndGold) {
  RunData& live = started();
  live.gold = 44;
  rm_->end_round_logic();
  RunRef ghost = live.duplicate_deep(RunData::CopyMode::BATTLE);
  live.append_ledger_trail_entry();
  live.append_ledger_trail_entry();
  rm_->note_ledger_write_acknowledged(live.run_id, 1);
  live.round_salt_for = "late_key";
  live.round_salt = "late_salt";

  rm_->promote_ghost_run(ghost);
  ASSERT_EQ(rm_->data(), ghost);
  EXPECT_EQ(ghost->round_salt_for, "late_key");
  EXPECT_EQ(ghost->round_salt, "late_salt");
  EXPECT_EQ(ghost->ledger_trail_acked(), 1);
  EXPECT_EQ(ghost->ledger_trail_pending().size(), 1u);
  EXPECT_EQ(ghost->get_round_end_interest_base(), 44);
  EXPECT_FALSE(ghost->untrusted);
}

TEST_F(Sessions, PromotionWhileOfflineMarksTheRun) {
  RunData& live = started();
  RunRef ghost = live.duplicate_deep(RunData::CopyMode::BATTLE);
  rm_->set_data(nullptr);
  rm_->set_session_online(false);
  rm_->promote_ghost_run(ghost);
  EXPECT_TRUE(ghost->untrusted);
}

TEST_F(Sessions, CacheWarmsAndRefreshesOnlyWithAProfile) {
  RunData& run = started();
  cache_->warmed.clear();
  cache_->refreshed.clear();
  rm_->warm_opponent_cache(rm_->data());
  rm_->refresh_opponent_bundles(rm_->data());
  EXPECT_EQ(cache_->warmed.size(), 1u);
  EXPECT_EQ(cache_->refreshed.size(), 1u);
  rm_->set_session_online(false);
  rm_->refresh_opponent_bundles(rm_->data());
  EXPECT_EQ(cache_->refreshed.size(), 1u);
  auth_->recovery_needed = true;
  rm_->refresh_opponent_bundles(rm_->data());
  EXPECT_EQ(cache_->refreshed.size(), 2u);
  user_->summary.reset();
  rm_->warm_opponent_cache(rm_->data());
  EXPECT_EQ(cache_->warmed.size(), 1u);
  EXPECT_EQ(run.active_set_id, "starter");
}

TEST_F(Sessions, LeavingTheGameWaitsForTheCachesParsing) {
  started();
  services().destroy<RunManager>();
  EXPECT_EQ(cache_->drains, 1);
  EXPECT_EQ(services().get<LiveRunSource>().live_run(), nullptr);
}

}  // namespace
}  // namespace kelvari::rmtest
