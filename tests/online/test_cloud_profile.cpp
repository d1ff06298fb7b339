// The profile queue of the cloud provider against our server, through the
// fault proxy: coalescing, the two latches, bounded retries and the signal.

#include "online/online_fixture.h"

namespace kelvari::testkit {
namespace {

constexpr const char* PROFILES = "/api/collections/player_profiles/records";

// Runs one provider against the real server with the proxy between them. Requests are counted and
// faults set at the proxy, while rows() shows what the server stored, so a test can tell a write
// that was sent from one that landed.
class CloudProfileTest : public OnlineTest, public OnEveryStore {
 protected:
  CloudProfileTest() : OnlineTest(database_for_param()) {}
  void SetUp() override {
    if (!store_ready()) GTEST_SKIP() << "skipping the PostgreSQL run: " << missing_store();
    OnlineTest::SetUp();
    provider = make_provider();
    failures = services().get<SignalBus>().profile_save_failed.connect([this] { ++failed_signals; });
  }
  void TearDown() override { failures.disconnect(); }

  // Waits until the queue is at rest, which does not mean the profile was stored: a dropped body,
  // or one still waiting for a token, also counts as settled.
  bool settle(double limit = 20.0) {
    return pump_until([&] { return !provider->profile_busy(); }, limit);
  }
  // Counts writes as they pass the proxy, including those it answers itself with a forced status.
  // The total grows through a test, so loops compare it with a value taken before.
  int writes() { return backend.primary().requests("POST", PROFILES) + backend.primary().requests("PATCH", PROFILES); }
  Dict rows() { return backend.rows("player_profiles"); }
  // The number marks the save, so a test can read from the stored row which of several saves
  // arrived.
  static Dict profile(int games) { return Dict{{"display_name", "Wren"}, {"trainer_offers_shown", games}}; }

  std::unique_ptr<online::PocketbaseProvider> provider;
  Connection failures;
  int failed_signals = 0;
};

KELVARI_ONLINE_ON_EVERY_STORE(CloudProfileTest);

TEST_P(CloudProfileTest, NewUserPostsAndLaterWritesCoalesce) {
  EXPECT_EQ(finish(provider->load_user()).status, LoadUserResult::NEW_USER);
  // Holds back the answer to the first POST, so the next two saves are made while it is still on
  // the wire. Of those, 3 replaces 2 in the queue and only one PATCH follows.
  backend.primary().add_rule({"POST", PROFILES, Fault::DELAY_FIRST_BYTE, 1, 0, 700});
  provider->save_user(profile(1));
  ASSERT_TRUE(pump_until([&] { return writes() == 1; }));
  provider->save_user(profile(2));
  provider->save_user(profile(3));
  // False while newer data is still waiting, not only after a failure.
  EXPECT_FALSE(provider->last_profile_write_succeeded());
  finish(provider->wait_for_profile_flush());
  EXPECT_TRUE(provider->last_profile_write_succeeded());
  EXPECT_EQ(backend.primary().requests("POST", PROFILES), 1);
  EXPECT_EQ(backend.primary().requests("PATCH", PROFILES), 1) << "the POST's answer gave the row id";
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(dict_int(dict_object(rows()[0], "user_data"), "trainer_offers_shown"), 3);

  const LoadUserAnswer again = finish(provider->load_user());
  EXPECT_EQ(again.status, LoadUserResult::LOADED);
  ASSERT_TRUE(again.data);
  EXPECT_EQ(dict_int(*again.data, "trainer_offers_shown"), 3);
}

TEST_P(CloudProfileTest, RefusedPostLatchesUntilTheRowIsRead) {
  LogCapture log;
  // The row exists, but this provider never read it.
  auto other = make_provider();
  other->save_user(profile(5));
  finish(other->wait_for_profile_flush());
  ASSERT_EQ(rows().size(), 1u);

  provider->save_user(profile(6));
  ASSERT_TRUE(settle());
  EXPECT_TRUE(provider->profile_writes_disabled());
  EXPECT_EQ(log.count("player_profiles POST collided"), 1u);
  const int before = writes();
  provider->save_user(profile(7));
  ASSERT_TRUE(settle());
  EXPECT_EQ(writes(), before) << "latched: bodies are dropped without a request";
  // A collision only holds back writes; it is not reported to the player's side as a failed save.
  EXPECT_EQ(failed_signals, 0);

  // Reading the row gives the provider its id, which lifts the latch and turns the next save into
  // a PATCH.
  EXPECT_EQ(finish(provider->load_user()).status, LoadUserResult::LOADED);
  EXPECT_EQ(log.count("Cloud: player_profiles row read after a POST collision — profile saves re-enabled."), 1u);
  provider->save_user(profile(8));
  finish(provider->wait_for_profile_flush());
  EXPECT_EQ(backend.primary().requests("PATCH", PROFILES), 1);
  EXPECT_EQ(dict_int(dict_object(rows()[0], "user_data"), "trainer_offers_shown"), 8);
}

TEST_P(CloudProfileTest, FailedWritesAreTriedThreeTimesThenSignalled) {
  struct Case {
    int status;
    int unrecoverable;
  };
  // Both codes use up the three attempts, but only 401 also marks the session as unrecoverable.
  for (const Case c : {Case{503, 0}, Case{401, 1}}) {
    SCOPED_TRACE(c.status);
    LogCapture log;
    backend.primary().clear_rules();
    // A new provider and zeroed counters keep the first case's failed write out of the second.
    provider = make_provider();
    failed_signals = 0;
    auth->unrecoverable_marks = 0;
    const int before = writes();
    // The empty method covers POST and PATCH alike, and the count of 3 matches the attempts: a
    // fourth would reach the server and store the profile.
    backend.primary().add_rule({"", PROFILES, Fault::FORCE_STATUS, 3, c.status});
    provider->save_user(profile(1));
    finish(provider->wait_for_profile_flush());
    EXPECT_EQ(writes() - before, 3);
    EXPECT_EQ(failed_signals, 1);
    EXPECT_EQ(log.count("write failed after 3 attempts (code " + std::to_string(c.status) + ")"), 1u);
    EXPECT_EQ(auth->unrecoverable_marks, c.unrecoverable);
    EXPECT_FALSE(provider->last_profile_write_succeeded());
  }
}

TEST_P(CloudProfileTest, RowThatSurvivesAReSignInStopsWritesForTheSession) {
  LogCapture log;
  provider->save_user(profile(1));
  finish(provider->wait_for_profile_flush());
  ASSERT_TRUE(provider->last_profile_write_succeeded());
  backend.primary().add_rule({"PATCH", PROFILES, Fault::FORCE_STATUS, -1, 404});
  provider->save_user(profile(2));
  finish(provider->wait_for_profile_flush());
  // One PATCH gets the 404 and one more follows the new sign-in. When that fails too the latch
  // closes, so the third save below sends nothing and signals nothing.
  EXPECT_EQ(backend.primary().requests("PATCH", PROFILES), 2);
  EXPECT_TRUE(provider->profile_writes_disabled());
  EXPECT_EQ(failed_signals, 1);
  EXPECT_EQ(log.count("survived a re-auth"), 1u);
  provider->save_user(profile(3));
  finish(provider->wait_for_profile_flush());
  EXPECT_EQ(backend.primary().requests("PATCH", PROFILES), 2);
  EXPECT_EQ(failed_signals, 1);
}

TEST_P(CloudProfileTest, LoadWithoutATokenFailsInsteadOfReadingANewUser) {
  // Sign-up is refused without end, so the provider never gets a token. The load must stop there
  // and send no query, since an answer of NEW_USER would pass off an existing profile as missing.
  backend.primary().add_rule({"POST", "/api/collections/users", Fault::FORCE_STATUS, -1, 400});
  EXPECT_EQ(finish(provider->load_user()).status, LoadUserResult::LOAD_FAILED);
  EXPECT_EQ(backend.primary().requests("GET", PROFILES), 0);
}

TEST_P(CloudProfileTest, PersonaOnlyForDesktopPlatformSessions) {
  auth->oauth = true;
  auth->token = "google-token";
  // The empty name comes back without a request, although the session does have a token.
  EXPECT_EQ(finish(provider->fetch_steam_persona()), "");
  EXPECT_EQ(backend.primary().requests("POST", "/api/steam/persona"), 0);
}

// A body that waited for a token goes out when the session has one again.
TEST_P(CloudProfileTest, RecoveredSessionSendsTheWaitingProfile) {
  backend.primary().add_rule({"POST", "/api/collections/users", Fault::FORCE_STATUS, -1, 400});
  provider->save_user(profile(4));
  ASSERT_TRUE(settle());
  EXPECT_EQ(writes(), 0);
  // The rule has to go before the signal, or the sign-in that the recovery sets off would be
  // refused again. No save_user follows: the body kept from before is the one sent.
  backend.primary().clear_rules();
  auth->session_recovered.emit();
  ASSERT_TRUE(pump_until([&] { return provider->last_profile_write_succeeded(); }));
  EXPECT_EQ(writes(), 1);
  EXPECT_EQ(dict_int(dict_object(rows()[0], "user_data"), "trainer_offers_shown"), 4);
}

// A name asked for under one account and answered after the player changed
// accounts must not reach the next one's profile.
TEST_P(CloudProfileTest, PersonaAnsweredAfterAnIdentityChangeIsDropped) {
  auth->steam = true;
  struct Case {
    bool identity_changes;
    std::string expected;
  };
  for (const Case& c : {Case{false, "Wren"}, Case{true, ""}}) {
    SCOPED_TRACE(c.identity_changes);
    backend.primary().clear_rules();
    backend.primary().add_rule(
        {"POST", "/api/steam/persona", Fault::FORCE_STATUS, 1, 200, 400, 0, "", "", R"({"persona_name":"  Wren "})"});
    const int before = backend.primary().requests("POST", "/api/steam/persona");
    Task<std::string> asked = provider->fetch_steam_persona();
    if (c.identity_changes) {
      // Waits until the question is on the wire; an identity reset before that would not test a
      // late answer. The case without a reset shows that the name arrives with its blanks trimmed.
      ASSERT_TRUE(pump_until([&] { return backend.primary().requests("POST", "/api/steam/persona") > before; }));
      provider->reset_identity();
    }
    EXPECT_EQ(finish(std::move(asked)), c.expected);
  }
}

}  // namespace
}  // namespace kelvari::testkit
