/*
 * Takes a player from "sign in" to a result Dict: a flow obtains a proof (the query fields of a
 * browser redirect, or Apple's identity token), posts it to the backend and reads a token and an
 * account id from the reply. Steam and Google both go through RedirectCapture, handing it a
 * callback that builds the provider's address once the redirect address is known. Failures along
 * the way end in failed_sign_in(). A flow can be destroyed while its coroutine waits, so run()
 * takes a weak handle to the flow's lifetime before the first wait and tests it after later ones.
 */
#include "game/online/browser_sign_in.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/crypto/digest.h"
#include "engine/core/crypto/secure_random.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/net/url.h"
#include "game/online/auth_request_retry.h"
#include "game/online/backend_endpoint.h"
#include "game/online/server_body.h"
#include "game/online/signin_diag.h"
#include "game/online/timed_request.h"

namespace kelvari::online {

namespace {

// Longer text is cut to 511 characters plus the terminator. The arguments pass through C varargs,
// so a std::string has to come in as c_str().
template <class... Args>
std::string format(const char* pattern, Args... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern, args...);
  return buffer;
}

OsServices& os_of(const BrowserSignInSettings& s) { return s.os ? *s.os : os_services(); }

const std::vector<std::string> JSON_HEADERS = {"Content-Type: application/json"};

// The fallback uses the first endpoint, whereas the requests below use base_url(). With no
// configured address, endpoints() must hold at least one entry.
std::string primary_applink(const std::string& configured, const char* page) {
  if (!configured.empty()) return configured;
  return BackendEndpoint::endpoints()[0] + page;
}

CaptureContext capture_context(LoginFlow* host, const Lifetime& life, const BrowserSignInSettings& s) {
  return CaptureContext{host, life.weak(), s.os, s.http, s.scheduler, s.deeplink};
}

// The origin of an address: scheme, "://", host and port.
std::string origin_of(const std::string& url) {
  // For an "https" address the find gives 5, so the search for the slash starts at 8, the first
  // character of the host. An address without a path has no such slash, and substr then keeps it
  // whole.
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  return url.substr(0, url.find('/', scheme + 3));
}

// Folds two outcomes into one number: a reply with status 403 gives 403, while a transfer without
// a status and with result code 4 gives -4.
int diag_code(const RetryAnswer& answer) { return answer.status != 0 ? answer.status : -result_code(answer.result); }

// The provider list may sit in "authProviders" at the top level or in "providers" under "oauth2";
// the second is tried when the first is absent or has no match. The returned pointer points into
// `methods`, so that Dict must outlive its use.
const Dict* find_entry(const Dict& methods) {
  auto search = [](const Dict* list) -> const Dict* {
    if (!list || !list->is_array()) return nullptr;
    for (const Dict& entry : *list)
      if (entry.is_object() && dict_str(entry, "name") == GoogleLogin::PROVIDER_NAME) return &entry;
    return nullptr;
  };
  if (!methods.is_object()) return nullptr;
  if (const Dict* found = search(dict_get(methods, "authProviders"))) return found;
  const Dict* oauth2 = dict_get(methods, "oauth2");
  if (oauth2 && oauth2->is_object()) return search(dict_get(*oauth2, "providers"));
  return nullptr;
}

}  // namespace

// Carries the same keys as a success, with empty strings, so a caller can read the fields without
// testing for them first.
Dict failed_sign_in() { return Dict{{"ok", false}, {"token", ""}, {"user_id", ""}}; }

// --- Steam through OpenID ----------------------------------------------------

SteamLogin::SteamLogin(BrowserSignInSettings settings)
    : _settings(std::move(settings)), _applink(primary_applink(_settings.steam_applink_redirect, "/applink/steam")) {}

// The claim key is added only when the redirect is the app-link page; a loopback address goes out
// unchanged. It must be appended before the encoding below, so that it travels inside return_to
// instead of becoming a parameter of the provider's own address.
std::string SteamLogin::sign_in_url(const std::string& redirect) const {
  std::string return_to = redirect;
  if (!_claim_key.empty() && redirect.starts_with(_applink)) return_to += "?k=" + _claim_key;
  const std::pair<const char*, std::string> params[] = {
      {"openid.ns", OPENID_NS},
      {"openid.mode", "checkid_setup"},
      {"openid.return_to", return_to},
      {"openid.realm", origin_of(redirect)},
      {"openid.identity", OPENID_IDENTIFIER_SELECT},
      {"openid.claimed_id", OPENID_IDENTIFIER_SELECT},
  };
  // The separator is written before every pair but the first, which gives "?a=1&b=2" without a
  // trailing "&". Both key and value are escaped, since return_to and realm are addresses
  // themselves.
  std::string url = _settings.openid_login_url + "?";
  bool first = true;
  for (const auto& [key, value] : params) {
    if (!first) url += "&";
    first = false;
    url += url_encode(key) + "=" + url_encode(value);
  }
  return url;
}

// Captures the OpenID redirect, checks that it looks like an assertion, and lets the backend
// decide whether it is genuine. Nothing in the redirect is taken as the player's id; that comes
// from the backend's reply.
Task<Dict> SteamLogin::run() {
  const std::weak_ptr<const void> life = _life.weak();
  // Has to be set before the capture starts, because sign_in_url() reads it when the capture calls
  // `build`. It stays empty when the platform doesn't use the claim return.
  _claim_key = RedirectCapture::uses_claim_return(os_of(_settings)) ? random_hex(16) : "";
  // Named arguments: temporaries inside a co_await expression are not safe with every compiler.
  CaptureContext context = capture_context(this, _life, _settings);
  std::function<std::string(const std::string&)> build = [this](const std::string& r) { return sign_in_url(r); };
  CaptureResult captured = co_await RedirectCapture::capture(context, build, _applink, _claim_key);
  if (life.expired()) co_return failed_sign_in();
  const QueryFields& query = captured.query;
  auto field = [&](const char* key) {
    auto it = query.find(key);
    return it == query.end() ? std::string{} : it->second;
  };
  // "id_res" is OpenID's mode for a positive assertion. An empty query means that no redirect
  // fields arrived, so it fails without a log line or a diagnostic note here.
  if (field("openid.mode") != "id_res" || !query.contains("openid.claimed_id")) {
    if (!query.empty()) {
      // The mode is the provider's word ("cancel", "error"), never a secret.
      log_info("SteamLogin", format("the redirect carried no usable assertion (mode='%s', %d fields).",
                                    field("openid.mode").substr(0, 32).c_str(), static_cast<int>(query.size())));
      SigninDiag::note("no_assertion", static_cast<int64_t>(query.size()));
    }
    co_return failed_sign_in();
  }
  log_info("SteamLogin",
           format("assertion received (%d fields); verifying with the server.", static_cast<int>(query.size())));

  // Only the protocol's own fields are forwarded, unchanged, because the provider's signature
  // covers their values. Extras such as the "k" claim key that return_to carried are left out.
  Dict body = Dict::object();
  for (const auto& [key, value] : query)
    if (key.starts_with("openid.")) body[key] = value;
  RetryClient client{_settings.http, life, VERIFY_TIMEOUT_SEC, _settings.scheduler};
  const std::string url = BackendEndpoint::base_url() + VERIFY_ENDPOINT;
  const std::string payload = to_json(body);
  // The lifetime is tested first: `cancelled` is a member, and reading it after the flow is gone
  // would touch freed memory.
  std::function<bool()> stop = [this, life] { return life.expired() || cancelled; };
  RetryAnswer answer =
      co_await AuthRequestRetry::request(client, url, JSON_HEADERS, HttpMethod::POST, payload, "SteamLogin", stop);
  if (life.expired()) co_return failed_sign_in();
  if (answer.status != 200) {
    log_info("SteamLogin",
             format("/api/steam/openid-verify -> HTTP %d (result %d)", answer.status, result_code(answer.result)));
    SigninDiag::note("verify", diag_code(answer));
    co_return failed_sign_in();
  }
  log_info("SteamLogin", "server verified the assertion.");
  SigninDiag::note("verify", 200);
  Dict verified;
  if (!read_server_body(answer.body, verified) || !verified.is_object()) {
    SigninDiag::note("verify_parse");
    co_return failed_sign_in();
  }
  const std::string token = dict_str(verified, "token");
  const std::string steam_id = dict_str(verified, "steam_id");
  // Both values are required, since a token without an id couldn't be tied to an account. The
  // Steam id is returned without a prefix, unlike the Google and Apple ids.
  if (token.empty() || steam_id.empty()) {
    log_info("SteamLogin", "verify succeeded but returned no steam_id/token.");
    SigninDiag::note("no_token");
    co_return failed_sign_in();
  }
  co_return Dict{{"ok", true}, {"token", token}, {"user_id", steam_id}};
}

// --- Google through OAuth 2.0 with PKCE ----------------------------------------

GoogleLogin::GoogleLogin(BrowserSignInSettings settings) : _settings(std::move(settings)) {}

std::filesystem::path GoogleLogin::pending_file() const {
  return (_settings.folder.empty() ? user_data_dir() : _settings.folder) / PENDING_OAUTH_PATH;
}

// `path` and `body` are taken by value so that they live in the coroutine's frame while it waits.
// Failures of the transfer, the status or the parsing all give an empty object, so callers just
// look for the key they need; `stage` names the step in the diagnostics.
Task<Dict> GoogleLogin::_request(HttpMethod method, std::string path, std::string body, const char* stage) {
  const std::weak_ptr<const void> life = _life.weak();
  RetryClient client{_settings.http, life, REQUEST_TIMEOUT_SEC, _settings.scheduler};
  const std::string url = BackendEndpoint::base_url() + path;
  std::function<bool()> stop = [this, life] { return life.expired() || cancelled; };
  RetryAnswer answer =
      co_await AuthRequestRetry::request(client, url, JSON_HEADERS, method, std::move(body), "GoogleLogin", stop);
  SigninDiag::note(stage, diag_code(answer));
  if (answer.status < 200 || answer.status > 299) {
    log_info("GoogleLogin", format("%s -> HTTP %d", url.c_str(), answer.status));
    co_return Dict::object();
  }
  Dict parsed;
  if (!read_server_body(answer.body, parsed) || !parsed.is_object()) co_return Dict::object();
  co_return parsed;
}

// Reads the entry left by an earlier run() and removes the file before judging it, so an entry is
// used at most once and a stale or damaged one doesn't linger.
std::optional<GoogleLogin::PkceState> GoogleLogin::_take_pending() {
  const std::filesystem::path path = pending_file();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  const std::optional<std::string> text = read_text_file(path, 64 * 1024);
  remove_file(path);
  Dict saved;
  if (!text || !parse_json(*text, saved) || !saved.is_object()) return std::nullopt;
  const Dict* issued = dict_get(saved, "issued_unix");
  if (!issued || !issued->is_number()) return std::nullopt;
  // The clock counts seconds and the limit is 900000 ms. An entry saved 600 s ago has an age of
  // 600000 and passes; one of 1000 s gives 1000000 and is dropped. A negative age means the clock
  // was set back, and is refused too.
  const double age_ms = (os_of(_settings).unix_time() - issued->get<double>()) * 1000.0;
  if (age_ms < 0 || age_ms > static_cast<double>(PENDING_OAUTH_MAX_AGE_MSEC)) return std::nullopt;
  PkceState out{dict_str(saved, "state"), dict_str(saved, "codeVerifier")};
  if (out.state.empty() || out.verifier.empty()) return std::nullopt;
  return out;
}

void GoogleLogin::_write_pending(const PkceState& entry) {
  const Dict saved{
      {"state", entry.state}, {"codeVerifier", entry.verifier}, {"issued_unix", os_of(_settings).unix_time()}};
  // Owner-only and whole: the verifier finishes a sign-in after a restart.
  errno = 0;
  if (!write_file_atomic(pending_file(), to_json(saved))) {
    // errno was cleared just before the write, so a value left by an unrelated call isn't
    // reported. A failed save doesn't stop the sign-in: run() still holds the fresh pair in
    // memory, and only a return after a restart needs the file.
    const char* reason = errno != 0 ? std::strerror(errno) : "write failed";
    log_warning("GoogleLogin", format("couldn't save the pending sign-in state (%s).", reason));
  }
}

std::string GoogleLogin::_sign_in_url(const std::string& redirect) const {
  if (_auth_url.empty()) {
    log_info("GoogleLogin", "provider config had no authUrl.");
    return "";
  }
  // The configured address may already end in "redirect_uri=", and then only the value is added.
  // Otherwise "x?a=1" gains "&redirect_uri=" and a plain "x" gains "?redirect_uri=".
  std::string url = _auth_url;
  if (!url.ends_with("redirect_uri="))
    url += std::string(url.find('?') != std::string::npos ? "&" : "?") + "redirect_uri=";
  return url + url_encode(redirect);
}

// Asks the backend for its sign-in methods, sends the player to the browser, matches the redirect
// to the right PKCE pair, and has the backend exchange the code for a token.
Task<Dict> GoogleLogin::run() {
  const std::weak_ptr<const void> life = _life.weak();
  std::string no_body;
  const Dict methods = co_await _request(HttpMethod::GET, METHODS_ENDPOINT, no_body, "methods");
  if (life.expired()) co_return failed_sign_in();
  // Points into `methods`, which is therefore kept as a local for the rest of the run.
  const Dict* entry = find_entry(methods);
  if (!entry) {
    log_info("GoogleLogin", "'google' provider isn't configured on PocketBase.");
    SigninDiag::note("no_provider");
    co_return failed_sign_in();
  }
  const PkceState fresh{dict_str(*entry, "state"), dict_str(*entry, "codeVerifier")};
  _auth_url = entry->contains("authUrl") ? dict_str(*entry, "authUrl") : dict_str(*entry, "authURL");
  // The old entry must be taken before the new one is written, because both use the same file.
  // Swapped, the pair of the sign-in that was interrupted by a restart would be lost.
  const std::optional<PkceState> previous = _take_pending();
  _write_pending(fresh);

  // The state doubles as the claim key here, so no separate random key is made as in the Steam
  // flow.
  const std::string claim_key = RedirectCapture::uses_claim_return(os_of(_settings)) ? fresh.state : "";
  CaptureContext context = capture_context(this, _life, _settings);
  std::function<std::string(const std::string&)> build = [this](const std::string& r) { return _sign_in_url(r); };
  const std::string applink = primary_applink(_settings.google_applink_redirect, "/applink/google");
  CaptureResult captured = co_await RedirectCapture::capture(context, build, applink, claim_key);
  remove_file(pending_file());
  if (life.expired()) co_return failed_sign_in();

  const QueryFields& query = captured.query;
  auto code = query.find("code");
  if (code == query.end()) {
    if (!query.empty()) SigninDiag::note("no_code", static_cast<int64_t>(query.size()));
    co_return failed_sign_in();
  }
  // A redirect that came with the launch intent answers a sign-in begun before the restart. Its
  // code is bound to that sign-in's verifier and state, so the fresh pair wouldn't match.
  PkceState in_use = fresh;
  if (captured.from_launch_intent) {
    if (!previous) {
      log_info("GoogleLogin",
               format("the sign-in that restarted the game has no saved PKCE state (older build, or older than %d "
                      "min) — the player will have to sign in again.",
                      static_cast<int>(PENDING_OAUTH_MAX_AGE_MSEC / 60000)));
      SigninDiag::note("no_pkce");
      co_return failed_sign_in();
    }
    in_use = *previous;
  }
  if (in_use.state.empty()) {
    log_info("GoogleLogin", "provider returned no CSRF state — refusing to continue.");
    SigninDiag::note("no_state");
    co_return failed_sign_in();
  }
  // The state ties the redirect to the sign-in that asked for it; a missing or different one ends
  // the flow before the code is sent anywhere.
  auto state = query.find("state");
  if (state == query.end() || state->second != in_use.state) {
    log_info("GoogleLogin", "redirect state mismatch (possible CSRF) — aborting.");
    SigninDiag::note("state_mismatch");
    co_return failed_sign_in();
  }

  // The address is sent under both spellings, with the same value. It must be the one used in the
  // browser step, since OAuth compares the two during the exchange.
  const Dict body{{"provider", PROVIDER_NAME},
                  {"code", code->second},
                  {"codeVerifier", in_use.verifier},
                  {"redirectUrl", captured.redirect_url},
                  {"redirectURL", captured.redirect_url}};
  std::string payload = to_json(body);
  const Dict exchanged = co_await _request(HttpMethod::POST, EXCHANGE_ENDPOINT, payload, "exchange");
  if (life.expired()) co_return failed_sign_in();
  const std::string token = dict_str(exchanged, "token");
  if (token.empty()) {
    log_info("GoogleLogin", "auth-with-oauth2 returned no token.");
    SigninDiag::note("no_token");
    co_return failed_sign_in();
  }
  // Only the Google account id names the player: the server's own row id
  // would file the same account under a second user id.
  const Dict* meta = dict_get(exchanged, "meta");
  const std::string account = meta && meta->is_object() ? dict_str(*meta, "id") : "";
  if (account.empty()) {
    log_info("GoogleLogin", "couldn't resolve a Google account id.");
    SigninDiag::note("no_sub");
    co_return failed_sign_in();
  }
  // The prefix keeps ids of different providers apart: account "42" becomes "google:42", and can't
  // collide with an Apple id of the same text.
  co_return Dict{{"ok", true}, {"token", token}, {"user_id", "google:" + account}};
}

// --- Apple through the native sheet --------------------------------------------

AppleLogin::AppleLogin(BrowserSignInSettings settings) : _settings(std::move(settings)) {}

// Shows the native sheet, waits frame by frame for one of the plug-in's signals, then has the
// backend check the identity token.
Task<Dict> AppleLogin::run() {
  const std::weak_ptr<const void> life = _life.weak();
  AppleSignIn* plugin = _settings.apple;
  if (os_of(_settings).platform() != PlatformKind::IOS || !plugin) {
    log_info("AppleLogin", "native Sign in with Apple isn't available on this platform.");
    co_return failed_sign_in();
  }
  // Apple receives only the hash, which comes back inside the identity token. The raw value goes
  // to the backend with the token, so it can hash it again and tie the token to this request.
  const std::string raw_nonce = random_hex(32);
  const std::string hashed_nonce = sha256_hex(raw_nonce);

  struct Answer {
    bool came = false;
    std::string token;
  };
  // Shared with both handlers, so it stays valid for as long as either is connected. `came` makes
  // the first signal win and later ones do nothing.
  auto answer = std::make_shared<Answer>();
  ConnectionSet connections;
  connections += plugin->apple_sign_in_completed.connect(
      [answer](const std::string& token, const std::string&, const std::string&, const std::string&) {
        if (answer->came) return;
        answer->came = true;
        answer->token = token;
      });
  connections += plugin->apple_sign_in_failed.connect([answer](const std::string& message) {
    if (answer->came) return;
    answer->came = true;
    log_info("AppleLogin", "sign-in failed — " + message.substr(0, 200));
  });
  // Called after both handlers are connected, so an answer sent during the call itself is heard as
  // well.
  plugin->authorize(hashed_nonce);
  Scheduler& clock = _settings.scheduler ? *_settings.scheduler : Scheduler::main();
  // The limit runs on the real clock, so a paused or slowed game doesn't stretch it. Without it, a
  // sheet that never answers would keep the loop going.
  const double until = clock.time(Clock::REAL) + SIGN_IN_TIMEOUT_SEC;
  while (!answer->came && clock.time(Clock::REAL) < until) {
    co_await next_frame(_settings.scheduler);
    if (life.expired()) co_return failed_sign_in();
  }
  connections.clear();
  // A failure signal, a timeout and a completion with an empty token all arrive here alike, with
  // no token to verify.
  if (answer->token.empty()) {
    log_info("AppleLogin", "no identity token (cancelled, timed out, or Apple error).");
    co_return failed_sign_in();
  }

  const Dict body{{"identity_token", answer->token}, {"raw_nonce", raw_nonce}};
  RetryClient client{_settings.http, life, VERIFY_TIMEOUT_SEC, _settings.scheduler};
  const std::string url = BackendEndpoint::base_url() + VERIFY_ENDPOINT;
  const std::string payload = to_json(body);
  RetryAnswer reply =
      co_await AuthRequestRetry::request(client, url, JSON_HEADERS, HttpMethod::POST, payload, "AppleLogin");
  if (life.expired()) co_return failed_sign_in();
  if (reply.status != 200) {
    // The server's reason, short; never the token we sent.
    std::string shown = reply.body.substr(0, 200);
    if (shown.find(answer->token.substr(0, 16)) != std::string::npos) shown = "(withheld)";
    log_info("AppleLogin", format("/api/apple/identity-verify -> HTTP %d | body: %s", reply.status, shown.c_str()));
    co_return failed_sign_in();
  }
  Dict verified;
  if (!read_server_body(reply.body, verified) || !verified.is_object()) co_return failed_sign_in();
  const std::string token = dict_str(verified, "token");
  const std::string sub = dict_str(verified, "apple_sub");
  if (token.empty() || sub.empty()) {
    log_info("AppleLogin", "verify ok but missing apple_sub/token.");
    co_return failed_sign_in();
  }
  co_return Dict{{"ok", true}, {"token", token}, {"user_id", "apple:" + sub}};
}

// The flow keeps its own copy of the settings, but the pointers in them are not owned and must
// outlive it. NONE gives nullptr, so the caller has to test the result.
std::unique_ptr<LoginFlow> make_browser_flow(AuthProvider provider, const BrowserSignInSettings& settings) {
  switch (provider) {
    case AuthProvider::STEAM:
      return std::make_unique<SteamLogin>(settings);
    case AuthProvider::GOOGLE:
      return std::make_unique<GoogleLogin>(settings);
    case AuthProvider::APPLE:
      return std::make_unique<AppleLogin>(settings);
    case AuthProvider::NONE:
      break;
  }
  return nullptr;
}

}  // namespace kelvari::online
