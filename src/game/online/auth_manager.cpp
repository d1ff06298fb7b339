/*
 * Keeps one player session (provider, user id, token) in memory and in an encrypted file, and gets
 * it back at start-up. _set_session() changes, saves and unmarks together, while _set_state()
 * changes memory alone. A session can be held without being proven by the server;
 * mark_session_unrecoverable() then starts a single background loop that retries until the session
 * is proven or given up. A separate marker file remembers a sign-out, so that a running Steam
 * client doesn't sign the player in again at the next start.
 */
#include "game/online/auth_manager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "engine/core/crypto/digest.h"
#include "engine/core/crypto/encrypted_file.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/services.h"
#include "game/online/backend_endpoint.h"
#include "game/online/server_body.h"
#include "game/online/signin_diag.h"
#include "game/online/steam_ticket_login.h"
#include "game/online/timed_request.h"

namespace kelvari::online {

namespace {

constexpr std::string_view COMPONENT = "AuthManager";
constexpr std::filesystem::perms OWNER_ONLY = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// The key of the session file: the pass phrase alone is no secret (a shipped
// salt and the device id), so a random key file of this install goes in too.
std::optional<SecretKey> session_key(const std::filesystem::path& key_file, const std::string& pass) {
  // Without the install key there is no session key at all, so saving and loading both fail. A
  // replaced key file makes an existing session file unreadable.
  const auto install_key = load_or_create_key_file(key_file);
  if (!install_key) return std::nullopt;
  std::error_code ec;
  std::filesystem::permissions(key_file, OWNER_ONLY, ec);
  const std::string raw(reinterpret_cast<const char*>(install_key->data()), install_key->size());
  // The install key is the HMAC key and the pass phrase its message. The result has to be at least
  // as long as SecretKey, because the copy below takes that many bytes from its front.
  const std::string mixed = hmac_sha256(raw, pass);
  SecretKey key{};
  std::copy(mixed.begin(), mixed.begin() + static_cast<std::ptrdiff_t>(key.size()), key.begin());
  return key;
}

#ifdef KELVARI_DEVELOPMENT_BUILD
std::string trim(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return text.substr(a, b - a);
}
#endif

}  // namespace

const char* auth_provider_trail_name(AuthProvider provider) {
  switch (provider) {
    case AuthProvider::STEAM:
      return "steam";
    case AuthProvider::GOOGLE:
      return "google";
    case AuthProvider::APPLE:
      return "apple";
    case AuthProvider::NONE:
      break;
  }
  return "";
}

AuthManager::AuthManager(AuthSettings settings) : _settings(std::move(settings)) {}

AuthManager::~AuthManager() = default;

std::filesystem::path AuthManager::folder() const {
  return _settings.folder.empty() ? user_data_dir() : _settings.folder;
}

int64_t AuthManager::now_ms() const { return static_cast<int64_t>(std::llround(clock().time(Clock::REAL) * 1000.0)); }

SteamManager* AuthManager::steam() const { return _settings.steam ? _settings.steam : services().find<SteamManager>(); }

bool AuthManager::_steam_available() const {
  // The manager may be absent, and a client that runs without a user id doesn't count as
  // available.
  const SteamManager* s = steam();
  return s && s->is_steam_running && s->steam_id > 0;
}

// --- State ------------------------------------------------------------------

void AuthManager::_set_state(AuthProvider provider, const std::string& user_id, const std::string& token) {
  // Compared before the fields are overwritten, and announced after all three are set, so
  // listeners see the whole new session. A new token for the same user id is not announced.
  const bool changed = user_id != _user_id;
  _provider = provider;
  _user_id = user_id;
  _pb_token = token;
  if (changed) session_identity_changed.emit();
}

void AuthManager::_set_session(AuthProvider provider, const std::string& user_id, const std::string& token) {
  // State comes first because _save_session() writes the members, not these arguments.
  _set_state(provider, user_id, token);
  _save_session();
  _clear_signed_out();
}

void AuthManager::_note_proven() {
  // Silent unless a recovery was open. Clearing the flag also ends _recovery_loop() at its next
  // check.
  if (!_recovery_needed) return;
  _recovery_needed = false;
  session_recovered.emit();
}

// --- Start-up -----------------------------------------------------------------

Task<bool> AuthManager::try_restore_session() {
  co_await owned_by(_life);
#ifdef KELVARI_DEVELOPMENT_BUILD
  // A development build takes a fixed user without a token and reads no session file.
  _set_state(AuthProvider::NONE, DEV_USER_ID, "");
  SigninDiag::flush(_life.weak()).detach();
  co_return true;
#else
  co_await BackendEndpoint::resolve(http(), _settings.resolve_in_scene);
  // Asked only after the resolve has finished. Offline, the branches below neither contact the
  // server nor start a recovery.
  const bool boot_offline = BackendEndpoint::boot_unreachable();
  bool answer = false;
  if (_load_session()) {
    if (_provider == AuthProvider::STEAM && _steam_available()) {
      // The answer is true even when nothing was proven: the player goes on with the Steam
      // identity while the recovery loop keeps trying. The loop waits first, since an attempt has
      // just failed.
      const bool proven = co_await _acquire_steam_desktop_session(boot_offline);
      if (!proven && !boot_offline) mark_session_unrecoverable(true);
      answer = true;
    } else if (!_pb_token.empty()) {
      if (boot_offline) {
        answer = true;
      } else {
        const RefreshResult r = co_await _refresh_pb_token();
        // Only a definite refusal ends the session. A transient failure keeps it, so a server
        // outage at start-up doesn't sign the player out.
        if (r == RefreshResult::EXPIRED) {
          // The marker matters here as well: without it, the next start with Steam running would
          // sign in through the branch below.
          _set_state(AuthProvider::NONE, "", "");
          _delete_session_file();
          _mark_signed_out();
          answer = false;
        } else {
          answer = true;
        }
      }
    } else {
      // A session saved without a token, for example an unproven Steam one whose client isn't
      // running now, still restores the identity.
      answer = true;
    }
  } else if (_steam_available() && !_signed_out_explicitly()) {
    // No usable session file, but Steam runs and nobody signed out: the player is signed in
    // without being asked.
    const bool proven = co_await _acquire_steam_desktop_session(boot_offline);
    if (!proven && !boot_offline) mark_session_unrecoverable(true);
    answer = true;
  } else {
    answer = co_await _finish_launch_sign_in(boot_offline);
  }
  SigninDiag::flush(_life.weak()).detach();
  co_return answer;
#endif
}

Task<bool> AuthManager::_finish_launch_sign_in(bool boot_offline) {
  co_await owned_by(_life);
  if (boot_offline || !_settings.pending_launch_intent_sign_in) co_return false;
  const std::string link = _settings.pending_launch_intent_sign_in();
  if (link.empty()) co_return false;
  AuthProvider provider = AuthProvider::NONE;
  const std::string& steam_link = _settings.steam_applink_redirect;
  const std::string& google_link = _settings.google_applink_redirect;
  // An empty redirect has to be ruled out first, because every link starts with "" and would match
  // it.
  if (!steam_link.empty() && link.starts_with(steam_link))
    provider = AuthProvider::STEAM;
  else if (!google_link.empty() && link.starts_with(google_link))
    provider = AuthProvider::GOOGLE;
  if (provider == AuthProvider::NONE) co_return false;
  log_info(COMPONENT,
           std::string("finishing the ") + auth_provider_trail_name(provider) + " sign-in that restarted the game.");
  co_return co_await login_with(provider);
}

// --- The desktop Steam session --------------------------------------------------

Task<bool> AuthManager::_acquire_steam_desktop_session(bool boot_offline) {
  // Returns whether the server proved the session. Once a Steam manager is found, false still
  // leaves a Steam session set and saved. The ticket is tried first, then a refresh of the cached
  // token, and last the live id is kept without a token.
  co_await owned_by(_life);
  SteamManager* s = steam();
  if (!s) co_return false;
  const std::string live = std::to_string(s->steam_id);
  if (boot_offline) {
    // A cached token is kept only for the account now in Steam: cached for user 100 with user 200
    // live, it is replaced by "".
    const bool keep = !_pb_token.empty() && _user_id == live;
    _set_session(AuthProvider::STEAM, live, keep ? _pb_token : "");
    co_return false;
  }
  Dict result;
  {
    SteamTicketLogin flow(*s, {_settings.http, _settings.scheduler});
    result = co_await flow.run();
  }
  if (dict_bool(result, "ok")) {
    _set_session(AuthProvider::STEAM, dict_str(result, "user_id"), dict_str(result, "token"));
    co_return true;
  }
  if (_pb_token.empty()) {
    log_warning(COMPONENT, "ticket failed and no cached token to fall back on.");
  } else if (_user_id != live) {
    log_warning(COMPONENT, "ticket failed; cached token belongs to another account \xE2\x80\x94 not reused.");
  } else {
    // On OK the refresh has already put the new token into _pb_token, so the call below stores
    // that one and clears the signed-out marker too.
    const RefreshResult r = co_await _refresh_pb_token();
    if (r == RefreshResult::OK) {
      _set_session(AuthProvider::STEAM, live, _pb_token);
      co_return true;
    }
    if (r == RefreshResult::TRANSIENT) {
      log_warning(COMPONENT,
                  "ticket failed and the refresh was inconclusive \xE2\x80\x94 keeping the cached token (unproven).");
      _set_session(AuthProvider::STEAM, live, _pb_token);
      co_return false;
    }
    log_warning(COMPONENT, "ticket failed and the cached token would not refresh (expired).");
  }
  // Reached when no token could be reused: the identity stays, the token is emptied.
  _set_session(AuthProvider::STEAM, live, "");
  co_return false;
}

// --- Sign-in ------------------------------------------------------------------------

Task<bool> AuthManager::login_with(AuthProvider provider) {
  co_await owned_by(_life);
  // A sign-out still on its way would end the session signed in next.
  if (_signing_out.running()) co_await _signing_out;
  const bool client = _steam_available();
  // Traces cover the sign-ins that run through a LoginFlow; the ticket path of a running Steam
  // client isn't traced.
  const bool traced = (provider == AuthProvider::STEAM && !client) || provider == AuthProvider::GOOGLE ||
                      provider == AuthProvider::APPLE;
  if (traced) SigninDiag::begin(auth_provider_trail_name(provider));
  bool answer = false;
  if (provider == AuthProvider::STEAM && client) {
    const bool proven = co_await _acquire_steam_desktop_session(false);
    if (proven)
      _note_proven();
    else
      mark_session_unrecoverable(true);
    // True even when unproven, as at start-up: the recovery loop takes over from here.
    answer = true;
  } else if (provider != AuthProvider::NONE) {
    // With no factory, or one that returns null, the answer stays false and the current session is
    // untouched.
    std::unique_ptr<LoginFlow> flow = _settings.make_flow ? _settings.make_flow(provider) : nullptr;
    if (flow) {
      // Apple's native sheet cannot be called back, so it is never the active flow.
      const bool registered = provider != AuthProvider::APPLE;
      if (registered) _active_login_flow = flow.get();
      // Clears the active flow on every way out, including destruction of the coroutine. It checks
      // life first because the manager may be gone by then, and compares pointers so that a flow
      // registered by a later login isn't cleared. Declared after flow, it runs before the flow is
      // freed.
      struct Unregister {
        AuthManager* self;
        LoginFlow* flow;
        std::weak_ptr<const void> life;
        ~Unregister() {
          if (!life.expired() && self->_active_login_flow == flow) self->_active_login_flow = nullptr;
        }
      } unregister{this, flow.get(), _life.weak()};
      const Dict result = co_await flow->run();
      // An "ok" without a user id counts as a failed sign-in, since an empty id stands for no
      // session.
      if (dict_bool(result, "ok") && !dict_str(result, "user_id").empty()) {
        _set_session(provider, dict_str(result, "user_id"), dict_str(result, "token"));
        _note_proven();
        answer = true;
      }
    }
  }
  if (traced) {
    SigninDiag::finish(answer);
    SigninDiag::flush(_life.weak()).detach();
  }
  co_return answer;
}

void AuthManager::cancel_login() {
  // Only sets a flag: login_with() keeps waiting until the flow's run() returns.
  if (_active_login_flow) _active_login_flow->cancelled = true;
}

void AuthManager::logout() {
  // The server ends every token of the account: a copy of this one, left in
  // a log or a backup, opens nothing once the player has gone.
  if (!_pb_token.empty()) _signing_out = SharedTask<void>(_sign_out_on_server(_pb_token));
  // Must come after the server sign-out has been given its token, because this empties _pb_token.
  // The player is signed out locally without waiting for the answer.
  _set_state(AuthProvider::NONE, "", "");
  _delete_session_file();
  _mark_signed_out();
}

#ifdef KELVARI_DEVELOPMENT_BUILD
bool AuthManager::dev_login_with_steam_id(const std::string& steam_id) {
  const std::string id = trim(steam_id);
  const bool numeric =
      !id.empty() && id.size() <= 20 && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!numeric) {
    log_warning(COMPONENT, "dev Steam id must be a numeric SteamID64.");
    return false;
  }
  _set_session(AuthProvider::STEAM, id, "");
  return true;
}
#endif

// The token is taken by value because logout() empties the member right after the call.
Task<void> AuthManager::_sign_out_on_server(std::string token) {
  co_await owned_by(_life);
  HttpRequest request;
  request.method = HttpMethod::POST;
  request.url = BackendEndpoint::base_url() + SIGN_OUT_ROUTE;
  request.headers = {"Content-Type: application/json", "Authorization: Bearer " + token};
  request.timeout_sec = REFRESH_TIMEOUT_SEC;
  const TimedAnswer answer = co_await send_timed(http(), std::move(request), _settings.scheduler, _life.weak());
  // Unanswered, the token still ends at its expiry; nothing here waits for it.
  if (!answer.started || answer.status != 204)
    log_info(COMPONENT, "auth-sign-out was not confirmed (status " + std::to_string(answer.status) +
                            "); the old token ends at its expiry.");
}

// --- Refresh --------------------------------------------------------------------------

Task<RefreshResult> AuthManager::_refresh_pb_token() {
  // Sorts each outcome into three. EXPIRED means no token, or a 401 or 403; OK means a new token
  // was stored and saved. The rest, such as a 500 or an unreadable body, is TRANSIENT and leaves
  // the session as it was.
  co_await owned_by(_life);
  if (_pb_token.empty()) co_return RefreshResult::EXPIRED;
  // The session can change during the await, so the owner is noted now and compared before the new
  // token is stored.
  const std::string owner = _user_id;
  HttpRequest request;
  request.method = HttpMethod::POST;
  request.url = BackendEndpoint::base_url() + "/api/collections/users/auth-refresh";
  request.headers = {"Content-Type: application/json", "Authorization: Bearer " + _pb_token};
  request.timeout_sec = REFRESH_TIMEOUT_SEC;
  const TimedAnswer answer = co_await send_timed(http(), std::move(request), _settings.scheduler, _life.weak());
  if (!answer.started) {
    char line[128];
    std::snprintf(line, sizeof line, "auth-refresh couldn't start (err %d) \xE2\x80\x94 keeping session, will retry.",
                  start_code(answer.start_error));
    log_warning(COMPONENT, line);
    co_return RefreshResult::TRANSIENT;
  }
  if (answer.status == 401 || answer.status == 403) co_return RefreshResult::EXPIRED;
  if (answer.status != 200) co_return RefreshResult::TRANSIENT;
  Dict body;
  if (!read_server_body(answer.body, body) || !body.is_object()) co_return RefreshResult::TRANSIENT;
  const Dict* token = dict_get(body, "token");
  // An empty token is no token: taking it would silently drop the session.
  if (!token || !token->is_string() || token->get_ref<const std::string&>().empty()) co_return RefreshResult::TRANSIENT;
  // Another player signed in meanwhile: this token is not theirs.
  if (_user_id != owner) co_return RefreshResult::TRANSIENT;
  _pb_token = token->get<std::string>();
  _save_session();
  co_return RefreshResult::OK;
}

void AuthManager::_handle_expired() {
  // Unlike logout(), this keeps the provider and user id and writes no marker, so Steam may still
  // sign in by itself at the next start. Clearing the flag stops a running recovery loop.
  _pb_token.clear();
  _delete_session_file();
  _recovery_needed = false;
  session_signed_out.emit();
}

Task<std::string> AuthManager::refresh_pb_token() {
  co_await owned_by(_life);
  if (_pb_token.empty()) co_return "";
  const RefreshResult r = co_await _refresh_pb_token();
  if (r == RefreshResult::EXPIRED) {
    _handle_expired();
    co_return "";
  }
  // After a transient failure this is the old token, so a non-empty answer doesn't prove that the
  // refresh worked.
  co_return _pb_token;
}

Task<std::string> AuthManager::reacquire_steam_token() {
  co_await owned_by(_life);
  // After a failed attempt, calls return "" at once until the block ends, so repeated requests
  // don't each start a ticket login.
  if (_provider != AuthProvider::STEAM || !_steam_available() || now_ms() < _reacquire_blocked_until_ms) co_return "";
  const bool proven = co_await _acquire_steam_desktop_session(false);
  if (!proven) {
    _reacquire_blocked_until_ms = now_ms() + static_cast<int64_t>(REACQUIRE_COOLDOWN_SEC * 1000);
    co_return "";
  }
  co_return _pb_token;
}

// --- Recovery ---------------------------------------------------------------------------

bool AuthManager::_can_retry() const {
  // Steam can fetch a new ticket without a token, while an OAuth session has nothing but its token
  // to retry with.
  if (_provider == AuthProvider::STEAM) return _steam_available();
  return is_oauth_session() && !_pb_token.empty();
}

void AuthManager::mark_session_unrecoverable(bool just_tried) {
  // A second call during an open recovery does nothing, so the signal goes out once;
  // reannounce_recovery() is there to repeat it.
  if (_recovery_needed || !_can_retry()) return;
  _recovery_needed = true;
  session_recovery_needed.emit();
  _recovery_loop(just_tried).detach();
}

void AuthManager::reannounce_recovery() {
  if (_recovery_needed) session_recovery_needed.emit();
}

Task<void> AuthManager::_recovery_loop(bool wait_first) {
  co_await owned_by(_life);
  // An earlier loop may still be in its wait when recovery ends and is needed again. It then finds
  // the flag set and carries on, and this second loop leaves.
  if (_recovery_loop_running) co_return;
  _recovery_loop_running = true;
  struct Clear {
    AuthManager* self;
    std::weak_ptr<const void> life;
    ~Clear() {
      if (!life.expired()) self->_recovery_loop_running = false;
    }
  } clear{this, _life.weak()};
  bool first = true;
  while (_recovery_needed) {
    // Skips only the very first attempt, and only when the caller has just made one.
    if (!(first && wait_first)) {
      // retry_session() clears the flag itself but emits nothing, so success is announced here. If
      // it finds the token expired, the flag is cleared as well and the loop ends after one more
      // wait.
      if (co_await retry_session()) {
        session_recovered.emit();
        break;
      }
    }
    first = false;
    co_await wait_seconds(RECONNECT_RETRY_SEC, {Clock::REAL, true}, _settings.scheduler);
  }
}

Task<bool> AuthManager::retry_session() {
  co_await owned_by(_life);
  if (_provider == AuthProvider::STEAM && _steam_available()) {
    // Lifts the block left by a failed reacquire_steam_token(), so that call may try again too.
    _reacquire_blocked_until_ms = 0;
    const bool proven = co_await _acquire_steam_desktop_session(false);
    if (proven) _recovery_needed = false;
    co_return proven;
  }
  if (is_oauth_session() && !_pb_token.empty()) {
    const RefreshResult r = co_await _refresh_pb_token();
    if (r == RefreshResult::OK) {
      _recovery_needed = false;
      co_return true;
    }
    if (r == RefreshResult::EXPIRED) _handle_expired();
    co_return false;
  }
  co_return false;
}

// --- The session file and the marker ----------------------------------------------------

std::string AuthManager::_session_pass() const { return sha256_hex(_settings.session_salt + ":" + os().device_id()); }

void AuthManager::_save_session() {
  const Dict record{{"provider", static_cast<int>(_provider)}, {"user_id", _user_id}, {"token", _pb_token}};
  const auto key = session_key(key_file(), _session_pass());
  if (!key || !write_encrypted_file(session_file(), to_json(record), *key)) {
    log_warning(COMPONENT, "couldn't write session file.");
    // A failed write also removes the old file; otherwise the next start could restore an earlier
    // player or token.
    _delete_session_file();
  }
}

bool AuthManager::_load_session() {
  // The members are set only after each check has passed, so a failed load leaves the state as it
  // was. The restored user is not announced through session_identity_changed.
  std::error_code ec;
  if (!std::filesystem::exists(session_file(), ec)) return false;
  const auto key = session_key(key_file(), _session_pass());
  if (!key) return false;
  const auto text = read_encrypted_file(session_file(), *key);
  if (!text) return false;
  Dict record;
  if (!parse_json(*text, record) || !record.is_object()) return false;
  const std::string user_id = dict_str(record, "user_id");
  if (user_id.empty()) return false;
  const int64_t provider = dict_int(record, "provider", 0);
  // Numbers outside 0 to 3 become NONE, so a value that fits no provider never reaches the enum;
  // the user id and token are kept.
  _provider = provider >= 0 && provider <= 3 ? static_cast<AuthProvider>(provider) : AuthProvider::NONE;
  _user_id = user_id;
  _pb_token = dict_str(record, "token");
  return true;
}

void AuthManager::_delete_session_file() {
  std::error_code ec;
  if (std::filesystem::exists(session_file(), ec)) remove_file(session_file());
}

void AuthManager::_mark_signed_out() {
  // The file's existence is the whole message, so its content is empty.
  if (!write_file_atomic(marker_file(), "")) log_warning(COMPONENT, "couldn't write the signed-out marker.");
}

void AuthManager::_clear_signed_out() {
  std::error_code ec;
  if (std::filesystem::exists(marker_file(), ec)) remove_file(marker_file());
}

bool AuthManager::_signed_out_explicitly() const {
  std::error_code ec;
  return std::filesystem::exists(marker_file(), ec);
}

}  // namespace kelvari::online
