// The player's session across restarts: what start-up does with the session
// file, the signed-out marker and the Steam client; the session file itself;
// recovery and the identity signal.

#include <sys/stat.h>

#include "engine/core/crypto/encrypted_file.h"
#include "engine/core/files.h"
#include "online/auth_fixture.h"

using namespace kelvari;
using namespace kelvari::online;
using namespace kelvari::testkit;

namespace {

using Session = AuthTest;

// Returns the file as it lies on disk, without decrypting it, so a caller can search the stored
// form. A file that does not exist gives an empty string.
std::string session_text(const AuthManager& a) {
  return std::filesystem::exists(a.session_file()) ? *read_text_file(a.session_file()) : "";
}

// Each case stores a session, spoils something through arrange, restarts and compares the outcome.
// The rule behind the table: a refusal by the server ends the session, while an error, a useless
// answer or silence keeps the stored token and still counts as restored.
TEST_F(Session, StartUpWithAStoredToken) {
  struct Case {
    const char* name;
    std::function<void(Session&)> arrange;  // faults and tokens before the restart
    bool answer;
    bool kept;        // the stored token is still held
    bool refreshed;   // a new token is held
    bool signed_out;  // file deleted, marker written, nobody signed in
    int refreshes;    // auth-refresh requests at start-up
  };
  // Two forms of a 200 that brings no token: the field is empty here and absent in the next one.
  // Neither may overwrite the stored token.
  const std::string forced_empty = R"({"token":"","record":{}})";
  const std::string forced_none = R"({"record":{}})";
  const Case cases[] = {
      {"a good token refreshes", {}, true, false, true, false, 1},
      {"a refused token signs out", [](Session& t) { t.store_google_session("not-a-real-token"); }, false, false, false,
       true, 1},
      {"500 keeps the session",
       [](Session& t) {
         t.backend.primary().add_rule({"POST", REFRESH_PATH, Fault::FORCE_STATUS, -1, 500});
       },
       true, true, false, false, 1},
      {"200 without a token keeps it",
       [&](Session& t) {
         FaultRule r{"POST", REFRESH_PATH, Fault::FORCE_STATUS, -1, 200};
         r.body = forced_none;
         t.backend.primary().add_rule(r);
       },
       true, true, false, false, 1},
      {"200 with an empty token keeps it",
       [&](Session& t) {
         FaultRule r{"POST", REFRESH_PATH, Fault::FORCE_STATUS, -1, 200};
         r.body = forced_empty;
         t.backend.primary().add_rule(r);
       },
       true, true, false, false, 1},
      {"no endpoint answers: no request at all", [](Session& t) { t.backend.primary().set_holding(true); }, true, true,
       false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.primary().clear_rules();
    backend.primary().set_holding(false);
    // All three endpoints are the same server, so holding that one leaves nothing that answers.
    // The call is repeated for each case so that what an earlier case learned about the endpoints
    // does not carry over.
    BackendEndpoint::reset_for_tests({url(), url(), url()}, 0.3, 1.0);
    // The index of the case, taken by pointer difference, gives it an account of its own: owner_0
    // for the first, owner_1 for the second.
    const std::string token = server_token(std::string("owner_") + std::to_string(&c - cases));
    store_google_session(token);
    // Runs after the good token is stored, because the refused-token case replaces it with one the
    // server does not know.
    if (c.arrange) c.arrange(*this);
    // Read after arrange and before the restart, so this is the token the restarted manager should
    // find in its file.
    const std::string stored = auth->get_pb_token();
    // The proxy's counter runs on across the cases, so the check below uses the difference.
    const int before = requests("POST", REFRESH_PATH);

    start_auth();
    EXPECT_EQ(finish(auth->try_restore_session()), c.answer);
    backend.primary().set_holding(false);
    EXPECT_EQ(requests("POST", REFRESH_PATH) - before, c.refreshes);
    if (c.kept) {
      EXPECT_EQ(auth->get_pb_token(), stored);
    }
    if (c.refreshed) {
      EXPECT_FALSE(auth->get_pb_token().empty());
      EXPECT_EQ(auth->get_user_id(), "google:108");
      EXPECT_EQ(identity_changes, 0) << "reading the file sets the identity silently";
    }
    // Deleting the file and writing the marker go together: after start-up exactly one of the two
    // exists in each case.
    EXPECT_EQ(std::filesystem::exists(auth->session_file()), !c.signed_out);
    EXPECT_EQ(std::filesystem::exists(auth->marker_file()), c.signed_out);
    if (c.signed_out) {
      EXPECT_FALSE(auth->is_logged_in());
      EXPECT_EQ(identity_changes, 1);
    }
    // The marker left by the signed-out case must not reach the next case's start-up.
    std::filesystem::remove(auth->marker_file());
  }
}

TEST_F(Session, StoredSteamSessionUnderAnotherAccountIsNotReused) {
  // The running client belongs to OTHER_STEAM_ID, while the session stored below is for
  // PLAYER_STEAM_ID.
  with_client(OTHER_STEAM_ID);
  const std::string token = server_token();
  flow_answer = Dict{{"ok", true}, {"token", token}, {"user_id", PLAYER_STEAM_ID}};
  start_auth();
  // Without the client the Steam button runs the browser flow; here it is scripted.
  auto& client = *steam;
  client.is_steam_running = false;
  ASSERT_TRUE(finish(auth->login_with(AuthProvider::STEAM)));
  // The client is back before the restart, so start-up meets a stored session and a client that
  // disagree on the account.
  client.is_steam_running = true;
  // Emptied so that the new session cannot come from the scripted browser flow.
  flow_answer = Dict();

  start_auth();
  LogCapture log;
  EXPECT_TRUE(finish(auth->try_restore_session()));
  EXPECT_EQ(auth->get_user_id(), OTHER_STEAM_ID);
  EXPECT_EQ(identity_changes, 1);
  EXPECT_NE(auth->get_pb_token(), token);
  EXPECT_FALSE(auth->get_pb_token().empty()) << "the client's own ticket proved the new account";
  // Counting refreshes shows the order of steps: the account is compared before the stored token
  // is used. A refresh first would have sent the token and made this 1.
  EXPECT_EQ(requests("POST", REFRESH_PATH), 0) << "the other account's token was never sent";
}

// A log-out ends the session on the server as well: the token it held opens
// nothing afterwards, on any route.
TEST_F(Session, LogOutEndsTheTokenOnTheServer) {
  const std::string token = server_token();
  store_google_session(token);
  // Asks the server's own API whether the token still names a caller, bypassing AuthManager, which
  // forgets its copy at log-out.
  auto holds = [&] {
    server::ApiRequest request;
    request.authorization = "Bearer " + token;
    return backend.server().api().token_caller(request).has_value();
  };
  // Without this check a token that never worked would pass the test.
  ASSERT_TRUE(holds());
  auth->logout();
  EXPECT_FALSE(auth->is_logged_in()) << "at once, whatever the server answers";
  // The local log-out is immediate, but the server hears of it through a request still under way,
  // so the test has to pump until the token stops working.
  EXPECT_TRUE(pump_until([&] { return !holds(); }, 30.0)) << "the server still takes the token";
  EXPECT_EQ(requests("POST", AuthManager::SIGN_OUT_ROUTE), 1);
}

TEST_F(Session, SignedOutMarkerKeepsTheClientFromSigningInByItself) {
  with_client();
  start_auth();
  // No sign-in comes before this in the test; the log-out writes the marker all the same.
  auth->logout();
  ASSERT_TRUE(std::filesystem::exists(auth->marker_file()));

  start_auth();
  EXPECT_FALSE(finish(auth->try_restore_session()));
  EXPECT_FALSE(auth->is_logged_in());
  EXPECT_TRUE(sdk->identities.empty()) << "no ticket was asked for";

  // Pressing the button is the player's own wish, so it overrides the marker, removes it and
  // stores a session again.
  EXPECT_TRUE(finish(auth->login_with(AuthProvider::STEAM)));
  EXPECT_EQ(auth->get_user_id(), PLAYER_STEAM_ID);
  EXPECT_FALSE(auth->get_pb_token().empty());
  EXPECT_FALSE(std::filesystem::exists(auth->marker_file()));
  EXPECT_TRUE(std::filesystem::exists(auth->session_file()));
}

TEST_F(Session, SessionFileOpensOnlyWithItsDeviceSaltAndKeyFile) {
  struct Case {
    const char* name;
    // Takes the settings as well as the fixture, because the salt is a setting while the device id
    // and the key file belong to the fixture.
    std::function<void(Session&, AuthSettings&)> change;
    bool opens;
  };
  const Case cases[] = {
      {"same device", {}, true},
      {"another device id", [](Session& t, AuthSettings&) { t.os->id = "another-device"; }, false},
      {"another salt", [](Session&, AuthSettings& s) { s.session_salt = "another.salt.12345"; }, false},
      {"another install's key file",
       [](Session& t, AuthSettings&) { std::filesystem::remove(t.dir / AuthManager::SESSION_KEY_FILE); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what the previous case changed. Device id and key file must be settled before the
    // store, since the session file is encrypted with a key made from them and the salt.
    os->id = "0123456789abcdef";
    std::filesystem::remove(dir / AuthManager::SESSION_KEY_FILE);
    store_google_session("stored-token");
    // Filled in by hand, not through start_auth(), so that a case can change the salt before the
    // manager is built.
    AuthSettings settings;
    settings.http = &http;
    settings.os = os;
    settings.steam = steam.get();
    settings.folder = dir.path();
    // Comes between storing and restarting: the file is written under the old values and read
    // under the changed ones.
    if (c.change) c.change(*this, settings);
    AuthManager restarted(settings);
    BackendEndpoint::reset_for_tests({url(), url(), url()}, 0.3, 1.0);
    // The stored token is made up, and a real refresh would be refused and sign the player out. A
    // 500 keeps the session, so the answer depends on whether the file opened.
    backend.primary().add_rule({"POST", REFRESH_PATH, Fault::FORCE_STATUS, -1, 500});
    EXPECT_EQ(finish(restarted.try_restore_session()), c.opens);
    EXPECT_EQ(restarted.get_pb_token(), c.opens ? "stored-token" : "");
    backend.primary().clear_rules();
  }
}

TEST_F(Session, SessionFileIsOwnerOnlyAndNeverHoldsTheTokenInTheClear) {
  store_google_session("a-secret-backend-token");
  const std::string text = session_text(*auth);
  EXPECT_EQ(text.find("a-secret-backend-token"), std::string::npos);
  // The key file is checked too, since it is one of the parts the session key is made from.
  for (const auto& path : {auth->session_file(), auth->key_file()}) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask keeps the permission bits of group and others. Mode 0600 gives 0, while 0644 would
    // give 0044 and fail.
    EXPECT_EQ(st.st_mode & 0077, 0u) << path << " is readable by others";
  }
}

TEST_F(Session, EmptyDeviceIdStillKeepsASession) {
  // Set before the store and left alone through the restart, so writing and reading derive the
  // same key.
  os->id = "";
  store_google_session("token-of-an-empty-device");
  // As above, the 500 keeps the made-up token from being refused.
  backend.primary().add_rule({"POST", REFRESH_PATH, Fault::FORCE_STATUS, -1, 500});
  start_auth();
  EXPECT_TRUE(finish(auth->try_restore_session()));
  EXPECT_EQ(auth->get_pb_token(), "token-of-an-empty-device");
}

TEST_F(Session, FilesThatHoldNoSessionCountAsNone) {
  // Written the way the game writes its file, with contents it never writes.
  const std::string pass = sha256_hex(std::string(KELVARI_SESSION_SALT) + ":" + os->id);
  // Creates the install's key file if there is none yet, and the restarted managers then read the
  // same file from this folder.
  const auto install = load_or_create_key_file(dir / AuthManager::SESSION_KEY_FILE);
  ASSERT_TRUE(install.has_value());
  // Second step: the install's key bytes and the hash are combined by HMAC-SHA256, and 32 bytes of
  // the result become the file key.
  const std::string mixed =
      hmac_sha256(std::string(reinterpret_cast<const char*>(install->data()), install->size()), pass);
  SecretKey key{};
  std::copy(mixed.begin(), mixed.begin() + 32, key.begin());
  // An array instead of an object, an empty user id, and text that is not JSON. Each file decrypts
  // properly, so it is the content that gets rejected.
  const char* contents[] = {R"([{"provider":2,"user_id":"google:1","token":"t"}])",
                            R"({"provider":2,"user_id":"","token":"t"})", "not json at all"};
  for (const char* text : contents) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(write_encrypted_file(dir / AuthManager::SESSION_FILE, text, key));
    start_auth();
    EXPECT_FALSE(finish(auth->try_restore_session()));
    EXPECT_FALSE(auth->is_logged_in());
  }
  // Also the counter-check for the loop above: with the same key a valid session does open, so the
  // rejections there were not caused by a wrong key.
  ASSERT_TRUE(write_encrypted_file(dir / AuthManager::SESSION_FILE, R"({"provider":2,"user_id":"google:1"})", key));
  start_auth();
  EXPECT_TRUE(finish(auth->try_restore_session())) << "a session without a token is still one";
  EXPECT_EQ(auth->get_user_id(), "google:1");
  EXPECT_EQ(auth->get_pb_token(), "");
}

TEST_F(Session, RefreshAnswersAndExpiry) {
  store_google_session(server_token());
  int signed_out = 0;
  connections += auth->session_signed_out.connect([&] { ++signed_out; });
  const std::string first = finish(auth->refresh_pb_token());
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(requests("POST", REFRESH_PATH), 1);

  // Limited to one hit, so the 401 rule added next is what the following refresh meets.
  backend.primary().add_rule({"POST", REFRESH_PATH, Fault::FORCE_STATUS, 1, 503});
  EXPECT_EQ(finish(auth->refresh_pb_token()), first) << "an inconclusive refresh keeps the token";

  backend.primary().add_rule({"POST", REFRESH_PATH, Fault::FORCE_STATUS, 1, 401});
  EXPECT_EQ(finish(auth->refresh_pb_token()), "");
  EXPECT_EQ(signed_out, 1);
  EXPECT_EQ(auth->get_user_id(), "google:108") << "a refused token keeps the identity for this process";
  EXPECT_FALSE(std::filesystem::exists(auth->session_file()));
  // A refusal during play deletes the file but writes no marker. That differs from a refusal at
  // start-up, which leaves a marker, as the table in StartUpWithAStoredToken shows.
  EXPECT_FALSE(std::filesystem::exists(auth->marker_file()));

  // The counter already includes the refused refresh, so an equal value later means the call
  // returned before sending.
  const int sent = requests("POST", REFRESH_PATH);
  EXPECT_EQ(finish(auth->refresh_pb_token()), "");
  EXPECT_EQ(requests("POST", REFRESH_PATH), sent) << "no token, no request";
}

TEST_F(Session, RecoveryWaitsFirstOnlyWhenJustTried) {
  for (bool just_tried : {true, false}) {
    SCOPED_TRACE(just_tried ? "just tried" : "not tried");
    // A separate account for each round.
    store_google_session(server_token(just_tried ? "recovering_a" : "recovering_b"));
    int needed = 0, recovered = 0;
    connections += auth->session_recovery_needed.connect([&] { ++needed; });
    // Heard as the cloud provider hears it, through the session's service face.
    AuthServices& service = *auth;
    connections += service.session_recovered.connect([&] { ++recovered; });
    const int before = requests("POST", REFRESH_PATH);
    // The flag decides when the loop makes its first attempt: at once for false, after a wait of
    // 20 s for true, so that a refresh which has just failed is not repeated immediately.
    auth->mark_session_unrecoverable(just_tried);
    auth->mark_session_unrecoverable(just_tried);
    EXPECT_EQ(needed, 1) << "a second mark while pending does nothing";
    EXPECT_TRUE(auth->is_recovery_needed());
    // Stops just short of the 20 s. By now the round with false has refreshed and recovered, and
    // the round with true has sent nothing.
    run_for(19.5);
    EXPECT_EQ(requests("POST", REFRESH_PATH) - before, just_tried ? 0 : 1);
    EXPECT_EQ(recovered, just_tried ? 0 : 1);
    // The refresh goes to a real server: on a loaded machine its answer may take more frames than a second holds.
    EXPECT_TRUE(pump_until([&] { return recovered == 1; }, 5.0));
    // Still one request in both rounds: the second mark started no second loop, and the loop ends
    // once it has succeeded.
    EXPECT_EQ(requests("POST", REFRESH_PATH) - before, 1);
    EXPECT_EQ(recovered, 1);
    EXPECT_FALSE(auth->is_recovery_needed());
    auth->reannounce_recovery();
    EXPECT_EQ(needed, 1) << "nothing to announce once recovered";
  }
}

TEST_F(Session, SessionsThatCannotBeRetriedAreNeverMarked) {
  // An OpenID Steam session (no client) and a Google session without a token.
  for (const auto& [provider, token] :
       {std::pair{AuthProvider::STEAM, std::string("t")}, std::pair{AuthProvider::GOOGLE, std::string("")}}) {
    flow_answer = Dict{{"ok", true}, {"token", token}, {"user_id", "someone"}};
    start_auth();
    ASSERT_TRUE(finish(auth->login_with(provider)));
    // False asks for an attempt at once, so a session wrongly accepted for recovery would show in
    // the two checks below.
    auth->mark_session_unrecoverable(false);
    EXPECT_FALSE(auth->is_recovery_needed());
    EXPECT_FALSE(auth->is_recovery_loop_running());
  }
}

TEST_F(Session, IdentitySignalFiresOnEveryChange) {
  start_auth();
  flow_answer = Dict{{"ok", true}, {"token", "t1"}, {"user_id", "google:1"}};
  finish(auth->login_with(AuthProvider::GOOGLE));
  // The second sign-in runs the whole flow again, but the signal depends on the user id, which is
  // still google:1.
  finish(auth->login_with(AuthProvider::GOOGLE));
  EXPECT_EQ(identity_changes, 1) << "the same user again is no change";
  flow_answer = Dict{{"ok", true}, {"token", "t2"}, {"user_id", "apple:2"}};
  finish(auth->login_with(AuthProvider::APPLE));
  EXPECT_EQ(identity_changes, 2);
  flow_answer = Dict{{"ok", false}, {"token", ""}, {"user_id", ""}};
  EXPECT_FALSE(finish(auth->login_with(AuthProvider::GOOGLE)));
  EXPECT_EQ(auth->get_user_id(), "apple:2") << "a failed flow leaves the session alone";
  auth->logout();
  // The count so far: google:1 makes 1, apple:2 makes 2, the failed flow adds nothing, and going
  // from apple:2 to nobody makes 3.
  EXPECT_EQ(identity_changes, 3);
  EXPECT_FALSE(finish(auth->login_with(AuthProvider::NONE)));
}

TEST_F(Session, CancelReachesTheBrowserFlowsButNotApple) {
  for (const auto& [provider, cancellable] :
       {std::pair{AuthProvider::GOOGLE, true}, std::pair{AuthProvider::STEAM, true},
        std::pair{AuthProvider::APPLE, false}}) {
    SCOPED_TRACE(auth_provider_trail_name(provider));
    flow_answer = Dict{{"ok", true}, {"token", "t"}, {"user_id", "someone"}};
    // Holds the scripted flow open for 2 s, so the cancel at 0.5 s falls in the middle of it.
    flow_wait_sec = 2.0;
    start_auth();
    Task<bool> login = auth->login_with(provider);
    run_for(0.5);
    EXPECT_EQ(auth->is_login_awaiting_browser(), cancellable);
    auth->cancel_login();
    // A cancelled flow answers false although its script says ok. Apple's flow ignores the cancel,
    // runs out its wait and signs in.
    EXPECT_EQ(finish(std::move(login)), !cancellable);
    EXPECT_FALSE(auth->is_login_awaiting_browser());
    EXPECT_EQ(auth->is_logged_in(), !cancellable);
  }
}

TEST_F(Session, FailedTicketSignsInUnprovenAndTheAnonymousAccountIsLockedOut) {
  with_client();
  start_auth();
  ASSERT_TRUE(finish(auth->login_with(AuthProvider::STEAM)));
  ASSERT_FALSE(auth->get_pb_token().empty()) << "the first sign-in is proven";
  auth->logout();

  // Steam stops issuing tickets: the button still signs in, unproven, and recovery starts.
  sdk->plans.assign(3, FakeTicketPlan{true});
  int needed = 0;
  connections += auth->session_recovery_needed.connect([&] { ++needed; });
  // True with an empty token: the client vouches for the id locally, so the player is signed in,
  // and recovery has to fetch the server's proof later.
  EXPECT_TRUE(finish(auth->login_with(AuthProvider::STEAM)));
  EXPECT_EQ(auth->get_user_id(), PLAYER_STEAM_ID);
  EXPECT_EQ(auth->get_pb_token(), "");
  EXPECT_TRUE(auth->is_recovery_needed());
  EXPECT_EQ(needed, 1);

  // The old anonymous account of that id may not stand in for the verified one.
  const std::string username = "u_" + md5_hex(PLAYER_STEAM_ID).substr(0, 20);
  const BenchReply guessed =
      backend.admin("POST", "/api/collections/users/auth-with-password",
                    Dict{{"identity", username}, {"password", md5_hex(PLAYER_STEAM_ID + "QuietHiddenCrux907?")}});
  EXPECT_NE(guessed.status, 200);

  // Tickets come back: the loop proves the session at its first attempt, 20 s on.
  sdk->plans.clear();
  int recovered = 0;
  connections += auth->session_recovered.connect([&] { ++recovered; });
  // One second short of the first attempt at 20 s; the pump below then has up to 5 s to see it
  // succeed.
  run_for(19.0);
  EXPECT_EQ(recovered, 0);
  EXPECT_TRUE(pump_until([&] { return recovered == 1; }, 5.0));
  EXPECT_FALSE(auth->get_pb_token().empty());
}

TEST_F(Session, ReacquireCoolsDownAfterAFailure) {
  with_client();
  start_auth();
  ASSERT_TRUE(finish(auth->login_with(AuthProvider::STEAM)));
  sdk->plans.assign(6, FakeTicketPlan{true});
  // The refresh route has to fail as well, so that neither a ticket nor a refresh can yield a
  // token.
  backend.primary().add_rule({"POST", REFRESH_PATH, Fault::FORCE_STATUS, -1, 503});
  // Each ticket request adds an entry to identities, so its size tells whether Steam was asked.
  const size_t asked = sdk->identities.size();
  EXPECT_EQ(finish(auth->reacquire_steam_token()), "");
  const size_t after_failure = sdk->identities.size();
  EXPECT_GT(after_failure, asked);
  run_for(30.0);
  EXPECT_EQ(finish(auth->reacquire_steam_token()), "");
  EXPECT_EQ(sdk->identities.size(), after_failure) << "within 60 s nothing is tried";
  // 30 s and 31 s make 61 s since the failure, just past the cooldown of 60 s.
  run_for(31.0);
  sdk->plans.clear();
  backend.primary().clear_rules();
  EXPECT_FALSE(finish(auth->reacquire_steam_token()).empty());
  EXPECT_GT(sdk->identities.size(), after_failure);
}

TEST_F(Session, LogoutLeavesARunningLoopWhoseAttemptsFail) {
  store_google_session(server_token());
  backend.primary().add_rule({"POST", REFRESH_PATH, Fault::FORCE_STATUS, -1, 503});
  // With false the first attempt comes at once and meets the 503, so the loop is already running
  // when the log-out comes.
  auth->mark_session_unrecoverable(false);
  run_for(1.0);
  auth->logout();
  int recovered = 0;
  connections += auth->session_recovered.connect([&] { ++recovered; });
  // Taken after the log-out, so requests made while the player was still signed in do not count.
  const int before = requests("POST", REFRESH_PATH);
  run_for(45.0);
  // The log-out does not stop the loop. It keeps waking, and its attempts fail without a request
  // because there is no session to refresh.
  EXPECT_TRUE(auth->is_recovery_loop_running());
  EXPECT_EQ(recovered, 0);
  EXPECT_EQ(requests("POST", REFRESH_PATH), before) << "nobody signed in: the attempts send nothing";
}

TEST_F(Session, NothingSecretReachesTheLog) {
  // Opened before the sign-in, so the lines of the sign-in, the refresh and the failed reacquire
  // are all searched.
  LogCapture log;
  with_client();
  start_auth();
  ASSERT_TRUE(finish(auth->login_with(AuthProvider::STEAM)));
  const std::string token = auth->get_pb_token();
  // The ticket is raw bytes; hex is the form in which it could turn up in a text line.
  const std::string ticket = to_hex(sdk->ticket_bytes);
  finish(auth->refresh_pb_token());
  sdk->plans.assign(3, FakeTicketPlan{false, false, 0.05, 1});
  backend.primary().add_rule({"POST", VERIFY_PATH, Fault::FORCE_STATUS, -1, 403});
  finish(auth->reacquire_steam_token());
  for (const LogLine& line : log.lines()) {
    EXPECT_EQ(line.text.find(token), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(ticket), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("Bearer"), std::string::npos) << line.text;
  }
  // Proves that the refused verification was logged and captured. Without it an empty log would
  // pass the loop above.
  EXPECT_TRUE(log.contains("SteamTicketLogin: /api/steam/ticket-verify -> HTTP 403"));
}

}  // namespace
