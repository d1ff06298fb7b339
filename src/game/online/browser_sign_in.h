#pragma once
// The sign-ins that prove an account outside the game and have our backend
// check the proof: Steam through OpenID 2.0 in the browser (no client
// running), Google through OAuth 2.0 with PKCE in the browser, and Apple
// through the native sheet on iOS. Each answers {"ok", "token", "user_id"}.
// Codes, verifiers, assertions, nonces and tokens never reach the log.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/dict.h"
#include "engine/core/net/http_client.h"
#include "engine/core/os/os_services.h"
#include "engine/core/scheduler.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "game/online/auth_manager.h"
#include "game/online/redirect_capture.h"

namespace kelvari::online {

// The native Sign in with Apple plug-in: after `authorize`, one of the two
// signals follows (or none, when the sheet never answers).
class AppleSignIn {
 public:
  virtual ~AppleSignIn() = default;
  virtual void authorize(const std::string& hashed_nonce) = 0;
  // identity token, user, e-mail, full name
  Signal<std::string, std::string, std::string, std::string> apple_sign_in_completed;
  Signal<std::string> apple_sign_in_failed;  // a message
};

struct BrowserSignInSettings {
  HttpClient* http = nullptr;      // nullptr: the process-wide client
  OsServices* os = nullptr;        // nullptr: the registry's
  Scheduler* scheduler = nullptr;  // whose real clock times the waits
  std::filesystem::path folder{};  // empty: the user data folder ("oauth_pending.json")
  std::string openid_login_url = "https://steamcommunity.com/openid/login";
  // The primary backend's app-link pages ("<primary>/applink/steam"); "" : derived from the endpoints.
  std::string steam_applink_redirect{};
  std::string google_applink_redirect{};
  AppleSignIn* apple = nullptr;        // nullptr: no native plug-in
  DeepLinkPlugin* deeplink = nullptr;  // nullptr: no deep-link plug-in (Android falls back to loopback)
};

Dict failed_sign_in();

class SteamLogin : public LoginFlow {
 public:
  static constexpr const char* VERIFY_ENDPOINT = "/api/steam/openid-verify";
  static constexpr const char* OPENID_NS = "http://specs.openid.net/auth/2.0";
  static constexpr const char* OPENID_IDENTIFIER_SELECT = "http://specs.openid.net/auth/2.0/identifier_select";
  static constexpr double VERIFY_TIMEOUT_SEC = 20.0;

  explicit SteamLogin(BrowserSignInSettings settings = {});
  Task<Dict> run() override;
  // The provider's sign-in address for a redirect address.
  std::string sign_in_url(const std::string& redirect) const;
  const std::string& claim_key() const { return _claim_key; }

 private:
  BrowserSignInSettings _settings;
  std::string _claim_key;
  std::string _applink;
  Lifetime _life;
};

class GoogleLogin : public LoginFlow {
 public:
  static constexpr const char* PROVIDER_NAME = "google";
  static constexpr const char* METHODS_ENDPOINT = "/api/collections/users/auth-methods";
  static constexpr const char* EXCHANGE_ENDPOINT = "/api/collections/users/auth-with-oauth2";
  static constexpr double REQUEST_TIMEOUT_SEC = 20.0;
  static constexpr const char* PENDING_OAUTH_PATH = "oauth_pending.json";
  static constexpr int64_t PENDING_OAUTH_MAX_AGE_MSEC = 15 * 60 * 1000;

  explicit GoogleLogin(BrowserSignInSettings settings = {});
  Task<Dict> run() override;
  std::filesystem::path pending_file() const;

 private:
  struct PkceState {
    std::string state;
    std::string verifier;
  };
  Task<Dict> _request(HttpMethod method, std::string path, std::string body, const char* stage);
  std::optional<PkceState> _take_pending();
  void _write_pending(const PkceState& entry);
  std::string _sign_in_url(const std::string& redirect) const;

  BrowserSignInSettings _settings;
  std::string _auth_url;
  Lifetime _life;
};

class AppleLogin : public LoginFlow {
 public:
  static constexpr const char* VERIFY_ENDPOINT = "/api/apple/identity-verify";
  static constexpr const char* SINGLETON_NAME = "AppleSignIn";
  static constexpr double SIGN_IN_TIMEOUT_SEC = 120.0;
  static constexpr double VERIFY_TIMEOUT_SEC = 20.0;

  explicit AppleLogin(BrowserSignInSettings settings = {});
  Task<Dict> run() override;

 private:
  BrowserSignInSettings _settings;
  Lifetime _life;
};

// The flow `login_with` runs for a provider without the Steam client.
std::unique_ptr<LoginFlow> make_browser_flow(AuthProvider provider, const BrowserSignInSettings& settings);

}  // namespace kelvari::online
