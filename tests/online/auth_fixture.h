#pragma once
// The session manager against our server (behind the bench's fault proxies)
// with the Steam Web API stand-in behind it and the scripted Steam client in
// front. The main scheduler runs a simulated clock: each frame moves it on by
// 1/60 s while the real sockets get a moment to move, so waits of tens of
// seconds take a fraction of that.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "backend/backend_bench.h"
#include "backend/identity_providers.h"
#include "engine/core/crypto/digest.h"
#include "engine/core/log.h"
#include "engine/core/net/http_client.h"
#include "engine/core/os/fake_os_services.h"
#include "engine/core/services.h"
#include "game/online/auth_manager.h"
#include "game/online/backend_endpoint.h"
#include "game/online/fake_steam_sdk.h"
#include "game/online/signin_diag.h"
#include "game/online/steam_manager.h"
#include "game/online/steam_ticket_login.h"
#include "server/http_server.h"
#include "support/temp_dir.h"

namespace kelvari::testkit {

inline constexpr int64_t STEAM_APP_ID = 480123;
inline const std::string STEAM_API_KEY = "TESTKEY0123456789ABCDEF";
inline const std::string PLAYER_STEAM_ID = "76561198000000001";
inline const std::string OTHER_STEAM_ID = "76561198000000002";
inline constexpr const char* REFRESH_PATH = "/api/collections/users/auth-refresh";
inline constexpr const char* VERIFY_PATH = "/api/steam/ticket-verify";
inline constexpr const char* DIAG_PATH = "/api/auth/signin-diag";

inline std::string from_hex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// A browser or Apple flow that answers what the test scripted.
// With a wait, it waits that long "in the browser" and fails once cancelled.
class ScriptedFlow : public online::LoginFlow {
 public:
  explicit ScriptedFlow(Dict answer, double wait_sec = 0) : _answer(std::move(answer)), _wait(wait_sec) {}
  Task<Dict> run() override {
    if (_wait > 0) {
      awaiting_redirect = true;
      co_await wait_seconds(_wait, {Clock::REAL, true});
      awaiting_redirect = false;
      if (cancelled) co_return Dict{{"ok", false}, {"token", ""}, {"user_id", ""}};
    }
    co_return _answer;
  }

 private:
  Dict _answer;
  double _wait;
};

class AuthTest : public ::testing::Test {
 public:  // table cases reach the fixture through lambdas
  void SetUp() override {
    os = static_cast<FakeOsServices*>(&services().provide<OsServices>(std::make_unique<FakeOsServices>()));
    online::BackendEndpoint::reset_for_tests({url(), url(), url()}, 0.3, 1.0);
    online::SigninDiagSettings diag;
    diag.folder = dir.path();
    diag.http = &http;
    diag.os = os;
    diag.game_version = "1.4.0";
    online::SigninDiag::configure(diag);
    online::SteamTicketLogin::reset_beacon_for_tests();
  }
  void TearDown() override {
    auth.reset();
    steam.reset();
    online::SigninDiag::configure({});
  }

  std::string url() { return backend.primary().url(); }

  // The Steam client: running as `steam_id` (its tickets good for that id), or absent.
  online::FakeSteamSdk& with_client(const std::string& steam_id = PLAYER_STEAM_ID) {
    sdk = std::make_unique<online::FakeSteamSdk>();
    sdk->steam_id = std::stoull(steam_id);
    sdk->app_id = STEAM_APP_ID;
    sdk->ticket_bytes = from_hex(steam_api.issue_ticket(steam_id));
    online::SteamManagerSettings settings;
    settings.sdk = sdk.get();
    settings.os = os;
    steam = std::make_unique<online::SteamManager>(settings);
    return *sdk;
  }
  void without_client() {
    sdk.reset();
    online::SteamManagerSettings settings;
    settings.sdk = &null_sdk;
    settings.os = os;
    steam = std::make_unique<online::SteamManager>(settings);
  }

  // A new session manager on the same folder, as after a restart.
  online::AuthManager& start_auth() {
    auth.reset();
    if (!steam) without_client();
    online::AuthSettings settings;
    settings.http = &http;
    settings.os = os;
    settings.steam = steam.get();
    settings.folder = dir.path();
    settings.make_flow = [this](online::AuthProvider provider) -> std::unique_ptr<online::LoginFlow> {
      if (!flow_answer.is_object()) return nullptr;
      (void)provider;
      return std::make_unique<ScriptedFlow>(flow_answer, flow_wait_sec);
    };
    auth = std::make_unique<online::AuthManager>(settings);
    identity_changes = 0;
    connections += auth->session_identity_changed.connect([this] { ++identity_changes; });
    return *auth;
  }

  // A real token of a fresh account of our server.
  std::string server_token(const std::string& name = "session_owner") {
    const std::string password = "correct horse battery";
    backend.admin("POST", "/api/collections/users/records",
                  Dict{{"username", name}, {"password", password}, {"passwordConfirm", password}});
    const BenchReply reply = backend.admin("POST", "/api/collections/users/auth-with-password",
                                           Dict{{"identity", name}, {"password", password}});
    return dict_str(reply.body, "token");
  }

  // Signs in through a scripted Google flow, which writes the session file.
  void store_google_session(const std::string& token, const std::string& user_id = "google:108") {
    flow_answer = Dict{{"ok", true}, {"token", token}, {"user_id", user_id}};
    start_auth();
    ASSERT_TRUE(finish(auth->login_with(online::AuthProvider::GOOGLE)));
    flow_answer = Dict();
  }

  // One frame of `dt` seconds.
  // While the bench does real work (a proxy relaying, the server answering),
  // the frame is only as long as the wall clock says: on a loaded machine a slow
  // answer must not look like a silent server.
  void step(double dt = 1.0 / 60) {
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    if (backend.working())
      dt = std::min(dt, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    Scheduler::main().advance_frame(dt);
  }
  // One frame as the waits allow: with nothing on the wire and nobody looking
  // at the clock between frames, straight to the next timer (at most `cap`).
  // `idle`: the test only lets time pass, so with nothing on the wire no real
  // socket needs a moment between frames.
  void tick(double cap, bool idle = false) {
    Scheduler& s = Scheduler::main();
    if (http.active_transfers() == 0) {
      const double next = s.seconds_to_next_timer();
      if (s.frame_waiters() == 0 && std::isfinite(next) && next > 1.0 / 60) {
        s.advance_frame(std::min(next, cap));
        return;
      }
      if (idle) {
        s.advance_frame(std::min(1.0 / 60, cap));
        return;
      }
    }
    step(std::min(1.0 / 60, cap));
  }
  double now() const { return Scheduler::main().time(Clock::REAL); }
  void run_for(double seconds) {
    const double until = now() + seconds;
    while (now() < until - 1e-9) tick(until - now(), true);
  }
  bool pump_until(const std::function<bool()>& done, double limit_sec = 120.0) {
    const double until = now() + limit_sec;
    while (!done()) {
      if (now() >= until - 1e-9) return false;
      tick(until - now());
    }
    return true;
  }
  template <class T>
  T finish(Task<T> task, double limit_sec = 120.0) {
    EXPECT_TRUE(pump_until([&] { return task.done(); }, limit_sec)) << "the task did not end in time";
    if (!task.has_result()) {
      ADD_FAILURE() << "the task ended without a result";
      return T{};
    }
    return task.result();
  }
  void finish(Task<void> task, double limit_sec = 120.0) {
    EXPECT_TRUE(pump_until([&] { return task.done(); }, limit_sec)) << "the task did not end in time";
  }

  int requests(const char* method, const char* path) { return backend.primary().requests(method, path); }

  TempDir dir;
  FakeSteamWebApi steam_api{STEAM_API_KEY, STEAM_APP_ID, "fzsrizjibmkckeh"};
  // Our server's sign-in settings for the stand-in.
  void configure_identity(server::ServerConfig& c) {
    auto& id = c.identity;
    id.test_providers = true;
    id.steam_app_id = STEAM_APP_ID;
    id.steam_web_api_key = STEAM_API_KEY;
    id.steam_web_api_url = steam_api.base_url();
    id.outbound_timeout_seconds = 2;
    id.requests_per_minute = 100000;
    if (more_identity) more_identity(id);
  }
  // More sign-in settings (set, then `backend.restart()`).
  std::function<void(server::IdentityConfig&)> more_identity;
  Backend backend{[this](server::ServerConfig& c) { configure_identity(c); }};
  HttpClient http{};
  FakeOsServices* os = nullptr;
  online::NullSteamSdk null_sdk;
  std::unique_ptr<online::FakeSteamSdk> sdk;
  std::unique_ptr<online::SteamManager> steam;
  std::unique_ptr<online::AuthManager> auth;
  Dict flow_answer;
  double flow_wait_sec = 0;
  int identity_changes = 0;
  ConnectionSet connections;
};

}  // namespace kelvari::testkit
