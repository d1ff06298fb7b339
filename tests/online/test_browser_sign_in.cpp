// Browser and Apple sign-ins end to end on the loopback address: the game's
// flows, a headless browser that follows the providers' redirects, the test
// OpenID and OAuth providers, and our server checking every proof.

#include <httplib.h>

#include <mutex>
#include <thread>

#include "engine/core/files.h"
#include "engine/core/net/url.h"
#include "game/online/auth_request_retry.h"
#include "game/online/browser_sign_in.h"
#include "game/online/redirect_capture.h"
#include "online/auth_fixture.h"

using namespace kelvari;
using namespace kelvari::online;
using namespace kelvari::testkit;

namespace {

// Plays whole sign-ins in the test process: for Steam and Google a browser thread follows the
// redirects, for Apple a fake plug-in signals a token, and the flow sends its proof to the server.
// The flows advance while the test thread pumps frames, through finish, pump_until or run_for.
// `BrowserSignIn` puts the fake providers' addresses into the server's settings and restarts it;
// start_browser_auth then builds a session manager around the real flows. The tests judge by user
// id, request counts and the stage noted in the diagnostics.
const std::string GOOGLE_CLIENT = "kelvari-test.apps.example";
const std::string GOOGLE_SECRET = "google-client-secret";
const std::string BUNDLE_ID = "org.kelvari.marquell";
constexpr const char* OPENID_VERIFY = "/api/steam/openid-verify";
constexpr const char* EXCHANGE = "/api/collections/users/auth-with-oauth2";
constexpr const char* METHODS = "/api/collections/users/auth-methods";
constexpr const char* APPLE_VERIFY = "/api/apple/identity-verify";

// FAVICON_FIRST and OTHER_PATH_FIRST send a stray request to the game's listener just before the
// real redirect, and the capture has to outlast it. NEVER opens no connection, as when the player
// leaves the browser alone.
enum class Visit { FOLLOW, FAVICON_FIRST, OTHER_PATH_FIRST, NEVER };

std::pair<std::string, std::string> split_url(const std::string& url) {
  const size_t slash = url.find('/', url.find("://") + 3);
  if (slash == std::string::npos) return {url, "/"};
  return {url.substr(0, slash), url.substr(slash)};
}

// The system browser: follows redirects the way a browser does, on its own
// thread, while the game runs its frames.
class HeadlessBrowser : public FakeOsServices {
 public:
  // A std::thread destroyed while joinable ends the process, and the visits use this object's
  // members, so they are waited for first.
  ~HeadlessBrowser() override { join(); }
  // Read by the visiting threads without the lock, like `rewrite_last`; change either only while
  // no visit is running.
  Visit visit = Visit::FOLLOW;
  // Changes the address of the last hop (the redirect back to the game).
  std::function<std::string(std::string)> rewrite_last;

  bool open_url(const std::string& url) override {
    FakeOsServices::open_url(url);
    if (visit == Visit::NEVER) return true;
    // On a thread of its own, so that this call returns and the game can go on with its frames.
    // The address is copied, as the caller's string may be gone before the visit ends.
    _threads.emplace_back([this, url] { follow(url); });
    return true;
  }
  // Blocks the test thread, so no frames run until the visits end. Emptying the list makes a
  // second call harmless, as when TearDown and the destructor both join.
  void join() {
    for (auto& t : _threads)
      if (t.joinable()) t.join();
    _threads.clear();
  }
  void forget_visits() {
    std::lock_guard lock(_mutex);
    _visited.clear();
  }
  std::vector<std::string> visited() {
    std::lock_guard lock(_mutex);
    return _visited;
  }

 private:
  // Returns 0 when no answer came. The address is noted before the request goes out, so visited()
  // can name a page whose answer is still on its way. `location` may be null, as it is for the
  // stray requests.
  int get(const std::string& url, std::string* location) {
    {
      std::lock_guard lock(_mutex);
      _visited.push_back(url);
    }
    auto [origin, target] = split_url(url);
    httplib::Client client(origin);
    client.set_read_timeout(10, 0);
    auto res = client.Get(target.c_str());
    if (!res) return 0;
    if (location) *location = res->get_header_value("Location");
    return res->status;
  }
  // Ends at the first answer that is not a 301, 302 or 303, at a relative Location, or after 8
  // hops, so a redirect loop cannot hold up join().
  void follow(std::string url) {
    for (int hop = 0; hop < 8; ++hop) {
      // The fake providers sit on the loopback address too, so the host alone does not tell the
      // game's listener from them; their paths do.
      const bool to_game = url.starts_with("http://127.0.0.1:") && url.find("/openid/") == std::string::npos &&
                           url.find("/authorize") == std::string::npos;
      if (to_game && rewrite_last) url = rewrite_last(url);
      if (to_game && visit != Visit::FOLLOW) {
        // The other path carries the real query: "/ab?x=1" is first sent as "/0000?x=1". A capture
        // that looked at the query and not the path would take it for the redirect.
        const std::string origin = split_url(url).first;
        get(visit == Visit::FAVICON_FIRST
                ? origin + "/favicon.ico"
                : origin + "/0000?" + split_url(url).second.substr(split_url(url).second.find('?') + 1),
            nullptr);
        // Gives the game a moment with the stray request before the real one arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      std::string location;
      const int status = get(url, &location);
      if (status != 302 && status != 303 && status != 301) return;
      if (!location.starts_with("http")) return;
      url = location;
    }
  }
  std::mutex _mutex;
  std::vector<std::string> _visited;
  std::vector<std::thread> _threads;
};

// Sign in with Apple: signs a token for the nonce it was given, fails, or
// never answers.
class FakeAppleSignIn : public AppleSignIn {
 public:
  // FAIL and SIGN_TWICE each send two opposite signals, failure then token and token then failure,
  // to show that the first one decides. SILENT sends none and leaves the flow to its own time
  // limit.
  enum class Plan { SIGN, FAIL, SILENT, SIGN_TWICE };
  explicit FakeAppleSignIn(FakeOidcProvider& provider) : _provider(provider) {}
  Plan plan = Plan::SIGN;
  std::string subject = "001234.abcdef.0987";
  bool wrong_nonce = false;
  std::string hashed_nonce;
  // The signals are emitted inside this call, so a flow has to be listening before it makes it.
  // The nonce is kept under every plan, which lets a test tell from an empty `hashed_nonce` that
  // the sheet was never asked for.
  void authorize(const std::string& nonce) override {
    hashed_nonce = nonce;
    if (plan == Plan::SILENT) return;
    if (plan == Plan::FAIL) {
      apple_sign_in_failed.emit("The user canceled the authorization attempt.");
      apple_sign_in_completed.emit(token(), "", "", "");  // a second signal changes nothing
      return;
    }
    apple_sign_in_completed.emit(token(), "user", "", "");
    if (plan == Plan::SIGN_TWICE) apple_sign_in_failed.emit("late");
  }
  // The wrong nonce is 64 characters long like a real one, so a refusal has to come from its value
  // and not from its length.
  std::string token() const {
    return _provider.make_id_token({{"sub", subject}, {"nonce", wrong_nonce ? std::string(64, 'a') : hashed_nonce}});
  }

 private:
  FakeOidcProvider& _provider;
};

// The deep-link plug-in: app links the test delivers, a launch link, and the
// check of the app link's host.
class FakeDeepLinks : public DeepLinkPlugin {
 public:
  // Reads and changes its owner's fields through a plain pointer, so the owner must outlive it. On
  // destruction it clears `current` only if it is still the current one; a newer listener may have
  // taken the place already.
  struct Listener : DeepLinkListener {
    FakeDeepLinks* owner = nullptr;
    ~Listener() override {
      if (owner->current == this) owner->current = nullptr;
    }
    void start() override { ++owner->started; }
    bool offers_domain_check() const override { return owner->domain_check; }
    bool is_domain_verified(const std::string&) const override { return owner->verified; }
    bool offers_launch_link() const override { return true; }
    std::string launch_link() const override { return owner->launch; }
    void consume_launch_link() override { owner->launch.clear(); }
  };
  std::unique_ptr<DeepLinkListener> make_listener() override {
    auto listener = std::make_unique<Listener>();
    // Needed before the listener is handed out, since its methods and its destructor follow this
    // pointer. The caller owns the listener; `current` only borrows it.
    listener->owner = this;
    current = listener.get();
    return listener;
  }
  bool offers_launch_link_peek() const override { return true; }
  std::string peek_launch_link() const override { return launch; }

  Listener* current = nullptr;
  std::string launch;
  bool domain_check = true;
  bool verified = true;
  int started = 0;
};

class BrowserSignIn : public AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    // Takes the place of the plain fake from the base SetUp. `os` has to be pointed at it as well,
    // so that the diagnostics, the flows and the tests all use the same object.
    browser = static_cast<HeadlessBrowser*>(&services().provide<OsServices>(std::make_unique<HeadlessBrowser>()));
    os = browser;
    SigninDiagSettings diag;
    diag.folder = dir.path();
    diag.http = &http;
    diag.os = os;
    SigninDiag::configure(diag);
    // Captures `this` and reads the members when it is called, so a test can change
    // `methods_shape` and restart the server to get the other shape. It must be set before the
    // restart below, which is what brings these settings to the server.
    more_identity = [this](server::IdentityConfig& id) {
      id.primary_url = url();
      id.steam_openid_url = openid.base_url();
      id.google_client_id = GOOGLE_CLIENT;
      id.google_client_secret = GOOGLE_SECRET;
      id.google_auth_url = google.auth_url();
      id.google_token_url = google.token_url();
      id.google_jwks_url = google.jwks_url();
      id.google_issuer = google.issuer();
      id.apple_bundle_id = BUNDLE_ID;
      id.apple_jwks_url = apple.jwks_url();
      id.apple_issuer = apple.issuer();
      id.auth_methods_shape = methods_shape;
    };
    backend.restart();
  }
  void TearDown() override {
    // Visits may still be talking to the providers and the server, so they end before the base
    // class takes anything down.
    browser->join();
    AuthTest::TearDown();
  }

  // The settings point at members of the fixture, so a flow made from them must not outlive the
  // test. One set serves every platform; the tests switch platform through `browser->kind`.
  BrowserSignInSettings flow_settings() {
    BrowserSignInSettings s;
    s.http = &http;
    s.os = os;
    s.folder = dir.path();
    s.openid_login_url = openid.login_url();
    s.steam_applink_redirect = url() + "/applink/steam";
    s.google_applink_redirect = url() + "/applink/google";
    s.apple = &apple_plugin;
    s.deeplink = &deeplinks;
    return s;
  }
  // A session manager whose browser flows are the real ones.
  AuthManager& start_browser_auth() {
    start_auth();
    // Destroys the old manager before the new one is built; the assignment below alone would keep
    // both alive during construction. The returned reference is good until the next call or reset
    // of `auth`.
    auth.reset();
    AuthSettings settings;
    settings.http = &http;
    settings.os = os;
    settings.steam = steam.get();
    settings.folder = dir.path();
    settings.make_flow = [this](AuthProvider provider) { return make_browser_flow(provider, flow_settings()); };
    settings.pending_launch_intent_sign_in = [this] {
      return RedirectCapture::pending_launch_intent_sign_in(&deeplinks);
    };
    settings.steam_applink_redirect = url() + "/applink/steam";
    settings.google_applink_redirect = url() + "/applink/google";
    auth = std::make_unique<AuthManager>(settings);
    return *auth;
  }
  // Starts from a new session manager each time. The 400 s on the test's clock leave room for a
  // flow to reach its own limit first, so a silent browser shows as a failed sign-in and not as a
  // hung task.
  bool sign_in(AuthProvider provider) { return finish(start_browser_auth().login_with(provider), 400.0); }

  // The token reads and writes rows of that player only.
  void expect_owns_rows(const std::string& user_id) {
    // The same request is sent twice with only the owner changed, so the 403 can be due to nothing
    // but the foreign user id.
    HttpRequest request;
    request.method = HttpMethod::POST;
    request.url = url() + "/api/collections/saves/records";
    request.headers = {"Content-Type: application/json", "Authorization: Bearer " + auth->get_pb_token()};
    request.body = to_json(Dict{{"user_id", user_id}, {"run_data", {{"round", 3}}}});
    HttpResponse made = finish(http.fetch(request));
    EXPECT_EQ(made.status, 200) << made.body;
    request.body = to_json(Dict{{"user_id", "someone_else"}, {"run_data", {{"round", 3}}}});
    EXPECT_EQ(finish(http.fetch(request)).status, 403);
  }
  // The stage was noted in a trail, still held or already sent to the server.
  bool noted(const std::string& stage, int code = 0, bool with_code = false) {
    // Stage and code must be neighbours in the JSON text, in either order: "s":"verify","r":401,
    // or "r":401,"s":"verify". The comma after the code keeps 40 from matching 401. Without
    // `with_code` the code is ignored.
    auto holds = [&](const Dict& d) {
      const std::string text = to_json(d);
      const std::string s = "\"s\":\"" + stage + "\"";
      const std::string r = "\"r\":" + std::to_string(code);
      if (!with_code) return text.find(s) != std::string::npos;
      return text.find(s + "," + r + ",") != std::string::npos || text.find(r + "," + s) != std::string::npos;
    };
    // A trail may move from the game to the server's table meanwhile, so both places are searched,
    // up to 60 times at half a second of test clock apart.
    for (int i = 0; i < 60; ++i) {
      if (holds(SigninDiag::trails()) || holds(backend.rows("signin_reports"))) return true;
      run_for(0.5);
    }
    return false;
  }

  FakeOpenIdProvider openid;
  FakeOidcProvider google{GOOGLE_CLIENT, GOOGLE_SECRET};
  FakeOidcProvider apple{BUNDLE_ID, "unused"};
  // Keeps a reference to `apple`, which therefore has to be declared before it.
  FakeAppleSignIn apple_plugin{apple};
  FakeDeepLinks deeplinks;
  // The app-link page the browser reached, once it did.
  std::string applink_visited(const char* page) {
    // Gives the first match with its whole query, so a second sign-in in the same test needs
    // forget_visits() first or it would get the old page.
    for (const std::string& u : browser->visited())
      if (u.starts_with(url() + page)) return u;
    return "";
  }
  std::string methods_shape = "authProviders";
  HeadlessBrowser* browser = nullptr;
};

TEST(QueryParser, ReadsRedirectQueries) {
  struct Case {
    const char* text;
    QueryFields fields;
  };
  // The table fixes the edge cases: a leading "?" is skipped, the last of two equal names wins, a
  // field without a name is dropped, and "+" is a space while "%2B" is a plus.
  const Case cases[] = {
      {"?code=4%2F0A&state=s1", {{"code", "4/0A"}, {"state", "s1"}}},
      {"a=1&a=2", {{"a", "2"}}},
      {"bare&x=", {{"bare", ""}, {"x", ""}}},
      {"=lost&&k=v", {{"k", "v"}}},
      {"name=two+words&plus=%2B", {{"name", "two words"}, {"plus", "+"}}},
      {"", {}},
      {"?", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(RedirectCapture::parse_query(c.text), c.fields) << c.text;
}

TEST_F(BrowserSignIn, SteamOpenIdOnTheDesktopSignsInAsTheProvidersPlayer) {
  for (Visit visit : {Visit::FOLLOW, Visit::FAVICON_FIRST, Visit::OTHER_PATH_FIRST}) {
    SCOPED_TRACE(static_cast<int>(visit));
    browser->visit = visit;
    // Emptied so that the check for exactly one opened address holds in each round.
    browser->opened_urls.clear();
    LogCapture log;
    ASSERT_TRUE(sign_in(AuthProvider::STEAM));
    EXPECT_EQ(auth->get_user_id(), openid.steam_id);
    EXPECT_EQ(auth->get_provider(), AuthProvider::STEAM);
    if (visit == Visit::FOLLOW) expect_owns_rows(openid.steam_id);

    // The realm is the loopback origin; the return address has the capture's own path.
    ASSERT_EQ(browser->opened_urls.size(), 1u);
    const auto fields = query_of(browser->opened_urls[0]);
    EXPECT_TRUE(fields.at("openid.realm").starts_with("http://127.0.0.1:"));
    EXPECT_EQ(fields.at("openid.realm").find('/', 7), std::string::npos);
    const std::string& return_to = fields.at("openid.return_to");
    // 33 characters more than the realm: the slash and a path of 32.
    EXPECT_EQ(return_to.size(), fields.at("openid.realm").size() + 33) << return_to;
    EXPECT_EQ(fields.at("openid.mode"), "checkid_setup");
    for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("openid.sig"), std::string::npos) << line.text;
    browser->join();
  }
  // One for each round: the stray requests led to no proof being sent.
  EXPECT_EQ(requests("POST", OPENID_VERIFY), 3);
}

TEST_F(BrowserSignIn, SteamOpenIdFailuresKeepThePreviousSession) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int verify_requests;
    const char* noted;
    int code;
  };
  // A sign-in declined at the provider brings nothing to check, so the server is not asked. The
  // other two reach it once and get a 401. A code of 0 means that the code is not compared.
  const Case cases[] = {
      {"declined at the provider", [&] { openid.cancel = true; }, 0, "no_assertion", 0},
      {"tampered assertion", [&] { openid.tamper = true; }, 1, "verify", 401},
      {"server refuses the assertion", [&] { openid.invalid = true; }, 1, "verify", 401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets only its own flag, so the flags of the round before are taken back first.
    openid.cancel = openid.tamper = openid.invalid = false;
    os->now += 60;
    c.arrange();
    // The count runs over the whole test, so each round looks at the difference.
    const int before = requests("POST", OPENID_VERIFY);
    EXPECT_FALSE(sign_in(AuthProvider::STEAM));
    EXPECT_FALSE(auth->is_logged_in());
    EXPECT_EQ(requests("POST", OPENID_VERIFY) - before, c.verify_requests) << "a refusal is never retried";
    EXPECT_TRUE(noted(c.noted, c.code, c.code != 0)) << to_json(backend.rows("signin_reports")).substr(0, 3000);
    browser->join();
  }
}

TEST_F(BrowserSignIn, SteamOpenIdRetriesAnUnreachableServerAndCancelEndsTheWait) {
  backend.primary().add_rule({"POST", OPENID_VERIFY, Fault::DROP});
  EXPECT_FALSE(sign_in(AuthProvider::STEAM));
  // A dropped connection is tried again up to the limit, unlike the refusals of the test above,
  // which take one request.
  EXPECT_EQ(requests("POST", OPENID_VERIFY), AuthRequestRetry::MAX_ATTEMPTS);
  browser->join();

  // The browser never comes back: the player cancels while the game waits.
  backend.primary().clear_rules();
  browser->visit = Visit::NEVER;
  auto& a = start_browser_auth();
  Task<bool> task = a.login_with(AuthProvider::STEAM);
  // Cancelling any earlier would test a flow that has not reached the browser yet.
  ASSERT_TRUE(pump_until([&] { return a.is_login_awaiting_browser(); }));
  run_for(30.0);
  EXPECT_TRUE(a.is_login_awaiting_browser());
  a.cancel_login();
  EXPECT_FALSE(finish(std::move(task)));
  EXPECT_FALSE(a.is_login_awaiting_browser());
  // The total is the same as in the first half, so the cancelled sign-in sent no proof.
  EXPECT_EQ(requests("POST", OPENID_VERIFY), AuthRequestRetry::MAX_ATTEMPTS);
}

TEST_F(BrowserSignIn, LoopbackCaptureAnswersTheRedirectAddressAndTimesOutPastSuspensions) {
  browser->visit = Visit::NEVER;
  // Host, lifetime, context and `redirect` are declared before the task, so they outlive the
  // capture that refers to them.
  SteamLogin host(flow_settings());
  Lifetime life;
  CaptureContext context{&host, life.weak(), os, &http, nullptr};
  std::string redirect;
  // The callback learns the redirect address and returns the page to open. Nothing has to answer
  // at that page, since the browser never goes there.
  Task<CaptureResult> task = RedirectCapture::capture(context, [&](const std::string& r) {
    redirect = r;
    return std::string("http://127.0.0.1:9/signin");
  });
  ASSERT_TRUE(pump_until([&] { return host.awaiting_redirect; }));
  step(40.0);  // the game was suspended: the deadline moves on
  // Still waiting after these 270 s and over within the next 35, so the limit is held from both
  // sides.
  run_for(270.0);
  EXPECT_FALSE(task.done());
  run_for(35.0);
  ASSERT_TRUE(task.done());
  // A timeout still counts as received, with an empty query; the capture without a sign-in address
  // further down reports `received` as false. A caller has to look at the query to tell a timeout
  // from a redirect.
  const CaptureResult result = task.result();
  EXPECT_TRUE(result.received);
  EXPECT_EQ(result.redirect_url, redirect);
  EXPECT_TRUE(result.query.empty());
  EXPECT_FALSE(host.awaiting_redirect);

  // Closed after the capture: nothing listens there any more.
  httplib::Client client(split_url(redirect).first);
  // Keeps the check short should the port neither answer nor refuse.
  client.set_connection_timeout(1, 0);
  EXPECT_FALSE(client.Get("/"));

  // No sign-in address: the capture ends at once.
  Task<CaptureResult> none = RedirectCapture::capture(context, [](const std::string&) { return std::string(); });
  EXPECT_FALSE(finish(std::move(none)).received);
}

TEST_F(BrowserSignIn, DonePageClaimsNothingBeforeTheServerChecked) {
  const std::string page = RedirectCapture::done_page();
  EXPECT_NE(page.find("Sign-in received. You can return to Kelvari Marquell."), std::string::npos);
  EXPECT_EQ(page.find("signed in"), std::string::npos);
}

TEST_F(BrowserSignIn, SteamOnIosClaimsTheRedirectFromTheServer) {
  browser->kind = PlatformKind::IOS;
  ASSERT_TRUE(sign_in(AuthProvider::STEAM));
  EXPECT_EQ(auth->get_user_id(), openid.steam_id);
  ASSERT_EQ(browser->opened_urls.size(), 1u);
  // The redirect goes to the server and not to a listener of the game. The key in the address is
  // what the game's claim asks for, so it has to be there when the page is opened.
  const std::string return_to = query_of(browser->opened_urls[0]).at("openid.return_to");
  const std::string prefix = url() + "/applink/steam?k=";
  ASSERT_TRUE(return_to.starts_with(prefix)) << return_to;
  const std::string key = return_to.substr(prefix.size());
  EXPECT_EQ(key.size(), 32u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  // At least one, because the game may ask several times before the browser has reached the
  // server.
  EXPECT_GE(requests("GET", "/api/auth/applink-claim"), 1);
  EXPECT_TRUE(noted("claimed"));
}

TEST_F(BrowserSignIn, SteamOnAndroidTakesTheClaimOrTheAppLink) {
  browser->kind = PlatformKind::ANDROID;
  deeplinks.verified = false;
  deeplinks.launch = "https://elsewhere.example/open?x=1";  // not a sign-in's, consumed all the same
  ASSERT_TRUE(sign_in(AuthProvider::STEAM));
  EXPECT_EQ(auth->get_user_id(), openid.steam_id);
  EXPECT_TRUE(deeplinks.launch.empty());
  const std::string return_to = query_of(browser->opened_urls.at(0)).at("openid.return_to");
  const std::string prefix = url() + "/applink/steam?k=";
  ASSERT_TRUE(return_to.starts_with(prefix)) << return_to;
  EXPECT_EQ(return_to.size(), prefix.size() + 32);
  EXPECT_TRUE(noted("verified"));
  EXPECT_TRUE(noted("claimed"));
  browser->join();

  // Both come: the claim is slow, the app link wins.
  backend.primary().add_rule({"GET", "/api/auth/applink-claim", Fault::DELAY_FIRST_BYTE, -1, 0, 400});
  LogCapture log;
  // Otherwise the page of the first sign-in would satisfy the wait below at once, with an old key
  // in it.
  browser->forget_visits();
  const int started = deeplinks.started;
  auto& a = start_browser_auth();
  Task<bool> task = a.login_with(AuthProvider::STEAM);
  // Both are needed: the address for the link, and a listener newer than the last sign-in's, since
  // `current` is null once that one is gone.
  ASSERT_TRUE(pump_until([&] { return !applink_visited("/applink/steam").empty() && deeplinks.started > started; }));
  deeplinks.current->deeplink_received.emit(DeepLink{"", applink_visited("/applink/steam")});
  EXPECT_TRUE(finish(std::move(task)));
  EXPECT_TRUE(log.contains("RedirectCapture: App Link received; handing the result to the provider."));
  EXPECT_EQ(a.get_user_id(), openid.steam_id);
}

TEST_F(BrowserSignIn, GoogleOnAndroidFinishesTheSignInThatRestartedTheGame) {
  browser->kind = PlatformKind::ANDROID;
  // The claim never answers: the game is closed while the browser has the player.
  backend.primary().add_rule({"GET", "/api/auth/applink-claim", Fault::FORCE_STATUS, -1, 404});
  {
    auto& a = start_browser_auth();
    Task<bool> task = a.login_with(AuthProvider::GOOGLE);
    ASSERT_TRUE(pump_until([&] { return !applink_visited("/applink/google").empty(); }));
    // The visit ends before the game is closed, so the server has seen the redirect that the
    // restarted game will finish.
    browser->join();
    auth.reset();
  }
  ASSERT_TRUE(std::filesystem::exists(dir.path() / GoogleLogin::PENDING_OAUTH_PATH));
  // Kept aside because finishing the sign-in empties `deeplinks.launch`, and the second half
  // delivers the same link again.
  const std::string link = applink_visited("/applink/google");
  deeplinks.launch = link;
  // Gives the address without its query and only peeks: the link has to stay for
  // try_restore_session, which takes it below.
  EXPECT_EQ(RedirectCapture::pending_launch_intent_sign_in(&deeplinks), url() + "/applink/google");

  // Android starts the game again through the app link.
  os->now += 30;
  // The rule against the claim is still in place, so the launch link and the pending file have to
  // be enough.
  ASSERT_TRUE(finish(start_browser_auth().try_restore_session()));
  EXPECT_EQ(auth->get_user_id(), "google:" + google.subject);
  EXPECT_TRUE(deeplinks.launch.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / GoogleLogin::PENDING_OAUTH_PATH));

  // The same restart without the saved state: the player signs in again.
  deeplinks.launch = link;
  auth->logout();
  os->now += 60;
  EXPECT_FALSE(finish(start_browser_auth().login_with(AuthProvider::GOOGLE)));
  // The first restart used up the pending file, and with it the verifier that the code would need.
  EXPECT_TRUE(noted("no_pkce"));
}

TEST_F(BrowserSignIn, GoogleSignsInWithPkceInBothMethodShapes) {
  for (const char* shape : {"authProviders", "oauth2"}) {
    SCOPED_TRACE(shape);
    methods_shape = shape;
    backend.restart();
    LogCapture log;
    ASSERT_TRUE(sign_in(AuthProvider::GOOGLE));
    EXPECT_EQ(auth->get_user_id(), "google:" + google.subject);
    if (methods_shape == "oauth2") expect_owns_rows("google:" + google.subject);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / GoogleLogin::PENDING_OAUTH_PATH));
    for (const auto& line : log.lines()) {
      EXPECT_EQ(line.text.find("code="), std::string::npos) << line.text;
      EXPECT_EQ(line.text.find("codeVerifier"), std::string::npos) << line.text;
    }
    browser->join();
  }
}

TEST_F(BrowserSignIn, GoogleRefusesWhatItCannotCheck) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* noted;
    int code;
    int exchanges;
  };
  // A changed state or a missing code is caught before anything is sent, so no exchange is made.
  // The last case passes both checks and fails on the server's answer.
  const Case cases[] = {
      {"state changed on the way back",
       [&] {
         browser->rewrite_last = [](std::string u) {
           const size_t at = u.find("state=");
           // Replaces the value and keeps the rest: "?state=abc&code=x" becomes
           // "?state=forged&code=x". When state comes last, nothing is left to append.
           return u.substr(0, at) + "state=forged" +
                  u.substr(u.find('&', at) == std::string::npos ? u.size() : u.find('&', at));
         };
       },
       "state_mismatch", 0, 0},
      {"denied at the provider", [&] { google.deny = true; }, "no_code", 2, 0},
      {"no Google account id in the answer",
       [&] {
         // Status 200 with a token, but a record that names no Google account: a good status alone
         // must not sign the player in.
         backend.primary().add_rule({"POST", EXCHANGE, Fault::FORCE_STATUS, -1, 200, 0, 0, "", "",
                                     R"({"token":"abc","record":{"id":"r0w1d"}})"});
       },
       "no_sub", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    browser->rewrite_last = nullptr;
    google.deny = false;
    os->now += 60;
    backend.primary().clear_rules();
    c.arrange();
    const int before = requests("POST", EXCHANGE);
    EXPECT_FALSE(sign_in(AuthProvider::GOOGLE));
    EXPECT_FALSE(auth->is_logged_in());
    EXPECT_EQ(requests("POST", EXCHANGE) - before, c.exchanges);
    EXPECT_TRUE(noted(c.noted, c.code, c.code != 0)) << to_json(backend.rows("signin_reports")).substr(0, 3000);
    browser->join();
  }
}

TEST_F(BrowserSignIn, GooglePendingFileIsPrivateAndTakenOnce) {
  browser->visit = Visit::NEVER;
  const auto pending = dir.path() / GoogleLogin::PENDING_OAUTH_PATH;
  // Ages of a pending file that must not be used: 16 minutes old, and issued a minute ahead of the
  // clock, since now - (-60) lies in the future.
  for (double age : {16.0 * 60, -60.0}) {
    write_file_atomic(
        pending, to_json(Dict{{"state", "old"}, {"codeVerifier", "old-verifier"}, {"issued_unix", os->now - age}}));
    auto& a = start_browser_auth();
    Task<bool> task = a.login_with(AuthProvider::GOOGLE);
    ASSERT_TRUE(pump_until([&] { return a.is_login_awaiting_browser(); }));
    // Written anew for this sign-in, owner-only.
    const auto saved = read_text_file(pending);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->find("old-verifier"), std::string::npos);
    EXPECT_EQ(std::filesystem::status(pending).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    a.cancel_login();
    EXPECT_FALSE(finish(std::move(task)));
    EXPECT_FALSE(std::filesystem::exists(pending));
  }
  // One for each round: both sign-ins began anew instead of going on from the old file.
  EXPECT_EQ(requests("GET", METHODS), 2);
}

TEST_F(BrowserSignIn, AppleOnIosProvesTheSubjectWithItsNonce) {
  browser->kind = PlatformKind::IOS;
  ASSERT_TRUE(sign_in(AuthProvider::APPLE));
  EXPECT_EQ(auth->get_user_id(), "apple:" + apple_plugin.subject);
  EXPECT_EQ(apple_plugin.hashed_nonce.size(), 64u);
  expect_owns_rows("apple:" + apple_plugin.subject);

  // A refusal logs at most 200 characters of the server's answer.
  {
    LogCapture log;
    // Longer than the 200 characters allowed, so the cut is really put to the test.
    const std::string reason(500, 'x');
    const size_t rule = backend.primary().add_rule(
        {"POST", APPLE_VERIFY, Fault::FORCE_STATUS, 1, 400, 0, 0, "", "", R"({"message":")" + reason + R"("})"});
    AppleLogin flow(flow_settings());
    EXPECT_FALSE(dict_bool(finish(flow.run()), "ok"));
    EXPECT_EQ(backend.primary().hits(rule), 1);
    bool seen = false;
    for (const auto& line : log.lines()) {
      const size_t at = line.text.find("| body: ");
      if (at == std::string::npos) continue;
      seen = true;
      // The 8 is the length of "| body: ", which leaves the length of the logged answer.
      EXPECT_LE(line.text.size() - at - 8, 200u) << line.text;
    }
    // Without this the loop above would also pass if no answer were logged at all.
    EXPECT_TRUE(seen);
  }

  struct Case {
    const char* name;
    FakeAppleSignIn::Plan plan;
    bool wrong_nonce;
    PlatformKind platform;
    int verifies;
    bool ok;
  };
  // A wrong nonce is found by the server, hence one verify request. A closed sheet makes none,
  // although a token follows its failure signal.
  const Case cases[] = {
      {"first signal wins", FakeAppleSignIn::Plan::SIGN_TWICE, false, PlatformKind::IOS, 1, true},
      {"sheet closed", FakeAppleSignIn::Plan::FAIL, false, PlatformKind::IOS, 0, false},
      {"sheet silent for 120 s", FakeAppleSignIn::Plan::SILENT, false, PlatformKind::IOS, 0, false},
      {"wrong nonce", FakeAppleSignIn::Plan::SIGN, true, PlatformKind::IOS, 1, false},
      {"not on iOS", FakeAppleSignIn::Plan::SIGN, false, PlatformKind::ANDROID, 0, false},
      {"not on a desktop", FakeAppleSignIn::Plan::SIGN, false, PlatformKind::DESKTOP, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    apple_plugin.plan = c.plan;
    apple_plugin.wrong_nonce = c.wrong_nonce;
    // Emptied so that it shows, after the run, whether this round's flow asked the plug-in at all.
    apple_plugin.hashed_nonce.clear();
    browser->kind = c.platform;
    LogCapture log;
    const int before = requests("POST", APPLE_VERIFY);
    AppleLogin flow(flow_settings());
    // Longer than the 120 s that the flow waits for a silent sheet.
    const Dict result = finish(flow.run(), 200.0);
    EXPECT_EQ(dict_bool(result, "ok"), c.ok);
    EXPECT_EQ(requests("POST", APPLE_VERIFY) - before, c.verifies);
    if (c.platform != PlatformKind::IOS) {
      EXPECT_TRUE(log.contains("AppleLogin: native Sign in with Apple isn't available on this platform."));
      EXPECT_TRUE(apple_plugin.hashed_nonce.empty());
    }
    for (const auto& line : log.lines()) {
      // Base64 turns the opening {" of a JSON token header into "eyJ", so this finds a token
      // without knowing its content.
      EXPECT_EQ(line.text.find("eyJ"), std::string::npos) << "an identity token in the log: " << line.text;
      // An empty text is found at the start of every line, so the check would fail where no nonce
      // was handed out.
      if (!apple_plugin.hashed_nonce.empty()) {
        EXPECT_EQ(line.text.find(apple_plugin.hashed_nonce), std::string::npos) << line.text;
      }
    }
  }
}

}  // namespace
