// Who may read and write which rows: owners, other players, visitors without
// a token and administrators.

#include "server/server_fixture.h"

namespace kelvari::testkit {
namespace {

class AccessTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    _alice = srv().make_player("alice");
    _bob = srv().make_player("bob");
  }
  std::string _alice, _bob;
};

TEST_P(AccessTest, PrivateRowsAreTheOwnersAlone) {
  Reply made =
      srv().post("/api/collections/saves/records", {{"user_id", "alice"}, {"run_data", {{"round", 4}}}}, _alice);
  ASSERT_EQ(made.status, 200) << made.text;
  std::string path = "/api/collections/saves/records/" + srv().record_id(made);

  // Someone else's row looks exactly like a missing one.
  EXPECT_EQ(srv().get(path, _bob).status, 404);
  EXPECT_EQ(srv().patch(path, {{"run_data", {{"round", 0}}}}, _bob).status, 404);
  EXPECT_EQ(srv().del(path, _bob).status, 404);
  EXPECT_EQ(dict_int(srv().list("saves", {{"filter", "user_id='alice'"}}, _bob).body, "totalItems"), 0);

  // Without a token private collections answer 401, never an empty list.
  EXPECT_EQ(srv().list("saves", {{"filter", "user_id='alice'"}}).status, 401);
  EXPECT_EQ(srv().get(path).status, 401);
  EXPECT_EQ(srv().post("/api/collections/saves/records", {{"user_id", "alice"}}).status, 401);
  EXPECT_EQ(srv().patch(path, {{"run_data", {}}}).status, 401);
  EXPECT_EQ(srv().del(path).status, 401);

  // Nothing of that reached the row.
  Reply own = srv().get(path, _alice);
  ASSERT_EQ(own.status, 200);
  EXPECT_EQ(own.body["run_data"]["round"], 4);
  EXPECT_EQ(dict_int(srv().list("saves", {{"filter", "user_id='alice'"}}, _alice).body, "totalItems"), 1);
  EXPECT_EQ(srv().del(path, _alice).status, 204);
}

TEST_P(AccessTest, WritesMustCarryTheAccountsOwnUserId) {
  // bob cannot write rows under alice's id, nor move his own row to it, nor
  // write boards under a bot's id.
  EXPECT_EQ(srv().post("/api/collections/saves/records", {{"user_id", "alice"}}, _bob).status, 403);
  EXPECT_EQ(srv().post("/api/collections/teams/records", {{"user_id", "bot_rnd1_0_1"}, {"round", 1}}, _bob).status,
            403);
  Reply own = srv().post("/api/collections/player_profiles/records", {{"user_id", "bob"}}, _bob);
  ASSERT_EQ(own.status, 200);
  EXPECT_EQ(srv()
                .patch("/api/collections/player_profiles/records/" + srv().record_id(own), {{"user_id", "alice"}}, _bob)
                .status,
            403);
  EXPECT_EQ(dict_int(srv().list("saves", {}, _alice).body, "totalItems"), 0);
}

// An anonymous account named after a bot-like id would pass the digest check; ids holding "bot_" anywhere
// are the bot generator's alone, so the pool queries' "contains bot_" tells bots from players.
TEST_P(AccessTest, NoPlayerAccountActsForABotLikeId) {
  for (const std::string id : {"bot_rnd1_0_1", "my_bot_7", "robot_"}) {
    SCOPED_TRACE(id);
    const std::string token = srv().make_player(id);
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(srv().post("/api/collections/teams/records", {{"user_id", id}, {"round", 1}}, token).status, 403);
    EXPECT_EQ(srv().post("/api/collections/saves/records", {{"user_id", id}}, token).status, 403);
  }
  // Ids that merely resemble one are players as ever.
  const std::string token = srv().make_player("bo_t");
  EXPECT_EQ(srv().post("/api/collections/teams/records", {{"user_id", "bo_t"}, {"round", 1}}, token).status, 200);
}

TEST_P(AccessTest, FieldsOnlyTheServerWritesIgnoreClients) {
  Reply made = srv().post("/api/collections/teams/records",
                          {{"user_id", "alice"}, {"round", 2}, {"quarantined", false}}, _alice);
  ASSERT_EQ(made.status, 200);
  EXPECT_EQ(made.body["quarantined"], nullptr);
  Reply profile = srv().post("/api/collections/player_profiles/records",
                             {{"user_id", "alice"}, {"rank_tier", "master"}, {"ranked_mmr", 9999}}, _alice);
  EXPECT_EQ(profile.body["rank_tier"], nullptr);
  EXPECT_EQ(profile.body["ranked_mmr"], nullptr);

  std::string admin = srv().make_admin_account("overseer");
  Reply quarantined =
      srv().patch("/api/collections/teams/records/" + srv().record_id(made), {{"quarantined", true}}, admin);
  ASSERT_EQ(quarantined.status, 200) << quarantined.text;
  EXPECT_EQ(quarantined.body["quarantined"], true);
}

TEST_P(AccessTest, OtherPlayersProfilesShowOnlyPublicFields) {
  Dict data = {{"display_name", "Alice"}, {"runs_won", 3}, {"settled_run_ids", {"r1"}}, {"email", "a@x"}};
  Reply made =
      srv().post("/api/collections/player_profiles/records", {{"user_id", "alice"}, {"user_data", data}}, _alice);
  ASSERT_EQ(made.status, 200);
  EXPECT_EQ(made.body["user_data"]["email"], "a@x");
  EXPECT_EQ(made.body["user_data"]["runs_won"], 0) << "the server's own count";

  Reply seen = srv().list("player_profiles", {{"filter", "user_id='alice'"}}, _bob);
  ASSERT_EQ(seen.status, 200) << seen.text;
  Dict row = seen.body["items"][0];
  EXPECT_EQ(row["user_data"],
            Dict::parse(R"({"display_name":"Alice","ranked_mmr":1000,"runs_won":0,"games_played":0})"));
  EXPECT_EQ(row["user_id"], "alice");
  EXPECT_FALSE(row.contains("created"));
  // The display-name page of the opponent names.
  Reply names =
      srv().list("player_profiles",
                 {{"perPage", "50"}, {"skipTotal", "1"}, {"page", "1"}, {"fields", "user_data.display_name"}}, _bob);
  EXPECT_EQ(names.body["items"][0], Dict::parse(R"({"user_data":{"display_name":"Alice"}})"));
  // Hidden fields cannot be probed through filters or sorts either.
  EXPECT_EQ(srv().list("player_profiles", {{"filter", "user_data.email='a@x'"}}, _bob).status, 400);
  EXPECT_EQ(srv().list("player_profiles", {{"sort", "user_data.email"}}, _bob).status, 400);
  // The owner reads the whole row, but may not probe hidden fields either, as
  // the filter runs over everyone's rows.
  EXPECT_EQ(srv().list("player_profiles", {{"filter", "user_data.email='a@x'"}}, _alice).status, 400);
  Reply own = srv().list("player_profiles", {{"filter", "user_id='alice'"}}, _alice);
  ASSERT_EQ(own.status, 200);
  EXPECT_EQ(own.body["items"][0]["user_data"], made.body["user_data"]) << "the whole row, hidden fields included";
}

TEST_P(AccessTest, AdministratorsManageWhatPlayersCannot) {
  std::string admin = srv().make_admin_account("overseer");
  // Bot boards, and clearing them.
  Reply bot = srv().post("/api/collections/teams/records", {{"user_id", "bot_rnd1_0_1"}, {"round", 1}}, admin);
  ASSERT_EQ(bot.status, 200) << bot.text;
  Reply human = srv().post("/api/collections/teams/records", {{"user_id", "alice"}, {"round", 1}}, _alice);
  std::string bot_path = "/api/collections/teams/records/" + srv().record_id(bot);
  std::string human_path = "/api/collections/teams/records/" + srv().record_id(human);
  EXPECT_EQ(srv().del(bot_path, _bob).status, 404);
  EXPECT_EQ(srv().del(human_path, _bob).status, 404);
  EXPECT_EQ(srv().del(bot_path, admin).status, 204);
  EXPECT_EQ(srv().get(human_path, _bob).status, 200);  // boards are readable by every player

  // The server configuration row: public to read, admin to write, one row.
  EXPECT_EQ(srv().post("/api/collections/server_config/records", {{"maintenance", true}}, _alice).status, 403);
  Reply config =
      srv().post("/api/collections/server_config/records", {{"maintenance", false}, {"message", "hi"}}, admin);
  ASSERT_EQ(config.status, 200) << config.text;
  EXPECT_EQ(srv().post("/api/collections/server_config/records", {{"maintenance", true}}, admin).status, 400);
  Reply probe = srv().list("server_config", {{"perPage", "1"}});
  ASSERT_EQ(probe.status, 200);
  EXPECT_EQ(probe.body["items"][0]["message"], "hi");

  // Analytics are written by players and read by administrators only.
  EXPECT_EQ(srv().post("/api/collections/run_results/records", {{"trainer_id", "ace"}, {"wins", 4}}, _alice).status,
            200);
  EXPECT_EQ(srv().post("/api/collections/run_results/records", {{"trainer_id", "ace"}}).status, 401);
  EXPECT_EQ(srv().list("run_results", {}, _alice).status, 403);
  EXPECT_EQ(dict_int(srv().list("run_results", {}, admin).body, "totalItems"), 1);
  // Admins see every private row too.
  srv().post("/api/collections/saves/records", {{"user_id", "alice"}}, _alice);
  EXPECT_EQ(dict_int(srv().list("saves", {}, admin).body, "totalItems"), 1);
}

TEST_P(AccessTest, AccountsSeeOnlyThemselves) {
  Reply list = srv().list("users", {}, _alice);
  ASSERT_EQ(list.status, 200);
  ASSERT_EQ(dict_array(list.body, "items").size(), 1u);
  EXPECT_EQ(list.body["items"][0]["username"], anonymous_username("alice"));
  EXPECT_FALSE(list.body["items"][0].contains("password_hash"));
  EXPECT_EQ(srv().list("users", {}).status, 401);
  EXPECT_EQ(srv().list("_admins", {}, _alice).status, 404);
  EXPECT_EQ(srv().list("no_such_thing", {}, _alice).status, 404);
  // Roles are not the players' to give.
  std::string id = dict_str(list.body["items"][0], "id");
  EXPECT_EQ(srv().patch("/api/collections/users/records/" + id, {{"role", "admin"}}, _alice).status, 403);
}

TEST_P(AccessTest, BadTokensAnswer401EverywhereButHealth) {
  std::string forged = _alice;
  forged.back() = forged.back() == 'A' ? 'B' : 'A';
  for (const std::string& token : {forged, std::string("not-a-token"), std::string("a.b.c")}) {
    EXPECT_EQ(srv().list("server_config", {}, token).status, 401) << token;
    EXPECT_EQ(srv().list("saves", {}, token).status, 401) << token;
    EXPECT_EQ(srv().post("/api/collections/users/auth-refresh", Dict::object(), token).status, 401) << token;
  }
  EXPECT_EQ(srv().get("/api/health", forged).status, 200);
}

}  // namespace
KELVARI_ON_EVERY_STORE(AccessTest);

}  // namespace kelvari::testkit
