// The battle upload route, the run logs and the master tier's reads on both
// stores: who an upload belongs to and at what standing is the server's
// call, boards must be playable, a repeat is stored once, and answered
// uploads survive a killed server.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "game/database/game_database.h"
#include "game/online/pocketbase_provider.h"
#include "server/auth_crypto.h"
#include "server/seasons.h"
#include "server/server_fixture.h"

namespace kelvari::testkit {
namespace {

constexpr const char* UPLOAD = "/api/kelvari/battle-upload";
constexpr const char* PROFILES = "/api/collections/player_profiles/records";

// Tests fill this by position, so the field order matters: ranked rating, casual rating, tier,
// name, shadowed. The two default ratings differ (1500 and 1100) so that a stored row shows which
// of them was put on it.
struct Standing {
  int ranked_mmr = 1500;
  int casual_mmr = 1100;
  std::string tier = "diamond";
  std::string name = "Wren";
  bool shadowed = false;
};

// A test first makes an account with player(), which fixes the standing the server knows. It then
// builds a row with team_row(), wraps it with upload(), posts it and reads the result back with
// rows(). What the row claims and what the profile holds are set separately, so a test can make
// them disagree.
class UploadTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function. Without this
    // check the lines below would go on to use a server that may not have started.
    if (IsSkipped() || HasFatalFailure()) return;
    _admin = srv().make_admin_account("overseer");
    // The first species of the loaded content is used, so no test depends on a species name. The
    // content must hold at least one.
    _species = srv().server().content().get_all_species().front()->id;
    _version = srv().server().config().balance_version;
  }

  // A player with a profile row at the given standing, as the server holds it.
  std::string player(const std::string& user_id, const Standing& s = {}) {
    const std::string token = srv().make_player(user_id);
    // The player creates the row with only a name. The ratings, tier and shadow flag follow in a
    // second write made with the administrator's token.
    Reply made = srv().post(PROFILES, Dict{{"user_id", user_id}, {"user_data", Dict{{"display_name", s.name}}}}, token);
    EXPECT_EQ(made.status, 200) << made.text;
    // The standing is written twice, inside user_data and in the row's own columns, and the two
    // must agree. The casual rating goes only into user_data, under the key mmr.
    Reply set = srv().patch(std::string(PROFILES) + "/" + srv().record_id(made),
                            Dict{{"user_data", Dict{{"display_name", s.name},
                                                    {"ranked_mmr", s.ranked_mmr},
                                                    {"mmr", s.casual_mmr},
                                                    {"rank_tier", s.tier},
                                                    {"runs_won", 3},
                                                    {"games_played", 9}}},
                                 {"rank_tier", s.tier},
                                 {"ranked_mmr", s.ranked_mmr},
                                 {"shadowed", s.shadowed}},
                            _admin);
    EXPECT_EQ(set.status, 200) << set.text;
    return token;
  }

  Dict creature(int level = 2) const {
    return Dict{{"species_id", _species},
                {"level", level},
                {"is_shiny", false},
                {"perm_buffs", Dict::object()},
                {"extra_types", Dict::array()},
                {"blackboard", Dict::object()}};
  }
  // A pool row as the game builds it, with the claims a client could forge.
  Dict team_row(const std::string& user_id = "p1", int round = 4, const std::string& run_id = "run-a") const {
    // Six slots, with creatures in slots 0 and 2 and an empty object for each empty slot. The
    // upload cases edit slots 0 and 1 by index, so moving the creatures changes what those cases
    // check.
    Dict board = Dict::array({creature(), Dict::object(), creature(1), Dict::object(), Dict::object(), Dict::object()});
    return Dict{{"user_id", user_id},
                {"round", round},
                {"mmr", 1500},
                {"ranked", true},
                {"rank_tier", "diamond"},
                {"won", true},
                {"is_endless", false},
                {"version", _version},
                {"set_id", "starter"},
                {"run_id", run_id},
                {"team_data", Dict{{"trainer_id", "lass"},
                                   {"trinket_ids", Dict::array()},
                                   {"used_trinket_ids", Dict::array()},
                                   {"mask_trainer_choices", Dict::array()},
                                   {"run_blackboard", Dict::object()},
                                   {"wins", 3},
                                   {"lives_lost", 1},
                                   {"shop_rank", 2},
                                   {"board", board}}},
                {"power_level", 12.5},
                {"opponent_power_level", 11.0},
                {"battle_duration", 8.25},
                {"display_name", "Wren"}};
  }
  // The statistics are built from the team by the client's own payload code at the time of the
  // call. A change made to the body's team afterwards does not reach them, so a test that needs
  // both to agree has to edit both.
  static Dict upload(const Dict& team, bool with_stats = true) {
    return Dict{{"ranked", dict_bool(team, "ranked")},
                {"team", team},
                {"stats", with_stats ? online::PocketbaseProvider::_build_team_stats_payload(team) : Dict()},
                {"run_id", dict_str(team, "run_id")}};
  }
  // Reads as the administrator and takes one page of 200 rows. Tests compare the size of the
  // result before and after an upload, which works only while a collection stays below 200 rows.
  Dict rows(const std::string& collection) {
    return srv().list(collection, {{"perPage", "200"}}, _admin).body["items"];
  }

  std::string _admin;
  std::string _species;
  int64_t _version = 0;
};

KELVARI_ON_EVERY_STORE(UploadTest);

// The change function spoils or alters an otherwise valid body. The three row counts are how many
// rows the upload adds, not how many the collection holds.
struct UploadCase {
  const char* name;
  bool signed_in;
  std::function<void(Dict& body)> change;
  int status;
  size_t ranked_rows;
  size_t casual_rows;
  size_t stats_rows;
};

TEST_P(UploadTest, UploadsAreCheckedAndStoredInTheirPools) {
  // The written return type matters: plain deduction would return a copy, and edits such as a
  // forged user id would never reach the body.
  auto team = [](Dict& b) -> Dict& { return b["team"]; };
  // Makes the same edit to the board and its statistics, so the case tests the value itself and
  // not a mismatch between the two. Statistics that are not an object are left alone.
  auto both = [](Dict& b, const std::function<void(Dict&)>& f) {
    f(b["team"]);
    if (b["stats"].is_object()) f(b["stats"]);
  };
  // Each refused case expects no new row in any of the three collections. Two neighbours mark the
  // version limit: the current version minus 1 is stored, minus 2 is answered with 400. The
  // endless case keeps its ranked board but adds no statistics.
  const std::vector<UploadCase> cases = {
      {"stored", true, [](Dict&) {}, 200, 1, 0, 1},
      {"no_token", false, [](Dict&) {}, 401, 0, 0, 0},
      {"forged_user_id", true, [&](Dict& b) { team(b)["user_id"] = "p2"; }, 403, 0, 0, 0},
      {"bot_id_from_a_player", true, [&](Dict& b) { team(b)["user_id"] = "bot_rnd4_0_1700000000"; }, 403, 0, 0, 0},
      {"stale_version", true, [&](Dict& b) { both(b, [&](Dict& r) { r["version"] = _version - 2; }); }, 400, 0, 0, 0},
      {"previous_version", true, [&](Dict& b) { both(b, [&](Dict& r) { r["version"] = _version - 1; }); }, 200, 1, 0,
       1},
      {"unknown_species", true, [&](Dict& b) { team(b)["team_data"]["board"][0]["species_id"] = "nope"; }, 400, 0, 0,
       0},
      {"level_five", true, [&](Dict& b) { team(b)["team_data"]["board"][0]["level"] = 5; }, 400, 0, 0, 0},
      {"seven_slots", true, [&](Dict& b) { team(b)["team_data"]["board"].push_back(Dict::object()); }, 400, 0, 0, 0},
      {"empty_board", true,
       [&](Dict& b) {
         // Slots are emptied through a reference and stay six in number, so the refusal is about a
         // board without creatures and not about its length.
         for (Dict& slot : team(b)["team_data"]["board"]) slot = Dict::object();
       },
       400, 0, 0, 0},
      {"huge_blackboard", true, [&](Dict& b) { team(b)["team_data"]["run_blackboard"]["x"] = std::string(20000, 'x'); },
       400, 0, 0, 0},
      {"round_as_text", true, [&](Dict& b) { team(b)["round"] = "four"; }, 400, 0, 0, 0},
      {"long_run_id", true, [&](Dict& b) { team(b)["run_id"] = std::string(65, 'r'); }, 400, 0, 0, 0},
      {"bad_stats_board", true,
       [&](Dict& b) {
         // The team in this body is still valid. Expecting no ranked row either shows that a bad
         // statistics half stops the whole upload.
         b["stats"]["team_data"]["board"][1] = Dict{{"species_id", "nope"}};
       },
       400, 0, 0, 0},
      {"endless", true, [&](Dict& b) { both(b, [](Dict& r) { r["is_endless"] = true; }); }, 200, 1, 0, 0},
      {"casual", true,
       [&](Dict& b) {
         // The flag is changed on the body and on the team, while the statistics keep their ranked
         // claim. The board must land in the casual pool and the statistics must still not be
         // stored.
         b["ranked"] = false;
         team(b)["ranked"] = false;
       },
       200, 0, 1, 0},
      {"statistics_alone", true, [&](Dict& b) { b["team"] = nullptr; }, 200, 0, 0, 1},
      {"nothing", true,
       [&](Dict& b) {
         b["team"] = nullptr;
         b["stats"] = nullptr;
       },
       400, 0, 0, 0},
  };
  int n = 0;
  for (const UploadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh run for every case, so earlier rows do not count.
    const std::string run_id = std::string("run-") + c.name;
    const std::string token = player("case" + std::to_string(n++));
    // The counter has already moved on, so one is taken off to name the same account: the first
    // case makes case0, leaves n at 1, and gets case0 again here.
    const std::string user_id = "case" + std::to_string(n - 1);
    Dict body = upload(team_row(user_id, 4, run_id));
    c.change(body);
    // All cases share one store, so rows from earlier cases are still there. Only the growth
    // across the post is compared.
    const size_t ranked_before = rows("teams_ranked").size(), casual_before = rows("teams").size(),
                 stats_before = rows("team_stats").size();
    const Reply reply = srv().post(UPLOAD, body, c.signed_in ? token : "");
    EXPECT_EQ(reply.status, c.status) << reply.text;
    EXPECT_EQ(rows("teams_ranked").size() - ranked_before, c.ranked_rows);
    EXPECT_EQ(rows("teams").size() - casual_before, c.casual_rows);
    EXPECT_EQ(rows("team_stats").size() - stats_before, c.stats_rows);
  }
}

TEST_P(UploadTest, TheServerSetsWhoUploadedAndAtWhatStanding) {
  // The name has spaces at both ends and a control character, to be cleaned down to Wren. The
  // space after the escape also ends it; a hex digit there would be read as part of the escape.
  const std::string token = player("p1", Standing{1500, 1100, "diamond", "  Wren\x01  "});
  Dict row = team_row();
  row["mmr"] = 3000;
  row["rank_tier"] = "master";
  row["display_name"] = "Forged";
  Dict body = upload(row);
  // The statistics carry a rating claim of their own, so it is forged here too. Both rows must
  // come out at the profile's 1500.
  body["stats"]["mmr"] = 3000;
  ASSERT_EQ(srv().post(UPLOAD, body, token).status, 200);
  // Taken by value because rows() returns a temporary; a reference to its first element would
  // dangle after this line.
  const Dict stored = rows("teams_ranked")[0];
  EXPECT_EQ(stored["user_id"], "p1");
  EXPECT_EQ(stored["mmr"], 1500);
  EXPECT_EQ(stored["rank_tier"], "diamond");
  EXPECT_EQ(stored["display_name"], "Wren") << "the profile's name, cleaned";
  EXPECT_EQ(stored["quarantined"], false);
  EXPECT_EQ(stored["team_data"], row["team_data"]);
  EXPECT_EQ(rows("team_stats")[0]["mmr"], 1500);

  // A casual board carries the casual rating.
  row["ranked"] = false;
  // A new round makes this a different board from the round 4 one stored above, so it cannot be
  // answered as a repeat.
  row["round"] = 5;
  body = upload(row, false);
  body["ranked"] = false;
  ASSERT_EQ(srv().post(UPLOAD, body, token).status, 200);
  EXPECT_EQ(rows("teams")[0]["mmr"], 1100);
}

TEST_P(UploadTest, StatisticsNeedTheServersRatingOfAThousand) {
  // The two ratings sit on either side of the limit: at 999 no statistics row is added, at 1000
  // one is.
  for (const auto& [mmr, kept] : std::vector<std::pair<int, size_t>>{{999, 0}, {1000, 1}}) {
    SCOPED_TRACE(mmr);
    const std::string user_id = "rated" + std::to_string(mmr);
    const std::string token = player(user_id, Standing{mmr, 1000, "gold", "Ash"});
    Dict row = team_row(user_id);
    row["mmr"] = 2000;  // the client's claim does not count
    const size_t before = rows("team_stats").size();
    // The answer is 200 in both cases. A rating that is too low drops the statistics without
    // refusing the upload, so only the row count tells the cases apart.
    ASSERT_EQ(srv().post(UPLOAD, upload(row), token).status, 200);
    EXPECT_EQ(rows("team_stats").size() - before, kept);
  }
}

TEST_P(UploadTest, AdministratorsUploadBotBoardsAsBronzeWithoutStatistics) {
  // The same bot id sent with a player's token is answered with 403 in the table of cases above;
  // here the administrator's token makes it acceptable.
  Dict row = team_row("bot_rnd4_0_1700000000", 4, "");
  // This rating is kept as sent, while the row's diamond tier becomes bronze. At 1000 a player's
  // statistics would be stored, so a low rating does not explain the empty team_stats below.
  row["mmr"] = 1000;
  ASSERT_EQ(srv().post(UPLOAD, upload(row), _admin).status, 200);
  const Dict stored = rows("teams_ranked")[0];
  EXPECT_EQ(stored["user_id"], "bot_rnd4_0_1700000000");
  EXPECT_EQ(stored["mmr"], 1000);
  EXPECT_EQ(stored["rank_tier"], "bronze");
  // A missing field, a null and an empty text all count as no name, so the stores may differ in
  // how they hold it.
  EXPECT_TRUE(!stored.contains("display_name") || stored["display_name"].is_null() || stored["display_name"] == "");
  EXPECT_TRUE(rows("team_stats").empty());
}

TEST_P(UploadTest, ARepeatedUploadIsStoredOnce) {
  const std::string token = player("p1");
  const Dict body = upload(team_row());
  const Reply first = srv().post(UPLOAD, body, token);
  // A client that lost the first answer can send the same body again: it gets 200 with
  // already_stored set, not an error.
  const Reply again = srv().post(UPLOAD, body, token);
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["already_stored"], true);
  EXPECT_EQ(rows("teams_ranked").size(), 1u);
  EXPECT_EQ(rows("team_stats").size(), 1u);
  // The next round of the run is a board of its own.
  ASSERT_EQ(srv().post(UPLOAD, upload(team_row("p1", 5)), token).status, 200);
  EXPECT_EQ(rows("teams_ranked").size(), 2u);

  // Copies racing each other still give one row.
  std::vector<std::thread> racers;
  // All eight threads send the same run and round, so the check for a repeat and the insert have
  // to hold together under concurrency. Two rows exist before this, and exactly one more may
  // appear. The lambdas borrow local variables, which is sound because every thread is joined
  // before the test ends.
  for (int i = 0; i < 8; ++i) racers.emplace_back([&] { srv().post(UPLOAD, upload(team_row("p1", 6)), token); });
  for (std::thread& t : racers) t.join();
  EXPECT_EQ(rows("teams_ranked").size(), 3u);
}

TEST_P(UploadTest, BoardsOfUntrustedOrDisputedRunsAreQuarantined) {
  const std::string token = player("p1");
  server::RecordStore& store = srv().server().store();
  const server::Schema& schema = srv().server().schema();
  const std::string now = server::RecordApi::timestamp_now();
  struct Case {
    const char* run_id;
    const char* collection;
    Dict mark;
  };
  // Either mark is enough to quarantine a board. The disputed input belongs to round 2 while the
  // uploaded board is from round 4, so a dispute reaches beyond its own round.
  const std::vector<Case> cases = {
      {"untrusted-run", "run_ledger", Dict{{"untrusted", true}}},
      {"disputed-run", "battle_inputs", Dict{{"disputed", true}, {"round", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run_id);
    Dict mark = c.mark;
    // The mark goes straight into the store, past the record routes, so the id and both timestamps
    // have to be filled in by hand.
    mark["id"] = server::random_id();
    mark["created"] = now;
    mark["updated"] = now;
    mark["user_id"] = "p1";
    mark["run_id"] = c.run_id;
    ASSERT_EQ(store.insert(*schema.find(c.collection), mark), server::StoreStatus::OK);
    const size_t stats_before = rows("team_stats").size();
    const Reply reply = srv().post(UPLOAD, upload(team_row("p1", 4, c.run_id)), token);
    ASSERT_EQ(reply.status, 200) << reply.text;
    EXPECT_EQ(reply.body["quarantined"], true);
    // Stays false when no row of this run exists, so the check below fails for a missing board as
    // well as for one stored without the flag.
    bool found = false;
    for (const Dict& row : rows("teams_ranked"))
      if (row["run_id"] == c.run_id) found = row["quarantined"] == true;
    EXPECT_TRUE(found);
    EXPECT_EQ(rows("team_stats").size(), stats_before) << "a quarantined board adds no statistics";
  }
}

TEST_P(UploadTest, UploadedAndQuarantinedBoardsReachTheLiveLadderAtOnce) {
  const std::string token = player("p1");
  const std::string now = server::RecordApi::timestamp_now();
  Dict mark = {{"id", server::random_id()}, {"created", now},      {"updated", now},
               {"user_id", "p1"},           {"run_id", "bad-run"}, {"untrusted", true}};
  ASSERT_EQ(srv().server().store().insert(*srv().server().schema().find("run_ledger"), mark), server::StoreStatus::OK);
  ASSERT_EQ(srv().post(UPLOAD, upload(team_row("p1", 6, "good-run")), token).status, 200);
  ASSERT_EQ(srv().post(UPLOAD, upload(team_row("p1", 6, "bad-run")), token).status, 200);
  // Draws with the player's token and in random order, so the run ids go into a set that compares
  // without regard to order. Both boards are from round 6, which leaves the quarantine flag as the
  // only thing that separates them.
  auto drawn = [&](const std::string& filter) {
    std::set<std::string> runs;
    Reply reply = srv().list("teams_ranked", {{"filter", filter}, {"sort", "@random"}, {"perPage", "50"}}, token);
    EXPECT_EQ(reply.status, 200) << reply.text;
    for (const auto& item : dict_array(reply.body, "items")) runs.insert(dict_str(item, "run_id"));
    return runs;
  };
  EXPECT_EQ(drawn("round=6 && quarantined!=true"), std::set<std::string>{"good-run"});
  EXPECT_EQ(drawn("round=6 && quarantined=true"), std::set<std::string>{"bad-run"});
}

TEST_P(UploadTest, AKilledServerKeepsEveryAnsweredUploadOnce) {
  const std::string token = player("p1");
  int port = 0;
  // The player was made before the fork, and the same token is used against the child and again
  // after the restart. The port starts at 0 and is filled in here for the writers to connect to.
  const pid_t child = fork_server(port);
  ASSERT_GT(child, 0);
  std::mutex mutex;
  std::vector<std::pair<std::string, int64_t>> answered;  // run id and round
  std::atomic<bool> gone{false};
  std::vector<std::thread> writers;
  for (int w = 0; w < 6; ++w) {
    // The writer's number is captured by value because the loop goes on changing it. The other
    // captures are references to locals that outlive the threads, which are joined below.
    writers.emplace_back([&, w] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      // Each writer has its own run id and counts its rounds upwards, so no pair of run and round
      // is sent twice during the load.
      for (int round = 1; !gone; ++round) {
        const Dict body = upload(team_row("p1", round, "load-" + std::to_string(w)));
        const httplib::Result res =
            client.Post(UPLOAD, {{"Authorization", "Bearer " + token}}, to_json(body), "application/json");
        // No result means the connection failed, as it does once the server is killed. Such an
        // upload may or may not have been stored, so it is not recorded and nothing is claimed
        // about it later.
        if (!res) return;
        if (res->status == 200) {
          std::lock_guard lock(mutex);
          answered.emplace_back("load-" + std::to_string(w), round);
        }
      }
    });
  }
  // Killed in the middle of the load, once enough of it was answered.
  EXPECT_TRUE(wait_until([&] {
    std::lock_guard lock(mutex);
    return answered.size() > 40;
  }));
  // SIGKILL cannot be caught, so the child gets no chance to flush or close anything. Waiting for
  // it afterwards makes sure it is gone before the restart.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  gone = true;
  for (std::thread& t : writers) t.join();
  // The writers are joined by now, so the list can be read without the lock from here on.
  ASSERT_GT(answered.size(), 20u);

  restart();
  std::map<std::pair<std::string, int64_t>, int> stored;
  // Reads pages of 500 until one comes back short. With exactly 500 rows a second, empty page ends
  // the loop.
  for (int page = 1;; ++page) {
    const Dict items =
        srv().list("teams_ranked", {{"perPage", "500"}, {"page", std::to_string(page)}}, _admin).body["items"];
    for (const Dict& row : items) ++stored[{dict_str(row, "run_id"), dict_int(row, "round")}];
    if (items.size() < 500) break;
  }
  // Looking up a missing key adds it with the value 0, so a lost upload shows as 0 and a doubled
  // one as 2. Rows that were stored but never answered are not looked at.
  for (const auto& key : answered) EXPECT_EQ(stored[key], 1) << key.first << " round " << key.second;
  // Every upload sent again after the restart is known and not stored twice.
  for (size_t i = 0; i < answered.size() && i < 5; ++i) {
    const Reply again =
        srv().post(UPLOAD, upload(team_row("p1", static_cast<int>(answered[i].second), answered[i].first)), token);
    EXPECT_EQ(again.body["already_stored"], true) << again.text;
  }
}

// --- Run logs. ---

TEST_P(UploadTest, RunLogsAreBoundedAndOnePerRun) {
  const std::string token = player("p1");
  const std::string results = "/api/collections/run_results/records";
  const std::string picks = "/api/collections/trainer_selections/records";
  auto result = [](const std::string& run_id) {
    return Dict{{"trainer_id", "lass"}, {"wins", 7},     {"trinket_ids", Dict::array()}, {"mode", "ranked"},
                {"mmr", 1500},          {"version", 28}, {"set_id", "starter"},          {"run_id", run_id}};
  };
  EXPECT_EQ(srv().post(results, result("r1"), token).status, 200);
  EXPECT_EQ(srv().post(results, result("r1"), token).status, 400) << "one record per run";
  Dict oversized = result("r2");
  // The list of 2000 entries is the only thing wrong with this record, and its run id r2 is
  // unused, so the 400 cannot come from the rule of one record per run.
  oversized["monster_species_ids"] = Dict::array();
  for (int i = 0; i < 2000; ++i) oversized["monster_species_ids"].push_back("species" + std::to_string(i));
  EXPECT_EQ(srv().post(results, oversized, token).status, 400);
  EXPECT_EQ(
      srv()
          .post(picks, Dict{{"offered_trainers", Dict::array({"lass"})}, {"picked_trainer", "lass"}, {"run_id", "r1"}},
                token)
          .status,
      200)
      << "the pick and the result of one run are records of their own";
  // A few a minute per account, whatever their runs.
  int accepted = 0, limited = 0;
  // Every post has a run id of its own, which rules out the 400 for a repeated run. The account
  // has already posted results above, so the test does not fix how many get through, only that
  // some of the ten are turned away.
  for (int i = 0; i < 10; ++i) {
    const int status = srv().post(results, result("burst" + std::to_string(i)), token).status;
    EXPECT_TRUE(status == 200 || status == 429) << status;
    // Both branches are plain int variables, so the conditional yields the variable itself and the
    // increment lands on the counter chosen.
    ++(status == 200 ? accepted : limited);
  }
  EXPECT_LT(accepted, 10);
  EXPECT_GT(limited, 0);
  EXPECT_EQ(srv().post(results, result("other-account"), player("p2")).status, 200) << "counted per account";
}

// --- Seasons. ---

TEST(SeasonTime, TimesAreReadIntoTheApisForm) {
  // Accepted times come out with a space, three fraction digits and a Z, even when the input has a
  // T, no fraction or no Z. An empty expectation stands for a refusal: a day that does not exist,
  // a date without a time, and trailing text are all turned down.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2026-03-01 00:00:00Z", "2026-03-01 00:00:00.000Z"},
      {"2026-03-01T12:30:05Z", "2026-03-01 12:30:05.000Z"},
      {"2026-03-01 12:30:05.5", "2026-03-01 12:30:05.500Z"},
      {"2026-03-01 12:30:05.123456Z", "2026-03-01 12:30:05.123Z"},
      {"2026-02-30 00:00:00Z", ""},
      {"2026-03-01", ""},
      {"soon", ""},
      {"2026-03-01 00:00:00Zjunk", ""},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(server::api_time(text).value_or(""), expected);
  }
}

TEST_P(UploadTest, StartingASeasonClosesTheActiveOne) {
  server::RecordStore& store = srv().server().store();
  const server::Schema& schema = srv().server().schema();
  std::string error;
  ASSERT_TRUE(server::start_season(store, schema, 1, "2026-02-01 00:00:00.000Z", error)) << error;
  ASSERT_TRUE(server::start_season(store, schema, 2, "2026-03-01 00:00:00.000Z", error)) << error;
  // Number 2 is not above the active season's 2, so the start is refused. The list is read after
  // this call, which also shows that a refused start leaves the active season and its end time as
  // they were.
  EXPECT_FALSE(server::start_season(store, schema, 2, "2026-04-01 00:00:00.000Z", error));
  EXPECT_NE(error.find("not above"), std::string::npos) << error;
  const Reply active = srv().list("seasons", {{"filter", "(status='active')"}});
  ASSERT_EQ(active.status, 200);
  ASSERT_EQ(active.body["items"].size(), 1u);
  EXPECT_EQ(active.body["items"][0]["number"], 2);
  EXPECT_EQ(active.body["items"][0]["ends_at"], "2026-03-01 00:00:00.000Z");
  // The expected value is in Unix seconds: 1 January 2026 is 1767225600, and 59 days of 86400
  // seconds later is 1 March at midnight UTC.
  EXPECT_EQ(online::PocketbaseProvider::parse_row_time(active.body["items"][0]["ends_at"]), 1772323200);
}

// --- The master tier. ---

TEST_P(UploadTest, MasterPlacesCountUnshadowedMastersAboveWithTiesShared) {
  // Three counted masters stand above 2000: Alder, Birch and Cedar, which gives place 4. Shade at
  // 2500 is shadowed and Gem at 2600 is only diamond, so neither counts. Twin shares place 4, and
  // Dogwood with five above gets 6, leaving no place 5.
  const std::string me = player("me", Standing{2000, 1000, "master", "Me"});
  player("a", Standing{2300, 1000, "master", "Alder"});
  player("b", Standing{2200, 1000, "master", "Birch"});
  player("c", Standing{2100, 1000, "master", "Cedar"});
  const std::string shade = player("hidden", Standing{2500, 1000, "master", "Shade", true});
  player("tied", Standing{2000, 1000, "master", "Twin"});
  player("diamond", Standing{2600, 1000, "diamond", "Gem"});
  player("d", Standing{1900, 1000, "master", "Dogwood"});
  const std::string gold = player("gold", Standing{1200, 1000, "gold", "Ore"});

  EXPECT_EQ(srv().get("/api/rank/master", me).body["rank"], 4);
  // Outside the tier the rank route still answers, with place 0, while the leaderboard route
  // refuses with 403.
  EXPECT_EQ(srv().get("/api/rank/master", gold).body["rank"], 0);
  EXPECT_EQ(srv().get("/api/rank/master").status, 401);
  EXPECT_EQ(srv().get("/api/leaderboard/master", gold).status, 403);

  const Reply view = srv().get("/api/leaderboard/master", me);
  ASSERT_EQ(view.status, 200) << view.text;
  // The extra parentheses are needed because the macro would otherwise split its arguments at the
  // commas inside the braces.
  EXPECT_EQ(view.body["me"], (Dict{{"rank", 4}, {"ranked_mmr", 2000}}));
  std::vector<std::pair<std::string, int64_t>> top;
  for (const Dict& row : view.body["top"]) top.emplace_back(dict_str(row, "name"), dict_int(row, "rank"));
  const std::vector<std::pair<std::string, int64_t>> expected_top = {{"Alder", 1}, {"Birch", 2}, {"Cedar", 3},
                                                                     {"Me", 4},    {"Twin", 4},  {"Dogwood", 6}};
  // Rows that share a place may come in either order, so they are sorted by place and then by name
  // before comparing. Me then comes before Twin at place 4.
  auto sorted_ties = [](std::vector<std::pair<std::string, int64_t>> rows) {
    std::sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) {
      return x.second != y.second ? x.second < y.second : x.first < y.first;
    });
    return rows;
  };
  EXPECT_EQ(sorted_ties(top), expected_top);
  std::vector<std::pair<std::string, int64_t>> around;
  int mine = 0;
  for (const Dict& row : view.body["around"]) {
    around.emplace_back(dict_str(row, "name"), dict_int(row, "rank"));
    if (dict_bool(row, "me")) ++mine;
    EXPECT_EQ(dict_int(row, "runs_won"), 3);
    EXPECT_EQ(dict_int(row, "games_played"), 9);
    // Searches the whole serialised row, so a user id nested at any depth would be found too.
    EXPECT_EQ(to_json(row).find("\"user_id\""), std::string::npos);
  }
  // The caller has three masters above and two below, so a window of five on each side holds all
  // six.
  EXPECT_EQ(sorted_ties(around), expected_top) << "five either side reach the whole ladder";
  EXPECT_EQ(mine, 1);

  // A shadowed master is not counted as one.
  EXPECT_EQ(srv().get("/api/leaderboard/master", shade).status, 403);
  EXPECT_EQ(srv().get("/api/rank/master", shade).body["rank"], 0);
}

TEST_P(UploadTest, TheViewAroundADeepPlaceKeepsItsPlaceNumbers) {
  struct Case {
    const char* name;
    std::vector<int> above;  // the ratings of the masters above the caller, at 2400
    std::vector<int64_t> ranks;
  };
  // Twelve separate ratings from 3000 down to 2890, then three masters tied at 2500. With the
  // caller at 2400 that makes fifteen above and place 16.
  std::vector<int> deep;
  for (int i = 0; i < 12; ++i) deep.push_back(3000 - i * 10);
  deep.insert(deep.end(), {2500, 2500, 2500});
  // The window shows the five masters above the caller, but places count from the top of the
  // ladder. In the first case it starts at 2900, place 11, then 2890 at 12 and the three at 2500
  // sharing 13. In the second, eight share place 1 and only five are shown, yet the caller is
  // still 9.
  const std::vector<Case> cases = {
      {"ties_inside_the_window", deep, {11, 12, 13, 13, 13, 16}},
      {"a_tie_across_the_window_edge", std::vector<int>(8, 3000), {1, 1, 1, 1, 1, 9}},
      {"every_master_above_in_the_window", {2600, 2600, 2500}, {1, 1, 3, 4}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous ladder steps down out of the tier.
    for (const Dict& row : rows("player_profiles")) {
      if (dict_str(row, "rank_tier") != "master") continue;
      const Reply demoted =
          srv().patch(std::string(PROFILES) + "/" + dict_str(row, "id"), Dict{{"rank_tier", "diamond"}}, _admin);
      ASSERT_EQ(demoted.status, 200) << demoted.text;
    }
    // One counter runs through all the cases, so user ids never repeat: the first case makes m0 to
    // m14 and then me15.
    for (int rating : c.above) player("m" + std::to_string(n++), Standing{rating, 1000, "master", "M"});
    const std::string me = player("me" + std::to_string(n++), Standing{2400, 1000, "master", "Me"});
    const Reply view = srv().get("/api/leaderboard/master", me);
    ASSERT_EQ(view.status, 200) << view.text;
    // The caller has the lowest rating in each ladder, so its place is the last one expected.
    EXPECT_EQ(view.body["me"]["rank"], c.ranks.back());
    std::vector<int64_t> ranks;
    for (const Dict& row : view.body["around"]) ranks.push_back(dict_int(row, "rank"));
    EXPECT_EQ(ranks, c.ranks);
    // The top list stops at ten: ladders of 16, 9 and 4 masters show 10, 9 and 4 rows.
    EXPECT_EQ(view.body["top"].size(), std::min<size_t>(10, c.above.size() + 1));
    EXPECT_EQ(view.body["top"][0]["rank"], 1);
  }
}

// Whatever path a profile write takes, the next place and board read agree
// with the profiles as they now stand.
TEST_P(UploadTest, MasterReadsFollowEveryKindOfProfileWrite) {
  // Six profiles are the most this test can hold. The check expects both lists to show every
  // master, and the view around a caller reaches only five on each side, so a seventh master could
  // fall outside it.
  const std::vector<std::pair<std::string, Standing>> ladder = {
      {"ash", {2400, 1000, "master", "Ash"}},  {"elm", {2300, 1000, "master", "Elm"}},
      {"fir", {2300, 1000, "master", "Fir"}},  {"oak", {2100, 1000, "master", "Oak"}},
      {"yew", {1900, 1000, "diamond", "Yew"}}, {"ivy", {2000, 1000, "master", "Ivy", true}},
  };
  std::map<std::string, std::string> tokens;
  for (const auto& [user, standing] : ladder) tokens[user] = player(user, standing);
  server::RecordStore& store = srv().server().store();
  const server::CollectionSpec& profiles = *srv().server().schema().find("player_profiles");
  auto profile_id = [&](const std::string& user) {
    for (const Dict& row : rows("player_profiles"))
      if (dict_str(row, "user_id") == user) return dict_str(row, "id");
    return std::string();
  };

  // Places worked out from the rows themselves.
  auto check = [&](const std::string& step) {
    SCOPED_TRACE(step);
    const Dict all = rows("player_profiles");
    auto counted = [](const Dict& row) {
      return dict_str(row, "rank_tier") == "master" && !dict_bool(row, "shadowed");
    };
    // A place is one more than the number of counted masters with a strictly higher rating, which
    // is why equal ratings share a place.
    auto place_of = [&](int64_t rating) {
      int64_t above = 0;
      for (const Dict& row : all) above += counted(row) && dict_int(row, "ranked_mmr") > rating;
      return above + 1;
    };
    for (const Dict& row : all) {
      const std::string user = dict_str(row, "user_id");
      const int64_t expected = counted(row) ? place_of(dict_int(row, "ranked_mmr")) : 0;
      EXPECT_EQ(srv().get("/api/rank/master", tokens[user]).body["rank"], expected) << user;
      const Reply view = srv().get("/api/leaderboard/master", tokens[user]);
      if (expected == 0) {
        EXPECT_EQ(view.status, 403) << user;
        continue;
      }
      // A fatal failure here leaves only this lambda, so the remaining steps still run.
      ASSERT_EQ(view.status, 200) << view.text;
      EXPECT_EQ(view.body["me"], (Dict{{"rank", expected}, {"ranked_mmr", dict_int(row, "ranked_mmr")}})) << user;
      size_t masters = 0;
      for (const Dict& other : all) masters += counted(other);
      for (const char* part : {"top", "around"}) {
        EXPECT_EQ(view.body[part].size(), masters) << user << " " << part;
        for (const Dict& shown : view.body[part])
          EXPECT_EQ(dict_int(shown, "rank"), place_of(dict_int(shown, "ranked_mmr"))) << user << " " << part;
      }
    }
  };
  // Reads every place before the first change. If the server keeps anything from these reads, a
  // write that fails to renew it shows up in a later check.
  check("as made");

  struct Step {
    const char* name;
    const char* user;
    Dict changes;
    // The ways a profile can change: through the HTTP route, directly in the store, in a
    // transaction, in a transaction through the update that hands no row back, and by removal.
    enum { ROUTE, STORE, UNIT_OF_WORK, UNREAD_IN_UNIT, REMOVE } how;
  };
  // The steps build on each other, so their order matters. At 2350 oak moves from place 4 to 2;
  // yew joins at 1900 in place 5 and goes to the top with 2500. Lifting ivy's shadow brings the
  // ladder to six masters, and after the last step yew, ash and ivy remain at 1, 2 and 3.
  const std::vector<Step> steps = {
      {"a rating passes another", "oak", Dict{{"ranked_mmr", 2350}}, Step::ROUTE},
      {"promoted into the tier", "yew", Dict{{"rank_tier", "master"}}, Step::ROUTE},
      {"a settlement's write, not read back", "yew", Dict{{"ranked_mmr", 2500}}, Step::UNREAD_IN_UNIT},
      {"a shadow lifted", "ivy", Dict{{"shadowed", false}}, Step::STORE},
      {"a tie made", "ash", Dict{{"ranked_mmr", 2300}}, Step::UNIT_OF_WORK},
      {"shadowed", "elm", Dict{{"shadowed", true}}, Step::UNIT_OF_WORK},
      {"demoted out of it", "fir", Dict{{"rank_tier", "diamond"}}, Step::STORE},
      {"a profile removed", "oak", Dict(), Step::REMOVE},
  };
  for (const Step& step : steps) {
    const std::string id = profile_id(step.user);
    ASSERT_FALSE(id.empty()) << step.name;
    Dict changes = step.changes;
    // Only the writes made straight to the store use this copy with its own updated time. The
    // route is sent the step's changes as they stand.
    changes["updated"] = server::RecordApi::timestamp_now();
    Dict out;
    switch (step.how) {
      case Step::ROUTE:
        ASSERT_EQ(srv().patch(std::string(PROFILES) + "/" + id, step.changes, _admin).status, 200) << step.name;
        break;
      case Step::STORE:
        ASSERT_EQ(store.update(profiles, id, "", changes, out), server::StoreStatus::OK) << step.name;
        break;
      case Step::UNIT_OF_WORK:
        ASSERT_EQ(
            store.transact([&](server::RecordStore& unit) { return unit.update(profiles, id, "", changes, out); }),
            server::StoreStatus::OK)
            << step.name;
        break;
      case Step::UNREAD_IN_UNIT:
        ASSERT_EQ(
            store.transact([&](server::RecordStore& unit) { return unit.update_unread(profiles, id, "", changes); }),
            server::StoreStatus::OK)
            << step.name;
        break;
      case Step::REMOVE:
        ASSERT_EQ(store.remove(profiles, id, ""), server::StoreStatus::OK) << step.name;
        break;
    }
    check(step.name);
  }
}

// A profile the store holds with a fractional rating is still placed the way
// the store compares ratings.
TEST_P(UploadTest, AFractionalRatingIsPlacedAsTheStoreComparesIt) {
  const std::string me = player("me", Standing{2000, 1000, "master", "Me"});
  player("above", Standing{2100, 1000, "master", "Above"});
  player("near", Standing{2000, 1000, "master", "Near"});
  // The place is read before the fractional write, so the later reads also show that the change is
  // noticed. One master is above and Near is tied, which gives 2.
  ASSERT_EQ(srv().get("/api/rank/master", me).body["rank"], 2);
  for (const Dict& row : rows("player_profiles")) {
    if (dict_str(row, "user_id") != "near") continue;
    Dict out;
    ASSERT_EQ(srv().server().store().update(*srv().server().schema().find("player_profiles"), dict_str(row, "id"), "",
                                            Dict{{"ranked_mmr", 2000.5}}, out),
              server::StoreStatus::OK);
  }
  // If the rating were cut to a whole number, Near would still be tied at 2000 and the place would
  // stay 2.
  EXPECT_EQ(srv().get("/api/rank/master", me).body["rank"], 3) << "2000.5 is above 2000";
  EXPECT_EQ(srv().get("/api/leaderboard/master", me).body["me"]["rank"], 3);
}

// An operator's correction of a profile's user data moves its rank columns
// as a player's write would, so the master ladder sees it at once.
TEST_P(UploadTest, AnOperatorsProfileWriteMovesItsRankColumns) {
  const std::string me = player("me", Standing{2000, 1000, "master", "Me"});
  ASSERT_EQ(srv().get("/api/rank/master", me).body["rank"], 1);
  auto row_of = [&](const std::string& user) {
    for (const Dict& row : rows("player_profiles"))
      if (dict_str(row, "user_id") == user) return row;
    return Dict();
  };
  // Made by an operator: the columns come from the user data alone.
  const Reply made = srv().post(
      PROFILES, Dict{{"user_id", "elm"}, {"user_data", Dict{{"rank_tier", "master"}, {"ranked_mmr", 2300}}}}, _admin);
  ASSERT_EQ(made.status, 200) << made.text;
  EXPECT_EQ(row_of("elm")["rank_tier"], "master");
  EXPECT_EQ(row_of("elm")["ranked_mmr"], 2300);
  EXPECT_EQ(srv().get("/api/rank/master", me).body["rank"], 2);

  struct Case {
    const char* what;
    Dict user_data;
    const char* tier;
    int64_t rating;
    int64_t my_rank;
  };
  // The cases change the same row in turn, seen from a master at 2000. At 1900 elm is below, so
  // the place is 1; at 2500 but diamond it does not count, so still 1; at 2500 and master again it
  // is above, so 2.
  const Case cases[] = {
      {"a rating corrected", Dict{{"rank_tier", "master"}, {"ranked_mmr", 1900}}, "master", 1900, 1},
      {"stepped down out of the tier", Dict{{"rank_tier", "diamond"}, {"ranked_mmr", 2500}}, "diamond", 2500, 1},
      {"back above", Dict{{"rank_tier", "master"}, {"ranked_mmr", 2500}}, "master", 2500, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only user_data is sent. The tier and rating columns checked below, in the answer and in the
    // stored row, must have been taken from it.
    const Reply patched = srv().patch(std::string(PROFILES) + "/" + srv().record_id(made),
                                      Dict{{"user_data", c.user_data}}, _admin);
    ASSERT_EQ(patched.status, 200) << patched.text;
    EXPECT_EQ(patched.body["rank_tier"], c.tier);
    EXPECT_EQ(patched.body["ranked_mmr"], c.rating);
    EXPECT_EQ(row_of("elm")["ranked_mmr"], c.rating);
    EXPECT_EQ(srv().get("/api/rank/master", me).body["rank"], c.my_rank);
  }
}

}  // namespace
}  // namespace kelvari::testkit
