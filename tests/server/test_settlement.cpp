// Settling finished runs on the server: ratings and ranks worked out from the
// server's own copy of the profile with the game's rules, profile writes that
// cannot move them, the season catch-up on read, and the ledger checks that
// ranked results must pass. A ranked run is rated only from its battles
// fought again (test_run_proof.cpp): the ranked runs here that must be rated
// claim no battle and no win, which nobody gains by, and are rated so.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "engine/core/log.h"
#include "game/battle/battle_simulation.h"
#include "game/database/balance_version.h"
#include "game/database/game_database.h"
#include "game/profile/profile_rules.h"
#include "game/profile/user_manager.h"
#include "game/rounds/play_policy.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/run/run_vitals.h"
#include "game/storage/headless_services.h"
#include "server/server_fixture.h"

namespace kelvari::testkit {
namespace {

constexpr const char* SETTLE = "/api/kelvari/settle-run";
constexpr const char* LEDGER = "/api/collections/run_ledger/records";
constexpr const char* PROFILES = "/api/collections/player_profiles/records";
constexpr const char* SEASONS = "/api/collections/seasons/records";

void unlimited_settlements(server::ServerConfig& c) { c.settlements_per_minute = 100000; }

// The refusal of a ranked record that names no battle: the ledger checks
// passed, and nothing else may rate it.
constexpr const char* NO_BATTLES = "no_battles";

struct RunShape {
  std::string run_id;
  bool ranked = true;
  int round = 12;
  int wins = 10;
  int lives = 3;
  std::vector<int64_t> faced;
};

class SettlementTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Many runs of one player here; the limit has a test of its own.
    start(unlimited_settlements);
    _admin = srv().make_admin_account("overseer");
    _token = srv().make_player("p1");
    Reply made =
        srv().post(PROFILES, Dict{{"user_id", "p1"}, {"user_data", UserData::create_new().to_dictionary()}}, _token);
    ASSERT_EQ(made.status, 200) << made.text;
    _profile_path = std::string(PROFILES) + "/" + srv().record_id(made);
    _species = srv().server().content().get_all_species().front()->id;
  }

  // The server's copy of the profile, as an operator would set it.
  void set_server_profile(const UserData& profile) {
    Reply r = srv().patch(_profile_path, Dict{{"user_data", profile.to_dictionary()}}, _admin);
    ASSERT_EQ(r.status, 200) << r.text;
  }
  UserData server_profile() {
    Reply r = srv().get(_profile_path, _token);
    EXPECT_EQ(r.status, 200) << r.text;
    return UserData::from_dictionary(r.body["user_data"]);
  }

  // The record the game builds for this run from the client's profile.
  static Dict game_record(const UserData& client, const RunShape& shape, const std::string& outcome = "") {
    UserManager manager;
    manager.adopt_profile(client, true);
    auto run = RunData::create();
    run->run_id = shape.run_id;
    run->is_ranked = shape.ranked;
    run->trainer_id = "lass";
    run->current_round = shape.round;
    run->current_wins = shape.wins;
    run->vitals().lives = shape.lives;
    run->faced_opponent_mmrs = shape.faced;
    run->team.resize(RunData::TEAM_SIZE);
    const std::string ended = outcome.empty() ? (shape.wins >= 10 ? "won" : "lost") : outcome;
    return manager._build_run_record(*run, shape.wins, ended, ended != "abandoned");
  }

  Dict snapshot(int gold = 5, int level = 1) const {
    return Dict{{"q", 1},
                {"g", gold},
                {"b", Dict::array({Dict{{"s", _species}, {"l", level}, {"d", 0}, {"b", 0}}})},
                {"tc", 1},
                {"t6", 0}};
  }
  // A ledger write as the game sends it: the row's numbers and the new entries.
  Reply ledger_write(const std::string& path, const std::string& run_id, int round, int wins, int lives,
                     const Dict& entries, int64_t trail_end, bool untrusted = false) {
    Dict body{{"user_id", "p1"},       {"round", round},      {"wins", wins},
              {"lives", lives},        {"gold", 5},           {"board", Dict::array()},
              {"run_id", run_id},      {"is_endless", false}, {"untrusted", untrusted},
              {"trinket_count", 1},    {"tier6_count", 0},    {"trail", entries},
              {"trail_end", trail_end}};
    return path.empty() ? srv().post(LEDGER, body, _token) : srv().patch(path, body, _token);
  }
  // A run played round by round: one snapshot per round with the numbers the
  // game reports; the row is deleted at the end as the game does.
  void play_ledger(const std::string& run_id, const std::vector<std::array<int, 3>>& rounds, bool close = true,
                   const std::vector<Dict>& entries = {}, bool untrusted = false) {
    std::string path;
    for (size_t i = 0; i < rounds.size(); ++i) {
      const Dict entry = i < entries.size() ? entries[i] : snapshot();
      Reply r = ledger_write(path, run_id, rounds[i][0], rounds[i][1], rounds[i][2], Dict::array({entry}),
                             static_cast<int64_t>(i + 1), untrusted && i + 1 == rounds.size());
      ASSERT_EQ(r.status, 200) << r.text;
      if (path.empty()) path = std::string(LEDGER) + "/" + srv().record_id(r);
    }
    if (close) {
      ASSERT_EQ(srv().del(path, _token).status, 204);
    }
  }
  // A ranked run that ends in its first round with no battle and no win,
  // with the ledger write of that round.
  Dict no_win_record(const UserData& client, const std::string& run_id) {
    play_ledger(run_id, {{1, 0, 3}});
    return game_record(client, RunShape{run_id, true, 1, 0, 3, {}});
  }

  // Rounds 1..n, a win in each of the first `wins` rounds, 3 lives throughout.
  static std::vector<std::array<int, 3>> steady(int rounds, int wins, int lives = 3) {
    std::vector<std::array<int, 3>> out;
    for (int r = 1; r <= rounds; ++r) out.push_back({r, std::min(r - 1, wins), lives});
    return out;
  }

  Reply settle(const Dict& record, int64_t version = BALANCE_VERSION) {
    return srv().post(SETTLE, Dict{{"record", record}, {"version", version}}, _token);
  }

  std::string _admin;
  std::string _token;
  std::string _profile_path;
  std::string _species;
};
KELVARI_ON_EVERY_STORE(SettlementTest);

TEST_P(SettlementTest, RatesRankedAndCasualRunsAsTheGameDoes) {
  struct Case {
    const char* what;
    int mmr;
    const char* tier;
    int sub;
    RunShape run;
  };
  // Ranked runs that claim no battle and no win, at every kind of rank.
  auto ranked = [](const char* id) { return RunShape{id, true, 1, 0, 3, {}}; };
  const Case cases[] = {
      {"bronze", 1000, "bronze", 8, ranked("r1")},
      {"bronze above its tier's rating", 1400, "bronze", 1, ranked("r2")},
      {"diamond", 1000, "diamond", 3, ranked("r3")},
      {"gold at 1200", 1200, "gold", 4, ranked("r4")},
      {"platinum", 1000, "platinum", 2, ranked("r5")},
      {"master at 2000", 2000, "master", 0, ranked("r6")},
      {"casual, seven wins", 1000, "bronze", 8, {"r7", false, 12, 7, 0, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UserData client = UserData::create_new();
    client.ranked_mmr = c.mmr;
    client.rank_tier = c.tier;
    client.rank_sub = c.sub;
    set_server_profile(client);
    const UserData before = server_profile();
    const Dict record = game_record(client, c.run);
    if (c.run.ranked) play_ledger(c.run.run_id, {{1, 0, 3}});

    Reply r = settle(record);
    ASSERT_EQ(r.status, 200) << r.text;
    ASSERT_TRUE(dict_bool(r.body, "accepted")) << r.text;
    EXPECT_EQ(r.body["settled"], "server");
    EXPECT_EQ(r.body["mmr_change"], record["mmr_change"]);
    EXPECT_EQ(r.body["star_delta"], record["star_delta"]);

    // The client applies the same record to its own copy: the same profile.
    UserData local = before;
    RecordApplication applied = ProfileRules::apply_record_deltas(local, record, false, nullptr);
    const Dict answered = r.body["profile"];
    for (const char* key : {"mmr", "ranked_mmr", "rank_tier", "rank_sub", "rank_stars", "games_played", "runs_won"})
      EXPECT_EQ(answered[key], local.to_dictionary()[key]) << key;
    EXPECT_EQ(answered["settled_run_ids"].back(), c.run.run_id);
    if (c.run.ranked) {
      EXPECT_EQ(r.body["rank_change"]["new_tier"], applied.rank_change["new_tier"]);
      EXPECT_EQ(r.body["rank_change"]["new_mmr"], applied.rank_change["new_mmr"]);
    }
    EXPECT_EQ(server_profile().ranked_mmr, local.ranked_mmr);
  }
}

TEST_P(SettlementTest, AnswersRepeatsClosedSeasonsMissingProfilesAndBadRequests) {
  UserData client = UserData::create_new();
  const Dict record = no_win_record(client, "again");
  ASSERT_TRUE(dict_bool(settle(record).body, "accepted"));
  // The answer was lost and the game sends the settlement again.
  Reply again = settle(record);
  EXPECT_TRUE(dict_bool(again.body, "accepted"));
  EXPECT_TRUE(dict_bool(again.body, "already_settled")) << again.text;
  EXPECT_EQ(server_profile().games_played, 1) << "applied once";

  // A record of a season the account has left: nothing applied.
  UserData later = server_profile();
  later.season_number = 3;
  set_server_profile(later);
  Dict old_season = game_record(client, {"old", true, 12, 10, 3, {}});
  old_season["season_number"] = 2;
  Reply closed = settle(old_season);
  EXPECT_TRUE(dict_bool(closed.body, "season_closed")) << closed.text;
  EXPECT_EQ(server_profile().games_played, 1);

  struct Case {
    const char* what;
    std::string body;
    int status;
    const char* reason;
  };
  Dict endless = game_record(later, {"endless", false, 16, 14, 3, {}});
  Dict above = game_record(later, {"above", false, 6, 9, 3, {}});
  Dict samples = game_record(later, {"samples", true, 3, 2, 3, {1000, 1000, 1000, 1000}});
  const Case cases[] = {
      {"not JSON", "{", 400, ""},
      {"no record", to_json(Dict{{"version", BALANCE_VERSION}}), 400, ""},
      {"a record without a run id", to_json(Dict{{"record", Dict{{"is_ranked", true}}}}), 400, ""},
      {"an endless run", to_json(Dict{{"record", endless}, {"version", BALANCE_VERSION}}), 200, "endless"},
      {"more wins than rounds", to_json(Dict{{"record", above}, {"version", BALANCE_VERSION}}), 200, "bad_record"},
      {"more samples than rounds", to_json(Dict{{"record", samples}, {"version", BALANCE_VERSION}}), 200, "bad_record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reply r = srv().request("POST", SETTLE, _token, c.body);
    EXPECT_EQ(r.status, c.status) << r.text;
    if (*c.reason) {
      EXPECT_FALSE(dict_bool(r.body, "accepted"));
      EXPECT_EQ(dict_str(r.body, "reason"), c.reason);
    }
  }
  EXPECT_EQ(srv().request("POST", SETTLE, "", to_json(Dict{{"record", record}})).status, 401);
  const std::string stranger = srv().make_player("p2");
  EXPECT_EQ(srv().post(SETTLE, Dict{{"record", record}, {"version", BALANCE_VERSION}}, stranger).status, 412)
      << "no profile row";
  EXPECT_EQ(server_profile().games_played, 1);
}

// Every text the profile or the settled row could keep has one bound, and a
// refusal names the field; nothing is applied. The game's own ids fit.
TEST_P(SettlementTest, BoundsEveryTextOfTheRecord) {
  UserData client = UserData::create_new();
  const std::string at_bound(64, 'r');
  const Dict record = game_record(client, {at_bound, false, 5, 3, 0, {}});
  struct Case {
    const char* field;  // as the refusal names it
    std::vector<std::string> path;
    size_t bytes;
  };
  const Case cases[] = {
      {"record.run_id", {"run_id"}, 10000},
      {"record.run_id", {"run_id"}, 20000},
      {"record.set_id", {"set_id"}, 65},
      {"record.trainer_id", {"trainer_id"}, 65},
      {"record.match_entry.note", {"match_entry", "note"}, 65},
      {"record.mythicals_seen.0", {"mythicals_seen"}, 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " of " + std::to_string(c.bytes));
    Dict over = record;
    Dict* at = &over;
    for (const std::string& key : c.path) at = &(*at)[key];
    const std::string text(c.bytes, 'x');
    if (at->is_array())
      *at = Dict::array({text});
    else
      *at = text;
    Reply r = settle(over);
    EXPECT_EQ(r.status, 400) << r.text.substr(0, 300);
    EXPECT_EQ(r.body["data"][c.field]["code"], "validation_max_size") << r.text.substr(0, 300);
    EXPECT_NE(dict_str(r.body, "message").find(c.field), std::string::npos);
  }
  Dict long_key = record;
  long_key["dex_marks"] = Dict{{std::string(65, 'k'), true}};
  Reply keyed = settle(long_key);
  EXPECT_EQ(keyed.status, 400) << keyed.text.substr(0, 300);
  EXPECT_EQ(server_profile().games_played, 0) << "nothing applied";

  Reply fits = settle(record);
  ASSERT_EQ(fits.status, 200) << fits.text;
  EXPECT_TRUE(dict_bool(fits.body, "accepted")) << fits.text;
  EXPECT_EQ(fits.body["profile"]["settled_run_ids"].back(), at_bound);
}

// A run settled before is answered from the verdict the server kept, also
// once the profile's short list of settled runs has forgotten it and when
// its season has closed since; nothing is applied again.
TEST_P(SettlementTest, ARunSettledBeforeIsAnsweredFromItsKeptVerdict) {
  UserData client = UserData::create_new();
  const Dict accepted = no_win_record(client, "kept");
  Reply first = settle(accepted);
  ASSERT_TRUE(dict_bool(first.body, "accepted")) << first.text;
  const Dict unbacked = game_record(client, {"unbacked", true, 12, 10, 3, {}});
  Reply refused = settle(unbacked);
  ASSERT_EQ(dict_str(refused.body, "reason"), "no_ledger") << refused.text;

  struct Case {
    const char* what;
    int season;  // the profile's season when the copy arrives
  };
  const Case cases[] = {{"same season", 0}, {"season closed since", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The profile keeps only its latest runs' ids; the server's table all.
    UserData forgetful = server_profile();
    forgetful.settled_run_ids = Dict::array();
    forgetful.season_number = c.season;
    set_server_profile(forgetful);
    const UserData before = server_profile();

    Reply again = settle(accepted);
    EXPECT_TRUE(dict_bool(again.body, "accepted")) << again.text;
    EXPECT_TRUE(dict_bool(again.body, "already_settled")) << again.text;
    Reply refused_again = settle(unbacked);
    EXPECT_FALSE(dict_bool(refused_again.body, "accepted")) << refused_again.text;
    EXPECT_EQ(dict_str(refused_again.body, "reason"), "no_ledger") << refused_again.text;

    const UserData after = server_profile();
    EXPECT_EQ(after.games_played, 1) << "applied once";
    EXPECT_EQ(after.ranked_mmr, before.ranked_mmr);
    EXPECT_EQ(after.match_history, before.match_history);
  }
}

// The run's rows are read for the player the profile holds now, also after
// the account's earlier settlements were of another player's runs.
TEST_P(SettlementTest, ARunIsCheckedForThePlayerTheProfileHoldsNow) {
  UserData client = UserData::create_new();
  const Dict warm = no_win_record(client, "warm");
  play_ledger("mine", steady(12, 9));
  Reply first = settle(warm);
  ASSERT_TRUE(dict_bool(first.body, "accepted")) << first.text;
  Reply moved = srv().patch(_profile_path, Dict{{"user_id", "p7"}}, _admin);
  ASSERT_EQ(moved.status, 200) << moved.text;
  Reply r = settle(game_record(client, {"mine", true, 12, 10, 3, {}}));
  EXPECT_FALSE(dict_bool(r.body, "accepted")) << r.text;
  EXPECT_EQ(dict_str(r.body, "reason"), "no_ledger") << "p7 has no ledger for the run";
}

TEST_P(SettlementTest, ForgedNumbersGiveWayToTheServersOwn) {
  UserData client = UserData::create_new();
  // The record claims a huge rating gain: the server rates the run itself.
  Dict forged = no_win_record(client, "forged");
  const Dict honest_change = forged["mmr_change"];
  forged["mmr_change"] = 500;
  forged["star_delta"] = 40;
  forged["counters"] = Dict{{"games_played", 9}, {"runs_won", 9}};
  forged["rank_after"] = Dict{{"tier", "master"}, {"sub", 0}, {"stars", 0}};
  Reply r = settle(forged);
  ASSERT_TRUE(dict_bool(r.body, "accepted")) << r.text;
  EXPECT_EQ(r.body["mmr_change"], honest_change);
  EXPECT_EQ(r.body["profile"]["ranked_mmr"], 1000 + honest_change.get<int>());
  EXPECT_EQ(r.body["profile"]["rank_tier"], "bronze");
  EXPECT_EQ(r.body["profile"]["games_played"], 1);

  // Wins the ledger never saw: refused with the reason.
  Dict inflated = game_record(client, {"inflated", true, 12, 10, 3, {}});
  play_ledger("inflated", steady(12, 4));
  Reply refused = settle(inflated);
  EXPECT_FALSE(dict_bool(refused.body, "accepted"));
  EXPECT_EQ(dict_str(refused.body, "reason"), "ledger_mismatch");
  EXPECT_EQ(server_profile().games_played, 1);

  // Writing the profile cannot move what the server owns.
  UserData written = server_profile();
  const int kept_mmr = written.ranked_mmr;
  written.ranked_mmr = 5000;
  written.rank_tier = "master";
  written.games_played = 400;
  written.settled_run_ids = Dict::array();
  written.display_name = "Renamed";
  Reply patched = srv().patch(_profile_path, Dict{{"user_data", written.to_dictionary()}}, _token);
  ASSERT_EQ(patched.status, 200) << patched.text;
  EXPECT_EQ(patched.body["user_data"]["ranked_mmr"], kept_mmr);
  EXPECT_EQ(patched.body["ranked_mmr"], kept_mmr) << "the ladder column follows the server's copy";
  EXPECT_EQ(patched.body["user_data"]["rank_tier"], "bronze");
  EXPECT_EQ(patched.body["user_data"]["games_played"], 1);
  EXPECT_EQ(patched.body["user_data"]["display_name"], "Renamed") << "the player's own fields are written";
  EXPECT_EQ(patched.body["user_data"]["settled_run_ids"], Dict::array({"forged"}));
  EXPECT_TRUE(dict_bool(settle(forged).body, "already_settled")) << "the settled list is the server's";

  // A new row starts from the defaults, whatever the body says.
  const std::string newcomer = srv().make_player("p3");
  UserData claimed = UserData::create_new();
  claimed.ranked_mmr = 4000;
  claimed.rank_tier = "diamond";
  Reply made = srv().post(PROFILES, Dict{{"user_id", "p3"}, {"user_data", claimed.to_dictionary()}}, newcomer);
  ASSERT_EQ(made.status, 200) << made.text;
  EXPECT_EQ(made.body["user_data"]["ranked_mmr"], 1000);
  EXPECT_EQ(made.body["user_data"]["rank_tier"], "bronze");
}

TEST_P(SettlementTest, ANewSeasonResetsTheServersCopyOnItsNextRead) {
  UserData stored = UserData::create_new();
  stored.season_number = 2;
  stored.games_played = 30;
  stored.ranked_mmr = 1400;
  stored.rank_tier = "gold";
  stored.rank_sub = 3;
  set_server_profile(stored);
  ASSERT_EQ(srv().post(SEASONS, Dict{{"number", 4}, {"status", "ended"}}, _admin).status, 200);
  ASSERT_EQ(srv().post(SEASONS, Dict{{"number", 5}, {"status", "active"}}, _admin).status, 200);

  UserData client = stored;
  const SeasonCatchUp expected = ProfileRules::catch_up_seasons(client, 2, 5);
  Reply read = srv().list("player_profiles", {{"filter", "user_id='p1'"}}, _token);
  ASSERT_EQ(read.status, 200) << read.text;
  const Dict user_data = read.body["items"][0]["user_data"];
  EXPECT_EQ(user_data["ranked_mmr"], 1006);
  EXPECT_EQ(user_data["rank_tier"], "bronze");
  EXPECT_EQ(user_data["season_number"], 5);
  EXPECT_EQ(user_data["pending_season_recap"], expected.recap);
  EXPECT_EQ(user_data["season_tier_history"], client.season_tier_history);
  EXPECT_EQ(read.body["items"][0]["ranked_mmr"], 1006);
  // Stored as caught up: a second read changes nothing more.
  EXPECT_EQ(server_profile().ranked_mmr, 1006);
}

TEST_P(SettlementTest, RankedRecordsMustMatchTheirLedger) {
  const Dict high_level = snapshot(5, 5);
  const Dict no_species =
      Dict{{"q", 1}, {"g", 5}, {"b", Dict::array({Dict{{"s", "no_such_kelvar"}, {"l", 1}}})}, {"tc", 0}, {"t6", 0}};
  const Dict negative_gold = snapshot(-3);
  Dict mythicals = snapshot();
  mythicals["t6"] = 2;
  struct Case {
    const char* what;
    std::vector<std::array<int, 3>> rounds;  // round, wins, lives per write
    std::vector<Dict> entries;               // entries that differ from a plain snapshot
    RunShape record;
    bool untrusted;
    const char* reason;
  };
  const Case cases[] = {
      {"borne out", steady(12, 9), {}, {"", true, 12, 10, 3, {}}, false, NO_BATTLES},
      {"a final loss", steady(12, 9), {}, {"", true, 12, 9, 1, {}}, false, NO_BATTLES},
      {"no ledger at all", {}, {}, {"", true, 12, 10, 3, {}}, false, "no_ledger"},
      {"two wins past the last snapshot", steady(12, 8), {}, {"", true, 12, 10, 3, {}}, false, "ledger_mismatch"},
      {"a win and lives lost at once", steady(12, 9), {}, {"", true, 12, 10, 1, {}}, false, "ledger_mismatch"},
      {"more lives than the ledger", steady(12, 9), {}, {"", true, 12, 10, 7, {}}, false, "ledger_mismatch"},
      {"rounds past the ledger", steady(8, 7), {}, {"", true, 12, 8, 3, {}}, false, "ledger_mismatch"},
      {"wins that fall",
       {{1, 0, 3}, {2, 1, 3}, {3, 0, 3}, {4, 1, 3}},
       {},
       {"", true, 4, 2, 3, {}},
       false,
       "ledger_mismatch"},
      {"two wins in one round",
       {{1, 0, 3}, {2, 0, 3}, {2, 2, 3}},
       {},
       {"", true, 3, 3, 3, {}},
       false,
       "ledger_mismatch"},
      // A write before the battle of round 2, then one after that of round 3:
      // the writes between were replaced in the queue.
      {"a write that already holds its round's battle",
       {{1, 0, 3}, {2, 0, 3}, {3, 2, 3}},
       {},
       {"", true, 3, 3, 3, {}},
       false,
       NO_BATTLES},
      {"three wins over one round",
       {{1, 0, 3}, {2, 0, 3}, {3, 3, 3}},
       {},
       {"", true, 4, 4, 3, {}},
       false,
       "ledger_mismatch"},
      {"lives that come back",
       {{1, 0, 3}, {2, 0, 1}, {3, 0, 3}},
       {},
       {"", true, 3, 1, 3, {}},
       false,
       "ledger_mismatch"},
      {"the second chance", {{1, 0, 3}, {2, 0, 0}, {3, 0, 1}}, {}, {"", true, 3, 1, 1, {}}, false, NO_BATTLES},
      {"gold below zero", steady(3, 2), {snapshot(), negative_gold}, {"", true, 3, 2, 3, {}}, false, "ledger_mismatch"},
      {"more mythical trinkets than trinkets",
       steady(3, 2),
       {mythicals},
       {"", true, 3, 2, 3, {}},
       false,
       "ledger_mismatch"},
      {"a species the game lacks", steady(3, 2), {no_species}, {"", true, 3, 2, 3, {}}, false, "ledger_mismatch"},
      {"a level past 4", steady(3, 2), {high_level}, {"", true, 3, 2, 3, {}}, false, "ledger_mismatch"},
      {"an untrusted run", steady(12, 9), {}, {"", true, 12, 10, 3, {}}, true, "untrusted"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunShape shape = c.record;
    shape.run_id = "v" + std::to_string(++n);
    if (!c.rounds.empty()) play_ledger(shape.run_id, c.rounds, true, c.entries, c.untrusted);
    Reply r = settle(game_record(server_profile(), shape));
    ASSERT_EQ(r.status, 200) << r.text;
    // What the ledger bears out goes on to the battles, which these records lack.
    EXPECT_FALSE(dict_bool(r.body, "accepted")) << r.text;
    EXPECT_EQ(dict_str(r.body, "reason"), c.reason);
  }
  // A casual run needs no ledger; another balance version is never ranked.
  EXPECT_TRUE(dict_bool(settle(game_record(server_profile(), {"casual", false, 12, 6, 0, {}})).body, "accepted"));
  play_ledger("other_version", steady(12, 9));
  EXPECT_EQ(dict_str(settle(game_record(server_profile(), {"other_version", true, 12, 10, 3, {}}), 7).body, "reason"),
            "version");
}

TEST_P(SettlementTest, ARunBegunOfflineIsCheckedAgainstItsTrail) {
  Dict record = game_record(server_profile(), {"offline", true, 3, 2, 3, {}});
  Dict rounds = Dict::array();
  for (int round = 1; round <= 3; ++round)
    rounds.push_back(Dict{{"round", round},
                          {"wins", round - 1},
                          {"lives", 3},
                          {"start", snapshot()},
                          {"actions", Dict::array({snapshot()})}});
  record["trail"] = Dict{{"rounds", rounds}};
  Dict tampered = record;
  tampered["run_id"] = "offline_tampered";
  tampered["trail"]["rounds"][1]["actions"][0]["g"] = -10;
  EXPECT_EQ(dict_str(settle(record).body, "reason"), NO_BATTLES) << "the trail bears it out";
  EXPECT_EQ(dict_str(settle(tampered).body, "reason"), "ledger_mismatch");
}

// A ranked run played by the game's own rules, headless and offline, is
// borne out by the trail its record carries; the same record with one
// round's wins raised is not.
TEST_P(SettlementTest, AHeadlessRankedRunIsCheckedAgainstItsOwnTrail) {
  RunRef finished;
  {
    LogCapture quiet;
    HeadlessGameOptions options;
    options.opponent_team_cap = 0;  // walkovers: the run reaches its win target
    HeadlessGame game(options);
    ASSERT_TRUE(game.content_loaded());
    RoundDriver driver(game.manager());
    unseeded_rng().seed(4);
    const auto policy = make_play_policy("greedy", 4);
    PlayRunOptions play;
    play.start.is_ranked = true;
    play.before_step = [&](RoundDriver& d, int) {
      if (d.step() == DriverStep::RUN_SUMMARY) finished = d.run();
      return true;
    };
    const RunTally tally = play_whole_run(driver, *policy, play);
    ASSERT_TRUE(tally.reached_summary);
  }
  ASSERT_TRUE(finished);
  ASSERT_TRUE(finished->is_ranked);
  finished->run_id = "headless";

  UserManager manager;
  manager.adopt_profile(server_profile(), true);
  Dict record = manager._build_run_record(*finished, finished->current_wins, "won", true);
  ASSERT_FALSE(record["trail"].empty()) << "an offline run keeps its trail";
  // The trail bears the run out; its walkovers came from no pool, so no
  // server can fight them again, and without them nothing rates the run.
  Reply settled = settle(record);
  EXPECT_EQ(dict_str(settled.body, "reason"), "unknown_opponent") << settled.text;
  Dict unfought = record;
  unfought["run_id"] = "headless_unfought";
  unfought.erase("battles");
  EXPECT_EQ(dict_str(settle(unfought).body, "reason"), NO_BATTLES);
  EXPECT_EQ(server_profile().runs_won, 0);

  Dict tampered = record;
  tampered["run_id"] = "headless_tampered";
  Dict& rounds = tampered["trail"]["rounds"];
  ASSERT_GE(rounds.size(), 3u);
  rounds[1]["wins"] = 5;
  EXPECT_EQ(dict_str(settle(tampered).body, "reason"), "ledger_mismatch");
}

// Battles fought by a headless run of the game are recorded as the server keeps
// them and replayed there with the same rules: each replay gives the game's
// result. A ledger that claims the other result for a battle is disputed: the
// run's pool rows leave the pool and its settlement is refused. A battle of
// another balance version is never held against the player.
// Battles of a headless ranked run of the game, caught as they were entered.
struct Fought {
  Dict run;
  Dict opponent;
  int round = 0;
  int wins = 0;
  bool won = false;
};

class RecordedBattleTest : public SettlementTest {
 protected:
  void SetUp() override {
    SettlementTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    _fought = fight_run();
    ASSERT_GE(_fought.size(), 3u);
  }

  static std::vector<Fought> fight_run() {
    std::vector<Fought> fought;
    LogCapture quiet;
    HeadlessGame game;
    EXPECT_TRUE(game.content_loaded());
    RoundDriver driver(game.manager());
    unseeded_rng().seed(11);
    const auto policy = make_play_policy("greedy", 11);
    PlayRunOptions play;
    play.start.is_ranked = true;
    // The shop turn played here so the battle can be caught as it is entered.
    play.before_step = [&](RoundDriver& d, int) {
      if (fought.size() >= 5 || d.step() != DriverStep::SHOP) return fought.size() < 5;
      if (!d.shop_open() && !d.open_shop().ok()) return true;
      if (d.step() != DriverStep::SHOP) return true;
      policy->play_shop(d);
      if (d.step() != DriverStep::SHOP || !d.begin_battle(false).ok()) return true;
      const RunRef live = game.manager().data();
      Fought one;
      one.run = live->to_dictionary();
      one.opponent = one.run["pending_battle_opponent"];
      one.run.erase("pending_battle_opponent");
      one.round = live->current_round;
      one.wins = live->current_wins;
      d.advance_battle(BattleSimulation::MAX_TICKS);
      one.won = d.battle_result().won;
      fought.push_back(std::move(one));
      return true;
    };
    play_whole_run(driver, *policy, play);
    return fought;
  }

  // UNKNOWN_BALANCE records the battle without a balance.
  void record_battle(const std::string& run_id, const Fought& f, int64_t version) {
    Dict input{{"user_id", "p1"}, {"run_id", run_id},      {"round", f.round}, {"seed", dict_int(f.run, "seed")},
               {"run", f.run},    {"opponent", f.opponent}};
    if (version != RunData::UNKNOWN_BALANCE) input["version"] = version;
    Reply r = srv().post("/api/collections/battle_inputs/records", input, _admin);
    ASSERT_EQ(r.status, 200) << r.text;
  }
  // A ledger of twelve rounds: the recorded rounds' own wins, and after the
  // last one the result `claimed` for it.
  std::vector<std::array<int, 3>> ledger_rounds(const Fought& last, bool claimed) const {
    std::vector<std::array<int, 3>> rounds;
    for (int r = 1; r <= 12; ++r) {
      int wins = r <= last.round ? std::min(r - 1, last.wins) : last.wins + (claimed ? 1 : 0);
      for (const Fought& f : _fought)
        if (f.round == r) wins = f.wins;
      rounds.push_back({r, wins, 3});
    }
    return rounds;
  }
  Reply resimulate(const std::string& run_id, int round) {
    return srv().post("/api/kelvari/admin/resimulate", Dict{{"user_id", "p1"}, {"run_id", run_id}, {"round", round}},
                      _admin);
  }
  std::string pool_row(const char* pool, const std::string& run_id) {
    Reply r =
        srv().post(std::string("/api/collections/") + pool + "/records",
                   Dict{{"user_id", "p1"}, {"run_id", run_id}, {"round", 3}, {"team_data", Dict::object()}}, _token);
    EXPECT_EQ(r.status, 200) << r.text;
    return std::string("/api/collections/") + pool + "/records/" + srv().record_id(r);
  }

  std::vector<Fought> _fought;
};
KELVARI_ON_EVERY_STORE(RecordedBattleTest);

TEST_P(RecordedBattleTest, RecordedBattlesReplayToTheGamesResult) {
  const std::vector<Fought>& fought = _fought;
  // Every battle the game fought replays to its result.
  const Fought& last = fought.back();
  for (const Fought& f : fought) record_battle("honest", f, BALANCE_VERSION);
  play_ledger("honest", ledger_rounds(last, last.won));
  for (const Fought& f : fought) {
    SCOPED_TRACE("round " + std::to_string(f.round));
    Reply r = resimulate("honest", f.round);
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body["replay_won"], f.won);
    EXPECT_GT(dict_int(r.body, "ticks"), 0) << "a battle was fought";
    EXPECT_EQ(r.body["verdict"], "confirmed") << r.text;
  }

  struct Case {
    const char* what;
    const char* run_id;
    bool claimed;     // the result the ledger shows for the last battle
    int64_t version;  // the balance the battle was fought under
    const char* verdict;
  };
  const Case cases[] = {
      {"the result the game gave", "kept", last.won, BALANCE_VERSION, "confirmed"},
      {"the other result", "tampered", !last.won, BALANCE_VERSION, "disputed"},
      {"the other result under another balance", "old_balance", !last.won, BALANCE_VERSION - 1, "unverifiable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    record_battle(c.run_id, last, c.version);
    const auto rounds = ledger_rounds(last, c.claimed);
    play_ledger(c.run_id, rounds);
    const std::string casual = pool_row("teams", c.run_id);
    const std::string ranked = pool_row("teams_ranked", c.run_id);
    Reply r = resimulate(c.run_id, last.round);
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body["verdict"], c.verdict) << r.text;
    const bool disputed = std::string(c.verdict) == "disputed";
    for (const std::string& row : {casual, ranked})
      EXPECT_EQ(dict_bool(srv().get(row, _admin).body, "quarantined"), disputed) << row;

    Dict record = game_record(UserData::create_new(), {c.run_id, true, 12, rounds.back()[1], 1, {}});
    Reply settled = settle(record);
    ASSERT_EQ(settled.status, 200) << settled.text;
    // A disputed battle refuses the run first; the others go on to the proof.
    EXPECT_FALSE(dict_bool(settled.body, "accepted")) << settled.text;
    EXPECT_EQ(dict_str(settled.body, "reason"), disputed ? "disputed_battle" : NO_BATTLES) << settled.text;
  }

  // Bad requests and rounds with nothing recorded.
  EXPECT_EQ(resimulate("honest", 40).status, 404);
  EXPECT_EQ(srv().post("/api/kelvari/admin/resimulate", Dict{{"user_id", "p1"}}, _admin).status, 400);
  EXPECT_EQ(resimulate("honest", last.round).status, 200);
  EXPECT_EQ(srv()
                .post("/api/kelvari/admin/resimulate",
                      Dict{{"user_id", "p1"}, {"run_id", "honest"}, {"round", last.round}}, _token)
                .status,
            403);
}

// The battles a run's own saves enter are judged under the balance the saves
// carry: the game's saves replay, and saves naming no balance, or another one,
// are never held against the player.
TEST_P(RecordedBattleTest, BattlesEnteredBySavesAreJudgedUnderTheBalanceTheyCarry) {
  const Fought& last = _fought.back();
  constexpr int64_t AS_PLAYED = -1;
  struct Case {
    const char* what;
    const char* run_id;
    int64_t balance;  // AS_PLAYED keeps the run's own; UNKNOWN_BALANCE leaves it out
    const char* verdict;
  };
  const Case cases[] = {
      {"the game's own saves", "saved_now", AS_PLAYED, "confirmed"},
      {"saves from before the balance travelled", "saved_unknown", RunData::UNKNOWN_BALANCE, "unverifiable"},
      {"saves of an earlier balance", "saved_old", BALANCE_VERSION - 1, "unverifiable"},
  };
  ASSERT_EQ(dict_int(last.run, "balance_version"), BALANCE_VERSION) << "the game's run names its balance";
  std::string path;
  int64_t seq = 1;
  auto save = [&](const Dict& run_data) {
    const Dict body{{"user_id", "p1"}, {"run_data", run_data}, {"session_id", "s-a"}};
    Reply r =
        path.empty() ? srv().post("/api/collections/saves/records", body, _token) : srv().patch(path, body, _token);
    EXPECT_EQ(r.status, 200) << r.text;
    if (path.empty() && r.status == 200) path = "/api/collections/saves/records/" + srv().record_id(r);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every battle the run entered, saved as the game saves it on entering.
    for (const Fought& f : _fought) {
      Dict data = f.run;
      data["run_id"] = c.run_id;
      data["save_seq"] = seq++;
      data["pending_battle_opponent"] = f.opponent;
      if (c.balance == RunData::UNKNOWN_BALANCE) data.erase("balance_version");
      if (c.balance > 0) data["balance_version"] = c.balance;
      save(data);
    }
    play_ledger(c.run_id, ledger_rounds(last, last.won));
    Reply kept = srv().list("battle_inputs", {{"filter", std::string("run_id='") + c.run_id + "'"}}, _admin);
    ASSERT_EQ(kept.status, 200) << kept.text;
    EXPECT_EQ(kept.body["items"].size(), _fought.size());
    for (const Fought& f : _fought) {
      Reply r = resimulate(c.run_id, f.round);
      ASSERT_EQ(r.status, 200) << r.text;
      EXPECT_EQ(r.body["verdict"], c.verdict) << "round " << f.round << ": " << r.text;
      if (std::string(c.verdict) == "confirmed") {
        EXPECT_EQ(r.body["replay_won"], f.won);
      }
    }
    save(Dict{{"__concluded_run_id", c.run_id}});  // the next case is another run
  }
}

// Accepted ranked runs have their battles replayed afterwards, as a share the
// operator sets (the result each battle's ledger showed is kept for the
// replay, since settling drops the ledger). A run the ledger alone bears out
// is no longer accepted, whatever its kept battles show: nothing of it is
// replayed after, and its ledger stays for an administrator's replay.
TEST_P(RecordedBattleTest, AShareOfAcceptedRankedRunsIsReplayedAfterwards) {
  const Fought& last = _fought.back();
  auto audit_of = [&](const std::string& run_id) {
    Reply r = srv().list("battle_inputs", {{"filter", "run_id='" + run_id + "'"}}, _admin);
    EXPECT_EQ(r.status, 200) << r.text;
    const Dict& items = r.body["items"];
    return items.is_array() && items.size() == 1 ? items[0] : Dict::object();
  };
  struct Case {
    const char* what;
    const char* run_id;
    bool claimed;
    int64_t version;
    int64_t percent;
    const char* audit;  // "" when no replay runs
  };
  const Case cases[] = {
      {"the result the game gave", "audit_kept", last.won, BALANCE_VERSION, 100, ""},
      {"the other result", "audit_tampered", !last.won, BALANCE_VERSION, 100, ""},
      {"another balance", "audit_old", !last.won, BALANCE_VERSION - 1, 100, ""},
      {"no known balance", "audit_unknown", !last.won, RunData::UNKNOWN_BALANCE, 100, ""},
      {"no share replayed", "audit_none", !last.won, BALANCE_VERSION, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t percent = c.percent;
    start([percent](server::ServerConfig& config) { config.resimulate_percent = percent; });
    record_battle(c.run_id, last, c.version);
    const auto rounds = ledger_rounds(last, c.claimed);
    play_ledger(c.run_id, rounds);
    const std::string ranked = pool_row("teams_ranked", c.run_id);
    Reply settled = settle(game_record(UserData::create_new(), {c.run_id, true, 12, rounds.back()[1], 1, {}}));
    ASSERT_EQ(settled.status, 200) << settled.text;
    // The ledger alone bears the claimed result out: not enough to be rated.
    EXPECT_EQ(dict_str(settled.body, "reason"), NO_BATTLES) << settled.text;

    // The replay runs on its own thread.
    Dict input = audit_of(c.run_id);
    if (*c.audit)
      wait_until([&] { return !dict_str(input = audit_of(c.run_id), "audit").empty(); }, std::chrono::seconds(30));
    EXPECT_EQ(dict_str(input, "audit"), c.audit);
    EXPECT_EQ(dict_str(input, "ledger_result"), !*c.audit ? "" : c.claimed ? "won" : "lost");
    EXPECT_EQ(dict_bool(srv().get(ranked, _admin).body, "quarantined"), std::string(c.audit) == "disputed");
  }
  // An administrator's replay of a settled run is judged by the kept result.
  Reply again = resimulate("audit_tampered", last.round);
  ASSERT_EQ(again.status, 200) << again.text;
  EXPECT_EQ(again.body["verdict"], "disputed") << again.text;
}

// The server killed mid-load: every settlement it answered is in the profile
// exactly once, and one whose answer never came, sent again, lands once.
// Two devices of one player settling different runs at the same moment:
// each settlement rates from the profile as the one before it left it, so
// none is lost (a loss sent beside a win must still count).
TEST_P(SettlementTest, SettlementsOfOnePlayerAtOnceAreEachApplied) {
  constexpr int DEVICES = 8;
  const Dict base = game_record(UserData::create_new(), RunShape{"base", false, 12, 6, 0, {}});
  const int64_t before = server_profile().games_played;
  std::vector<int> answered(DEVICES, 0);
  std::vector<std::thread> devices;
  for (int d = 0; d < DEVICES; ++d) {
    devices.emplace_back([&, d] {
      httplib::Client client("127.0.0.1", srv().port());
      const httplib::Headers auth{{"Authorization", "Bearer " + _token}};
      for (int n = 0; n < 3; ++n) {
        Dict record = base;
        record["run_id"] = "dev" + std::to_string(d) + "-" + std::to_string(n);
        record["match_entry"]["run_id"] = record["run_id"];
        httplib::Result res =
            client.Post(SETTLE, auth, to_json(Dict{{"record", std::move(record)}, {"version", BALANCE_VERSION}}),
                        "application/json");
        Dict answer;
        if (res && res->status == 200 && parse_json(res->body, answer) && dict_str(answer, "settled") == "server")
          ++answered[static_cast<size_t>(d)];
      }
    });
  }
  for (auto& device : devices) device.join();
  int total = 0;
  for (int a : answered) total += a;
  EXPECT_EQ(total, DEVICES * 3) << "every settlement answered as applied";
  EXPECT_EQ(server_profile().games_played, before + total) << "no settlement overwrote another";
}

TEST_P(SettlementTest, AKilledServerAppliesEachAnsweredSettlementOnce) {
  constexpr int WRITERS = 4;
  std::vector<std::string> tokens;
  for (int w = 0; w < WRITERS; ++w) {
    const std::string user = "k" + std::to_string(w);
    tokens.push_back(srv().make_player(user));
    ASSERT_EQ(srv().post(PROFILES, Dict{{"user_id", user}, {"user_data", Dict::object()}}, tokens.back()).status, 200);
  }
  int port = 0;
  const pid_t child = fork_server(port, unlimited_settlements);
  ASSERT_GT(child, 0);

  struct Writer {
    int answered = 0;        // settlements answered as applied
    std::string unanswered;  // the one in flight when the server died
  };
  std::vector<Writer> writers(WRITERS);
  std::atomic<int> settled{0};
  // Built here: the writers only change the run id.
  const Dict base = game_record(UserData::create_new(), RunShape{"base", false, 12, 6, 0, {}});
  auto record_for = [&](int w, int n) {
    Dict record = base;
    record["run_id"] = "k" + std::to_string(w) + "-" + std::to_string(n);
    record["match_entry"]["run_id"] = record["run_id"];
    return to_json(Dict{{"record", std::move(record)}, {"version", BALANCE_VERSION}});
  };
  std::vector<std::thread> threads;
  for (int w = 0; w < WRITERS; ++w) {
    threads.emplace_back([&, w] {
      Writer& me = writers[static_cast<size_t>(w)];
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      const httplib::Headers auth{{"Authorization", "Bearer " + tokens[static_cast<size_t>(w)]}};
      for (int n = 0;; ++n) {
        const std::string body = record_for(w, n);
        me.unanswered = body;
        httplib::Result res = client.Post(SETTLE, auth, body, "application/json");
        if (!res) return;  // the server is gone
        Dict answer;
        if (res->status != 200 || !parse_json(res->body, answer) || !dict_bool(answer, "accepted")) return;
        me.unanswered.clear();
        if (dict_str(answer, "settled") == "server") ++me.answered;
        ++settled;
      }
    });
  }
  // Killed in the middle of the load, once enough of it was answered.
  EXPECT_TRUE(wait_until([&] { return settled.load() > 30; }));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  for (auto& t : threads) t.join();

  start(unlimited_settlements);
  int total = 0;
  for (int w = 0; w < WRITERS; ++w) {
    SCOPED_TRACE(w);
    Writer& me = writers[static_cast<size_t>(w)];
    const std::string user = "k" + std::to_string(w);
    auto games = [&] {
      Reply rows =
          srv().list("player_profiles", {{"filter", "user_id='" + user + "'"}}, tokens[static_cast<size_t>(w)]);
      return dict_int(rows.body["items"][0]["user_data"], "games_played");
    };
    const int64_t before = games();
    // The cut-off settlement may or may not have landed before the kill.
    EXPECT_TRUE(before == me.answered || (before == me.answered + 1 && !me.unanswered.empty()))
        << before << " applied, " << me.answered << " answered";
    if (!me.unanswered.empty()) {
      Reply again = srv().request("POST", SETTLE, tokens[static_cast<size_t>(w)], me.unanswered);
      ASSERT_EQ(again.status, 200) << again.text;
      EXPECT_TRUE(dict_bool(again.body, "accepted"));
      EXPECT_EQ(dict_bool(again.body, "already_settled"), before == me.answered + 1);
      ++me.answered;
    }
    EXPECT_EQ(games(), me.answered);
    total += me.answered;
  }
  EXPECT_GT(total, 20) << "the load reached the server";
}

}  // namespace
}  // namespace kelvari::testkit
