// Accounts and tokens: creation, password sign-in, refresh, expiry, forged
// tokens, administrators and the sign-in rate limit.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "engine/core/files.h"
#include "server/auth_crypto.h"
#include "server/server_fixture.h"

namespace kelvari::testkit {
namespace {

const std::string USERS = "/api/collections/users/records";
const std::string SIGN_IN = "/api/collections/users/auth-with-password";
const std::string REFRESH = "/api/collections/users/auth-refresh";

// `confirm` is separate from `password` so that a mismatch can be sent too.
Dict new_account(const std::string& name, const std::string& password, const std::string& confirm) {
  return {{"username", name}, {"password", password}, {"passwordConfirm", confirm}};
}

TEST_P(ServerTest, CreatesAccountsAndRefusesBadOnes) {
  Reply made = srv().post(USERS, new_account("u_0123456789abcdef0123", "0c89fa0f301cccba", "0c89fa0f301cccba"));
  ASSERT_EQ(made.status, 200) << made.text;
  EXPECT_EQ(made.body["username"], "u_0123456789abcdef0123");
  // Searches the raw reply, so it catches the password under any key, as well as a hash field
  // whose name contains the word.
  EXPECT_EQ(made.text.find("password"), std::string::npos) << made.text;

  // A request to refuse, and the field that the reply's "data" must blame for it.
  struct Case {
    Dict body;
    const char* field;
  };
  // Each body is meant to break one rule only, so that the field blamed shows which rule caught
  // it. The first has a good password and fails just because the name was created above.
  const Case cases[] = {
      {new_account("u_0123456789abcdef0123", "another pw", "another pw"), "username"},  // taken
      {new_account("carol", "long enough", "long enuogh"), "passwordConfirm"},
      {new_account("carol", "short", "short"), "password"},
      {new_account("carol", std::string(200, 'p'), std::string(200, 'p')), "password"},
      {new_account("", "long enough", "long enough"), "username"},
      {new_account("c'; --", "long enough", "long enough"), "username"},
  };
  for (const auto& c : cases) {
    Reply reply = srv().post(USERS, c.body);
    EXPECT_EQ(reply.status, 400) << to_json(c.body);
    EXPECT_TRUE(reply.body["data"].contains(c.field)) << reply.text;
  }
}

TEST_P(ServerTest, SignsInRefreshesAndKeepsTheAccount) {
  srv().post(USERS, new_account("dora", "correct horse", "correct horse"));
  // A wrong password and an unknown name get the same status, so the status does not tell which
  // accounts exist.
  EXPECT_EQ(srv().post(SIGN_IN, {{"identity", "dora"}, {"password", "wrong horse"}}).status, 400);
  EXPECT_EQ(srv().post(SIGN_IN, {{"identity", "nobody"}, {"password", "correct horse"}}).status, 400);
  Reply signed_in = srv().post(SIGN_IN, {{"identity", "dora"}, {"password", "correct horse"}});
  ASSERT_EQ(signed_in.status, 200) << signed_in.text;
  std::string token = dict_str(signed_in.body, "token");
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(signed_in.body["record"]["username"], "dora");

  // Uses request() because a refresh carries no body; post() would send a JSON document.
  Reply refreshed = srv().request("POST", REFRESH, token, "");
  ASSERT_EQ(refreshed.status, 200) << refreshed.text;
  std::string fresh = dict_str(refreshed.body, "token");
  EXPECT_FALSE(fresh.empty());
  // The refreshed token must still stand for the same account, not just be a valid one.
  EXPECT_EQ(refreshed.body["record"]["id"], signed_in.body["record"]["id"]);
  EXPECT_EQ(srv().list("users", {}, fresh).status, 200);
  EXPECT_EQ(srv().request("POST", REFRESH, "", "").status, 401);
}

// Signs tokens with the server's own secret, so that each one differs from a good token in a
// single respect: its expiry, account, collection or signing key.
TEST_P(ServerTest, ExpiredAndForeignTokensAreRefused) {
  std::string token = srv().make_account("erin");
  Reply me = srv().list("users", {}, token);
  std::string id = dict_str(me.body["items"][0], "id");
  auto secret = read_text_file(_dir / "token_secret");
  ASSERT_TRUE(secret.has_value());
  // Cuts the secret at its line end. Without a newline find() gives npos and substr() keeps the
  // whole text.
  std::string trimmed = secret->substr(0, secret->find('\n'));

  server::TokenSigner ours(trimmed);
  int64_t now = server::ServerClock::system().unix_seconds();
  std::string expired = ours.issue({id, "users", now - 1});
  std::string valid = ours.issue({id, "users", now + 600});
  std::string unknown_account = ours.issue({"nosuchaccount00", "users", now + 600});
  std::string wrong_collection = ours.issue({id, "saves", now + 600});
  std::string other_secret = server::TokenSigner(std::string(64, 'k')).issue({id, "users", now + 600});

  // The control case: it shows that tokens made here are accepted, so the refusals below come from
  // the one changed part and not from the way they were built.
  EXPECT_EQ(srv().list("users", {}, valid).status, 200);
  for (const auto& bad : {expired, unknown_account, wrong_collection, other_secret}) {
    EXPECT_EQ(srv().list("users", {}, bad).status, 401);
    EXPECT_EQ(srv().request("POST", REFRESH, bad, "").status, 401);
  }
}

TEST_P(ServerTest, AdministratorsSignInOnTheirOwnRoute) {
  std::string error;
  ASSERT_TRUE(srv().server().api().create_admin("ops@example.org", "admin password", error)) << error;
  // The second call uses the same address and must fail, rather than replace the first
  // administrator.
  EXPECT_FALSE(srv().server().api().create_admin("ops@example.org", "admin password", error));
  const std::string route = "/api/admins/auth-with-password";
  EXPECT_EQ(srv().post(route, {{"identity", "ops@example.org"}, {"password", "guess"}}).status, 400);
  Reply signed_in = srv().post(route, {{"identity", "ops@example.org"}, {"password", "admin password"}});
  ASSERT_EQ(signed_in.status, 200) << signed_in.text;
  std::string admin = dict_str(signed_in.body, "token");
  EXPECT_EQ(signed_in.body["admin"]["email"], "ops@example.org");

  // Only administrators may list team_stats, which makes it the probe for administrator rights
  // here and in the tests below: 200 with them, 403 without.
  EXPECT_EQ(srv().list("team_stats", {}, admin).status, 200);
  EXPECT_EQ(srv().list("team_stats", {}, srv().make_account("frank")).status, 403);
  // An administrator is no player account: the player routes refuse its token.
  EXPECT_EQ(srv().request("POST", REFRESH, admin, "").status, 403);
  // Player passwords do not open the administrators' route.
  EXPECT_EQ(srv().post(route, {{"identity", "frank"}, {"password", "correct horse"}}).status, 400);

  // Administrator tokens renew on their own route only, with their own
  // lifetime; player tokens are refused there.
  EXPECT_EQ(srv().request("POST", "/api/collections/_admins/auth-refresh", admin, "").status, 404);
  // The answer is 403 and not 401 because the token is genuine but of the wrong kind.
  EXPECT_EQ(srv().request("POST", "/api/admins/auth-refresh", srv().make_account("gus"), "").status, 403);
  Reply renewed = srv().request("POST", "/api/admins/auth-refresh", admin, "");
  ASSERT_EQ(renewed.status, 200) << renewed.text;
  EXPECT_EQ(renewed.body["admin"]["email"], "ops@example.org");
  auto secret = read_text_file(_dir / "token_secret");
  ASSERT_TRUE(secret.has_value());
  server::TokenSigner ours(secret->substr(0, secret->find('\n')));
  // verify() takes the time as an argument, so the lifetime can be checked without waiting. The
  // token must hold a minute before its full lifetime and be dead a minute after it; the margin
  // absorbs the time between issuing and checking.
  int64_t ttl = srv().server().config().admin_token_ttl_seconds;
  std::string fresh = dict_str(renewed.body, "token");
  EXPECT_TRUE(ours.verify(fresh, server::ServerClock::system().unix_seconds() + ttl - 60));
  EXPECT_FALSE(ours.verify(fresh, server::ServerClock::system().unix_seconds() + ttl + 60));
}

// Tokens end: a refresh retires the token it replaces (requests already on
// their way with it are answered a little longer), and a sign-out ends every
// token of the account at once.
TEST_P(ServerTest, RefreshesRetireTheirTokenAndASignOutEndsEvery) {
  // The test and the server share this clock, which moves only through advance(). Until then
  // everything below happens at one instant.
  auto clock = std::make_shared<server::ManualClock>();
  TestServer& here = start([clock](server::ServerConfig& c) { c.clock = clock; });
  const std::string SIGN_OUT = "/api/collections/users/auth-sign-out";
  here.post(USERS, new_account("juno", "correct horse", "correct horse"));
  // Every call is a sign-in of its own, so its token does not descend from an earlier one by
  // refreshing.
  auto sign_in = [&] {
    return dict_str(here.post(SIGN_IN, {{"identity", "juno"}, {"password", "correct horse"}}).body, "token");
  };
  auto works = [&](const std::string& token) { return here.list("users", {}, token).status == 200; };
  const std::string first = sign_in();
  Reply refreshed = here.request("POST", REFRESH, first, "");
  ASSERT_EQ(refreshed.status, 200) << refreshed.text;
  const std::string second = dict_str(refreshed.body, "token");
  EXPECT_TRUE(works(first)) << "a request already on its way";
  EXPECT_EQ(here.request("POST", REFRESH, first, "").status, 401) << "a replaced token renews nothing";
  // The replaced token was still answered at 0 seconds and must be refused 31 seconds later, while
  // its successor goes on working.
  clock->advance(std::chrono::seconds(31));
  EXPECT_FALSE(works(first));
  EXPECT_TRUE(works(second));

  // `second` is replaced at the present instant and would normally be answered a little longer.
  // That is what lets the loop below show that a sign-out cuts this short.
  const std::string third = dict_str(here.request("POST", REFRESH, second, "").body, "token");
  // Stands for a session elsewhere: it is not related to `third`, yet signing out with `third`
  // must end it.
  const std::string other_device = sign_in();
  ASSERT_TRUE(works(third) && works(other_device));
  Reply signed_out = here.request("POST", SIGN_OUT, third, "");
  EXPECT_EQ(signed_out.status, 204) << signed_out.text;
  for (const std::string& token : {second, third, other_device}) {
    EXPECT_FALSE(works(token)) << "no grace after a sign-out";
    EXPECT_EQ(here.request("POST", REFRESH, token, "").status, 401);
    EXPECT_EQ(here.request("POST", SIGN_OUT, token, "").status, 401);
  }
  EXPECT_TRUE(works(sign_in())) << "signing in again";

  EXPECT_EQ(here.request("POST", SIGN_OUT, "", "").status, 401);
  // The administrators are not reachable as a collection, so this path answers 404 even with a
  // working token.
  EXPECT_EQ(here.request("POST", "/api/collections/_admins/auth-sign-out", sign_in(), "").status, 404);
  // The admin role does not turn a player account into an administrator account, so its token is
  // refused on the administrators' route.
  const std::string admin = here.make_admin_account("overseer");
  EXPECT_EQ(here.request("POST", "/api/admins/auth-sign-out", admin, "").status, 403) << "a player's token";
}

// However often an administrator refreshes, the session ends a fixed time
// after its sign-in; a sign-out ends it at once.
TEST_P(ServerTest, AnAdministratorsSessionHasALongestLifetime) {
  // One token lives a day and the whole session three, so the session limit is reached only by
  // refreshing.
  auto clock = std::make_shared<server::ManualClock>();
  TestServer& here = start([clock](server::ServerConfig& c) {
    c.clock = clock;
    c.admin_token_ttl_seconds = 86400;
    c.admin_session_max_seconds = 3 * 86400;
  });
  std::string error;
  ASSERT_TRUE(here.server().api().create_admin("ops@example.org", "admin password", error)) << error;
  Reply signed_in =
      here.post("/api/admins/auth-with-password", {{"identity", "ops@example.org"}, {"password", "admin password"}});
  ASSERT_EQ(signed_in.status, 200) << signed_in.text;
  // The clock has not moved since the sign-in, so this is exactly 72 hours after it.
  const int64_t session_end = clock->unix_seconds() + 3 * 86400;
  auto secret = read_text_file(_dir / "token_secret");
  ASSERT_TRUE(secret.has_value());
  server::TokenSigner ours(secret->substr(0, secret->find('\n')));
  std::string token = dict_str(signed_in.body, "token");
  // Refreshed every 20 hours: each token lives a day, but none past the end.
  for (int hours = 20; hours < 72; hours += 20) {
    // Runs at 20, 40 and 60 hours, each time before the current token's day is over. A step of
    // more than 24 hours would let the token expire and the refresh fail.
    clock->advance(std::chrono::hours(20));
    Reply renewed = here.request("POST", "/api/admins/auth-refresh", token, "");
    ASSERT_EQ(renewed.status, 200) << hours << " h: " << renewed.text;
    token = dict_str(renewed.body, "token");
    const std::optional<server::TokenClaims> claims = ours.verify(token, clock->unix_seconds());
    ASSERT_TRUE(claims.has_value());
    // At 20 hours the new token ends at 44, and at 40 hours at 64. At 60 hours a full day would
    // reach 84, so the session's end at 72 is what counts.
    EXPECT_EQ(claims->expires, std::min(clock->unix_seconds() + 86400, session_end)) << hours << " h";
  }
  EXPECT_EQ(here.list("team_stats", {}, token).status, 200);
  clock->advance(std::chrono::hours(12));  // 72 hours after the sign-in
  // The time now equals the token's expiry, and a token is already refused at that second.
  EXPECT_EQ(here.request("POST", "/api/admins/auth-refresh", token, "").status, 401);
  EXPECT_EQ(here.list("team_stats", {}, token).status, 401);

  // A new sign-in starts a new session, so the end of the old one must not hold the account back.
  Reply again =
      here.post("/api/admins/auth-with-password", {{"identity", "ops@example.org"}, {"password", "admin password"}});
  const std::string fresh = dict_str(again.body, "token");
  ASSERT_EQ(here.list("team_stats", {}, fresh).status, 200);
  EXPECT_EQ(here.request("POST", "/api/admins/auth-sign-out", fresh, "").status, 204);
  EXPECT_EQ(here.list("team_stats", {}, fresh).status, 401);
}

// Accounts behind tokens are held between requests: never past the token's
// expiry, dropped at once by this server's own account writes, and by
// another server's within the hold.
TEST_P(ServerTest, HeldTokensFollowTheirAccountsAndExpiry) {
  // The hold of a minute is far longer than the two seconds `brief` lives, so only a check of the
  // expiry itself can end that token in time.
  auto clock = std::make_shared<server::ManualClock>();
  TestServer& here = start([clock](server::ServerConfig& c) {
    c.token_cache_ms = 60000;
    c.clock = clock;
  });
  const std::string admin = here.make_admin_account("overseer");
  const std::string token = here.make_account("hana");
  Reply me = here.list("users", {}, token);
  ASSERT_EQ(me.status, 200) << me.text;
  const std::string id = dict_str(me.body["items"][0], "id");

  auto secret = read_text_file(_dir / "token_secret");
  ASSERT_TRUE(secret.has_value());
  server::TokenSigner ours(secret->substr(0, secret->find('\n')));
  const int64_t expires = clock->unix_seconds() + 2;
  const std::string brief = ours.issue({id, "users", expires});
  // The first use makes the server hold the account; the later requests then test the held entry
  // and not a fresh lookup.
  EXPECT_EQ(here.list("users", {}, brief).status, 200);
  // Moves to one millisecond before the expiry, whatever part of a second the clock stands at.
  // From 5,400 ms the expiry is second 7, and 7000 - 5400 - 1 advances 1,599 ms to 6,999.
  clock->advance(std::chrono::milliseconds(expires * 1000 - clock->unix_ms() - 1));
  EXPECT_EQ(here.list("users", {}, brief).status, 200) << "good until its last millisecond";
  clock->advance(std::chrono::milliseconds(1));
  EXPECT_EQ(here.list("users", {}, brief).status, 401) << "held past its expiry";

  // This request has the server hold the account without its role, so the 200 after the change
  // proves that the entry was dropped. The clock stands still, so it cannot have run out.
  EXPECT_EQ(here.list("team_stats", {}, token).status, 403);
  std::string error;
  ASSERT_TRUE(here.server().api().set_user_role("hana", "admin", error)) << error;
  EXPECT_EQ(here.list("team_stats", {}, token).status, 200) << "the role given must count at once";
  ASSERT_TRUE(here.server().api().set_user_role("hana", "", error)) << error;
  EXPECT_EQ(here.list("team_stats", {}, token).status, 403) << "and the role taken away";

  // Deletes through the HTTP route, while the role changes above went straight to the API object;
  // both kinds of write must drop the held account.
  ASSERT_EQ(here.del(USERS + "/" + id, admin).status, 204);
  EXPECT_EQ(here.list("users", {}, token).status, 401) << "the deleted account's token";
}

// Two servers share one store. Each token is used only on the server that issued it, so the test
// does not need them to share a signing secret.
TEST_P(ServerTest, AnotherServersAccountDeleteShowsWithinTheHold) {
  constexpr int64_t HOLD_MS = 200;
  auto clock = std::make_shared<server::ManualClock>();
  TestServer& here = start([clock](server::ServerConfig& c) {
    c.token_cache_ms = HOLD_MS;
    c.clock = clock;
  });
  TempDir other_dir;
  // On SQLite both servers must use the same folder to see the same accounts. On PostgreSQL they
  // meet in the database, and the second gets a folder of its own.
  TestServer other(_postgres.empty() ? _dir.path() : other_dir.path(), with_store());
  const std::string admin = other.make_admin_account("far_overseer");
  const std::string token = here.make_account("ivy");
  // Fills the hold. The clock does not move before the delete, so the 200 ms count from here: at
  // 199 the token still works, at 200 it does not.
  Reply me = here.list("users", {}, token);
  ASSERT_EQ(me.status, 200) << me.text;
  ASSERT_EQ(other.del(USERS + "/" + dict_str(me.body["items"][0], "id"), admin).status, 204);
  clock->advance(std::chrono::milliseconds(HOLD_MS - 1));
  EXPECT_EQ(here.list("users", {}, token).status, 200) << "held: the other server's delete is not seen yet";
  clock->advance(std::chrono::milliseconds(1));
  EXPECT_EQ(here.list("users", {}, token).status, 401);
}

// Sign-in limits, on the counts each store keeps.
class ServerSignIn : public ServerTest {};
// A derived fixture is a test suite of its own, so it needs its own instantiation to run on both
// stores.
KELVARI_ON_EVERY_STORE(ServerSignIn);

// The address limit of five is above the identity limit of three, so the lock on one name shows
// before the address is locked for all.
TEST_P(ServerSignIn, FailedSignInsAreRateLimited) {
  TestServer& srv = start([](server::ServerConfig& c) {
    c.sign_in_limits.max_per_identity = 3;
    c.sign_in_limits.max_per_address = 5;
  });
  srv.make_account("gina");
  srv.make_account("hank");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(srv.post(SIGN_IN, {{"identity", "gina"}, {"password", "nope nope"}}).status, 400);
  // The identity is locked even for its right password...
  EXPECT_EQ(srv.post(SIGN_IN, {{"identity", "gina"}, {"password", "correct horse"}}).status, 429);
  // ...while another account still signs in.
  EXPECT_EQ(srv.post(SIGN_IN, {{"identity", "hank"}, {"password", "correct horse"}}).status, 200);
  // Failures for names without an account count like any other (else the
  // address's count would tell which names exist), and the address's fifth
  // failure locks it for every identity.
  Reply unknown = srv.post(SIGN_IN, {{"identity", "nobody1"}, {"password", "whatever1"}});
  // The address's fifth failure: three for gina, one for nobody1 and this one. The attempt
  // answered 429 did not count, or this one would be refused as well, and hank's successful
  // sign-in did not reset the count.
  Reply known = srv.post(SIGN_IN, {{"identity", "hank"}, {"password", "nope nope"}});
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(known.status, 400);
  // Equal texts matter as much as equal statuses: a different message would tell which names
  // exist.
  EXPECT_EQ(unknown.text, known.text);
  EXPECT_EQ(srv.post(SIGN_IN, {{"identity", "nobody2"}, {"password", "whatever1"}}).status, 429);
  EXPECT_EQ(srv.post(SIGN_IN, {{"identity", "hank"}, {"password", "correct horse"}}).status, 429);
}

// Two failures lock the pair, and the 60 seconds run from the first failure at 1000, not from the
// second at 1010. It is therefore still locked at 1059 and free at 1060.
TEST(SignInLimiter, WindowsExpire) {
  server::SignInLimiter limiter({2, 100, 60});
  limiter.failed("1.2.3.4", "users:ivy", 1000);
  limiter.failed("1.2.3.4", "users:ivy", 1010);
  EXPECT_FALSE(limiter.allowed("1.2.3.4", "users:ivy", 1059));
  EXPECT_TRUE(limiter.allowed("5.6.7.8", "users:jo", 1059));
  EXPECT_TRUE(limiter.allowed("1.2.3.4", "users:ivy", 1060));
}

// An attempt is first reserved and then confirmed as a failure. The times are passed in, so no
// test here has to wait.
TEST(SignInLimiter, LocksAPairFromItsAddressOnlyAndLongerEachTime) {
  server::SignInLimiter limiter({2, 100, 60});
  for (int64_t at : {1000, 1001}) {
    ASSERT_EQ(limiter.reserve("1.2.3.4", "users:ivy", at), server::SignInVerdict::ALLOWED);
    limiter.confirm_failure("1.2.3.4", "users:ivy", at);
  }
  EXPECT_EQ(limiter.reserve("1.2.3.4", "users:ivy", 1002), server::SignInVerdict::LIMITED);
  // Somebody guessing elsewhere cannot lock the player out.
  EXPECT_TRUE(limiter.allowed("5.6.7.8", "users:ivy", 1002));
  // The first lockout ends with its window, the second lasts two windows.
  ASSERT_EQ(limiter.reserve("1.2.3.4", "users:ivy", 1060), server::SignInVerdict::ALLOWED);
  limiter.confirm_failure("1.2.3.4", "users:ivy", 1060);
  ASSERT_EQ(limiter.reserve("1.2.3.4", "users:ivy", 1061), server::SignInVerdict::ALLOWED);
  limiter.confirm_failure("1.2.3.4", "users:ivy", 1061);
  // The second lockout runs 120 seconds from 1060 and ends at 1180. A single window would have
  // ended at 1120, so a refusal at 1150 shows the doubling.
  EXPECT_FALSE(limiter.allowed("1.2.3.4", "users:ivy", 1150));
  EXPECT_TRUE(limiter.allowed("1.2.3.4", "users:ivy", 1180));
  // A success clears the pair.
  limiter.succeeded("1.2.3.4", "users:ivy");
  // The same pair was refused at this very time before the success, so only the clearing can have
  // let it in.
  EXPECT_TRUE(limiter.allowed("1.2.3.4", "users:ivy", 1150));
}

// Sixteen threads make 800 attempts, all at time 1000, so no window can end in between. Exactly
// five may pass; checking and counting in two separate steps would let more through.
TEST(SignInLimiter, ConcurrentAttemptsEachTakeOneOfTheAllowed) {
  server::SignInLimiter limiter({5, 1000, 600});
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i)
    threads.emplace_back([&] {
      for (int k = 0; k < 50; ++k)
        if (limiter.reserve("1.2.3.4", "users:kim", 1000) == server::SignInVerdict::ALLOWED) ++taken;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(taken.load(), 5);
  // Attempts never tried (the server was busy) are given back.
  limiter.released("1.2.3.4", "users:kim");
  // One attempt was given back, so exactly one more is allowed and the next is refused again.
  EXPECT_EQ(limiter.reserve("1.2.3.4", "users:kim", 1000), server::SignInVerdict::ALLOWED);
  EXPECT_EQ(limiter.reserve("1.2.3.4", "users:kim", 1000), server::SignInVerdict::LIMITED);
}

class ServerTls : public ServerTest {};
KELVARI_ON_EVERY_STORE(ServerTls);

TEST_P(ServerTls, ServesHttpsWithTheGivenCertificate) {
  TempDir dir;
  std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1 -keyout " +
      (dir / "key.pem").string() + " -out " + (dir / "cert.pem").string() + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no openssl command to make a certificate";
  TestServer& srv = start([&](server::ServerConfig& c) {
    c.tls_cert = dir / "cert.pem";
    c.tls_key = dir / "key.pem";
  });
  // With `tls_cert` set, the fixture's client switches to https and verifies the certificate, so
  // these calls cover the handshake too.
  std::string token = srv.make_account("tess");
  EXPECT_EQ(srv.list("users", {}, token).status, 200);

  // The key exists and only the certificate is missing. Opening must then fail with a message
  // about TLS instead of going on without it.
  server::ServerConfig broken;
  broken.port = 0;
  broken.data_dir = dir / "other";
  broken.tls_cert = dir / "missing.pem";
  broken.tls_key = dir / "key.pem";
  // Built directly because TestServer would record a failed open as a test failure.
  server::KelvariServer refused(broken);
  std::string error;
  EXPECT_FALSE(refused.open(error));
  EXPECT_NE(error.find("TLS"), std::string::npos) << error;
}

TEST(ServerSecret, IsMadeOnceAndKeptPrivate) {
  TempDir dir;
  std::string first = server::load_or_create_secret(dir / "token_secret");
  EXPECT_EQ(first.size(), 64u);
  // A second call has to return the stored secret: a new one would invalidate every token signed
  // with the first.
  EXPECT_EQ(server::load_or_create_secret(dir / "token_secret"), first);
  auto perms = std::filesystem::status(dir / "token_secret").permissions();
  // Masks out the owner's bits, so the check fails if the group or others have any access at all.
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}

TEST(ServerPasswords, HashesAreArgon2idAndSalted) {
  ASSERT_TRUE(server::init_crypto());
  auto a = server::hash_password("same password", {1, 8});
  auto b = server::hash_password("same password", {1, 8});
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->starts_with("$argon2id$"));
  // The same password and cost must still give different hashes, which is the effect of a random
  // salt.
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(server::verify_password(*a, "same password"));
  EXPECT_FALSE(server::verify_password(*a, "same passwore"));
  // Text that is no hash at all must be answered with false, like a wrong password.
  EXPECT_FALSE(server::verify_password("garbage", "same password"));
}

// Record ids are 15 characters of [a-z0-9], each character equally likely:
// folding random bytes onto the 36 characters without throwing some away
// would make the first four an eighth more common than the rest.
TEST(ServerIds, AreFifteenEvenlyDrawnCharacters) {
  ASSERT_TRUE(server::init_crypto());
  constexpr int IDS = 20000;
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::map<char, int> seen;
  std::set<std::string> distinct;
  for (int i = 0; i < IDS; ++i) {
    const std::string id = server::random_id();
    ASSERT_EQ(id.size(), 15u) << id;
    for (char c : id) {
      ASSERT_NE(alphabet.find(c), std::string::npos) << id;
      ++seen[c];
    }
    distinct.insert(id);
  }
  // A set drops duplicates, so a single repeated id would make it smaller than the number drawn.
  EXPECT_EQ(distinct.size(), static_cast<size_t>(IDS));
  // 8,333 of each expected; a fair draw stays within 7% of that (over six
  // standard deviations), a biased one does not.
  const double expected = 15.0 * IDS / static_cast<double>(alphabet.size());
  // Of 256 byte values, plain folding gives the first four characters 8 each and the others 7.
  // That would be about 9,375 against 8,203 sightings, and the first lies outside the allowed
  // 7,750 to 8,917. A character never seen counts as 0 and fails too.
  for (char c : alphabet) EXPECT_NEAR(seen[c], expected, 0.07 * expected) << "character " << c;
}

}  // namespace

}  // namespace kelvari::testkit
