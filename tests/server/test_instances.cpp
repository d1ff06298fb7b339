// Several servers on one database: sign-in counts kept in the store hold
// across them, and servers sharing the secret file accept each other's
// tokens, so that any instance behind a proxy serves any request.

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/core/files.h"
#include "server/master_ladder.h"
#include "server/run_logs.h"
#include "server/server_fixture.h"
#include "server/store_sign_in_windows.h"

namespace kelvari::testkit {
namespace {

using server::SignInLimiter;
using server::SignInVerdict;

constexpr const char* SIGN_IN = "/api/collections/users/auth-with-password";

// The counts in the store, with two limiters standing for two servers.
class StoreSignInCountsTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const server::CollectionSpec* spec = srv().server().schema().find(server::SIGN_IN_WINDOWS_COLLECTION);
    ASSERT_NE(spec, nullptr);
    _counts = std::make_unique<server::StoreSignInWindows>(srv().server().store(), *spec, LIMITS.window_seconds);
  }
  static constexpr server::SignInLimits LIMITS{2, 100, 60};
  std::unique_ptr<server::StoreSignInWindows> _counts;
};

TEST_P(StoreSignInCountsTest, LocksAPairAcrossServersAndLongerEachTime) {
  SignInLimiter one(LIMITS, *_counts), two(LIMITS, *_counts);
  ASSERT_EQ(one.reserve("1.2.3.4", "users:ivy", 1000), SignInVerdict::ALLOWED);
  one.confirm_failure("1.2.3.4", "users:ivy", 1000);
  ASSERT_EQ(two.reserve("1.2.3.4", "users:ivy", 1001), SignInVerdict::ALLOWED);
  two.confirm_failure("1.2.3.4", "users:ivy", 1001);
  EXPECT_EQ(one.reserve("1.2.3.4", "users:ivy", 1002), SignInVerdict::LIMITED);
  EXPECT_EQ(two.reserve("1.2.3.4", "users:ivy", 1002), SignInVerdict::LIMITED);
  EXPECT_TRUE(two.allowed("5.6.7.8", "users:ivy", 1002));
  // The second lockout in a row lasts two windows, whichever server counts.
  ASSERT_EQ(two.reserve("1.2.3.4", "users:ivy", 1060), SignInVerdict::ALLOWED);
  two.confirm_failure("1.2.3.4", "users:ivy", 1060);
  ASSERT_EQ(one.reserve("1.2.3.4", "users:ivy", 1061), SignInVerdict::ALLOWED);
  one.confirm_failure("1.2.3.4", "users:ivy", 1061);
  EXPECT_FALSE(two.allowed("1.2.3.4", "users:ivy", 1150));
  EXPECT_TRUE(one.allowed("1.2.3.4", "users:ivy", 1180));
  // A success on one server clears the pair for the other.
  one.succeeded("1.2.3.4", "users:ivy");
  EXPECT_TRUE(two.allowed("1.2.3.4", "users:ivy", 1150));
}

TEST_P(StoreSignInCountsTest, ConcurrentAttemptsOnTwoServersTakeNoMoreThanTheAllowed) {
  server::SignInLimits limits{5, 1000, 600};
  SignInLimiter one(limits, *_counts), two(limits, *_counts);
  std::atomic<int> taken{0}, unavailable{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i)
    threads.emplace_back([&, i] {
      SignInLimiter& limiter = i % 2 ? one : two;
      for (int k = 0; k < 10; ++k) {
        SignInVerdict verdict = limiter.reserve("1.2.3.4", "users:kim", 1000);
        if (verdict == SignInVerdict::ALLOWED) ++taken;
        if (verdict == SignInVerdict::UNAVAILABLE) ++unavailable;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(taken.load(), 5);
  EXPECT_EQ(unavailable.load(), 0);
  one.released("1.2.3.4", "users:kim");
  EXPECT_EQ(two.reserve("1.2.3.4", "users:kim", 1000), SignInVerdict::ALLOWED);
  EXPECT_EQ(one.reserve("1.2.3.4", "users:kim", 1000), SignInVerdict::LIMITED);
}

TEST_P(StoreSignInCountsTest, QuietCountsAreDroppedAndLiveOnesKept) {
  SignInLimiter limiter(LIMITS, *_counts);
  for (int i = 0; i < 30; ++i) limiter.failed("9.9.9." + std::to_string(i), "users:old", 1000);
  // Counting a window later drops what has been quiet since.
  limiter.failed("1.1.1.1", "users:new", 5000);
  ASSERT_EQ(limiter.reserve("2.2.2.2", "users:x", 5030), SignInVerdict::ALLOWED);
  const auto* spec = srv().server().schema().find(server::SIGN_IN_WINDOWS_COLLECTION);
  server::ListQuery query;
  query.per_page = 500;
  server::ListResult rows;
  ASSERT_EQ(srv().server().store().list(*spec, query, rows), server::StoreStatus::OK);
  EXPECT_EQ(rows.total, 4);  // the new failure's two counts and the attempt's two
}

KELVARI_ON_EVERY_STORE(StoreSignInCountsTest);

// Two servers on one PostgreSQL database, as behind a reverse proxy.
class TwoInstancesTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    _server.reset();
    // Both start at once with no secret yet: they must end up with one.
    auto shared = with_store([this](server::ServerConfig& c) {
      c.clock = _clock;
      c.token_secret_file = _shared.path() / "token_secret";
      c.sign_in_limits.max_per_identity = 3;
      c.sign_in_limits.max_per_address = 50;
    });
    std::thread second([&] { _other = std::make_unique<TestServer>(_other_dir.path(), shared); });
    _server = std::make_unique<TestServer>(_dir.path(), shared);
    second.join();
  }
  TestServer& other() { return *_other; }
  TempDir _other_dir, _shared;
  std::unique_ptr<TestServer> _other;
  std::shared_ptr<server::ManualClock> _clock = std::make_shared<server::ManualClock>();  // both servers'
};

TEST_P(TwoInstancesTest, EitherServerServesWhatTheOtherStarted) {
  Reply made = srv().post("/api/collections/users/records",
                          {{"username", "lena"}, {"password", "correct horse"}, {"passwordConfirm", "correct horse"}});
  ASSERT_EQ(made.status, 200) << made.text;
  Reply signed_in = other().post(SIGN_IN, {{"identity", "lena"}, {"password", "correct horse"}});
  ASSERT_EQ(signed_in.status, 200) << signed_in.text;
  std::string token = dict_str(signed_in.body, "token");
  std::string player = srv().make_player("p7");

  // Writes alternate between the servers; each sees the other's.
  std::vector<std::string> ids;
  for (int i = 0; i < 6; ++i) {
    TestServer& to = i % 2 ? other() : srv();
    Reply row = to.post("/api/collections/teams/records", {{"user_id", "p7"}, {"round", i}}, player);
    ASSERT_EQ(row.status, 200) << row.text;
    ids.push_back(to.record_id(row));
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    TestServer& from = i % 2 ? srv() : other();
    EXPECT_EQ(from.get("/api/collections/teams/records/" + ids[i], player).status, 200);
  }
  EXPECT_EQ(dict_int(other().list("teams", {}, player).body, "totalItems"), 6);
  EXPECT_EQ(srv().request("POST", "/api/collections/users/auth-refresh", token, "").status, 200);

  // Guesses count on both: the third wrong password locks the name from
  // this address on either server, the right one included.
  for (int i = 0; i < 3; ++i) {
    TestServer& to = i % 2 ? other() : srv();
    EXPECT_EQ(to.post(SIGN_IN, {{"identity", "lena"}, {"password", "wrong one"}}).status, 400);
  }
  EXPECT_EQ(srv().post(SIGN_IN, {{"identity", "lena"}, {"password", "correct horse"}}).status, 429);
  EXPECT_EQ(other().post(SIGN_IN, {{"identity", "lena"}, {"password", "correct horse"}}).status, 429);
}

// The few run logs a minute an account may send are counted once for both
// servers, each kind and each account on its own.
TEST_P(TwoInstancesTest, RunLogsAreCountedOnceForBothServers) {
  const std::string results = "/api/collections/run_results/records";
  const std::string picks = "/api/collections/trainer_selections/records";
  auto result = [](int run) {
    return Dict{
        {"trainer_id", "lass"}, {"wins", 7},     {"trinket_ids", Dict::array()}, {"mode", "ranked"},
        {"mmr", 1500},          {"version", 28}, {"set_id", "starter"},          {"run_id", "r" + std::to_string(run)}};
  };
  const std::string ada = srv().make_player("ada"), bo = srv().make_player("bo");
  constexpr int SENT = 10;
  std::vector<int> statuses;
  for (int i = 0; i < SENT; ++i) statuses.push_back((i % 2 ? other() : srv()).post(results, result(i), ada).status);
  std::vector<int> expected(SENT, 429);
  std::fill(expected.begin(), expected.begin() + server::RunLogLimiter::PER_MINUTE, 200);
  EXPECT_EQ(statuses, expected);
  EXPECT_EQ(other().post(results, result(100), bo).status, 200) << "another account";
  EXPECT_EQ(
      srv()
          .post(picks, Dict{{"offered_trainers", Dict::array({"lass"})}, {"picked_trainer", "lass"}, {"run_id", "r1"}},
                ada)
          .status,
      200)
      << "another kind";
}

// A profile write on one server shows in the other's master reads, within
// the bound its held ladder promises.
TEST_P(TwoInstancesTest, AMasterPlaceWrittenOnOneServerShowsOnTheOther) {
  const std::string admin = srv().make_admin_account("overseer");
  const std::string profiles = "/api/collections/player_profiles/records";
  auto master = [&](const std::string& user, int rating, std::string& id) {
    const std::string token = srv().make_player(user);
    Reply made = srv().post(profiles, Dict{{"user_id", user}, {"user_data", Dict{{"display_name", user}}}}, token);
    EXPECT_EQ(made.status, 200) << made.text;
    id = srv().record_id(made);
    EXPECT_EQ(srv().patch(profiles + "/" + id, Dict{{"rank_tier", "master"}, {"ranked_mmr", rating}}, admin).status,
              200);
    return token;
  };
  std::string my_id, rival_id;
  const std::string me = master("m1", 2000, my_id);
  master("m2", 1900, rival_id);
  ASSERT_EQ(other().get("/api/rank/master", me).body["rank"], 1);
  ASSERT_EQ(srv().patch(profiles + "/" + rival_id, Dict{{"ranked_mmr", 2100}}, admin).status, 200);
  EXPECT_EQ(srv().get("/api/rank/master", me).body["rank"], 2) << "the writing server at once";
  // The other server looks at the change stamp once its ladder is that old.
  _clock->advance(server::MasterLadder::STAMP_CHECK);
  EXPECT_EQ(other().get("/api/rank/master", me).body["rank"], 2);
  const Reply view = other().get("/api/leaderboard/master", me);
  ASSERT_EQ(view.status, 200) << view.text;
  EXPECT_EQ(view.body["top"][0]["name"], "m2");
}

// Behind a reverse proxy every peer is the proxy: the client it forwards is
// counted instead, but only when the proxy is trusted (else anyone could
// pick a fresh address for each guess).
TEST(ServerProxies, ForwardedClientsAreCountedOnlyFromTrustedProxies) {
  for (bool trusted : {true, false}) {
    TempDir dir;
    TestServer srv(dir.path(), [&](server::ServerConfig& c) {
      if (trusted) c.trusted_proxies = {"::1", "127.0.0.1"};
      c.sign_in_limits.max_per_address = 3;
      c.sign_in_limits.max_per_identity = 100;
    });
    httplib::Client client("127.0.0.1", srv.port());
    auto guess = [&](const std::string& forwarded) {
      auto res = client.Post(SIGN_IN, {{"X-Forwarded-For", forwarded}},
                             to_json(Dict{{"identity", "nobody"}, {"password", "wrong one"}}), "application/json");
      return res ? res->status : 0;
    };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(guess("203.0.113.7"), 400) << trusted;
    EXPECT_EQ(guess("203.0.113.7"), 429) << trusted;
    // Only the address the proxy added counts, not what the client put before it.
    EXPECT_EQ(guess("198.51.100.2, 203.0.113.7"), 429) << trusted;
    EXPECT_EQ(guess("203.0.113.7, 198.51.100.2"), trusted ? 400 : 429);
    EXPECT_EQ(guess("not an address"), trusted ? 400 : 429);  // the proxy itself, then
  }
}

// Sharing needs a database server: a SQLite file has one server.
INSTANTIATE_TEST_SUITE_P(Stores, TwoInstancesTest, ::testing::Values(StoreKind::POSTGRESQL), store_name);

}  // namespace
}  // namespace kelvari::testkit
