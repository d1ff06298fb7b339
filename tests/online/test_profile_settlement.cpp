// The profile manager against our server through the fault proxy, with the
// real cloud provider and run manager: finished runs settled by the route or
// journaled offline and replayed, each counted once; refusals that give the
// old rank back exactly; the start-up load, the snapshot and the claim.

#include "engine/core/files.h"
#include "game/database/game_database.h"
#include "game/profile/rank_system.h"
#include "game/profile/user_manager.h"
#include "game/rounds/play_policy.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/run/run_vitals.h"
#include "game/services/signal_bus.h"
#include "game/storage/account_storage.h"
#include "game/storage/headless_services.h"
#include "game/storage/offline_journal.h"
#include "game/storage/pool_opponent.h"
#include "online/online_fixture.h"

namespace kelvari::testkit {
namespace {

constexpr const char* SETTLE = "/api/kelvari/settle-run";
constexpr const char* PROFILES = "/api/collections/player_profiles/records";

// The rating of the pool's boards here: the player's own, so the game's
// rating (which samples none from these draws) and the server's agree.
constexpr int64_t POOL_MMR = UserData::DEFAULT_MMR;

// The cloud provider drawing each round's opponent from the server's pool
// rows held in `rows` (empty boards: every battle a walkover), so a run is
// played through without a pool of other players and still names the rows
// the server fights its battles again against.
class CloudWithPoolRows : public online::PocketbaseProvider {
 public:
  CloudWithPoolRows(online::PocketbaseSettings settings, const std::map<int, Dict>& rows)
      : PocketbaseProvider(std::move(settings)), _rows(rows) {}
  bool offers(ProviderOp op) const override {
    return op == ProviderOp::GET_ENEMY_RUN_DATA || PocketbaseProvider::offers(op);
  }
  Task<std::shared_ptr<RunData>> get_enemy_run_data(int round, std::shared_ptr<RunData> run) override {
    auto found = _rows.find(round);
    if (found == _rows.end()) co_return pool::self_clone(run.get(), round, "Mirror");
    co_return pool::enemy_from_item(found->second, round, true, "Rival");
  }
  void upload_team(RunData&, bool, const std::string&, int, const Dict&) override {}

 private:
  const std::map<int, Dict>& _rows;
};

class ProfileSettlementTest : public OnlineTest, public OnEveryStore {
 protected:
  ProfileSettlementTest()
      : OnlineTest(database_for_param(),
                   [](server::ServerConfig& c) { c.balance_version = online::PocketbaseProvider::BALANCE_VERSION; }) {}

  void SetUp() override {
    if (!store_ready()) GTEST_SKIP() << "skipping the PostgreSQL run: " << missing_store();
    OnlineTest::SetUp();
    services().create<GameDatabase>(content_dir());
    um = static_cast<UserManager*>(&services().provide<UserServices>(std::make_unique<UserManager>()));
    RunManagerOptions options;
    options.make_provider = [this](BuildKind) -> std::unique_ptr<DataProvider> {
      online::PocketbaseSettings settings;
      settings.http = &http;
      settings.client_version = "1.4.0";
      return std::make_unique<CloudWithPoolRows>(settings, pool_rows);
    };
    rm = &services().create<RunManager>(std::move(options));
    cloud = static_cast<online::PocketbaseProvider*>(&rm->data_provider());
  }

  // The driver lets its frames pass on the test's clock, so its waits see the server's answers in time.
  RoundDriverOptions clocked_driver() {
    RoundDriverOptions options;
    options.frame = [this] { step(); };
    options.max_wait_frames = 1 << 20;
    return options;
  }

  // An empty board of another player for every round, in the server's ranked pool.
  void seed_pool() {
    for (int round = 1; round <= 14; ++round) {
      const RunRef board = OfflineOpponents::build_board(round, "starter", round, 0);
      const BenchReply r = backend.admin("POST", "/api/collections/teams_ranked/records",
                                         Dict{{"user_id", "rival"},
                                              {"round", round},
                                              {"mmr", POOL_MMR},
                                              {"ranked", true},
                                              {"version", online::PocketbaseProvider::BALANCE_VERSION},
                                              {"set_id", "starter"},
                                              {"run_id", "rival_run_" + std::to_string(round)},
                                              {"team_data", pool::team_data_of(*board)}});
      ASSERT_EQ(r.status, 200) << to_json(r.body);
      pool_rows[round] = r.body;
    }
  }

  // The server's copy of the player's profile, seeded first through the game's own write.
  void seed_server_profile(const UserData& profile) {
    cloud->save_user(UserData::create_new().to_dictionary());
    finish(cloud->wait_for_profile_flush());
    ASSERT_TRUE(cloud->last_profile_write_succeeded());
    const Dict rows = backend.rows("player_profiles");
    ASSERT_EQ(rows.size(), 1u);
    const BenchReply r = backend.admin("PATCH", std::string(PROFILES) + "/" + dict_str(rows[0], "id"),
                                       Dict{{"user_data", profile.to_dictionary()}});
    ASSERT_EQ(r.status, 200);
  }
  UserData server_profile() {
    const Dict rows = backend.rows("player_profiles");
    if (rows.size() != 1) {
      ADD_FAILURE() << rows.size() << " profile rows";
      return {};
    }
    return UserData::from_dictionary(dict_object(rows[0], "user_data"));
  }
  // The profile read from the server, as at start-up.
  void load_from_server() { ASSERT_TRUE(finish(um->initialize_user())); }

  // A finished run as the run manager holds it at its end.
  RunRef make_run(const std::string& run_id, bool ranked, int wins) {
    RunRef run = RunData::create();
    run->run_id = run_id;
    run->is_ranked = ranked;
    run->trainer_id = "lass";
    run->current_round = wins + 2;
    run->current_wins = wins;
    run->vitals().lives = 1;
    run->team.resize(RunData::TEAM_SIZE);
    return run;
  }
  // Ends the run as the run manager does: the record is applied and settled.
  void finish_run(const RunRef& run) {
    rm->set_data(run);
    um->apply_run_results(run->current_wins);
  }
  Dict record_of(const std::string& run_id, bool ranked, int wins) {
    return um->_build_run_record(*make_run(run_id, ranked, wins), wins, wins >= 10 ? "won" : "lost", true);
  }
  std::map<int, Dict> pool_rows;

  static std::vector<std::string> journal_ids() {
    std::vector<std::string> ids;
    for (const Dict& r : OfflineJournal::read().records) ids.push_back(dict_str(r, "run_id"));
    return ids;
  }
  bool settled_out() {
    return pump_until([&] { return !um->settlement_in_flight() && journal_ids().empty(); }, 20.0);
  }
  int settle_requests() { return backend.primary().requests("POST", SETTLE); }

  UserManager* um = nullptr;
  RunManager* rm = nullptr;
  online::PocketbaseProvider* cloud = nullptr;
};

KELVARI_ONLINE_ON_EVERY_STORE(ProfileSettlementTest);

// --- Settlement. ---

TEST_P(ProfileSettlementTest, FinishedRunSettlesOnTheServerAndTakesItsFields) {
  seed_server_profile(UserData::create_new());
  load_from_server();
  finish_run(make_run("casual-1", false, 8));
  EXPECT_EQ(journal_ids(), std::vector<std::string>{"casual-1"}) << "journaled before the route answers";
  ASSERT_TRUE(um->settlement_in_flight());
  finish(um->wait_for_settlement());
  ASSERT_TRUE(settled_out()) << "the record leaves once the profile write landed";

  const UserData server = server_profile();
  EXPECT_EQ(server.games_played, 1);
  EXPECT_EQ(server.mmr, 1000 + (8 - 5) * 20);
  EXPECT_EQ(um->data().games_played, server.games_played);
  EXPECT_EQ(um->data().mmr, server.mmr);
  EXPECT_TRUE(um->is_run_settled("casual-1"));
  EXPECT_EQ(settle_requests(), 1);
}

// A ranked run played through by the game's own rules while offline, then
// settled by the server from the trail its record carries when the game is
// online again: the client takes the server's numbers.
TEST_P(ProfileSettlementTest, RankedRunPlayedHeadlessSettlesOnTheServer) {
  UserData returning = UserData::create_new();
  returning.games_played = 3;  // past the scripted first run
  returning.runs_won = 1;      // ranked is open
  seed_server_profile(returning);
  seed_pool();
  load_from_server();
  rm->set_session_online(false);
  RoundDriver driver(*rm, clocked_driver());
  unseeded_rng().seed(4);
  const auto policy = make_play_policy("greedy", 4);
  PlayRunOptions play;
  play.start.is_ranked = true;
  RunTally tally;
  {
    LogCapture quiet;
    tally = play_whole_run(driver, *policy, play);
  }
  ASSERT_TRUE(tally.reached_summary);
  ASSERT_EQ(journal_ids().size(), 1u);
  const UserData offline = um->data();

  rm->begin_online_session();
  ASSERT_TRUE(pump_until([&] { return !um->journal_reconcile_in_flight() && journal_ids().empty(); }, 20.0));
  const UserData server = server_profile();
  EXPECT_EQ(server.games_played, 4);
  EXPECT_EQ(server.runs_won, 2);
  EXPECT_EQ(server.ranked_mmr, offline.ranked_mmr) << "the server rates it as the game did";
  EXPECT_GT(server.ranked_mmr, UserData::DEFAULT_MMR);
  EXPECT_EQ(um->data().ranked_mmr, server.ranked_mmr);
  EXPECT_EQ(um->data().rank_tier, server.rank_tier);
  EXPECT_EQ(um->data().rank_stars, server.rank_stars);
  EXPECT_EQ(um->data().games_played, 4) << "counted once, not once locally and once by the server";
}

// The same ranked run played online: its ledger reaches the server write by
// write as the game plays, the settlement is checked against that ledger, and
// the run's save is emptied with no write of the finished run refused after.
TEST_P(ProfileSettlementTest, RankedRunPlayedOnlineSettlesAgainstItsLedger) {
  UserData returning = UserData::create_new();
  returning.games_played = 3;
  returning.runs_won = 1;
  seed_server_profile(returning);
  seed_pool();
  load_from_server();
  RoundDriver driver(*rm, clocked_driver());
  unseeded_rng().seed(4);
  const auto policy = make_play_policy("greedy", 4);
  PlayRunOptions play;
  play.start.is_ranked = true;
  // Every write of the step before lands first, as on a player's steady line.
  bool flushed = true;
  play.before_step = [&](RoundDriver&, int) {
    if (rm->data()) rm->flush_ledger();
    flushed = flushed && pump_until([&] { return !cloud->ledger_busy() && !cloud->save_busy(); }, 10.0);
    return flushed;
  };
  RunTally tally;
  LogCapture log;
  tally = play_whole_run(driver, *policy, play);
  ASSERT_TRUE(flushed) << "a write never landed";
  ASSERT_TRUE(tally.reached_summary);
  const UserData played = um->data();
  ASSERT_TRUE(pump_until(
      [&] {
        return !um->settlement_in_flight() && journal_ids().empty() && !cloud->save_busy() && !cloud->ledger_busy();
      },
      20.0));
  finish(cloud->wait_for_save_flush());

  const Dict settled = backend.rows("settled_runs");
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_TRUE(dict_bool(settled[0], "accepted"))
      << to_json(dict_get(settled[0], "verdict") ? settled[0]["verdict"] : Dict());
  const UserData server = server_profile();
  EXPECT_EQ(server.games_played, 4);
  EXPECT_EQ(server.runs_won, played.runs_won);
  EXPECT_EQ(server.ranked_mmr, played.ranked_mmr) << "the server rates it as the game did";
  EXPECT_NE(server.ranked_mmr, UserData::DEFAULT_MMR);
  EXPECT_EQ(um->data().ranked_mmr, server.ranked_mmr);
  EXPECT_EQ(um->data().rank_tier, server.rank_tier);
  EXPECT_EQ(um->data().games_played, 4) << "counted once";

  EXPECT_FALSE(log.contains("rejected by the server saves guard"));
  EXPECT_FALSE(rm->has_session_conflict()) << "no write of the finished run was refused";
  const Dict saves = backend.rows("saves");
  ASSERT_EQ(saves.size(), 1u);
  const Dict run_data = dict_object(saves[0], "run_data");
  EXPECT_EQ(dict_str(run_data, "run_id"), "") << "the finished run cannot be resumed";
  EXPECT_TRUE(backend.rows("run_ledger").empty()) << "the ledger row goes with the run";
}

TEST_P(ProfileSettlementTest, RefusedSettlementRestoresTheExactOldRank) {
  struct Case {
    const char* name;
    bool ranked;
    int wins;
    int mmr;  // of the run's mode
    std::string tier;
    int sub;
    int stars;
  };
  const Case cases[] = {
      {"casual rating floored at 0", false, 0, 30, "bronze", 8, 0},
      {"bronze 8 with 2 stars", true, 0, 1000, "bronze", 8, 2},
      {"a run that reached master", true, 10, 1900, "diamond", 1, 4},
  };
  UserData start = UserData::create_new();
  seed_server_profile(start);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load_from_server();
    UserData& p = um->data();
    (c.ranked ? p.ranked_mmr : p.mmr) = c.mmr;
    p.rank_tier = c.tier;
    p.rank_sub = c.sub;
    p.rank_stars = c.stars;
    const int games_before = p.games_played;
    backend.primary().clear_rules();
    backend.primary().add_rule({"POST", SETTLE, Fault::FORCE_STATUS, 1, 200, 0, 0, "", "",
                                R"({"accepted":false,"reason":"ledger_mismatch"})"});
    const RunRef run = make_run("refused-" + std::to_string(++n), c.ranked, c.wins);
    finish_run(run);
    ASSERT_TRUE(um->settlement_in_flight());
    if (c.ranked && c.wins == 10) {
      EXPECT_EQ(um->data().rank_tier, "master") << "applied before the answer";
    }
    finish(um->wait_for_settlement());
    const UserData& after = um->data();
    EXPECT_EQ(c.ranked ? after.ranked_mmr : after.mmr, c.mmr);
    EXPECT_EQ(after.rank_tier, c.tier);
    EXPECT_EQ(after.rank_sub, c.sub);
    EXPECT_EQ(after.rank_stars, c.stars);
    EXPECT_TRUE(um->last_rank_change.empty());
    EXPECT_EQ(after.games_played, games_before + 1) << "counters stay";
    EXPECT_TRUE(um->is_run_settled(run->run_id)) << "the settled mark stays";
    EXPECT_TRUE(journal_ids().empty()) << "a refused record leaves at once";
  }
}

TEST_P(ProfileSettlementTest, RouteThatNeverAnswersIsWaitedForTwelveSeconds) {
  seed_server_profile(UserData::create_new());
  load_from_server();
  // A settlement that outlasts the wait: a token refused after 5 s, then a resend that is never answered.
  backend.primary().add_rule({"POST", SETTLE, Fault::FORCE_STATUS, 1, 401, 5000});
  backend.primary().add_rule({"POST", SETTLE, Fault::SILENT, -1});
  finish_run(make_run("silent-1", false, 6));
  Task<void> waiting = um->wait_for_settlement();
  const double started = Scheduler::main().time(Clock::REAL);
  ASSERT_TRUE(pump_until([&] { return waiting.done(); }, 30.0)) << "the wait is bounded on the game's clock";
  const double waited = Scheduler::main().time(Clock::REAL) - started;
  EXPECT_GE(waited, 11.9);
  EXPECT_LE(waited, 12.6);
  EXPECT_TRUE(um->settlement_in_flight());
  EXPECT_EQ(journal_ids(), std::vector<std::string>{"silent-1"});
  // The request ends on its own time limit; the record still waits for a replay.
  ASSERT_TRUE(pump_until([&] { return !um->settlement_in_flight(); }, 20.0));
  EXPECT_EQ(journal_ids(), std::vector<std::string>{"silent-1"});
}

TEST_P(ProfileSettlementTest, SettlementUnderASessionConflictDropsTheRecord) {
  seed_server_profile(UserData::create_new());
  load_from_server();
  finish(cloud->wait_for_profile_flush());
  const int writes = backend.primary().requests("PATCH", PROFILES);
  services().get<SignalBus>().session_conflict.emit();  // another device took the run over
  ASSERT_TRUE(rm->has_session_conflict());
  finish_run(make_run("conflict-1", false, 6));
  finish(um->wait_for_settlement());
  ASSERT_TRUE(pump_until([&] { return journal_ids().empty(); }, 10.0));
  finish(cloud->wait_for_profile_flush());
  EXPECT_EQ(backend.primary().requests("PATCH", PROFILES), writes) << "no profile write from this device";
}

// --- The journal. ---

TEST_P(ProfileSettlementTest, RunWonOfflineCountsOnceOnlineAndEmptiesTheJournal) {
  seed_server_profile(UserData::create_new());
  load_from_server();
  rm->set_session_online(false);
  finish_run(make_run("offline-win", false, 10));
  EXPECT_EQ(journal_ids(), std::vector<std::string>{"offline-win"});
  EXPECT_EQ(settle_requests(), 0);
  Dict snapshot;
  ASSERT_TRUE(read_json_file(UserManager::snapshot_path(), snapshot));
  EXPECT_EQ(dict_int(snapshot, "runs_won"), 1) << "the snapshot keeps the offline result";

  rm->begin_online_session();
  ASSERT_TRUE(pump_until([&] { return !um->journal_reconcile_in_flight() && journal_ids().empty(); }, 20.0));
  EXPECT_TRUE(finish(um->reconcile_offline_journal(false)));
  const UserData server = server_profile();
  EXPECT_EQ(server.games_played, 1);
  EXPECT_EQ(server.runs_won, 1);
  EXPECT_EQ(settle_requests(), 1);
  EXPECT_EQ(um->data().runs_won, 1);
}

TEST_P(ProfileSettlementTest, RouteFailingMidReplayKeepsTheRestInOrder) {
  seed_server_profile(UserData::create_new());
  load_from_server();
  OfflineJournal journal;
  for (const char* id : {"j-1", "j-2", "j-3"}) journal.records.push_back(record_of(id, false, 7));
  ASSERT_TRUE(journal.write());
  Task<bool> replay = um->reconcile_offline_journal(true);
  ASSERT_TRUE(pump_until([&] { return settle_requests() == 1; }));
  backend.primary().add_rule({"POST", SETTLE, Fault::FORCE_STATUS, -1, 503});
  EXPECT_FALSE(finish(std::move(replay)));
  EXPECT_EQ(journal_ids(), (std::vector<std::string>{"j-2", "j-3"}));
  EXPECT_EQ(settle_requests(), 2) << "nothing is sent after the route failed";
  EXPECT_EQ(server_profile().games_played, 1);
  EXPECT_TRUE(um->is_run_settled("j-1"));
  EXPECT_FALSE(um->is_run_settled("j-2"));
}

TEST_P(ProfileSettlementTest, RecordAppendedDuringAReplaySurvivesIt) {
  seed_server_profile(UserData::create_new());
  load_from_server();
  OfflineJournal journal;
  journal.records.push_back(record_of("early", false, 7));
  ASSERT_TRUE(journal.write());
  backend.primary().add_rule({"POST", SETTLE, Fault::DELAY_FIRST_BYTE, 1, 0, 400});
  Task<bool> replay = um->reconcile_offline_journal(true);
  ASSERT_TRUE(pump_until([&] { return settle_requests() == 1; }));
  // A run that ends while the replay waits for the server.
  OfflineJournal meanwhile = OfflineJournal::read();
  meanwhile.records.push_back(record_of("late", false, 6));
  ASSERT_TRUE(meanwhile.write());
  EXPECT_FALSE(finish(std::move(replay))) << "a record is left";
  EXPECT_EQ(journal_ids(), std::vector<std::string>{"late"});
  EXPECT_TRUE(um->is_run_settled("early"));
}

TEST_P(ProfileSettlementTest, ReplayDropsWhatItMustNotApply) {
  UserData stored = UserData::create_new();
  stored.settled_run_ids = Dict::array({"done-before"});
  seed_server_profile(stored);
  load_from_server();
  OfflineJournal journal;
  Dict already = record_of("done-before", false, 10);
  already["mmr_change"] = 400;
  journal.records.push_back(already);
  journal.records.push_back("not a record");
  journal.overrides["equipped_badge_case"] = "rich_lady";  // a season reward nobody earned
  ASSERT_TRUE(journal.write());
  const int mmr = um->data().mmr;
  EXPECT_TRUE(finish(um->reconcile_offline_journal(true)));
  EXPECT_EQ(um->data().mmr, mmr) << "an already-settled run is never applied again";
  EXPECT_EQ(um->data().equipped_badge_case, "") << "a locked skin's override is discarded";
  EXPECT_EQ(settle_requests(), 0);
  const OfflineJournal after = OfflineJournal::read();
  EXPECT_TRUE(after.records.empty());
  EXPECT_TRUE(after.overrides.empty());
}

TEST_P(ProfileSettlementTest, RunIsConcludedWhenSettledJournaledOrAbandoned) {
  seed_server_profile(UserData::create_new());
  load_from_server();
  rm->set_session_online(false);
  OfflineJournal journal;
  journal.records.push_back(record_of("journaled", false, 7));
  ASSERT_TRUE(journal.write());
  um->note_run_abandoned_offline("gave-up");
  um->note_run_abandoned_offline("gave-up");
  struct Case {
    std::string run_id;
    bool concluded;
  };
  for (const Case& c : {Case{"journaled", true}, Case{"gave-up", true}, Case{"", false}, Case{"never-seen", false}}) {
    SCOPED_TRACE(c.run_id);
    EXPECT_EQ(um->is_run_concluded(c.run_id), c.concluded);
  }
  EXPECT_EQ(OfflineJournal::read().abandoned.size(), 1u) << "an abandoned id is listed once";
}

}  // namespace
}  // namespace kelvari::testkit
