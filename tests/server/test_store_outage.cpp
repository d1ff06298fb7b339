// PostgreSQL going away under load: the server answers 503 (with a hint when
// to come back) instead of 500 or a 2xx for what was never committed, and
// serves again by itself once the database is back.

#include <httplib.h>
#include <libpq-fe.h>

#include <atomic>
#include <map>
#include <mutex>

#include "server/pg_cluster.h"
#include "server/server_fixture.h"

namespace kelvari::testkit {
namespace {

class StoreOutageTest : public ServerTest {};

// Commits must reach the WAL before they are answered, so that an immediate
// stop keeps every one (the test cluster relaxes this for speed).
void require_synchronous_commit(const std::string& conninfo) {
  PGconn* db = PQconnectdb(conninfo.c_str());
  ASSERT_EQ(PQstatus(db), CONNECTION_OK) << PQerrorMessage(db);
  PGresult* res = PQexec(db,
                         "DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET synchronous_commit = on', "
                         "current_database()); END $$");
  EXPECT_EQ(PQresultStatus(res), PGRES_COMMAND_OK) << PQerrorMessage(db);
  PQclear(res);
  PQfinish(db);
}

TEST_P(StoreOutageTest, ALostDatabaseAnswers503AndServesAgainWhenItIsBack) {
  std::string why;
  PgCluster* cluster = PgCluster::shared(why);
  ASSERT_NE(cluster, nullptr) << why;
  require_synchronous_commit(_postgres);
  restart();  // connections made after the change

  std::string token = srv().make_player("p1");
  Reply first = srv().post("/api/collections/teams/records", {{"user_id", "p1"}, {"round", 0}}, token);
  ASSERT_EQ(first.status, 200) << first.text;
  std::string first_id = srv().record_id(first);

  std::atomic<int> answered_while_down{0};
  std::atomic<bool> down{false};
  std::mutex mutex;
  std::vector<std::string> acknowledged;
  std::map<int, int> statuses;
  const int port = srv().port();
  TeamRowWriters writers(port, token, 8, [&](int, const Dict&, const httplib::Result& res) {
    if (!res) return true;  // the server stays up; only its database went away
    std::lock_guard lock(mutex);
    ++statuses[res->status];
    if (down && res->status == 503) ++answered_while_down;
    Dict body;
    if (res->status == 200 && parse_json(res->body, body)) acknowledged.push_back(dict_str(body, "id"));
    return true;
  });
  auto acknowledged_over = [&](size_t count) {
    return [&, count] {
      std::lock_guard lock(mutex);
      return acknowledged.size() > count;
    };
  };
  EXPECT_TRUE(wait_until(acknowledged_over(8)));
  ASSERT_TRUE(cluster->stop_immediately());
  down = true;

  // Every kind of request says "come back later"; a valid token is not
  // taken for a bad one.
  httplib::Client probe("127.0.0.1", port);
  auto read = probe.Get("/api/collections/teams/records/" + first_id, {{"Authorization", "Bearer " + token}});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 503) << read->body;
  EXPECT_EQ(read->get_header_value("Retry-After"), "5");
  Dict body;
  ASSERT_TRUE(parse_json(read->body, body));
  EXPECT_NE(dict_str(body, "message").find("database"), std::string::npos) << read->body;
  EXPECT_EQ(srv().list("teams", {}, token).status, 503);
  Reply sign_in = srv().post("/api/collections/users/auth-with-password",
                             {{"identity", anonymous_username("p1")}, {"password", "correct horse"}});
  EXPECT_EQ(sign_in.status, 503) << sign_in.text;
  EXPECT_EQ(srv().get("/api/health").status, 200);
  EXPECT_TRUE(wait_until([&] { return answered_while_down.load() > 8; }));

  ASSERT_TRUE(cluster->start_again());
  down = false;
  // Back without a restart of the server: its broken connections are
  // dropped and new ones made.
  EXPECT_TRUE(wait_until([&] { return srv().get("/api/collections/teams/records/" + first_id, token).status == 200; },
                         std::chrono::seconds(10)));
  size_t before_back = 0;
  {
    std::lock_guard lock(mutex);
    before_back = acknowledged.size();
  }
  EXPECT_TRUE(wait_until(acknowledged_over(before_back + 8)));
  writers.stop();

  EXPECT_GT(answered_while_down.load(), 0);
  for (const auto& [code, count] : statuses) EXPECT_TRUE(code == 200 || code == 503) << count << " answered " << code;
  // Writes answered before and after the outage are there, whole.
  for (const auto& id : acknowledged) {
    Reply row = srv().get("/api/collections/teams/records/" + id, token);
    ASSERT_EQ(row.status, 200) << id;
    EXPECT_EQ(row.body["user_id"], "p1");
  }
  EXPECT_GT(acknowledged.size(), 16u);
}

// The outage is PostgreSQL's alone: the embedded store has no server to lose.
INSTANTIATE_TEST_SUITE_P(Stores, StoreOutageTest, ::testing::Values(StoreKind::POSTGRESQL), store_name);

}  // namespace
}  // namespace kelvari::testkit
