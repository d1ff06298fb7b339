// Hostile query texts change nothing, and a restart keeps every write that
// was answered.

#include <httplib.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "server/server_fixture.h"

namespace kelvari::testkit {
namespace {

TEST_P(ServerTest, InjectionAttemptsAreRefusedAndChangeNothing) {
  std::string token = srv().make_player("p1");
  for (int round = 1; round <= 3; ++round)
    ASSERT_EQ(srv().post("/api/collections/teams/records", {{"user_id", "p1"}, {"round", round}}, token).status, 200);

  const std::vector<std::pair<std::string, std::string>> refused[] = {
      {{"filter", "user_id='x' OR 1=1"}},
      {{"filter", "user_id='x'; DROP TABLE teams; --"}},
      {{"filter", "user_id='x' -- '"}},
      {{"filter", "user_id='x' /* */"}},
      {{"filter", "user_id='') OR ('1'='1"}},
      {{"filter", "\"round\"=1"}},
      {{"filter", "round\"=1 OR \"a=1"}},
      {{"filter", "round--=1"}},
      {{"filter", "team_data.a'b=1"}},
      {{"filter", "owner='x'"}},  // internal columns are no fields
      {{"filter", "password_hash!=''"}},
      {{"filter", "sqlite_master.name!=''"}},
      {{"sort", "round;DROP TABLE teams"}},
      {{"sort", "-round--"}},
      {{"sort", "(SELECT 1)"}},
      {{"sort", "team_data.x') --"}},
      {{"fields", "id,\"round\""}},
      {{"fields", "round;--"}},
  };
  for (const auto& params : refused) {
    Reply reply = srv().list("teams", params, token);
    EXPECT_EQ(reply.status, 400) << params[0].second << " -> " << reply.text;
  }
  // Quotes and comment markers inside a quoted value are only text.
  const std::string escaped[] = {"user_id='x\\' OR \\'1\\'=\\'1'", "user_id='x\\'; DROP TABLE teams; --'",
                                 "user_id='/* -- */'", "team_data.x='\\\\'"};
  for (const auto& filter : escaped) {
    Reply reply = srv().list("teams", {{"filter", filter}}, token);
    EXPECT_EQ(reply.status, 200) << filter << " -> " << reply.text;
    EXPECT_EQ(dict_int(reply.body, "totalItems"), 0) << filter;
  }
  EXPECT_EQ(dict_int(srv().list("teams", {}, token).body, "totalItems"), 3);

  // Values with quotes are stored and found as they are.
  const std::string tricky = "O'Brien\\\"; --";
  std::string bob = srv().make_player(tricky);
  ASSERT_EQ(srv().post("/api/collections/teams/records", {{"user_id", tricky}, {"round", 9}}, bob).status, 200);
  std::string quoted;
  for (char c : tricky) {
    if (c == '\\' || c == '\'') quoted.push_back('\\');
    quoted.push_back(c);
  }
  Reply found = srv().list("teams", {{"filter", "user_id='" + quoted + "'"}}, token);
  ASSERT_EQ(dict_int(found.body, "totalItems"), 1) << found.text;
  EXPECT_EQ(found.body["items"][0]["user_id"], tricky);
}

TEST_P(ServerTest, RestartKeepsEveryAnsweredWrite) {
  std::string token = srv().make_player("p1");
  std::vector<std::string> ids;
  for (int i = 0; i < 20; ++i) {
    Reply made = srv().post("/api/collections/run_ledger/records",
                            {{"user_id", "p1"}, {"run_id", "r" + std::to_string(i)}, {"round", i}}, token);
    ASSERT_EQ(made.status, 200);
    ids.push_back(srv().record_id(made));
  }
  ASSERT_EQ(srv().patch("/api/collections/run_ledger/records/" + ids[3], {{"round", 33}}, token).status, 200);
  ASSERT_EQ(srv().del("/api/collections/run_ledger/records/" + ids[4], token).status, 204);

  restart();

  // The token still holds: the secret was kept in the data folder.
  Reply all = srv().list("run_ledger", {{"perPage", "100"}, {"sort", "created"}}, token);
  ASSERT_EQ(all.status, 200) << all.text;
  EXPECT_EQ(dict_int(all.body, "totalItems"), 19);
  EXPECT_EQ(srv().get("/api/collections/run_ledger/records/" + ids[3], token).body["round"], 33);
  EXPECT_EQ(srv().get("/api/collections/run_ledger/records/" + ids[4], token).status, 404);
  EXPECT_EQ(srv().get("/api/collections/run_ledger/records/" + ids[19], token).body["run_id"], "r19");
  // The uniqueness rules came back with the tables.
  EXPECT_EQ(srv().post("/api/collections/run_ledger/records", {{"user_id", "p1"}, {"run_id", "r0"}}, token).status,
            400);
}

TEST_P(ServerTest, StoppingUnderLoadLosesNoAnsweredWrite) {
  std::string token = srv().make_player("p1");
  std::mutex mutex;
  std::vector<std::string> answered;
  TeamRowWriters writers(srv().port(), token, 8, [&](int, const Dict&, const httplib::Result& res) {
    if (!res) return false;  // the listener is gone
    Dict body;
    if (res->status == 200 && parse_json(res->body, body)) {
      std::lock_guard lock(mutex);
      answered.push_back(dict_str(body, "id"));
    }
    return true;
  });
  EXPECT_TRUE(wait_until([&] {
    std::lock_guard lock(mutex);
    return answered.size() > 20;
  }));
  srv().stop();
  writers.stop();
  ASSERT_FALSE(answered.empty());

  restart();
  for (const auto& id : answered) ASSERT_EQ(srv().get("/api/collections/teams/records/" + id, token).status, 200) << id;
}

// The server killed outright in the middle of a write load: every write it
// answered 2xx is there after a restart, and whole.
TEST_P(ServerTest, AKilledServerKeepsEveryAnsweredWrite) {
  std::string token = srv().make_player("p1");
  int port = 0;
  const pid_t child = fork_server(port);
  ASSERT_GT(child, 0);

  std::mutex mutex;
  std::vector<std::pair<std::string, Dict>> answered;
  TeamRowWriters writers(port, token, 8, [&](int, const Dict& row, const httplib::Result& res) {
    if (!res) return false;  // the server is gone
    Dict body;
    if (res->status == 200 && parse_json(res->body, body)) {
      std::lock_guard lock(mutex);
      answered.emplace_back(dict_str(body, "id"), row);
    }
    return true;
  });
  // Killed in the middle of the load, once enough of it was answered.
  EXPECT_TRUE(wait_until([&] {
    std::lock_guard lock(mutex);
    return answered.size() > 40;
  }));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  writers.join();
  ASSERT_GT(answered.size(), 20u);

  restart();
  for (const auto& [id, sent] : answered) {
    Reply row = srv().get("/api/collections/teams/records/" + id, token);
    ASSERT_EQ(row.status, 200) << id;
    EXPECT_EQ(row.body["round"], sent["round"]);
    EXPECT_EQ(row.body["run_id"], sent["run_id"]);
    EXPECT_EQ(row.body["team_data"], sent["team_data"]);
  }
}

TEST_P(ServerTest, WritesCommittedTogetherRefuseOnlyTheirOwnConflicts) {
  std::string token = srv().make_player("p1");
  // Every run id is sent twice from different threads at about the same
  // time, so that duplicates land in the same shared commit.
  constexpr int THREADS = 16, RUNS = 80;
  std::atomic<int> made{0}, refused{0}, other{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < THREADS; ++w) {
    writers.emplace_back([&, w] {
      for (int run = w % (THREADS / 2); run < RUNS; run += THREADS / 2) {
        Dict row = {{"user_id", "p1"}, {"run_id", "r" + std::to_string(run)}, {"round", w}};
        int status = srv().post("/api/collections/run_ledger/records", row, token).status;
        (status == 200 ? made : status == 400 ? refused : other)++;
      }
    });
  }
  for (auto& t : writers) t.join();
  EXPECT_EQ(made.load(), RUNS);
  EXPECT_EQ(refused.load(), RUNS);
  EXPECT_EQ(other.load(), 0);
  restart();
  Reply all = srv().list("run_ledger", {{"perPage", "500"}}, token);
  EXPECT_EQ(dict_int(all.body, "totalItems"), RUNS);
}

class AccessLogTest : public ServerTest {};
KELVARI_ON_EVERY_STORE(AccessLogTest);

TEST_P(AccessLogTest, NamesEachRequestWithoutSecrets) {
  LogCapture capture;
  TestServer& srv = start([](server::ServerConfig& c) { c.access_log = true; });
  std::string token = srv.make_account("kim", "hunter2 hunter2");
  Reply listed = srv.list("users", {{"filter", "username='kim'"}}, token);
  ASSERT_EQ(listed.status, 200);
  srv.stop();  // the last line is written before the answer's connection closes

  EXPECT_TRUE(capture.contains("Access: method=GET path=/api/collections/users/records status=200"));
  EXPECT_TRUE(capture.contains("Access: method=POST path=/api/collections/users/auth-with-password status=200"));
  for (const auto& line : capture.lines()) {
    EXPECT_EQ(line.text.find(token.substr(token.rfind('.') + 1)), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("hunter2"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("username"), std::string::npos) << line.text;
  }
}

// Fields added to the schema later, on tables that hold rows.
class SchemaChangeTest : public ServerTest {};
KELVARI_ON_EVERY_STORE(SchemaChangeTest);

TEST_P(SchemaChangeTest, NewFieldsBecomeColumnsOfExistingTables) {
  ASSERT_EQ(srv().post("/api/collections/seasons/records", {{"number", 1}}, srv().make_admin_account("ops")).status,
            200);
  std::string schema(server::builtin_schema_text());
  size_t at = schema.find(R"({"name": "status", "type": "text"})");
  ASSERT_NE(at, std::string::npos);
  schema.insert(at, R"({"name": "motto", "type": "text"}, )");
  ASSERT_TRUE(write_file_atomic(_dir / "schema.json", schema));
  TestServer& srv = start([&](server::ServerConfig& c) { c.schema_path = _dir / "schema.json"; });
  Reply seasons = srv.list("seasons", {{"filter", "motto=''"}});
  ASSERT_EQ(seasons.status, 200) << seasons.text;
  EXPECT_EQ(dict_int(seasons.body, "totalItems"), 1);
  // The new column takes values, and the rows made before keep theirs.
  std::string admin = srv.make_admin_account("ops2");
  ASSERT_EQ(srv.post("/api/collections/seasons/records", {{"number", 2}, {"motto", "onward"}}, admin).status, 200);
  Reply found = srv.list("seasons", {{"filter", "motto='onward'"}});
  ASSERT_EQ(dict_int(found.body, "totalItems"), 1) << found.text;
  EXPECT_EQ(found.body["items"][0]["number"], 2);
  EXPECT_EQ(dict_int(srv.list("seasons", {{"filter", "number=1"}}).body, "totalItems"), 1);
}

// A player's rows are read by owner in row order. With the owner alone in
// its index, the generic plan of a one-row read walked the row-order index
// testing each row's owner (a cost that grows with the table, seen on the
// profiles of a busy database): the owner's index holds the row order too,
// and one made by an earlier server gives way to it.
TEST_P(SchemaChangeTest, AnOwnersRowsComeInRowOrderFromTheOwnersIndex) {
  if (_postgres.empty()) GTEST_SKIP() << "the plan is PostgreSQL's";
  PGconn* db = PQconnectdb(_postgres.c_str());
  ASSERT_EQ(PQstatus(db), CONNECTION_OK) << PQerrorMessage(db);
  auto run = [&](const std::string& sql) {
    PGresult* res = PQexec(db, sql.c_str());
    std::string out;
    for (int row = 0; row < PQntuples(res); ++row) out += std::string(PQgetvalue(res, row, 0)) + "\n";
    const bool ok = PQresultStatus(res) == PGRES_TUPLES_OK || PQresultStatus(res) == PGRES_COMMAND_OK;
    PQclear(res);
    EXPECT_TRUE(ok) << sql << ": " << PQerrorMessage(db);
    return out;
  };
  // Thirty owners' boards, each owner's made together, and the index an
  // earlier server made.
  run("INSERT INTO teams (id, owner, user_id, round) SELECT 'r' || i, 'owner' || (i / 100), 'bulk' || (i / 100), "
      "i % 20 FROM generate_series(0, 2999) AS i");
  run("CREATE INDEX ix_teams_owner ON teams (owner NULLS FIRST)");
  run("ANALYZE teams");
  restart();
  EXPECT_EQ(run("SELECT indexname FROM pg_indexes WHERE tablename = 'teams' AND indexname LIKE 'ix_teams_owner%'"),
            "ix_teams_owner__row\n");

  run("SET plan_cache_mode = force_generic_plan");
  run("PREPARE mine(text) AS SELECT id FROM teams WHERE owner = $1 ORDER BY _row LIMIT 1");
  const std::string plan = run("EXPLAIN EXECUTE mine('owner29')");
  EXPECT_NE(plan.find("ix_teams_owner__row"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("Sort"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("Filter"), std::string::npos) << plan;
  EXPECT_EQ(run("EXECUTE mine('owner29')"), "r2900\n");
  PQfinish(db);

  // The server's own reads by owner answer as before.
  std::string token = srv().make_player("p1");
  ASSERT_EQ(srv().post("/api/collections/teams/records", {{"user_id", "p1"}, {"round", 1}}, token).status, 200);
  Reply mine = srv().list("teams", {{"filter", "user_id='p1'"}}, token);
  EXPECT_EQ(dict_int(mine.body, "totalItems"), 1) << mine.text;
}

// A connection of the test's own to its database, as another client would hold one.
class Sql {
 public:
  explicit Sql(const std::string& conninfo) : _db(PQconnectdb(conninfo.c_str())) {
    EXPECT_EQ(PQstatus(_db), CONNECTION_OK) << PQerrorMessage(_db);
  }
  ~Sql() { PQfinish(_db); }
  Sql(const Sql&) = delete;
  Sql& operator=(const Sql&) = delete;
  // The first column of every row, one a line.
  std::string run(const std::string& sql) {
    PGresult* res = PQexec(_db, sql.c_str());
    std::string out;
    for (int row = 0; row < PQntuples(res); ++row) out += std::string(PQgetvalue(res, row, 0)) + "\n";
    const bool ok = PQresultStatus(res) == PGRES_TUPLES_OK || PQresultStatus(res) == PGRES_COMMAND_OK;
    PQclear(res);
    EXPECT_TRUE(ok) << sql << ": " << PQerrorMessage(_db);
    return out;
  }
  bool someone_waits() { return run("SELECT count(*) FROM pg_locks WHERE NOT granted") != "0\n"; }

 private:
  PGconn* _db;
};

// A rolling restart: a server starting beside one that serves. On an
// up-to-date schema it takes no lock any writer holds up, and the live
// server's writes all go through, whatever the number of starts.
TEST_P(SchemaChangeTest, AStartOnAnUpToDateSchemaWaitsForNoWriter) {
  if (_postgres.empty()) GTEST_SKIP() << "one server per SQLite file";
  Sql writer(_postgres), watcher(_postgres);
  std::string tables;
  for (const auto& spec : srv().server().schema().collections())
    tables += (tables.empty() ? "\"" : ", \"") + spec.name + "\"";
  // An open write on every table holds the lock each write takes.
  writer.run("BEGIN");
  writer.run("LOCK TABLE " + tables + " IN ROW EXCLUSIVE MODE");
  TempDir other_dir;
  std::atomic<bool> started{false};
  std::unique_ptr<TestServer> other;
  std::thread starting([&] {
    other = std::make_unique<TestServer>(other_dir.path(), with_store());
    started = true;
  });
  bool waited = false;
  while (!started && !waited) {
    waited = watcher.someone_waits();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  writer.run("ROLLBACK");  // lets a start that waited go on
  starting.join();
  EXPECT_FALSE(waited) << "the start waited for a lock of the writer";
  EXPECT_EQ(other->get("/api/health").status, 200);
  other.reset();

  const std::string token = srv().make_player("p1");
  std::mutex mutex;
  std::vector<std::string> failures;
  std::atomic<int> stored{0};
  TeamRowWriters writers(srv().port(), token, 4, [&](int, const Dict&, const httplib::Result& answer) {
    if (answer && answer->status == 200) {
      ++stored;
      return true;
    }
    std::lock_guard lock(mutex);
    failures.push_back(answer ? std::to_string(answer->status) + " " + answer->body : "no answer");
    return true;
  });
  for (int i = 0; i < 10; ++i) {
    TestServer restarted(other_dir.path(), with_store());
    EXPECT_EQ(restarted.get("/api/health").status, 200) << "start " << i;
  }
  writers.stop();
  EXPECT_GT(stored.load(), 0);
  EXPECT_EQ(failures, std::vector<std::string>{});
}

// A start that has a change to make and meets a busy table lets go of its
// lock request between tries (the live server's requests never queue
// behind it for long), and makes the change once the table is free.
TEST_P(SchemaChangeTest, AChangeMeetingABusyTableTriesAgainUntilItIsFree) {
  if (_postgres.empty()) GTEST_SKIP() << "one server per SQLite file";
  std::string schema(server::builtin_schema_text());
  const size_t at = schema.find(R"({"name": "status", "type": "text"})");
  ASSERT_NE(at, std::string::npos);
  schema.insert(at, R"({"name": "motto", "type": "text"}, )");
  ASSERT_TRUE(write_file_atomic(_dir / "schema.json", schema));
  Sql writer(_postgres), watcher(_postgres);
  writer.run("BEGIN");
  writer.run("LOCK TABLE \"seasons\" IN ROW EXCLUSIVE MODE");
  TempDir other_dir;
  std::atomic<bool> started{false};
  std::unique_ptr<TestServer> other;
  std::thread starting([&] {
    other = std::make_unique<TestServer>(other_dir.path(), with_store([&](server::ServerConfig& c) {
                                           c.schema_path = _dir / "schema.json";
                                           c.schema_lock_timeout_ms = 20;
                                         }));
    started = true;
  });
  // Waiting, then not, then waiting again: each try gave up its place.
  int changes = 0;
  bool before = false;
  for (int polls = 0; polls < 5000 && changes < 3 && !started; ++polls) {
    const bool now = watcher.someone_waits();
    changes += now != before;
    before = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(started.load()) << "the change did not wait for the busy table";
  EXPECT_GE(changes, 3) << "the start waited without letting go";
  writer.run("ROLLBACK");
  starting.join();
  Reply seasons = other->list("seasons", {{"filter", "motto=''"}});
  EXPECT_EQ(seasons.status, 200) << seasons.text;
  EXPECT_EQ(watcher.run("SELECT column_name FROM information_schema.columns WHERE table_name = 'seasons' AND "
                        "column_name = 'motto'"),
            "motto\n");
}

TEST(ServerSchema, RefusesBrokenSchemas) {
  const char* cases[] = {
      "not json",
      R"({"collections": [{"name": "a b"}]})",
      R"({"collections": [{"name": "x", "fields": [{"name": "id"}]}]})",
      R"({"collections": [{"name": "x", "fields": [{"name": "f", "type": "blob"}]}]})",
      R"({"collections": [{"name": "x", "unique": [["nope"]]}]})",
      R"({"collections": [{"name": "x", "rules": {"list": "everyone"}}]})",
      R"({"collections": [{"name": "x"}, {"name": "x"}]})",
      R"({"collections": [{"name": "x", "auth": true}]})",
      R"({"collections": [{"name": "x", "identity_field": "nope"}]})",
      R"({"collections": [{"name": "x", "fields": [{"name": "f", "max_bytes": 0}]}]})",
      R"({"collections": [{"name": "x", "fields": [{"name": "f", "type": "number", "max_bytes": 8}]}]})",
  };
  for (const char* text : cases) {
    server::Schema schema;
    std::string error;
    EXPECT_FALSE(schema.load(text, error)) << text;
    EXPECT_FALSE(error.empty());
  }
  server::Schema builtin;
  std::string error;
  EXPECT_TRUE(builtin.load(server::builtin_schema_text(), error)) << error;
  for (const char* name : {"users", "server_config", "saves", "run_ledger", "player_profiles", "teams", "teams_ranked",
                           "team_stats", "seasons", "trainer_selections", "run_results"})
    EXPECT_NE(builtin.find(name), nullptr) << name;
}

// Only where a player may hold rows is anything looked up by its owner (and
// indexed for it): a collection only the server writes has none to find.
TEST(ServerSchema, PlayersOwnRowsWhereTheyMayCreateThemOrARuleLooksAtTheOwner) {
  const struct {
    const char* rules;
    bool players_own;
  } cases[] = {
      {R"({})", false},
      {R"({"list": "public", "view": "public"})", false},
      {R"({"create": "auth"})", true},
      {R"({"create": "public"})", true},
      {R"({"create": "owner", "list": "owner"})", true},
      {R"({"list": "owner"})", true},
      {R"({"delete": "owner"})", true},
  };
  for (const auto& c : cases) {
    server::Schema schema;
    std::string error;
    ASSERT_TRUE(schema.load(std::string(R"({"collections": [{"name": "x", "rules": )") + c.rules + "}]}", error))
        << error;
    EXPECT_EQ(schema.find("x")->players_own_rows(), c.players_own) << c.rules;
  }
  server::Schema builtin;
  std::string error;
  ASSERT_TRUE(builtin.load(server::builtin_schema_text(), error)) << error;
  for (const char* name : {"saves", "run_ledger", "player_profiles", "teams", "team_stats", "run_results"})
    EXPECT_TRUE(builtin.find(name)->players_own_rows()) << name;
  for (const char* name : {"run_ledger_history", "settled_runs", "battle_inputs", "battle_uploads", "users"})
    EXPECT_FALSE(builtin.find(name)->players_own_rows()) << name;
}

}  // namespace

}  // namespace kelvari::testkit
