// Battle uploads, run logs, seasons and master reads of the cloud provider
// against our server through the fault proxy: what the rows say, where they
// land, the fallback when the upload route is missing, and the reads that
// answer their misses.

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/battle/battle_simulation.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/rounds/play_policy.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"
#include "game/services/fake_services.h"
#include "game/storage/headless_services.h"
#include "online/online_fixture.h"
#include "server/auth_crypto.h"
#include "server/http_server.h"
#include "server/record_api.h"

namespace kelvari::testkit {
namespace {

using online::PocketbaseProvider;

constexpr const char* ROUTE = "/api/kelvari/battle-upload";
constexpr const char* RANKED_POOL = "/api/collections/teams_ranked/records";
constexpr const char* STATS = "/api/collections/team_stats/records";
// A single row is addressed by adding its id to this path, as both the admin patch and the
// provider's own PATCH do.
constexpr const char* PROFILES = "/api/collections/player_profiles/records";

class CloudUploadTest : public OnlineTest, public OnEveryStore {
 protected:
  // The expected rows below spell out version 28, so this number and those texts have to change
  // together.
  CloudUploadTest() : OnlineTest(database_for_param(), [](server::ServerConfig& c) { c.balance_version = 28; }) {}
  void SetUp() override {
    if (!store_ready()) GTEST_SKIP() << "skipping the PostgreSQL run: " << missing_store();
    OnlineTest::SetUp();
    // The registry owns the fake; this pointer only borrows it and must be set again whenever the
    // registry is refilled.
    users = static_cast<FakeUserServices*>(&services().provide<UserServices>(std::make_unique<FakeUserServices>()));
    users->summary->rank_tier = "diamond";
    users->summary->display_name = "Wren";
    // Used when an upload passes -1 as its rating, which is how 1500 gets into the rows expected
    // below.
    users->mmr_for_run = 1500;
    provider = make_provider();
    const GameDatabase* db = GameDatabase::find();
    ASSERT_NE(db, nullptr);
    // Keeps the first species found of each tier. A tier 1 species is required because run()
    // fields one, while tier 6 may be absent and the test that needs it skips itself.
    for (const SpeciesRef& s : db->get_all_species()) {
      if (s->tier == 6 && mythical.empty()) mythical = s->id;
      if (s->tier == 1 && common.empty()) common = s->id;
    }
    ASSERT_FALSE(common.empty());
  }

  std::shared_ptr<RunData> run(int round = 4, bool ranked = true) const {
    auto r = RunData::create();
    r->run_id = "run-7";
    r->is_ranked = ranked;
    r->trainer_id = "lass";
    r->current_round = round;
    r->current_wins = 3;
    r->vitals().lives_lost = 1;
    r->shop_rank = 2;
    r->trinkets().held = {"lucky_coin"};
    // Every slot must exist, even when empty: the board is written with one entry per slot, so one
    // monster gives one filled entry followed by five empty objects.
    r->team.assign(RunData::TEAM_SIZE, nullptr);
    r->team[0] = MonsterInstance::create(GameDatabase::find()->get_species_by_id(common));
    r->team[0]->level = 2;
    // Kept apart from the team, because the mythical rule looks at what the run ever owned and not
    // just at the board.
    r->monsters_ever_owned = {common};
    return r;
  }
  // These fractions are exact in binary, so they come out of the JSON text unchanged and can be
  // compared as strings.
  static Dict metrics() {
    return Dict{{"power_level", 12.5}, {"opponent_power_level", 11.0}, {"battle_duration", 8.25}};
  }

  // The player's profile row as the server holds it.
  void server_standing(int ranked_mmr, const std::string& tier, bool shadowed = false) {
    // The provider's save creates the row first, because the admin patch needs its id.
    provider->save_user(Dict{{"display_name", "Wren"}});
    finish(provider->wait_for_profile_flush());
    // Takes the first row as the player's, so this helper has to run before other_profile adds
    // more.
    const Dict row = backend.rows("player_profiles")[0];
    // The standing is written twice, inside user_data and in the row's own columns, so that the
    // two copies agree.
    const BenchReply set = backend.admin(
        "PATCH", std::string(PROFILES) + "/" + dict_str(row, "id"),
        Dict{{"user_data", Dict{{"display_name", "Wren"}, {"ranked_mmr", ranked_mmr}, {"rank_tier", tier}}},
             {"rank_tier", tier},
             {"ranked_mmr", ranked_mmr},
             {"shadowed", shadowed}});
    ASSERT_EQ(set.status, 200) << to_json(set.body);
  }
  // Another player's profile, straight into the store.
  void other_profile(const std::string& user_id, int ranked_mmr, const std::string& tier, bool shadowed = false) {
    const std::string now = server::RecordApi::timestamp_now();
    // Inserting into the store bypasses the record API, so the id and both timestamps are supplied
    // here. The random owner keeps the row from belonging to the signed-in player.
    const Dict row{{"id", server::random_id()},
                   {"created", now},
                   {"updated", now},
                   {"owner", server::random_id()},
                   {"user_id", user_id},
                   {"user_data", Dict{{"display_name", user_id}, {"ranked_mmr", ranked_mmr}}},
                   {"rank_tier", tier},
                   {"ranked_mmr", ranked_mmr},
                   {"shadowed", shadowed}};
    ASSERT_EQ(backend.server().store().insert(*backend.server().schema().find("player_profiles"), row),
              server::StoreStatus::OK);
  }
  // An empty user id means the player, and a rating of -1 means the one from the user services.
  // The upload runs in the background, so the helper pumps until none is in flight; only then do
  // the request counts and rows hold still.
  void upload(RunData& r, const std::string& user_id = "", int mmr = -1) {
    provider->upload_team(r, true, user_id, mmr, metrics());
    ASSERT_TRUE(pump_until([&] { return provider->uploads_in_flight() == 0; }));
  }

  FakeUserServices* users = nullptr;
  std::unique_ptr<PocketbaseProvider> provider;
  std::string mythical;
  std::string common;
};

KELVARI_ONLINE_ON_EVERY_STORE(CloudUploadTest);

TEST_P(CloudUploadTest, PoolRowTeamDataAndStatisticsRowKeepTheirFieldsInOrder) {
  const auto r = run();
  // Builds the parts without sending them. Comparing the JSON text instead of the values also pins
  // the order of the keys.
  const PocketbaseProvider::UploadParts parts = provider->build_upload(*r, true, "", -1, metrics());
  const std::string board =
      "[{\"species_id\":\"" + common +
      "\",\"level\":2,\"is_shiny\":false,\"perm_buffs\":{},\"extra_types\":[],\"blackboard\":{}},{},{},{},{},{}]";
  EXPECT_EQ(to_json(PocketbaseProvider::_build_team_data(*r)),
            "{\"trainer_id\":\"lass\",\"trinket_ids\":[\"lucky_coin\"],\"used_trinket_ids\":[],"
            "\"mask_trainer_choices\":[],\"run_blackboard\":{},\"wins\":3,\"lives_lost\":1,\"shop_rank\":2,"
            "\"board\":" +
                board + "}");
  const std::string team_data = to_json(PocketbaseProvider::_build_team_data(*r));
  // The team row takes its rating of 1500, its tier and its name from the user services, as the
  // call passes neither a user nor a rating.
  EXPECT_EQ(to_json(parts.team),
            "{\"user_id\":\"player-1\",\"round\":4,\"mmr\":1500,\"ranked\":true,\"rank_tier\":\"diamond\","
            "\"won\":true,\"is_endless\":false,\"version\":28,\"set_id\":\"starter\",\"run_id\":\"run-7\","
            "\"team_data\":" +
                team_data +
                ",\"power_level\":12.5,\"opponent_power_level\":11.0,\"battle_duration\":8.25,"
                "\"display_name\":\"Wren\"}");
  // The statistics row is narrower: it has no user, run id, name or opponent power, its board
  // keeps just species, level and shininess, and the ranked flag becomes a mode.
  EXPECT_EQ(to_json(parts.stats),
            "{\"round\":4,\"mmr\":1500,\"won\":true,\"is_endless\":false,\"version\":28,\"set_id\":\"starter\","
            "\"team_data\":{\"trainer_id\":\"lass\",\"trinket_ids\":[\"lucky_coin\"],\"board\":[{\"species_id\":\"" +
                common +
                "\",\"level\":2,\"is_shiny\":false},{},{},{},{},{}]},\"power_level\":12.5,"
                "\"battle_duration\":8.25,\"mode\":\"ranked\"}");
}

TEST_P(CloudUploadTest, WhatAnUploadHoldsFollowsThePlayerAndTheRun) {
  struct Case {
    const char* name;
    std::function<void(RunData&)> change;
    std::string user_id;
    int mmr;
    std::string tier;
    bool team;
    bool stats;
  };
  // Statistics need a ranked, non-endless run of a real player rated 1000 or more: 999 gets none
  // and 1000 does. The bot has 1000 as well but still gets none, and its tier is bronze, not the
  // diamond of the signed-in player. The casual run shows that a rating of 1500 alone is not
  // enough.
  const std::vector<Case> cases = {
      {"ranked_at_1500", [](RunData&) {}, "", -1, "diamond", true, true},
      {"bot_ranked_at_1000", [](RunData&) {}, "bot_rnd4_0_1700000000", 1000, "bronze", true, false},
      {"ranked_at_999", [](RunData&) {}, "", 999, "diamond", true, false},
      {"ranked_at_1000", [](RunData&) {}, "", 1000, "diamond", true, true},
      {"ranked_endless", [](RunData& r) { r.is_endless_mode = true; }, "", 1000, "diamond", true, false},
      {"casual", [](RunData& r) { r.is_ranked = false; }, "", 1500, "diamond", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh run for each case, since the change made by one would carry over into the next.
    const auto r = run();
    c.change(*r);
    const PocketbaseProvider::UploadParts parts = provider->build_upload(*r, false, c.user_id, c.mmr, Dict::object());
    ASSERT_EQ(parts.team.is_object(), c.team);
    // Pairs the expected tier with the user id: an empty id takes the player's diamond, a bot id
    // does not.
    EXPECT_EQ(dict_str(parts.team, "rank_tier"), c.tier);
    EXPECT_EQ(parts.team.contains("display_name"), c.user_id.empty()) << "bots carry no name";
    EXPECT_EQ(parts.stats.is_object(), c.stats);
    EXPECT_FALSE(parts.team.contains("power_level")) << "metrics only when passed";
  }
}

TEST_P(CloudUploadTest, AMythicalBoardBelowMasterWithoutStatisticsSendsNothing) {
  if (mythical.empty()) GTEST_SKIP() << "the content has no mythical species";
  // A casual run earns no statistics row, and the player's diamond tier is below master, so both
  // parts fall away.
  auto r = run(4, false);
  // The board itself holds only the common monster; having owned the mythical one is enough to
  // keep the team out of the pool.
  r->monsters_ever_owned.push_back(mythical);
  const PocketbaseProvider::UploadParts parts = provider->build_upload(*r, false, "", -1, Dict::object());
  EXPECT_TRUE(parts.empty());
  upload(*r);
  // An upload with no parts ends without a request, neither to the route nor to the collections
  // behind it.
  EXPECT_EQ(backend.primary().requests("POST", ROUTE), 0);
  EXPECT_EQ(backend.primary().requests("POST", "/api/collections/teams"), 0);

  // A master's ranked board goes to the pool all the same.
  users->summary->rank_tier = "master";
  // The tier and the ranked flag change together here, while the mythical monster stays in the
  // run's history.
  r->is_ranked = true;
  EXPECT_TRUE(provider->build_upload(*r, false, "", -1, Dict::object()).team.is_object());
}

TEST_P(CloudUploadTest, UploadsLandThroughTheRouteAtTheServersStanding) {
  // The stored standing differs from everything the client claims, in rating and in tier, so the
  // row shows which side was believed.
  server_standing(1200, "platinum");
  const auto r = run();
  upload(*r, "", 3000);  // a forged rating
  EXPECT_EQ(backend.primary().requests("POST", ROUTE), 1);
  const Dict rows = backend.rows("teams_ranked");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["user_id"], "player-1");
  // The server writes the 1200 of the stored profile over the 3000 that was sent.
  EXPECT_EQ(rows[0]["mmr"], 1200);
  EXPECT_EQ(rows[0]["rank_tier"], "platinum");
  EXPECT_EQ(backend.rows("team_stats").size(), 1u);

  // A forged user id is refused; the same board sent again is stored once.
  upload(*r, "player-2");
  upload(*r);
  // All three uploads reached the route: the first, the one under another id and the repeat. The
  // row counts below stay at 1, so the last two added nothing.
  EXPECT_EQ(backend.primary().requests("POST", ROUTE), 3);
  EXPECT_EQ(backend.rows("teams_ranked").size(), 1u);
  EXPECT_EQ(backend.rows("team_stats").size(), 1u);
  // A refusal is not a missing route; just the 404 case further down closes it.
  EXPECT_FALSE(provider->battle_upload_route_missing());
}

// The boards of a ranked run played by the game's own rules, headless: every
// one is a board the server accepts, lands once at the server's standing and
// keeps the team data the game built.
TEST_P(CloudUploadTest, BoardsOfAHeadlessRankedRunLandOnceEach) {
  // The headless game takes the whole service registry for its run.
  provider.reset();
  std::vector<Dict> entered;  // the live run as each battle was entered
  {
    LogCapture quiet;
    HeadlessGame game;
    ASSERT_TRUE(game.content_loaded());
    RoundDriver driver(game.manager());
    // The game's random source and the policy are both seeded, so the run plays out the same way
    // each time.
    unseeded_rng().seed(7);
    const auto policy = make_play_policy("greedy", 7);
    PlayRunOptions play;
    play.start.is_ranked = true;
    // Plays the shop and the battle itself, so that the run can be captured between the two. It
    // answers false once five boards are held and otherwise true, also when a shop or a battle
    // could not be started.
    play.before_step = [&](RoundDriver& d, int) {
      if (entered.size() >= 5 || d.step() != DriverStep::SHOP) return entered.size() < 5;
      if (!d.shop_open() && !d.open_shop().ok()) return true;
      // Opening the shop can move the driver on to another step, so the step is checked again
      // before the policy plays; the same holds after play_shop.
      if (d.step() != DriverStep::SHOP) return true;
      policy->play_shop(d);
      if (d.step() != DriverStep::SHOP || !d.begin_battle(false).ok()) return true;
      const RunRef live = game.manager().data();
      // A battle entered with an empty team is played but not recorded, so there is no upload for
      // it.
      if (std::any_of(live->team.begin(), live->team.end(), [](const MonsterRef& m) { return m != nullptr; })) {
        // A copy in dictionary form, because the live run keeps changing as the game goes on.
        Dict run = live->to_dictionary();
        run.erase("pending_battle_opponent");
        entered.push_back(std::move(run));
      }
      d.advance_battle(BattleSimulation::MAX_TICKS);
      return true;
    };
    play_whole_run(driver, *policy, play);
  }
  // With fewer boards than this the checks below would show little.
  ASSERT_GE(entered.size(), 3u);
  // Refills the registry the way the fixture's set-up left it. The fakes made there are gone, so
  // os, auth and users have to point at the new ones before a provider is made.
  services().create<GameDatabase>(content_dir());
  os = static_cast<FakeOsServices*>(&services().provide<OsServices>(std::make_unique<FakeOsServices>()));
  auth = static_cast<BenchAuth*>(&services().provide<AuthServices>(std::make_unique<BenchAuth>()));
  services().create<SignalBus>();
  users = static_cast<FakeUserServices*>(&services().provide<UserServices>(std::make_unique<FakeUserServices>()));
  users->summary->rank_tier = "master";  // a mythical board still joins the pool
  // Far above the 1300 stored on the server, so a row that kept the client's rating would stand
  // out.
  users->mmr_for_run = 2400;
  provider = make_provider();
  server_standing(1300, "gold");

  std::vector<Dict> sent;
  for (const Dict& saved : entered) {
    const std::shared_ptr<RunData> r = RunData::from_dictionary(saved);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->is_ranked);
    // Built from the restored run, as the upload does, to be compared with what the store returns.
    sent.push_back(PocketbaseProvider::_build_team_data(*r));
    upload(*r);
    upload(*r);  // sent again: stored once
  }
  const Dict rows = backend.rows("teams_ranked");
  // Two uploads per board but one row each: with five boards captured, ten uploads leave five
  // rows.
  ASSERT_EQ(rows.size(), entered.size()) << "every board the game built is one the server accepts";
  for (const Dict& row : rows) {
    EXPECT_EQ(row["mmr"], 1300);
    EXPECT_EQ(row["rank_tier"], "gold");
    // Searches the whole list, because the order in which the rows come back is not relied on.
    EXPECT_NE(std::find(sent.begin(), sent.end(), row["team_data"]), sent.end()) << to_json(row["team_data"]);
  }
  EXPECT_EQ(backend.rows("team_stats").size(), entered.size());
}

TEST_P(CloudUploadTest, AMissingRouteSendsThisAndEveryLaterUploadToTheCollections) {
  backend.primary().add_rule({"POST", ROUTE, Fault::FORCE_STATUS, -1, 404});
  const auto r = run();
  // A single upload goes first to the route and, after the 404, on to the two collections, so the
  // boards are not lost.
  upload(*r);
  EXPECT_TRUE(provider->battle_upload_route_missing());
  EXPECT_EQ(backend.primary().requests("POST", RANKED_POOL), 1);
  EXPECT_EQ(backend.primary().requests("POST", STATS), 1);
  EXPECT_EQ(backend.rows("teams_ranked").size(), 1u);
  EXPECT_EQ(backend.rows("team_stats").size(), 1u);

  // A change of account keeps the latch: the route stays untried.
  provider->reset_identity();
  // Another round makes this a new board; an equal one could be taken for a repeat and leave the
  // row count at 1.
  r->current_round = 5;
  upload(*r);
  // Still the one request from before the account change, although a second team row has landed.
  EXPECT_EQ(backend.primary().requests("POST", ROUTE), 1);
  EXPECT_EQ(backend.rows("teams_ranked").size(), 2u);
}

TEST_P(CloudUploadTest, NoSessionNoUploadAndNoLogs) {
  LogCapture log;
  auth->logged_in = false;
  const auto r = run();
  // The upload and both logs are tried without a session. Only the upload reports that it was
  // skipped, and the message is expected exactly once.
  upload(*r);
  provider->log_trainer_choices({"lass", "ace"}, "lass", "ranked", 1500, "run-7");
  provider->log_run_results(Dict{{"trainer_id", "lass"}, {"wins", 7}, {"run_id", "run-7"}});
  // Waits for anything that might still be under way, so the zero counts below are not just taken
  // too early.
  ASSERT_TRUE(pump_until([&] { return provider->uploads_in_flight() == 0; }));
  EXPECT_EQ(log.count("Cloud: skipping team upload — no authenticated session."), 1u);
  EXPECT_EQ(backend.primary().requests("POST", "/api/kelvari"), 0);
  EXPECT_EQ(backend.primary().requests("POST", "/api/collections/trainer_selections"), 0);
  EXPECT_EQ(backend.primary().requests("POST", "/api/collections/run_results"), 0);
}

TEST_P(CloudUploadTest, RunLogsLandOncePerRun) {
  ASSERT_TRUE(provider->offers(ProviderOp::LOG_RUN_RESULTS));
  const Dict results{{"trainer_id", "lass"},
                     {"wins", 7},
                     {"trinket_ids", Dict::array({"lucky_coin"})},
                     {"event_picks", Dict::array({Dict{{"event_id", "fork"}}})},
                     {"monster_species_ids", Dict::array({common})},
                     {"mode", "ranked"},
                     {"mmr", 1500},
                     {"set_id", "starter"},
                     {"run_id", "run-7"}};
  provider->log_trainer_choices({"lass", "ace"}, "lass", "ranked", 1500, "run-7");
  provider->log_run_results(results);
  // The same result for the same run id a second time, which must not add a row.
  provider->log_run_results(results);
  ASSERT_TRUE(pump_until([&] { return provider->uploads_in_flight() == 0; }));
  const Dict picks = backend.rows("trainer_selections");
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0]["picked_trainer"], "lass");
  // The version was not among the arguments; it is added on the way to the row.
  EXPECT_EQ(picks[0]["version"], 28);
  const Dict logged = backend.rows("run_results");
  ASSERT_EQ(logged.size(), 1u) << "a run's result is kept once";
  EXPECT_EQ(logged[0]["event_picks"], Dict::array({Dict{{"event_id", "fork"}, {"choice_index", -1}}}));
}

// --- Seasons and masters. ---

TEST_P(CloudUploadTest, TheActiveSeasonAnswersItsNumberAndEnd) {
  const server::CollectionSpec& seasons = *backend.server().schema().find("seasons");
  // A null end date leaves the field out of the row altogether.
  auto season = [&](int number, const std::string& status, const Dict& ends_at) {
    const std::string now = server::RecordApi::timestamp_now();
    Dict row{{"id", server::random_id()}, {"created", now}, {"updated", now}, {"number", number}, {"status", status}};
    if (!ends_at.is_null()) row["ends_at"] = ends_at;
    ASSERT_EQ(backend.server().store().insert(seasons, row), server::StoreStatus::OK);
  };
  // A miss keeps the full set of keys with zeros, so callers read the same fields either way.
  const Dict miss{{"ok", false}, {"number", 0}, {"ends_at_unix", 0}};
  EXPECT_EQ(finish(provider->get_active_season()), miss) << "no season at all";
  season(1, "closed", "2026-01-01 00:00:00.000Z");
  EXPECT_EQ(finish(provider->get_active_season()), miss) << "no active season";
  // An active season numbered 0 counts as no season.
  season(0, "active", "2026-01-01 00:00:00.000Z");
  EXPECT_EQ(finish(provider->get_active_season()), miss) << "number 0";
  // Earlier rows stay in the store, so from here on several seasons are active at once: 2 is
  // answered ahead of 0, and next 3 ahead of 2. Without an end date the answer is still ok, with
  // ends_at_unix 0.
  season(2, "active", Dict());
  EXPECT_EQ(finish(provider->get_active_season()), (Dict{{"ok", true}, {"number", 2}, {"ends_at_unix", 0}}));
  season(3, "active", "2026-03-01 00:00:00.000Z");
  // The stored text is read as UTC: midnight on 1 March 2026 is 1772323200 seconds after the Unix
  // epoch.
  EXPECT_EQ(finish(provider->get_active_season()), (Dict{{"ok", true}, {"number", 3}, {"ends_at_unix", 1772323200}}));
}

TEST_P(CloudUploadTest, MasterRankByTheRouteAndByTheLegacyCount) {
  // Must come before the other profiles, since it patches the first row it finds.
  server_standing(2000, "master");
  for (const int mmr : {2300, 2200, 2100}) other_profile("above" + std::to_string(mmr), mmr, "master");
  other_profile("shadow", 2500, "master", true);
  other_profile("tied", 2000, "master");
  other_profile("diamond", 2600, "diamond");
  // Three masters are rated above 2000, which makes the player fourth. The shadowed 2500 and the
  // diamond 2600 are left out, and the tied 2000 does not push the player down.
  EXPECT_EQ(finish(provider->get_master_rank(2000)), 4);
  backend.primary().add_rule({"GET", "/api/rank/master", Fault::FORCE_STATUS, -1, 404});
  EXPECT_EQ(finish(provider->get_master_rank(2000)), 4) << "the legacy count";
  backend.primary().clear_rules();
  // A 500 gives rank 0 and no legacy count. It also shows that the 404 before was not remembered:
  // had the route been given up, this call would have counted again and answered 4.
  backend.primary().add_rule({"GET", "/api/rank/master", Fault::FORCE_STATUS, -1, 500});
  EXPECT_EQ(finish(provider->get_master_rank(2000)), 0);

  // The 500 rule still stands, but the view reads from a leaderboard route of its own.
  const Dict view = finish(provider->get_master_leaderboard_view());
  EXPECT_EQ(view["me"], (Dict{{"rank", 4}, {"ranked_mmr", 2000}}));
  // The three above, the player and the tied master; the shadowed one is missing from the view.
  ASSERT_EQ(view["top"].size(), 5u);
  // The profile has no run counters, so they read as 0.
  EXPECT_EQ(view["top"][0], (Dict{{"rank", 1},
                                  {"name", "above2300"},
                                  {"ranked_mmr", 2300},
                                  {"runs_won", 0},
                                  {"games_played", 0},
                                  {"me", false}}));
  // A limit of 0 asks for the default page size. The sixth entry is the shadowed player, who leads
  // here with 2500; the diamond profile stays out of this list too.
  const Dict list = finish(provider->get_master_leaderboard(0));
  ASSERT_EQ(list.size(), 6u) << "the plain list counts the shadowed too";
  EXPECT_EQ(list[0]["user_id"], "shadow");
  EXPECT_EQ(list[5]["rank"], 6) << "equal ratings get their own places here";
}

TEST_P(CloudUploadTest, ANonMasterGetsTheEmptyViewAndFailuresAnEmptyDictionary) {
  server_standing(1400, "gold");
  // A player without a master rank still gets every key, with zeros and empty lists. The failure
  // below gives a dictionary with no keys, so the two can be told apart.
  EXPECT_EQ(finish(provider->get_master_leaderboard_view()),
            (Dict{{"me", Dict{{"rank", 0}, {"ranked_mmr", 0}}}, {"around", Dict::array()}, {"top", Dict::array()}}));
  EXPECT_EQ(finish(provider->get_master_rank(1400)), 0);
  backend.primary().add_rule({"GET", "/api/leaderboard/master", Fault::FORCE_STATUS, -1, 503});
  EXPECT_EQ(finish(provider->get_master_leaderboard_view()), Dict::object());
}

TEST_P(CloudUploadTest, AMasterReadWaitsForTheProfileWriteUnderWay) {
  server_standing(2000, "master");
  // Holds back the answer to the next profile write, which leaves time for a read to overtake it.
  backend.primary().add_rule({"PATCH", PROFILES, Fault::DELAY_FIRST_BYTE, 1, 0, 1200});
  provider->save_user(Dict{{"display_name", "Wren"}});
  // The write has to be under way before the rank is asked for, or there would be nothing to wait
  // for.
  ASSERT_TRUE(pump_until([&] { return backend.primary().requests("PATCH", PROFILES) == 1; }));
  Task<int> rank = provider->get_master_rank(2000);
  bool early = false;
  // The condition runs on each pump, so it also serves as a probe: a rank request seen while the
  // profile is still busy sets the flag for good.
  ASSERT_TRUE(pump_until([&] {
    if (provider->profile_busy() && backend.primary().requests("GET", "/api/rank/master") > 0) early = true;
    return rank.done();
  }));
  EXPECT_FALSE(early) << "the read went out while the profile write ran";
  // The only master on the server, so first; the read did go out once the write was done.
  EXPECT_EQ(rank.result(), 1);
}

// A plain test without a store, because the function is static and needs neither server nor
// provider.
TEST(MasterLeaderboardPageSize, LimitsAreClampedToOneToFiveHundred) {
  // Zero and negative limits mean the default of 200, not the lower bound of 1; 900 is cut to 500,
  // and values within the range pass unchanged.
  for (const auto& [limit, size] : std::vector<std::pair<int, int>>{{0, 200}, {-5, 200}, {900, 500}, {1, 1}, {37, 37}})
    EXPECT_EQ(PocketbaseProvider::master_leaderboard_page_size(limit), size) << limit;
}

}  // namespace
}  // namespace kelvari::testkit
