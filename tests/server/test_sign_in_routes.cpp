// The sign-in routes against identity providers of our own on the loopback
// address: Steam tickets and OpenID, Google with PKCE, Apple identity tokens,
// the app-link stash and its claim, and the sign-in diagnostics.

#include <httplib.h>

#include <atomic>
#include <thread>

#include "backend/backend_bench.h"
#include "backend/identity_providers.h"
#include "engine/core/config_file.h"
#include "engine/core/crypto/digest.h"
#include "engine/core/log.h"
#include "server/identity_config.h"
#include "server/outbound_http.h"
#include "server/server_fixture.h"

namespace kelvari::testkit {
namespace {

// The fake providers and start() take their ids and secrets from these constants, so both sides of
// a check agree by construction. A case that needs a mismatch passes its own value, such as app id
// 999 or another audience.
constexpr int64_t APP_ID = 480123;
const std::string STEAM_KEY = "TESTKEY0123456789ABCDEF";
const std::string GOOGLE_CLIENT = "kelvari-test.apps.example";
const std::string GOOGLE_SECRET = "google-client-secret";
const std::string BUNDLE_ID = "org.kelvari.marquell";
const std::string PRIMARY = "https://play.kelvari.test";
const std::string PLAYER = "76561198000000001";

// Plays the browser for one hop: it asks for the URL and hands back where the answer points,
// without going there. Anything but a 302, or no answer at all, gives an empty string, which
// callers see as a query without fields.
std::string location_of(const std::string& url) {
  // The search starts after "://" so that the scheme's own slashes are passed over. With scheme
  // http, host h:80 and path /a?b=1 the slash is found at index 11, which splits the URL into the
  // part for the client and the part for Get. The URL needs a path: with no slash there, the
  // second substr throws.
  size_t slash = url.find('/', url.find("://") + 3);
  httplib::Client client(url.substr(0, slash));
  auto res = client.Get(url.substr(slash).c_str());
  if (!res || res->status != 302) return {};
  return res->get_header_value("Location");
}

// Lets a case change one token option inside an expression while the other options keep their
// defaults, so a refusal can be put down to that one difference.
IdTokenOptions opts(const std::function<void(IdTokenOptions&)>& change) {
  IdTokenOptions out;
  change(out);
  return out;
}

// Only the openid.* fields are posted. Whatever else the redirect's query holds, such as a claim
// key from the return address, is dropped here.
Dict as_body(const std::map<std::string, std::string>& fields) {
  Dict out = Dict::object();
  for (const auto& [key, value] : fields)
    if (key.starts_with("openid.")) out[key] = value;
  return out;
}

// Each test gets a new fixture, so provider flags left set at the end of one test do not reach the
// next. Within a test the server may be replaced by start(), while the providers, the clock and
// the data directory stay.
class SignInTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function. Without this
    // check the code below would go on with no usable store.
    if (IsSkipped() || HasFatalFailure()) return;
    // The providers have to exist before start(), which reads their URLs into the configuration.
    // The admin account comes after it because it is made through the running server.
    steam = std::make_unique<FakeSteamWebApi>(STEAM_KEY, APP_ID, "fzsrizjibmkckeh");
    openid = std::make_unique<FakeOpenIdProvider>();
    google = std::make_unique<FakeOidcProvider>(GOOGLE_CLIENT, GOOGLE_SECRET);
    apple = std::make_unique<FakeOidcProvider>(BUNDLE_ID, "unused");
    start();
    admin = srv().make_admin_account("ops_admin");
  }

  // Restarts the server on the same data with the providers configured.
  void start(std::function<void(server::IdentityConfig&)> more = {}) {
    // The old server is destroyed before the new one is built. A plain assignment would construct
    // the new one first, with both open on the same data directory for a while.
    _server.reset();
    _server = std::make_unique<TestServer>(_dir.path(), with_store([this, more](server::ServerConfig& c) {
                                             // The clock is shared with the fixture and handed to
                                             // every server started here, so a restart does not
                                             // set the time back and a test can move it at any
                                             // point.
                                             c.clock = clock;
                                             auto& id = c.identity;
                                             id.test_providers = true;
                                             id.primary_url = PRIMARY;
                                             id.steam_app_id = APP_ID;
                                             id.steam_web_api_key = STEAM_KEY;
                                             id.steam_web_api_url = steam->base_url();
                                             id.steam_openid_url = openid->base_url();
                                             id.google_client_id = GOOGLE_CLIENT;
                                             id.google_client_secret = GOOGLE_SECRET;
                                             id.google_auth_url = google->auth_url();
                                             id.google_token_url = google->token_url();
                                             id.google_jwks_url = google->jwks_url();
                                             id.google_issuer = google->issuer();
                                             id.apple_bundle_id = BUNDLE_ID;
                                             id.apple_jwks_url = apple->jwks_url();
                                             id.apple_issuer = apple->issuer();
                                             // This has to stay below the 3000 ms for which the
                                             // "silent Steam" case holds its answer back. With a
                                             // longer timeout the server would wait the answer out
                                             // and the 502 would not come.
                                             id.outbound_timeout_seconds = 2;
                                             // High enough that the loops and races in these tests
                                             // do not run into the rate limit. The test of the
                                             // limit itself lowers it through `more`.
                                             id.requests_per_minute = 100000;
                                             // The caller's changes run last and so win over the
                                             // values above: a start() that sets
                                             // requests_per_minute to 5 really gets 5. They last
                                             // for one server only, since the next start() begins
                                             // from the defaults again.
                                             if (more) more(id);
                                           }));
  }

  // The app id is the one the client claims, separate from the one the fake Steam was built with,
  // so a case can make the two disagree.
  Reply ticket_sign_in(const std::string& ticket, int64_t app = APP_ID) {
    return srv().post("/api/steam/ticket-verify", {{"ticket", ticket}, {"appid", app}});
  }

  // The assertion the provider sends back to `return_to`.
  std::map<std::string, std::string> assertion(const std::string& return_to = "http://127.0.0.1:41234") {
    // The provider builds the assertion during this call, so flags that spoil its content need to
    // be set only around it and can be cleared before the fields are posted.
    return query_of(location_of(openid->checkid_setup_url(return_to)));
  }

  // Each call obtains a fresh state and code verifier, so one sign-in must take all its values
  // from a single entry. A missing or empty list gives an empty object, and the failure then shows
  // in the caller's own checks.
  Dict google_entry() {
    Reply methods = srv().get("/api/collections/users/auth-methods");
    EXPECT_EQ(methods.status, 200) << methods.text;
    const Dict* list = dict_get(methods.body, "authProviders");
    if (!list || !list->is_array() || list->empty()) return Dict::object();
    return (*list)[0];
  }

  // Signs in with Google as the game does: the provider entry, the browser's
  // round trip to the provider, then the exchange.
  Reply google_sign_in(const std::string& redirect = "http://127.0.0.1:41235", std::function<void(Dict&)> change = {}) {
    Dict entry = google_entry();
    // The entry's authUrl ends in an empty redirect_uri parameter, so the redirect can simply be
    // appended. It must be percent-encoded, or its own special characters would be read as part of
    // the outer URL.
    auto query = query_of(location_of(dict_str(entry, "authUrl") + percent_encode(redirect)));
    EXPECT_EQ(query["state"], dict_str(entry, "state"));
    Dict body = {{"provider", "google"},
                 {"code", query["code"]},
                 {"codeVerifier", dict_str(entry, "codeVerifier")},
                 {"redirectUrl", redirect},
                 {"redirectURL", redirect}};
    // The hook sees the finished body right before it is posted. Callers use it to spoil a field
    // or to copy the body out for sending it again later.
    if (change) change(body);
    return srv().post("/api/collections/users/auth-with-oauth2", body);
  }

  Reply apple_sign_in(const std::string& sub, const std::string& raw_nonce, const IdTokenOptions& options = {},
                      std::string nonce = "") {
    // The token carries the SHA-256 of the raw nonce while the request carries the raw value, and
    // the server has to match the two. Passing a nonce breaks that link on purpose; an empty one
    // stands for "use the right hash" and so cannot itself be sent.
    if (nonce.empty()) nonce = sha256_hex(raw_nonce);
    std::string token = apple->make_id_token({{"sub", sub}, {"nonce", nonce}}, options);
    return srv().post("/api/apple/identity-verify", {{"identity_token", token}, {"raw_nonce", raw_nonce}});
  }

  // Accounts bound to a game user id.
  int64_t accounts_of(const std::string& user_id) {
    Reply found = srv().list("users", {{"filter", "user_id='" + user_id + "'"}}, admin);
    EXPECT_EQ(found.status, 200) << found.text;
    // The fallback of -1 keeps an answer without a total from passing as "no accounts".
    return dict_int(found.body, "totalItems", -1);
  }
  // Counts by the "id:" in the username instead of by one user id, so accounts from different
  // providers fall into the same total. The refusal test uses this to notice an account made under
  // an id it did not expect.
  int64_t verified_accounts() {
    Reply found = srv().list("users", {{"filter", "username~'id:'"}}, admin);
    return dict_int(found.body, "totalItems", -1);
  }

  // The token reads and writes that identity's rows.
  void expect_owns_rows(const std::string& token, const std::string& user_id) {
    Reply made =
        srv().post("/api/collections/saves/records", {{"user_id", user_id}, {"run_data", {{"round", 3}}}}, token);
    // ASSERT leaves only this helper, not the calling test. The calling test goes on after a
    // failure here, and so must not count on the row being there.
    ASSERT_EQ(made.status, 200) << made.text;
    Reply read = srv().get("/api/collections/saves/records/" + srv().record_id(made), token);
    EXPECT_EQ(read.status, 200) << read.text;
    EXPECT_EQ(dict_str(read.body, "user_id"), user_id);
  }

  std::unique_ptr<FakeSteamWebApi> steam;
  std::unique_ptr<FakeOpenIdProvider> openid;
  std::unique_ptr<FakeOidcProvider> google;
  std::unique_ptr<FakeOidcProvider> apple;
  // The servers' time: expiries are passed by moving it.
  std::shared_ptr<server::ManualClock> clock = std::make_shared<server::ManualClock>();
  std::string admin;
};

TEST_P(SignInTest, SteamTicketGivesOneAccountThatOwnsItsRows) {
  Reply first = ticket_sign_in(steam->issue_ticket(PLAYER));
  ASSERT_EQ(first.status, 200) << first.text;
  EXPECT_EQ(dict_str(first.body, "steam_id"), PLAYER);
  std::string token = dict_str(first.body, "token");
  expect_owns_rows(token, PLAYER);
  // Owning one's rows has a second half: the same token must not write under another player's id.
  EXPECT_EQ(srv().post("/api/collections/saves/records", {{"user_id", "76561198000000002"}}, token).status, 403);

  // The same player again, and twice at once: still one account.
  EXPECT_EQ(ticket_sign_in(steam->issue_ticket(PLAYER)).status, 200);
  // Four sign-ins race to create the same account. Each has its own ticket, because a re-sent
  // ticket is answered from the first result and would not reach account creation. The tickets are
  // issued in the lambda's capture, on this thread, so only the requests run in parallel.
  std::string twin = "76561198000000003";
  std::vector<std::thread> racers;
  std::atomic<int> ok{0};
  for (int i = 0; i < 4; ++i)
    racers.emplace_back([&, ticket = steam->issue_ticket(twin)] { ok += ticket_sign_in(ticket).status == 200; });
  for (auto& t : racers) t.join();
  // All four must succeed. A request that loses the race has to sign in to the account the winner
  // made instead of failing on the duplicate.
  EXPECT_EQ(ok.load(), 4);
  EXPECT_EQ(accounts_of(PLAYER), 1);
  EXPECT_EQ(accounts_of(twin), 1);

  // A refresh retires the token it replaces: that one renews nothing more,
  // the fresh one goes on.
  Reply refreshed = srv().post("/api/collections/users/auth-refresh", Dict::object(), token);
  ASSERT_EQ(refreshed.status, 200) << refreshed.text;
  EXPECT_EQ(srv().post("/api/collections/users/auth-refresh", Dict::object(), token).status, 401);
  Reply again = srv().post("/api/collections/users/auth-refresh", Dict::object(), dict_str(refreshed.body, "token"));
  ASSERT_EQ(again.status, 200) << again.text;
  // The test goes on with the newest token, since the first has been retired by the refresh and
  // the second by the one after it.
  token = dict_str(again.body, "token");

  // The persona only of the token's own player.
  steam->set_persona(PLAYER, "Quillwright");
  Reply persona = srv().get("/api/steam/persona?steam_id=" + PLAYER, token);
  ASSERT_EQ(persona.status, 200) << persona.text;
  EXPECT_EQ(dict_str(persona.body, "persona_name"), "Quillwright");
  EXPECT_EQ(srv().get("/api/steam/persona?steam_id=" + twin, token).status, 403);
  EXPECT_EQ(srv().get("/api/steam/persona?steam_id=" + PLAYER).status, 401);
}

TEST_P(SignInTest, RefusedProofsMakeNoAccount) {
  // An attempt runs when the loop reaches it, not when the table is built, so the flags it sets on
  // a provider touch only its own request. Every attempt that sets a flag clears it before
  // returning, because the next case uses the same providers.
  struct Case {
    const char* name;
    std::function<Reply()> attempt;
    int status;
  };
  std::vector<Case> cases = {
      {"ticket for a foreign app id", [&] { return ticket_sign_in(steam->issue_ticket(PLAYER), 999); }, 401},
      {"unknown ticket", [&] { return ticket_sign_in("0a0b0c0d"); }, 401},
      {"banned account",
       [&] {
         steam->ban = true;
         Reply r = ticket_sign_in(steam->issue_ticket(PLAYER));
         steam->ban = false;
         return r;
       },
       401},
      {"failed ticket",
       [&] {
         steam->fail = true;
         Reply r = ticket_sign_in(steam->issue_ticket(PLAYER));
         steam->fail = false;
         return r;
       },
       401},
      {"silent Steam",
       [&] {
         // Steam stays silent for 3 seconds and the server gives up after 2. The answer is 502 and
         // not 401 because nothing was learned about the ticket: the provider failed, not the
         // proof.
         steam->silence_ms = 3000;
         Reply r = ticket_sign_in(steam->issue_ticket(PLAYER));
         steam->silence_ms = 0;
         return r;
       },
       502},
      {"tampered OpenID assertion",
       [&] {
         openid->tamper = true;
         auto fields = assertion();
         openid->tamper = false;
         return srv().post("/api/steam/openid-verify", as_body(fields));
       },
       401},
      {"replayed OpenID nonce",
       [&] {
         auto first = assertion();
         // This sign-in is meant to succeed, so that its nonce is used up. The second assertion is
         // fetched anew; posting `first` once more would be a re-send and get the stored answer
         // with a 200.
         EXPECT_EQ(srv().post("/api/steam/openid-verify", as_body(first)).status, 200);
         openid->replay = true;
         auto again = assertion();
         openid->replay = false;
         return srv().post("/api/steam/openid-verify", as_body(again));
       },
       401},
      {"stale OpenID nonce",
       [&] {
         openid->stale = true;
         auto fields = assertion();
         openid->stale = false;
         return srv().post("/api/steam/openid-verify", as_body(fields));
       },
       401},
      {"foreign op_endpoint",
       [&] {
         openid->op_endpoint_override = "https://openid.elsewhere.test/openid/login";
         auto fields = assertion();
         openid->op_endpoint_override.clear();
         return srv().post("/api/steam/openid-verify", as_body(fields));
       },
       401},
      {"odd claimed_id",
       [&] {
         auto fields = assertion();
         // Both fields get the same odd value, so they still agree with each other and the id's
         // form is what stands out.
         fields["openid.claimed_id"] = openid->base_url() + "/openid/id/123";
         fields["openid.identity"] = fields["openid.claimed_id"];
         return srv().post("/api/steam/openid-verify", as_body(fields));
       },
       401},
      {"foreign return_to",
       [&] { return srv().post("/api/steam/openid-verify", as_body(assertion("https://evil.test/applink/steam"))); },
       401},
      {"is_valid:false",
       [&] {
         // Unlike the flags that spoil the assertion, this one has to stay set until the post
         // returns, because the server asks the provider for its verdict while it handles that
         // request.
         openid->invalid = true;
         Reply r = srv().post("/api/steam/openid-verify", as_body(assertion()));
         openid->invalid = false;
         return r;
       },
       401},
      {"wrong PKCE verifier",
       [&] {
         // 64 characters lie within the 43 to 128 that PKCE allows, so the verifier is well formed
         // and fails only because it does not match the challenge sent earlier.
         return google_sign_in("http://127.0.0.1:41235", [](Dict& b) { b["codeVerifier"] = std::string(64, 'x'); });
       },
       401},
      {"foreign redirect", [&] { return google_sign_in("https://evil.test/applink/google"); }, 400},
      {"expired Google token",
       [&] {
         // A negative lifetime puts the expiry before the moment of issue, so the token is out of
         // date without any move of the clock.
         google->token_options.expires_in = -600;
         Reply r = google_sign_in();
         // Assigning {} resets all the options at once, so the next Google case starts from a good
         // token whatever this one changed.
         google->token_options = {};
         return r;
       },
       401},
      {"badly signed Google token",
       [&] {
         google->token_options.foreign_key = true;
         Reply r = google_sign_in();
         google->token_options = {};
         return r;
       },
       401},
      {"Google token for another audience",
       [&] {
         google->token_options.audience = "someone-else.apps.example";
         Reply r = google_sign_in();
         google->token_options = {};
         return r;
       },
       401},
      {"Apple token for another nonce", [&] { return apple_sign_in("001.apple", "raw-1", {}, sha256_hex("other")); },
       401},
      {"Apple token for another audience",
       [&] {
         return apple_sign_in("001.apple", "raw-2", opts([](IdTokenOptions& o) { o.audience = "org.someone.else"; }));
       },
       401},
      {"Apple token of another issuer",
       [&] {
         return apple_sign_in("001.apple", "raw-3",
                              opts([](IdTokenOptions& o) { o.issuer = "https://appleid.elsewhere.test"; }));
       },
       401},
      {"expired Apple token",
       [&] { return apple_sign_in("001.apple", "raw-4", opts([](IdTokenOptions& o) { o.expires_in = -600; })); }, 401},
      {"Apple token with alg none",
       [&] { return apple_sign_in("001.apple", "raw-5", opts([](IdTokenOptions& o) { o.alg = "none"; })); }, 401},
      {"Apple token with HS256",
       [&] { return apple_sign_in("001.apple", "raw-6", opts([](IdTokenOptions& o) { o.alg = "HS256"; })); }, 401},
      {"Apple token signed outside the key set",
       [&] { return apple_sign_in("001.apple", "raw-7", opts([](IdTokenOptions& o) { o.foreign_key = true; })); }, 401},
  };
  // EXPECT instead of ASSERT lets the remaining cases run after a failure, and the trace names the
  // one that failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply r = c.attempt();
    EXPECT_EQ(r.status, c.status) << r.text;
    // The status alone would not show a refusal that still carries a token in its body.
    EXPECT_EQ(dict_str(r.body, "token"), "");
  }
  // Only the replay case's first, genuine assertion made an account.
  EXPECT_EQ(verified_accounts(), 1);
  EXPECT_EQ(accounts_of(openid->steam_id), 1);

  // A raw nonce is good for one token only.
  ASSERT_EQ(apple_sign_in("001.apple", "raw-once").status, 200);
  // apple_sign_in mints a token on every call, so this is a second token around a used nonce and
  // not a re-send of the first, which would be answered with 200.
  EXPECT_EQ(apple_sign_in("001.apple", "raw-once").status, 401);
  // The OpenID account from the replay case and the Apple account just made; the refused second
  // token added none.
  EXPECT_EQ(verified_accounts(), 2);
}

TEST_P(SignInTest, OpenIdGoogleAndAppleSignInsOwnTheirRows) {
  // OpenID on the loopback road and on the app-link road with its claim key.
  openid->steam_id = "76561198000000042";
  Reply loopback = srv().post("/api/steam/openid-verify", as_body(assertion()));
  ASSERT_EQ(loopback.status, 200) << loopback.text;
  EXPECT_EQ(dict_str(loopback.body, "steam_id"), "76561198000000042");
  expect_owns_rows(dict_str(loopback.body, "token"), "76561198000000042");
  // A return address under the primary URL's /applink/steam is accepted, even with a key in its
  // query, whereas the refusal test sends the same path on a foreign host and gets 401.
  Reply applink =
      srv().post("/api/steam/openid-verify", as_body(assertion(PRIMARY + "/applink/steam?k=" + std::string(32, 'a'))));
  ASSERT_EQ(applink.status, 200) << applink.text;

  // Google: the provider entry, then the exchange.
  Dict entry = google_entry();
  std::string state = dict_str(entry, "state");
  std::string verifier = dict_str(entry, "codeVerifier");
  std::string url = dict_str(entry, "authUrl");
  EXPECT_GE(state.size(), 32u);
  // The bounds are the lengths PKCE allows for a code verifier. The server makes the verifier here
  // and the game only hands it back.
  EXPECT_GE(verifier.size(), 43u);
  EXPECT_LE(verifier.size(), 128u);
  // The client completes this URL by appending its own redirect, so redirect_uri must be the last
  // parameter and empty. Anything after it would end up inside the redirect.
  EXPECT_TRUE(url.ends_with("&redirect_uri=")) << url;
  auto fields = query_of(url);
  EXPECT_EQ(fields["client_id"], GOOGLE_CLIENT);
  EXPECT_EQ(fields["response_type"], "code");
  EXPECT_EQ(fields["state"], state);
  EXPECT_EQ(fields["code_challenge_method"], "S256");
  EXPECT_FALSE(fields["scope"].empty());
  // A state shared between two sign-ins would mix them up, all the more as it is also the key
  // under which the Google app link is stashed.
  EXPECT_NE(state, dict_str(google_entry(), "state"));
  Reply signed_in = google_sign_in();
  ASSERT_EQ(signed_in.status, 200) << signed_in.text;
  EXPECT_EQ(dict_str(*dict_get(signed_in.body, "meta"), "id"), google->subject);
  // The provider's name goes before the subject, which keeps ids from different providers apart
  // even where the subjects are equal.
  EXPECT_EQ(dict_str(*dict_get(signed_in.body, "record"), "user_id"), "google:" + google->subject);
  expect_owns_rows(dict_str(signed_in.body, "token"), "google:" + google->subject);
  EXPECT_EQ(google_sign_in(PRIMARY + "/applink/google").status, 200);
  EXPECT_EQ(accounts_of("google:" + google->subject), 1);

  // Apple.
  Reply apple_in = apple_sign_in("001234.abcdef.0042", "raw-nonce-of-this-run");
  ASSERT_EQ(apple_in.status, 200) << apple_in.text;
  EXPECT_EQ(dict_str(apple_in.body, "apple_sub"), "001234.abcdef.0042");
  expect_owns_rows(dict_str(apple_in.body, "token"), "apple:001234.abcdef.0042");

  // A subject holding "bot_" never becomes an account.
  EXPECT_EQ(apple_sign_in("bot_007", "raw-bot").status, 401);

  // The other place of the provider list.
  start([](server::IdentityConfig& id) { id.auth_methods_shape = "oauth2"; });
  Reply methods = srv().get("/api/collections/users/auth-methods");
  const Dict* oauth2 = dict_get(methods.body, "oauth2");
  ASSERT_TRUE(oauth2 && dict_get(*oauth2, "providers")) << methods.text;
  EXPECT_EQ(dict_str((*dict_get(*oauth2, "providers"))[0], "name"), "google");
}

TEST_P(SignInTest, ResentProofGetsTheFirstAnswer) {
  std::string ticket = steam->issue_ticket(PLAYER);
  Reply first = ticket_sign_in(ticket);
  Reply again = ticket_sign_in(ticket);
  ASSERT_EQ(first.status, 200) << first.text;
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(dict_str(again.body, "token"), dict_str(first.body, "token"));
  // Equal tokens show that the answer was repeated; the single check shows that Steam was not
  // asked a second time for it.
  EXPECT_EQ(steam->ticket_checks(), 1);

  auto fields = assertion();
  Reply openid_first = srv().post("/api/steam/openid-verify", as_body(fields));
  Reply openid_again = srv().post("/api/steam/openid-verify", as_body(fields));
  ASSERT_EQ(openid_first.status, 200) << openid_first.text;
  EXPECT_EQ(dict_str(openid_again.body, "token"), dict_str(openid_first.body, "token"));

  // The provider takes a code once; the re-sent exchange is answered from the first.
  Dict sent;
  // The hook copies the complete body, with the code and verifier that were really used, so the
  // next post is the same request again.
  Reply google_first = google_sign_in("http://127.0.0.1:41235", [&](Dict& body) { sent = body; });
  Reply google_again = srv().post("/api/collections/users/auth-with-oauth2", sent);
  ASSERT_EQ(google_first.status, 200) << google_first.text;
  EXPECT_EQ(google_again.status, 200) << google_again.text;
  EXPECT_EQ(dict_str(google_again.body, "token"), dict_str(google_first.body, "token"));
  EXPECT_EQ(google->token_exchanges(), 1);

  // The token is built here instead of through apple_sign_in because the very same token must be
  // sent several times.
  std::string token = apple->make_id_token({{"sub", "001.resent"}, {"nonce", sha256_hex("raw-resent")}});
  Dict body = {{"identity_token", token}, {"raw_nonce", "raw-resent"}};
  Reply apple_first = srv().post("/api/apple/identity-verify", body);
  Reply apple_again = srv().post("/api/apple/identity-verify", body);
  ASSERT_EQ(apple_first.status, 200) << apple_first.text;
  EXPECT_EQ(dict_str(apple_again.body, "token"), dict_str(apple_first.body, "token"));

  // Another instance behind the same database (here: the server after a
  // restart) gives the same answer too; past the window the proof is a replay.
  start();
  Reply elsewhere = srv().post("/api/apple/identity-verify", body);
  EXPECT_EQ(elsewhere.status, 200) << elsewhere.text;
  EXPECT_EQ(dict_str(elsewhere.body, "token"), dict_str(apple_first.body, "token"));
  EXPECT_EQ(dict_str(srv().post("/api/steam/ticket-verify", {{"ticket", ticket}, {"appid", APP_ID}}).body, "token"),
            dict_str(first.body, "token"));
  EXPECT_EQ(steam->ticket_checks(), 1);
  // With a window of 0 seconds the stored answer no longer counts, and the body that got 200 a
  // moment ago is now refused for its used nonce.
  start([](server::IdentityConfig& id) { id.resend_window_seconds = 0; });
  EXPECT_EQ(srv().post("/api/apple/identity-verify", body).status, 401);
}

// The answer lost between the server and the game, after the server acted:
// the game's retry of the same proof still signs in, with the same token.
TEST_P(SignInTest, AnswerLostOnTheWayIsGivenAgainOnTheRetry) {
  FaultProxy proxy(srv().port());
  httplib::Client client("http://127.0.0.1:" + std::to_string(proxy.port()));
  client.set_read_timeout(5, 0);
  // When no answer comes back, the Reply keeps its initial status of 0. The loop takes that as the
  // sign that the answer was lost.
  auto through = [&](const std::string& path, const Dict& body) {
    Reply out;
    if (auto res = client.Post(path.c_str(), to_json(body), "application/json")) {
      out.status = res->status;
      parse_json(res->body, out.body);
    }
    return out;
  };
  Dict google_body;
  google_sign_in("http://127.0.0.1:41235", [&](Dict& body) {
    // The copy has to be taken before the code is overwritten. google_sign_in then posts the wrong
    // code and is refused, while the copy keeps a code the provider has not yet exchanged.
    google_body = body;
    body["code"] = "not-this-one";  // keeps the real code unused for the lost request
  });
  struct Case {
    const char* path;
    Dict body;
  };
  // The proofs are made once, in this table, so the lost request, the retry and the direct one all
  // send the same body.
  std::vector<Case> cases = {
      {"/api/steam/ticket-verify", {{"ticket", steam->issue_ticket(PLAYER)}, {"appid", APP_ID}}},
      {"/api/steam/openid-verify", as_body(assertion())},
      {"/api/collections/users/auth-with-oauth2", google_body},
      {"/api/apple/identity-verify",
       {{"identity_token", apple->make_id_token({{"sub", "001.lost"}, {"nonce", sha256_hex("raw-lost")}})},
        {"raw_nonce", "raw-lost"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    FaultRule lose;
    lose.method = "POST";
    lose.path_prefix = c.path;
    lose.fault = Fault::LOSE_ANSWER;
    // The rule applies once, so the first request loses its answer and the retry gets through the
    // same proxy unharmed.
    lose.times = 1;
    size_t rule = proxy.add_rule(lose);
    EXPECT_EQ(through(c.path, c.body).status, 0);
    EXPECT_EQ(proxy.hits(rule), 1);
    Reply retry = through(c.path, c.body);
    ASSERT_EQ(retry.status, 200) << to_json(retry.body);
    // A third send, past the proxy, shows that the retry's token is the stored one and not a token
    // made for the retry.
    Reply direct = srv().post(c.path, c.body);
    EXPECT_EQ(dict_str(direct.body, "token"), dict_str(retry.body, "token"));
  }
  EXPECT_EQ(steam->ticket_checks(), 1);
  EXPECT_EQ(accounts_of(PLAYER), 1);
}

TEST_P(SignInTest, VerifiedSteamIdLocksTheAnonymousAccountOut) {
  std::string anonymous = srv().make_player(PLAYER);
  // The profile is written while the anonymous account still has its rights, so there is a row for
  // the verified player to take over further down.
  Reply profile = srv().post("/api/collections/player_profiles/records",
                             {{"user_id", PLAYER}, {"user_data", {{"display_name", "Early"}}}}, anonymous);
  ASSERT_EQ(profile.status, 200) << profile.text;

  Reply verified = ticket_sign_in(steam->issue_ticket(PLAYER));
  ASSERT_EQ(verified.status, 200) << verified.text;
  std::string token = dict_str(verified.body, "token");

  // The anonymous account can neither sign in nor be made again...
  Dict password = {{"identity", anonymous_username(PLAYER)}, {"password", "correct horse"}};
  EXPECT_EQ(srv().post("/api/collections/users/auth-with-password", password).status, 400);
  Dict remake = {
      {"username", anonymous_username(PLAYER)}, {"password", "correct horse"}, {"passwordConfirm", "correct horse"}};
  EXPECT_EQ(srv().post("/api/collections/users/records", remake).status, 400);
  // ...and its token writes no row of the player any more.
  EXPECT_EQ(srv().post("/api/collections/saves/records", {{"user_id", PLAYER}}, anonymous).status, 403);
  std::string row = srv().record_id(profile);
  EXPECT_EQ(srv().patch("/api/collections/player_profiles/records/" + row, {{"user_id", PLAYER}}, anonymous).status,
            403);
  // Any refusal will do here, so the check is only that the write did not succeed.
  EXPECT_NE(
      srv().patch("/api/collections/player_profiles/records/" + row, {{"user_data", Dict::object()}}, anonymous).status,
      200);

  // What it wrote is the verified player's now.
  Reply mine = srv().patch("/api/collections/player_profiles/records/" + row,
                           {{"user_data", {{"display_name", "Verified"}}}}, token);
  EXPECT_EQ(mine.status, 200) << mine.text;
  // The player already has a profile, the one the anonymous account wrote, so a second is refused.
  // Together with the patch above this shows the row was taken over and not left beside a new one.
  EXPECT_EQ(srv().post("/api/collections/player_profiles/records", {{"user_id", PLAYER}}, token).status, 400);

  // A player verified before any anonymous account was made: none can be made afterwards.
  std::string later = "76561198000000077";
  ASSERT_EQ(ticket_sign_in(steam->issue_ticket(later)).status, 200);
  Dict late_account = {
      {"username", anonymous_username(later)}, {"password", "correct horse"}, {"passwordConfirm", "correct horse"}};
  EXPECT_EQ(srv().post("/api/collections/users/records", late_account).status, 400);
  EXPECT_EQ(srv()
                .post("/api/collections/users/auth-with-password",
                      {{"identity", anonymous_username(later)}, {"password", "correct horse"}})
                .status,
            400);
}

TEST_P(SignInTest, AppLinkStashesAreClaimedOnceAndNeverEchoed) {
  std::string key = "0123456789abcdef0123456789abcdef";
  // The markup is sent once percent-encoded and once raw, so the page is checked against echoing
  // either form. As the check looks for the bare word "script", the page cannot contain a script
  // element of its own either.
  std::string query = "k=" + key + "&openid.mode=id_res&x=%3Cscript%3Ealert(1)%3C%2Fscript%3E&y=<script>";
  Reply page = srv().get("/applink/steam?" + query);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.text.find("Kelvari Marquell"), std::string::npos);
  EXPECT_EQ(page.text.find("script"), std::string::npos) << page.text;
  EXPECT_EQ(page.text.find(key), std::string::npos);

  // A later redirect under the same key does not replace the first.
  srv().get("/applink/steam?k=" + key + "&openid.mode=cancel");
  Reply claimed = srv().get("/api/auth/applink-claim?k=" + key);
  ASSERT_EQ(claimed.status, 200) << claimed.text;
  // The claim returns the query exactly as it arrived, percent signs included, so the game can
  // parse it as if it had received the redirect itself.
  EXPECT_EQ(dict_str(claimed.body, "q"), query);
  // A key already claimed, an unknown key and no key at all get the same 404.
  EXPECT_EQ(srv().get("/api/auth/applink-claim?k=" + key).status, 404);
  EXPECT_EQ(srv().get("/api/auth/applink-claim?k=ffffffffffffffffffffffffffffffff").status, 404);
  EXPECT_EQ(srv().get("/api/auth/applink-claim").status, 404);

  // Claimed from several places at once: one of them gets it.
  std::string raced = "race0123456789abcdef0123456789ab";
  srv().get("/applink/steam?k=" + raced + "&openid.mode=id_res");
  std::atomic<int> got{0};
  std::vector<std::thread> claimers;
  for (int i = 0; i < 6; ++i)
    claimers.emplace_back([&] { got += srv().get("/api/auth/applink-claim?k=" + raced).status == 200; });
  for (auto& t : claimers) t.join();
  // Exactly one: 0 would mean the stash was lost in the race, and more than 1 that reading and
  // removing it are not a single step.
  EXPECT_EQ(got.load(), 1);

  // Google's key is the state; an oversized query is kept nowhere.
  std::string state = "s-0123456789abcdef0123456789abcdef0123456";
  srv().get("/applink/google?state=" + state + "&code=4%2F0abc");
  EXPECT_EQ(dict_str(srv().get("/api/auth/applink-claim?k=" + state).body, "q"), "state=" + state + "&code=4%2F0abc");
  std::string big_key = "bigbigbigbigbigbigbigbig";
  // The 5000 bytes of padding push the query over the limit. The claim that follows makes sure
  // that nothing was stored before the refusal.
  EXPECT_EQ(srv().get("/applink/google?state=" + big_key + "&pad=" + std::string(5000, 'p')).status, 414);
  EXPECT_EQ(srv().get("/api/auth/applink-claim?k=" + big_key).status, 404);
}

// Runs every SignInTest case once per store. The derived SignInLimitsTest is a suite of its own to
// GoogleTest and is not covered by this line, so it has its own instantiation below.
INSTANTIATE_TEST_SUITE_P(Stores, SignInTest, ::testing::Values(StoreKind::SQLITE, StoreKind::POSTGRESQL), store_name);

// Cases that do not touch the store run on SQLite only.
class SignInLimitsTest : public SignInTest {};

TEST_P(SignInLimitsTest, StashesExpire) {
  start([](server::IdentityConfig& id) { id.stash_seconds = 1; });
  std::string key = "fedcba9876543210fedcba9876543210";
  srv().get("/applink/steam?k=" + key + "&openid.mode=id_res");
  // The server's clock is moved 2.1 seconds, past the 1 second a stash lives, so the test does not
  // have to sleep.
  clock->advance(std::chrono::milliseconds(2100));
  EXPECT_EQ(srv().get("/api/auth/applink-claim?k=" + key).status, 404);
}

TEST_P(SignInLimitsTest, DiagnosticsAreKeptBoundedAndRateLimited) {
  Reply kept = srv().post("/api/auth/signin-diag", {{"v", 1}, {"trails", Dict::array()}});
  EXPECT_EQ(kept.status, 200) << kept.text;
  EXPECT_EQ(srv().request("POST", "/api/auth/signin-diag", "", "not json").status, 400);
  // The padding alone is 17 * 1024 = 17408 bytes, too much for the diagnostics route.
  std::string huge = to_json(Dict{{"pad", std::string(17 * 1024, 'x')}});
  EXPECT_EQ(srv().request("POST", "/api/auth/signin-diag", "", huge).status, 413);
  // A beacon keeps its diagnostics and answers 400; larger ones are refused.
  Reply beacon = srv().post("/api/steam/ticket-verify", {{"ticket", ""}, {"appid", APP_ID}, {"diag", {{"v", 1}}}});
  EXPECT_EQ(beacon.status, 400);
  EXPECT_EQ(srv()
                .post("/api/steam/ticket-verify",
                      {{"ticket", ""}, {"appid", APP_ID}, {"diag", {{"pad", std::string(5000, 'x')}}}})
                .status,
            413);
  Reply reports = srv().list("signin_reports", {}, admin);
  // Two reports are the small one posted first and the beacon's. The unreadable body and both
  // oversized ones must leave no row.
  EXPECT_EQ(dict_int(reports.body, "totalItems"), 2) << reports.text;
  EXPECT_EQ(srv().list("signin_reports", {}).status, 401);

  start([](server::IdentityConfig& id) { id.requests_per_minute = 5; });
  int refused = 0;
  for (int i = 0; i < 8; ++i) refused += srv().get("/api/auth/applink-claim?k=nothing-here-at-all").status == 429;
  // Eight requests against a limit of 5 a minute leave at least 8 - 5 = 3 refused. The clock
  // stands still during the loop, so no new minute can begin however slow the machine is.
  EXPECT_GE(refused, 3);
}

TEST_P(SignInLimitsTest, KeySetIsFetchedOnceAndAgainOnRotation) {
  start([](server::IdentityConfig& id) { id.jwks_refetch_seconds = 1; });
  // Every round has its own raw nonce, since a nonce is good for one token only. ASSERT stops at
  // the first failure instead of reporting up to a hundred.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(apple_sign_in("001.many", "raw-" + std::to_string(i)).status, 200) << i;
  EXPECT_EQ(apple->jwks_fetches(), 1);
  // The clock has to pass the refetch interval of 1 second first. The server may then fetch the
  // key set again when it meets a token signed with a key it does not know.
  clock->advance(std::chrono::milliseconds(1100));
  apple->rotate_key();
  EXPECT_EQ(apple_sign_in("001.many", "raw-rotated").status, 200);
  EXPECT_EQ(apple->jwks_fetches(), 2);
  EXPECT_EQ(apple_sign_in("001.many", "raw-rotated-2").status, 200);
  // The second token after the rotation is checked with the set already fetched, so the count
  // stays at 2.
  EXPECT_EQ(apple->jwks_fetches(), 2);
}

TEST_P(SignInLimitsTest, PlainHttpProvidersNeedTheTestSetting) {
  start([](server::IdentityConfig& id) { id.test_providers = false; });
  // The counters matter as much as the statuses: they stay at 0, so the request was stopped before
  // it left the server. Steam gives 502 because no verdict could be had, while the Apple token
  // gets 401.
  EXPECT_EQ(ticket_sign_in(steam->issue_ticket(PLAYER)).status, 502);
  EXPECT_EQ(steam->ticket_checks(), 0);
  EXPECT_EQ(apple_sign_in("001.plain", "raw-plain").status, 401);
  EXPECT_EQ(apple->jwks_fetches(), 0);
}

TEST_P(SignInLimitsTest, NoSecretOrProofReachesTheLog) {
  // The capture has to exist before the first sign-in, or lines written earlier would escape the
  // check.
  LogCapture capture;
  std::string ticket = steam->issue_ticket(PLAYER);
  Reply steam_in = ticket_sign_in(ticket);
  // The failing ticket here and the wrong audience below make the server log refusals, so those
  // paths are searched for secrets as well as the successful ones.
  steam->fail = true;
  ticket_sign_in(steam->issue_ticket(PLAYER));
  Dict sent;
  Reply google_in = google_sign_in("http://127.0.0.1:41235", [&](Dict& body) { sent = body; });
  google->token_options.audience = "someone-else";
  google_sign_in();
  std::string apple_token = apple->make_id_token({{"sub", "001.log"}, {"nonce", sha256_hex("raw-log")}});
  Reply apple_in =
      srv().post("/api/apple/identity-verify", {{"identity_token", apple_token}, {"raw_nonce", "raw-log"}});
  // These also guard the search below: a failed sign-in would leave an empty token, and an empty
  // string is found at position 0 of every line.
  ASSERT_EQ(steam_in.status, 200);
  ASSERT_EQ(google_in.status, 200);
  ASSERT_EQ(apple_in.status, 200);
  // Without this an empty capture would pass the loop below without checking anything.
  EXPECT_TRUE(capture.contains("refused a sign-in")) << "the refusals are logged";
  for (const std::string& secret :
       {STEAM_KEY, GOOGLE_SECRET, ticket, dict_str(sent, "code"), dict_str(sent, "codeVerifier"), apple_token,
        std::string("raw-log"), dict_str(steam_in.body, "token"), dict_str(google_in.body, "token")})
    for (const auto& line : capture.lines()) EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
}

INSTANTIATE_TEST_SUITE_P(Sqlite, SignInLimitsTest, ::testing::Values(StoreKind::SQLITE), store_name);

TEST(IdentitySettings, AreReadAndChecked) {
  ConfigFile file;
  file.parse(
      "[identity]\ntest_providers=true\nsteam_app_id=480\nsteam_openid_url=\"http://127.0.0.1:9/\"\n"
      "auth_methods_shape=\"oauth2\"\nstash_seconds=60\n");
  server::IdentityConfig config;
  std::string error;
  ASSERT_TRUE(server::read_identity_config(file, config, error)) << error;
  EXPECT_TRUE(config.test_providers);
  EXPECT_EQ(config.steam_app_id, 480);
  // The trailing slash is removed on reading, so paths can be appended to the URL without doubling
  // it.
  EXPECT_EQ(config.steam_openid_url, "http://127.0.0.1:9");
  EXPECT_EQ(config.auth_methods_shape, "oauth2");
  EXPECT_EQ(config.stash_seconds, 60);
  // The file does not mention this setting, so the default must come through. It is the same
  // string SetUp gives the fake Steam, so the two have to change together.
  EXPECT_EQ(config.steam_identity, "fzsrizjibmkckeh");

  // One sample for each kind of bad value: a word outside the allowed set, a string where a
  // boolean belongs, and a number below the allowed range. Each must make the whole read fail, not
  // fall back to the default.
  for (const char* bad : {"[identity]\nauth_methods_shape=\"both\"\n", "[identity]\ntest_providers=\"yes\"\n",
                          "[identity]\nstash_seconds=0\n"}) {
    ConfigFile wrong;
    wrong.parse(bad);
    server::IdentityConfig ignored;
    EXPECT_FALSE(server::read_identity_config(wrong, ignored, error)) << bad;
  }
}

}  // namespace
}  // namespace kelvari::testkit

namespace kelvari::testkit {
namespace {

// Calls to providers: certificates verified, plain HTTP only on request, no
// redirects followed, answers capped.
TEST(OutboundCalls, VerifyCertificatesAndKeepTheirLimits) {
  TempDir dir;
  // The certificate names the loopback address as its subjectAltName, so host and certificate
  // match and the only thing wrong with it is that it is self-signed.
  std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1 -keyout " +
      (dir / "key.pem").string() + " -out " + (dir / "cert.pem").string() + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no openssl command to make a certificate";
  TestServer tls(dir.path(), [&](server::ServerConfig& c) {
    c.tls_cert = dir / "cert.pem";
    c.tls_key = dir / "key.pem";
  });
  server::OutboundRequest request;
  request.url = "https://127.0.0.1:" + std::to_string(tls.port()) + "/api/health";
  request.timeout_seconds = 3;
  EXPECT_FALSE(server::fetch_url(request).answered) << "a certificate nobody vouches for is refused";

  httplib::Server plain;
  plain.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/big", 302); });
  plain.Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(64 * 1024, 'x'), "text/plain");
  });
  // Binding happens before the thread starts, so the port is known here. Listening blocks and
  // therefore needs a thread of its own.
  int port = plain.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { plain.listen_after_bind(); });
  ASSERT_TRUE(wait_until([&] { return plain.is_running(); }));
  std::string base = "http://127.0.0.1:" + std::to_string(port);

  request.url = base + "/big";
  EXPECT_FALSE(server::fetch_url(request).answered) << "plain HTTP needs the test setting";
  // One request object serves all the calls, so its settings add up: this permission and the later
  // size limit stay in force to the end of the test.
  request.allow_plain_http = true;
  EXPECT_EQ(server::fetch_url(request).status, 200);
  // The page is 64 * 1024 = 65536 bytes, far over this cap. An answer that is too long counts as
  // none, with an empty body instead of the first 1024 bytes.
  request.max_bytes = 1024;
  server::OutboundResponse capped = server::fetch_url(request);
  EXPECT_FALSE(capped.answered);
  EXPECT_TRUE(capped.body.empty());
  request.url = base + "/moved";
  // The 302 itself is the result. Had the redirect been followed, the cap of 1024 would have made
  // the call to /big fail.
  EXPECT_EQ(server::fetch_url(request).status, 302);
  // Plain HTTP is still allowed on this request, so the refusal is meant to rest on the address
  // not being loopback.
  request.url = "http://192.0.2.1/keys";
  EXPECT_FALSE(server::fetch_url(request).answered) << "plain HTTP only to the loopback address";
  // listen_after_bind returns only once the server is stopped, so joining first would wait for
  // ever.
  plain.stop();
  serving.join();
}

}  // namespace
}  // namespace kelvari::testkit
