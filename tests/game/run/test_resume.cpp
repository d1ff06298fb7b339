// Resuming: which save the title offers, the shared peek, settling a blind
// title session, the verification of a resumed run and committing it.

#include <optional>

#include "game/run/saving_fixture.h"

namespace kelvari::rmtest {
namespace {

// Drives the run manager's resume path against a scripted store, cloud and profile. A test puts a
// save dictionary in the store and an answer in the cloud, runs the returned task to its end with
// finish, then checks the run that comes back and the manager's flags. The path goes from a peek,
// through an optional title settle and verify_resume, to commit_loaded_run, which makes the run
// live. cloud_manager() or cloud_run() has to come first, directly or through peeked_blind, and
// the scripted answers must be in place before the task that reads them starts.
struct Save {
  const char* id;
  int round;
  int wins;
  int64_t seq;
  // Row times and cloud save times are measured against this value: a row_updated of 1300 is 300
  // seconds after a save written at 1000.
  int64_t saved_at = 1000;
  bool offline = false;
  bool endless = false;
};

class Resume : public SavingTest {
 protected:
  // Goes through RunData's own serialisation, so a save has the shape the game writes, and fields
  // not named in Save keep the values of a new run. The same dictionary serves as a local save, as
  // a cloud save or, read back, as a run for hold_run.
  static Dict save_of(const Save& s) {
    RunRef run = RunData::create_new();
    run->run_id = s.id;
    run->current_round = s.round;
    run->current_wins = s.wins;
    run->save_seq = s.seq;
    run->saved_at = s.saved_at;
    run->offline_origin = s.offline;
    run->is_endless_mode = s.endless;
    return run->to_dictionary();
  }

  // A blind peek at a local save: the run comes back unverified, with its
  // save time remembered, as after a title screen whose backend did not answer.
  RunRef peeked_blind(const Save& local) {
    // The store and the failing load are scripted before the peek. LOAD_FAILED stays set after the
    // return, so a test that wants the cloud to answer later has to replace it. The peek has used
    // one cloud load by then, which is why later checks count from a baseline or expect exactly 1.
    cloud_manager();
    _store->stored = save_of(local);
    _cloud->load_result = LoadRunResult::LOAD_FAILED;
    RunRef run = finish(_rm->peek_best_save());
    EXPECT_TRUE(_rm->last_peek_blind());
    EXPECT_TRUE(_rm->resume_unverified());
    return run;
  }

  // "<run id>#<save_seq>@<saved_at>", so that a local and a cloud save of one
  // run tell apart (cloud saves in these tests were written at 2000).
  static std::string id_of(const RunRef& run) {
    // A null run becomes the same text as the default of PeekCase::offered, so "nothing offered"
    // is compared like any other result.
    if (!run) return "none";
    return run->run_id + "#" + std::to_string(run->save_seq) + "@" + std::to_string(run->saved_at);
  }
};

// One row of the peek table: the members up to settled_in_profile script the world, the last two
// are the expected outcome.
struct PeekCase {
  const char* name;
  std::optional<Save> local;
  std::optional<Save> cloud;
  // Also the expected value of both last_peek_blind() and resume_unverified(), since these peeks
  // run in an online session.
  bool load_failed = false;
  const char* concluded_id = "";
  int64_t row_updated = 0;
  std::vector<std::string> settled_in_profile{};
  // In the form of id_of, so "A#10@2000" means the cloud copy of run A and "A#9@1000" the local
  // one.
  const char* offered = "none";
  // Separate from the offer, because a local save can be passed over without being deleted. Rows
  // without a local save must set it to false, as the check is simply whether the store holds
  // anything afterwards.
  bool local_kept = true;
};

class PeekJudgement : public Resume, public ::testing::WithParamInterface<PeekCase> {};

// A tombstone or a profile entry for the local run empties the store as well as refusing the
// offer. A row emptied 301 seconds after the save refuses the offer but leaves the store alone.
TEST_P(PeekJudgement, OffersTheRightSave) {
  const PeekCase& c = GetParam();
  cloud_manager();
  if (c.local) _store->stored = save_of(*c.local);
  if (c.cloud) {
    _cloud->cloud_save = save_of(*c.cloud);
    _cloud->load_result = LoadRunResult::LOADED;
  }
  // Placed after the cloud branch so that a failed load overrides LOADED.
  if (c.load_failed) _cloud->load_result = LoadRunResult::LOAD_FAILED;
  _cloud->concluded_id = c.concluded_id;
  _cloud->row_updated = c.row_updated;
  for (const std::string& id : c.settled_in_profile) _user->concluded_runs.insert(id);

  RunRef offered = finish(_rm->peek_best_save());
  EXPECT_EQ(id_of(offered), c.offered);
  EXPECT_EQ(!_store->stored.empty(), c.local_kept);
  EXPECT_EQ(_rm->last_peek_blind(), c.load_failed);
  EXPECT_EQ(_rm->resume_unverified(), c.load_failed);
  // A run begun offline is offered as verified, as the check above requires, and still must not
  // write to the cloud.
  if (offered && offered->offline_origin) {
    EXPECT_TRUE(_rm->cloud_writes_blocked());
  }
}

const Save LOCAL_A{"A", 3, 2, 9};
// LOCAL_A as id_of prints it: save_seq 9 and the default save time of 1000.
constexpr const char* A = "A#9@1000";

// The save time of 2000 is what tells a cloud copy from a local one when run id and save_seq are
// equal.
Save cloud_save(const char* id, int round, int wins, int64_t seq) { return Save{id, round, wins, seq, 2000}; }

// For one run the higher save_seq wins and a tie gives the local save: 9 beats 8, loses to 10 and
// wins against 9. The cloud copy still wins when the local one is behind in rounds or wins, so seq
// 20 with 1 win loses to seq 5 with 2. Another run in the cloud beats the local save even at seq
// 1. With an empty cloud row, 1300 - 1000 = 300 keeps the local save and 301 does not; a save time
// of 0 skips that comparison. A settled endless run is still offered with 10 wins, not with 9.
INSTANTIATE_TEST_SUITE_P(
    Resume, PeekJudgement,
    ::testing::Values(
        PeekCase{"Nothing", std::nullopt, std::nullopt, false, "", 0, {}, "none", false},
        PeekCase{"OnlyLocal", LOCAL_A, std::nullopt, false, "", 0, {}, A},
        PeekCase{"OnlyCloud", std::nullopt, cloud_save("B", 2, 1, 4), false, "", 0, {}, "B#4@2000", false},
        PeekCase{"HigherLocalSeq", LOCAL_A, cloud_save("A", 3, 2, 8), false, "", 0, {}, A},
        PeekCase{"HigherCloudSeq", LOCAL_A, cloud_save("A", 3, 2, 10), false, "", 0, {}, "A#10@2000"},
        PeekCase{"SeqTieGivesLocal", LOCAL_A, cloud_save("A", 3, 2, 9), false, "", 0, {}, A},
        PeekCase{
            "LocalAheadWithFewerWins", Save{"A", 4, 1, 20}, cloud_save("A", 3, 2, 5), false, "", 0, {}, "A#5@2000"},
        PeekCase{"LocalBehindInRounds", Save{"A", 2, 2, 20}, cloud_save("A", 3, 2, 5), false, "", 0, {}, "A#5@2000"},
        PeekCase{"AnotherRunInTheCloud", LOCAL_A, cloud_save("B", 1, 0, 1), false, "", 0, {}, "B#1@2000"},
        PeekCase{"RowEmptied301sLater", LOCAL_A, std::nullopt, false, "", 1301, {}, "none"},
        PeekCase{"RowEmptied300sLater", LOCAL_A, std::nullopt, false, "", 1300, {}, A},
        PeekCase{"BegunOfflineIsNeverSuperseded",
                 Save{"A", 3, 2, 9, 1000, true},
                 cloud_save("B", 5, 4, 30),
                 false,
                 "",
                 9000,
                 {},
                 A},
        PeekCase{"Tombstoned", LOCAL_A, std::nullopt, false, "A", 1100, {}, "none", false},
        PeekCase{"SettledByTheProfile", LOCAL_A, std::nullopt, false, "", 0, {"A"}, "none", false},
        PeekCase{"EndlessContinuationOfTenWins",
                 Save{"A", 12, 10, 9, 1000, false, true},
                 std::nullopt,
                 false,
                 "",
                 0,
                 {"A"},
                 A},
        PeekCase{"CloudRunSettledByTheProfile", LOCAL_A, cloud_save("B", 9, 3, 50), false, "", 0, {"B"}, A},
        PeekCase{"BlindKeepsTheLocalSave", LOCAL_A, std::nullopt, true, "", 99999, {}, A},
        PeekCase{"UnstampedSaveIsNeverSuperseded", Save{"A", 3, 2, 9, 0}, std::nullopt, false, "", 99999, {}, "A#9@0"},
        PeekCase{"TombstoneOfAnotherRun", LOCAL_A, std::nullopt, false, "B", 1100, {}, A},
        PeekCase{"EndlessBelowTenWinsSettled",
                 Save{"A", 12, 9, 9, 1000, false, true},
                 std::nullopt,
                 false,
                 "",
                 0,
                 {"A"},
                 "none",
                 false}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// With no local save to fall back on, a null result shows that the settled cloud run was not
// offered.
TEST_F(Resume, ACloudRunTheProfileSettledIsClearedUnderASessionClaim) {
  cloud_manager();
  _cloud->hold_run(*RunData::from_dictionary(save_of({"B", 9, 3, 50})));
  _user->concluded_runs.insert("B");
  // Taken after the setup, so that the difference counts just the claim made by the peek.
  const int claims = _cloud->session_claims;
  EXPECT_EQ(finish(_rm->peek_best_save()), nullptr);
  // Compares the whole call log, so a second clear or any other logged call would fail here too.
  EXPECT_EQ(_cloud->calls, std::vector<std::string>{"clear_save:B"});
  EXPECT_EQ(_cloud->session_claims, claims + 1);
}

// The cloud run is further on in rounds, wins and save_seq, yet it does not replace a run begun
// offline. The two flags are independent: the offer counts as verified while cloud writes stay
// blocked.
TEST_F(Resume, ALocalRunBegunOfflineWinsVerifiedWithCloudWritesBlocked) {
  cloud_manager();
  _store->stored = save_of({"A", 3, 2, 9, 1000, true});
  _cloud->hold_run(*RunData::from_dictionary(save_of({"B", 5, 4, 30})));
  RunRef offered = finish(_rm->peek_best_save());
  EXPECT_EQ(id_of(offered), A);
  EXPECT_FALSE(_rm->resume_unverified());
  EXPECT_TRUE(_rm->cloud_writes_blocked());
}

TEST_F(Resume, TwoPeeksAtOnceShareOneCloudLoad) {
  cloud_manager();
  _store->stored = save_of(LOCAL_A);
  // Holding the load keeps the first peek in flight while the second starts; otherwise the first
  // could finish early and there would be nothing to share.
  _cloud->hold_loads = true;
  Task<RunRef> first = _rm->peek_best_save();
  Task<RunRef> second = _rm->peek_best_save();
  Scheduler::main().run_for(0.1, 2);
  EXPECT_FALSE(first.done());
  _cloud->hold_loads = false;
  RunRef a = finish(std::move(first));
  RunRef b = finish(std::move(second));
  EXPECT_EQ(_cloud->loads, 1);
  EXPECT_EQ(id_of(a), A);
  // Both callers get the same run object, not two runs with equal ids.
  EXPECT_EQ(a, b);
  finish(_rm->peek_best_save());  // a later peek looks again
  EXPECT_EQ(_cloud->loads, 2);
}

TEST_F(Resume, AnOfflinePeekReadsOnlyTheLocalSave) {
  cloud_manager();
  _rm->set_session_online(false);
  _store->stored = save_of(LOCAL_A);
  RunRef offered = finish(_rm->peek_best_save());
  EXPECT_EQ(id_of(offered), A);
  EXPECT_EQ(_cloud->loads, 0);
  // Blind means that a load was tried and failed. Offline no load is tried, so the peek is not
  // blind, but the run is still unverified.
  EXPECT_FALSE(_rm->last_peek_blind());
  EXPECT_TRUE(_rm->resume_unverified());
  EXPECT_TRUE(_rm->cloud_writes_blocked());

  // The profile is consulted offline as well: the second peek drops the settled run and deletes
  // its local save without a cloud load.
  _user->concluded_runs.insert("A");
  EXPECT_EQ(finish(_rm->peek_best_save()), nullptr);
  EXPECT_TRUE(_store->stored.empty());
}

TEST_F(Resume, AnUnreachableBackendAtTheTitleContinuesOffline) {
  RunRef peeked = peeked_blind(LOCAL_A);
  // Going offline needs a profile snapshot that exists and loads; the next test shows that without
  // one the session stays online. The set on disk has the same id as the one passed to the settle.
  _user->snapshot_exists = _user->snapshot_loads = true;
  _cache->sets_on_disk = {"starter"};
  _cloud->connectivity = Dict{{"ok", false}};
  LogCapture log;
  // Starts the settle without waiting; await_title_settle() then hands over its result.
  _rm->settle_title_session_in_background(peeked, "starter");
  RunRef settled = finish(_rm->await_title_settle());
  EXPECT_FALSE(_rm->session_online());
  EXPECT_TRUE(log.contains("RunManager: the connection dropped at the title; the session continues offline"));
  EXPECT_EQ(id_of(settled), A);
  EXPECT_NE(settled, peeked);  // a fresh, local-only peek
  // The one load is that of the blind peek, so the peek made after going offline did not touch the
  // cloud.
  EXPECT_EQ(_cloud->loads, 1);
}

// Each case expects the very run that was passed in, not a newly read copy, and a session that is
// still online.
TEST_F(Resume, TheSettleKeepsThePeekedRunWhenItCannotOrNeedNotSwitch) {
  RunRef peeked = peeked_blind(LOCAL_A);
  _cloud->connectivity = Dict{{"ok", true}};
  EXPECT_EQ(finish(_rm->settle_title_session_after_peek(peeked, "starter")), peeked);
  _cloud->connectivity = Dict{{"ok", false}};  // unreachable, but no snapshot to go offline with
  EXPECT_EQ(finish(_rm->settle_title_session_after_peek(peeked, "starter")), peeked);
  EXPECT_TRUE(_rm->session_online());

  // Connectivity is still down and everything needed to go offline is now present, so the answered
  // peek is the one thing left that prevents the switch.
  _cloud->load_result = LoadRunResult::NO_SAVE;  // an answered peek needs no settle
  _user->snapshot_exists = _user->snapshot_loads = true;
  _cache->sets_on_disk = {"starter"};
  RunRef answered = finish(_rm->peek_best_save());
  EXPECT_EQ(finish(_rm->settle_title_session_after_peek(answered, "starter")), answered);
  EXPECT_TRUE(_rm->session_online());
}

// One cloud answer to verify_resume for LOCAL_A, with the verdict it must lead to.
struct VerifyCase {
  const char* name;
  LoadRunResult result;
  const char* cloud_id;  // "" for none
  int64_t row_updated;
  // A refusal has two forms: a failed load refuses with an empty error and can be tried again,
  // while a stale copy refuses with an error.
  bool accepted;
  const char* error;  // "" for none
};

class Verification : public Resume, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(Verification, ComparesTheResumedRunWithTheCloud) {
  const VerifyCase& c = GetParam();
  RunRef run = peeked_blind(LOCAL_A);  // saved at 1000
  // Replaces the LOAD_FAILED that peeked_blind left behind.
  _cloud->load_result = c.result;
  // Reads the first character, so "" leaves the cloud without a save.
  if (*c.cloud_id) _cloud->cloud_save = save_of({c.cloud_id, 3, 2, 9});
  _cloud->row_updated = c.row_updated;
  int conflicts = 0;
  _bus->session_conflict.connect([&] { ++conflicts; });
  LogCapture log;
  EXPECT_EQ(finish(_rm->verify_resume(run)), c.accepted);
  // A stale copy is refused but no longer unverified: the cloud did answer, and the answer was no.
  EXPECT_EQ(_rm->resume_unverified(), c.result == LoadRunResult::LOAD_FAILED);
  // Exactly the rows with an error block cloud writes; a failed load does not.
  EXPECT_EQ(_rm->cloud_writes_blocked(), *c.error != 0);
  if (*c.error) {
    EXPECT_TRUE(log.contains(std::string("Resume: ") + c.error));
  }
  EXPECT_EQ(conflicts, 0);  // verify_resume never announces
}

// The row time matters when the cloud has no run: 1300 is 300 seconds after the save at 1000 and
// is accepted, 1301 is refused. When the cloud holds the same run, even 5000 is accepted.
INSTANTIATE_TEST_SUITE_P(
    Resume, Verification,
    ::testing::Values(VerifyCase{"SameRun", LoadRunResult::LOADED, "A", 5000, true, ""},
                      VerifyCase{"NoCloudRun", LoadRunResult::NO_SAVE, "", 0, true, ""},
                      VerifyCase{"RowEmptied300sLater", LoadRunResult::NO_SAVE, "", 1300, true, ""},
                      VerifyCase{"LoadFailed", LoadRunResult::LOAD_FAILED, "", 0, false, ""},
                      VerifyCase{"AnotherRun", LoadRunResult::LOADED, "B", 0, false,
                                 "cloud save holds a different live run — this session is the stale copy"},
                      VerifyCase{"RowEmptied301sLater", LoadRunResult::NO_SAVE, "", 1301, false,
                                 "cloud save row is newer than this resumed run — this session is the stale copy"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(Resume, AFailedVerificationCanSucceedOnceTheBackendAnswers) {
  RunRef run = peeked_blind(LOCAL_A);
  // Still the failing load from peeked_blind; the refusal keeps the run unverified, which makes
  // the next attempt ask again.
  EXPECT_FALSE(finish(_rm->verify_resume(run)));
  EXPECT_TRUE(_rm->resume_unverified());
  _cloud->hold_run(*run);
  EXPECT_TRUE(finish(_rm->verify_resume(run)));
  EXPECT_FALSE(_rm->resume_unverified());
  const int loads = _cloud->loads;
  EXPECT_TRUE(finish(_rm->verify_resume(run)));  // verified once is enough
  EXPECT_EQ(_cloud->loads, loads);
}

TEST_F(Resume, VerificationNeedsNoCloudOfflineOrForARunBegunOffline) {
  RunRef run = peeked_blind(LOCAL_A);
  const int loads = _cloud->loads;
  run->offline_origin = true;
  EXPECT_TRUE(finish(_rm->verify_resume(run)));
  // Undone so that the next acceptance rests on the offline session alone.
  run->offline_origin = false;
  _rm->set_session_online(false);
  EXPECT_TRUE(finish(_rm->verify_resume(run)));
  EXPECT_EQ(_cloud->loads, loads);
  _rm->set_session_online(true);
  // Back online and no longer of offline origin, the run has neither exemption left, so the block
  // decides.
  _bus->session_conflict.emit();  // cloud writes blocked: refused without asking
  EXPECT_FALSE(finish(_rm->verify_resume(run)));
  EXPECT_EQ(_cloud->loads, loads);
}

TEST_F(Resume, AStaleCopyFoundByAFullSaveAnnouncesTheConflictAndSendsNothing) {
  RunRef run = peeked_blind(LOCAL_A);
  // Commits without verify_resume, so the stale copy is first noticed by the save.
  ASSERT_TRUE(_rm->commit_loaded_run(run));
  _cloud->hold_run(*RunData::from_dictionary(save_of({"B", 5, 4, 30})));
  int conflicts = 0;
  _bus->session_conflict.connect([&] { ++conflicts; });
  const size_t clouds = _cloud->saved_run_ids.size();
  // Returns true even though the cloud holds another run; the conflict is checked after the frames
  // below have run.
  EXPECT_TRUE(_rm->save_full());
  Scheduler::main().run_for(0.1, 2);
  EXPECT_EQ(conflicts, 1);
  EXPECT_TRUE(_rm->saving_locked());
  EXPECT_EQ(_cloud->saved_run_ids.size(), clouds);
}

TEST_F(Resume, CommittingMakesTheRunLiveAndClearsTheLocks) {
  // Only the id: committing drops the previous run.
  const std::string previous_id = cloud_run().run_id;
  _rm->save_game();
  // Raises the lock that the commit has to clear.
  _bus->session_conflict.emit();
  ASSERT_TRUE(_rm->saving_locked());
  // A null run is refused, with the lock still in place before the real commit.
  EXPECT_FALSE(_rm->commit_loaded_run(nullptr));

  RunRef loaded = RunData::from_dictionary(save_of(LOCAL_A));
  loaded->gold = 17;
  std::vector<int> golds;
  // Connected before the commit, because the commit itself announces the resumed gold.
  _rm->gold_updated.connect([&](int g) { golds.push_back(g); });
  const int claims = _cloud->session_claims;
  ASSERT_TRUE(_rm->commit_loaded_run(loaded));
  EXPECT_EQ(_rm->data(), loaded);
  EXPECT_NE(previous_id, "A");
  EXPECT_FALSE(_rm->saving_locked());
  EXPECT_FALSE(_rm->has_session_conflict());
  EXPECT_FALSE(_rm->cloud_writes_blocked());
  EXPECT_FALSE(_rm->ledger_flush_pending());
  // The commit claims the session once for the resumed run; the offline test below shows that a
  // run begun offline claims none.
  EXPECT_EQ(_cloud->session_claims, claims + 1);
  EXPECT_EQ(golds, std::vector<int>{17});
  EXPECT_FALSE(loaded->untrusted);
  EXPECT_TRUE(_rm->save_game());
}

TEST_F(Resume, CommittingWhileOfflineOrARunBegunOffline) {
  cloud_manager();
  _rm->set_session_online(false);
  RunRef online_run = RunData::from_dictionary(save_of(LOCAL_A));
  ASSERT_TRUE(_rm->commit_loaded_run(online_run));
  EXPECT_TRUE(online_run->untrusted);  // the ledger cannot vouch for offline play

  // Online again, the run itself is now the offline part: it is not marked untrusted, but its
  // cloud writes are blocked and no session is claimed.
  _rm->set_session_online(true);
  RunRef offline_run = RunData::from_dictionary(save_of({"C", 2, 1, 3, 1000, true}));
  const int claims = _cloud->session_claims;
  ASSERT_TRUE(_rm->commit_loaded_run(offline_run));
  EXPECT_TRUE(_rm->cloud_writes_blocked());
  EXPECT_FALSE(offline_run->untrusted);
  EXPECT_EQ(_cloud->session_claims, claims);
}

TEST_F(Resume, CommittingRenumbersTheBoardRebuildsPassivesAndRelaysSignals) {
  cloud_manager();
  RunRef loaded = RunData::from_dictionary(save_of(LOCAL_A));
  loaded->trainer_id = "tr_two";
  MonsterRef placed = monster("pebbler");
  placed->slot_index = 0;  // where it stood before it was moved and saved
  loaded->team[4] = placed;
  // Reading a save leaves the passives empty, so finding them filled later shows that the commit
  // rebuilt them.
  ASSERT_TRUE(loaded->_active_passives.empty());
  std::vector<int64_t> hp;
  _rm->player_hp_updated.connect([&](int64_t v) { hp.push_back(v); });

  ASSERT_TRUE(_rm->commit_loaded_run(loaded));
  // The position in the team array decides, so the stale 0 becomes 4.
  EXPECT_EQ(placed->slot_index, 4);
  EXPECT_FALSE(loaded->_active_passives.empty());
  hp.clear();  // the rebuild announces the resumed health itself
  loaded->player_hp_updated.emit(42);
  // One entry for one emit: the commit connected the run's signal to the manager's exactly once.
  EXPECT_EQ(hp, std::vector<int64_t>{42});
}

TEST_F(Resume, CommittingAMasterPlayersRankedRunDrawsTheRestOfItsSlate) {
  cloud_manager();
  // Set up for both runs, so that is_ranked is what separates the casual commit from the ranked
  // one.
  _cloud->offered.insert(ProviderOp::GET_ENEMY_RUN_DATA);
  _user->summary->rank_tier = "master";
  RunRef casual = RunData::from_dictionary(save_of(LOCAL_A));
  ASSERT_TRUE(_rm->commit_loaded_run(casual));
  // Gives a background draw the time to show itself; a check right after the commit could pass too
  // early.
  Scheduler::main().run_for(0.1, 3);
  EXPECT_EQ(_cloud->enemy_draws, 0);

  RunRef ranked = RunData::from_dictionary(save_of(LOCAL_A));
  ranked->is_ranked = true;
  ASSERT_TRUE(_rm->commit_loaded_run(ranked));
  Scheduler::main().run_for(0.1, 3);
  EXPECT_GT(_cloud->enemy_draws, 0);
  EXPECT_TRUE(ranked->slate_prefetch_complete);
}

TEST_F(Resume, VerifyingWithoutARunIsRefusedOnlineWithoutAsking) {
  peeked_blind(LOCAL_A);
  const int loads = _cloud->loads;
  EXPECT_FALSE(finish(_rm->verify_resume(nullptr)));
  EXPECT_EQ(_cloud->loads, loads);
  // The refusal does not use up the pending verification, so a real run still has to pass it.
  EXPECT_TRUE(_rm->resume_unverified());
}

TEST_F(Resume, LoadGamePeeksAndCommits) {
  cloud_manager();
  // With nothing to offer there is nothing to commit, and load_game reports false.
  EXPECT_FALSE(finish(_rm->load_game()));
  _store->stored = save_of(LOCAL_A);
  EXPECT_TRUE(finish(_rm->load_game()));
  ASSERT_TRUE(_rm->data());
  EXPECT_EQ(_rm->data()->run_id, "A");
}

TEST_F(Resume, AnIdentityChangeForgetsTheTitleResults) {
  RunRef peeked = peeked_blind(LOCAL_A);
  _rm->settle_title_session_in_background(peeked, "starter");
  EXPECT_EQ(finish(_rm->await_title_settle()), peeked);
  // Forgets the settled run, so a run peeked under one identity is not handed to the next.
  _auth->session_identity_changed.emit();
  EXPECT_EQ(finish(_rm->await_title_settle()), nullptr);
}

}  // namespace
}  // namespace kelvari::rmtest
