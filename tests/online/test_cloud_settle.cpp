// Settling a finished run through the cloud provider against our server,
// through the fault proxy: what each answer maps to, the route that is
// missing for good, the re-sign-in after a refused token and answers that
// arrive after the player changed accounts.

#include "game/profile/user_data.h"
#include "online/online_fixture.h"

namespace kelvari::testkit {
namespace {

// The fault rules and the request counter both use this path, so a rule and the count checked
// after it concern the same route.
constexpr const char* SETTLE = "/api/kelvari/settle-run";

class CloudSettleTest : public OnlineTest, public OnEveryStore {
 protected:
  // The server is configured with the provider's own balance version, so the two sides agree on it
  // whatever its value.
  CloudSettleTest()
      : OnlineTest(database_for_param(),
                   [](server::ServerConfig& c) { c.balance_version = online::PocketbaseProvider::BALANCE_VERSION; }) {}
  void SetUp() override {
    // The skip returns before the base set-up, so a store that is not there is never opened.
    // GoogleTest then leaves out the test body, which is why no test checks for a null provider.
    if (!store_ready()) GTEST_SKIP() << "skipping the PostgreSQL run: " << missing_store();
    OnlineTest::SetUp();
    provider = make_provider();
  }

  // Saving only starts the write. The flush has to finish before a test settles, because without a
  // stored profile the server answers 412.
  void seed_profile() {
    provider->save_user(UserData::create_new().to_dictionary());
    finish(provider->wait_for_profile_flush());
    ASSERT_TRUE(provider->last_profile_write_succeeded());
  }
  // A casual run of seven wins: the server needs no ledger to accept it.
  static Dict casual_record(const std::string& run_id) {
    // Each caller passes its own run id, so no test settles the same run twice. The games_played
    // of 1 is what the status table later reads back from the stored profile.
    return Dict{{"run_id", run_id},
                {"is_ranked", false},
                {"set_id", "starter"},
                {"trainer_id", "lass"},
                {"total_wins", 7},
                {"lives", 2},
                {"round", 12},
                {"outcome", "lost"},
                {"ended_at", 1700000000},
                {"mmr_change", 40},
                {"star_delta", 0},
                {"counters", Dict{{"games_played", 1}, {"runs_won", 0}}},
                {"match_entry", Dict::object()}};
  }
  // Counts what arrived at the proxy, including requests that a rule answered in the server's
  // place.
  int settle_requests() { return backend.primary().requests("POST", SETTLE); }

  std::unique_ptr<online::PocketbaseProvider> provider;
};

KELVARI_ONLINE_ON_EVERY_STORE(CloudSettleTest);

TEST_P(CloudSettleTest, EachAnswerMapsToItsStatus) {
  seed_profile();
  struct Case {
    const char* name;
    // Without a rule the request goes through to the real server.
    std::optional<FaultRule> fault;
    std::string status;
    // Zero stands for no HTTP answer at all, as when the connection drops.
    int code;
    bool accepted;
  };
  // The forced rows never reach the server's settlement, so even the 201 with an accepted body
  // leaves the profile as it was. The rule's count of 1 covers the single request of its case.
  const Case cases[] = {
      {"the server settles it", std::nullopt, "ok", 200, true},
      {"a created answer", FaultRule{"POST", SETTLE, Fault::FORCE_STATUS, 1, 201, 0, 0, "", "", R"({"accepted":true})"},
       "ok", 201, true},
      {"no profile", FaultRule{"POST", SETTLE, Fault::FORCE_STATUS, 1, 412}, "no_profile", 412, false},
      {"server error", FaultRule{"POST", SETTLE, Fault::FORCE_STATUS, 1, 500}, "failed", 500, false},
      {"unavailable", FaultRule{"POST", SETTLE, Fault::FORCE_STATUS, 1, 503}, "failed", 503, false},
      {"connection dropped", FaultRule{"POST", SETTLE, Fault::DROP, 1}, "failed", 0, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A rule left over from the case before would otherwise answer this one.
    backend.primary().clear_rules();
    if (c.fault) backend.primary().add_rule(*c.fault);
    const Dict answer = finish(provider->settle_run(casual_record("run-map-" + std::to_string(++n))));
    EXPECT_EQ(dict_str(answer, "status"), c.status);
    EXPECT_EQ(dict_int(answer, "code"), c.code);
    // Failures carry a body object too, even the dropped connection, so callers can read fields
    // without testing for null first.
    ASSERT_TRUE(answer["body"].is_object());
    EXPECT_EQ(dict_bool(answer["body"], "accepted"), c.accepted);
    EXPECT_FALSE(provider->is_settle_route_missing());
  }
  // The real settlement reached the server's profile.
  const Dict rows = backend.rows("player_profiles");
  // Six runs with games_played 1 each were sent, but only the first was settled by the server, so
  // the stored total is 1 and not 6.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(dict_int(dict_object(rows[0], "user_data"), "games_played"), 1) << "only the run the server answered for";
}

// Here the 412 comes from the server itself, since seed_profile is left out on purpose; the table
// above forces the same code through the proxy.
TEST_P(CloudSettleTest, AccountWithoutAProfileAnswersNoProfile) {
  const Dict answer = finish(provider->settle_run(casual_record("run-nobody")));
  EXPECT_EQ(dict_str(answer, "status"), "no_profile");
  EXPECT_EQ(dict_int(answer, "code"), 412);
}

TEST_P(CloudSettleTest, MissingRouteIsNeverAskedAgain) {
  backend.primary().add_rule({"POST", SETTLE, Fault::FORCE_STATUS, -1, 404});
  const Dict first = finish(provider->settle_run(casual_record("run-404-a")));
  EXPECT_EQ(dict_str(first, "status"), "missing");
  EXPECT_EQ(dict_int(first, "code"), 404);
  EXPECT_TRUE(provider->is_settle_route_missing());
  // Asserted, because the check at the end compares against this count to show that the second
  // call sent nothing.
  ASSERT_EQ(settle_requests(), 1);

  // Not even a change of account brings the route back within this process.
  provider->reset_identity();
  const Dict second = finish(provider->settle_run(casual_record("run-404-b")));
  EXPECT_EQ(dict_str(second, "status"), "missing");
  EXPECT_EQ(settle_requests(), 1) << "no request once the route is known to be missing";
}

TEST_P(CloudSettleTest, RefusedTokenSignsInAgainAndSendsOnce) {
  seed_profile();
  // Seeding the profile may already have signed in, so the later check compares against this count
  // instead of zero.
  const int sign_ins = backend.primary().requests("POST", "/api/collections/users");
  // Only the first attempt is refused; the one after the new sign-in passes through to the server.
  backend.primary().add_rule({"POST", SETTLE, Fault::FORCE_STATUS, 1, 401});
  const Dict answer = finish(provider->settle_run(casual_record("run-401")));
  EXPECT_EQ(dict_str(answer, "status"), "ok");
  // One refused request and one resent.
  EXPECT_EQ(settle_requests(), 2);
  EXPECT_GT(backend.primary().requests("POST", "/api/collections/users"), sign_ins) << "a fresh sign-in in between";
  EXPECT_TRUE(dict_bool(answer["body"], "accepted"));
}

TEST_P(CloudSettleTest, AnswerAfterAnIdentityChangeCountsAsFailed) {
  seed_profile();
  backend.primary().add_rule({"POST", SETTLE, Fault::DELAY_FIRST_BYTE, 1, 0, 600});
  Task<Dict> task = provider->settle_run(casual_record("run-moved"));
  // The request must be on its way before the identity changes, or the test would cover a call
  // that was never sent.
  ASSERT_TRUE(pump_until([&] { return settle_requests() == 1; }));
  provider->reset_identity();
  const Dict answer = finish(std::move(task));
  EXPECT_EQ(dict_str(answer, "status"), "failed");
  // The late answer is dropped whole: neither its HTTP code nor its body gets through to the new
  // account.
  EXPECT_EQ(dict_int(answer, "code"), 0);
  EXPECT_TRUE(answer["body"].is_object());
  EXPECT_TRUE(answer["body"].empty());
}

}  // namespace
}  // namespace kelvari::testkit
