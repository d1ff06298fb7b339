#pragma once
// The player's session: which provider it came from, the user id every
// per-account file and backend row is keyed by, and the backend token. It is
// restored at start-up from the encrypted session file, proven again with a
// Steam ticket when the client runs, refreshed for the cloud provider, and
// recovered by a loop every 20 s when the backend stops accepting it.
//
// The session file holds the token, so it is encrypted under a key made from
// a random per-install key file (owner-only), the configured salt and the
// device id, and written owner-only. Nothing here logs a token or a ticket.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/dict.h"
#include "engine/core/net/http_client.h"
#include "engine/core/os/os_services.h"
#include "engine/core/scheduler.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "game/online/steam_manager.h"
#include "game/services/user_services.h"

#ifndef KELVARI_SESSION_SALT
#define KELVARI_SESSION_SALT "zupelix.harbour.q8"
#endif

namespace kelvari::online {

enum class AuthProvider { NONE = 0, STEAM = 1, GOOGLE = 2, APPLE = 3 };
enum class RefreshResult { OK, EXPIRED, TRANSIENT };

// A browser or Apple sign-in, run once. The flow answers {"ok", "token",
// "user_id"}; it tests `cancelled` while it waits and sets
// `awaiting_redirect` while the browser has the player.
class LoginFlow {
 public:
  virtual ~LoginFlow() = default;
  virtual Task<Dict> run() = 0;
  bool cancelled = false;
  bool awaiting_redirect = false;
};

struct AuthSettings {
  HttpClient* http = nullptr;      // nullptr: the process-wide client
  OsServices* os = nullptr;        // nullptr: the registry's
  Scheduler* scheduler = nullptr;  // whose real clock times the waits
  SteamManager* steam = nullptr;   // nullptr: the registry's, when there is one
  std::filesystem::path folder{};  // empty: the user data folder
  std::string session_salt = KELVARI_SESSION_SALT;
  bool resolve_in_scene = true;
  // The browser sign-ins (Steam OpenID without the client, Google) and Apple;
  // nullptr for a provider this build does not offer.
  std::function<std::unique_ptr<LoginFlow>(AuthProvider)> make_flow{};
  // The sign-in result carried by the link that launched the game (Android);
  // "" when none. The flows then read it themselves.
  std::function<std::string()> pending_launch_intent_sign_in{};
  std::string steam_applink_redirect{};
  std::string google_applink_redirect{};
};

class AuthManager : public AuthServices {
 public:
  static constexpr double REFRESH_TIMEOUT_SEC = 10.0;
  static constexpr double REACQUIRE_COOLDOWN_SEC = 60.0;
  static constexpr double RECONNECT_RETRY_SEC = 20.0;
  static constexpr const char* SESSION_FILE = "session.save";
  static constexpr const char* SIGNED_OUT_MARKER = "signed_out.marker";
  static constexpr const char* SESSION_KEY_FILE = "session.key";
  static constexpr const char* SIGN_OUT_ROUTE = "/api/collections/users/auth-sign-out";
#ifdef KELVARI_DEVELOPMENT_BUILD
  static constexpr const char* DEV_USER_ID = "dev_editor_user";
#endif

  explicit AuthManager(AuthSettings settings = {});
  ~AuthManager() override;
  AuthManager(const AuthManager&) = delete;
  AuthManager& operator=(const AuthManager&) = delete;

  // --- Queries ---
  bool is_logged_in() const override { return !_user_id.empty(); }
  std::string get_user_id() const override { return _user_id; }
  AuthProvider get_provider() const { return _provider; }
  bool is_oauth_session() const override {
    return _provider == AuthProvider::GOOGLE || _provider == AuthProvider::APPLE;
  }
  bool is_steam_session() const override { return _provider == AuthProvider::STEAM; }
  std::string get_pb_token() const override { return _pb_token; }
  bool is_recovery_needed() const override { return _recovery_needed; }
  bool is_login_awaiting_browser() const { return _active_login_flow && _active_login_flow->awaiting_redirect; }
  bool is_recovery_loop_running() const { return _recovery_loop_running; }

  // --- Operations ---
  Task<bool> try_restore_session();
  Task<bool> login_with(AuthProvider provider);
  void cancel_login();
  void logout();
  Task<std::string> refresh_pb_token() override;
  Task<std::string> reacquire_steam_token() override;
  void mark_session_unrecoverable() override { mark_session_unrecoverable(false); }
  void mark_session_unrecoverable(bool just_tried);
  void reannounce_recovery();
  Task<bool> retry_session();
#ifdef KELVARI_DEVELOPMENT_BUILD
  bool dev_login_with_steam_id(const std::string& steam_id);
#endif

  // --- Signals (session_identity_changed and session_recovered come from
  // AuthServices: a second signal of the same name here would hide the one the
  // cloud provider listens to) ---
  Signal<> session_recovery_needed;
  Signal<> session_signed_out;

  std::filesystem::path session_file() const { return folder() / SESSION_FILE; }
  std::filesystem::path marker_file() const { return folder() / SIGNED_OUT_MARKER; }
  std::filesystem::path key_file() const { return folder() / SESSION_KEY_FILE; }

 private:
  void _set_state(AuthProvider provider, const std::string& user_id, const std::string& token);
  void _set_session(AuthProvider provider, const std::string& user_id, const std::string& token = "");
  Task<bool> _acquire_steam_desktop_session(bool boot_offline = false);
  Task<RefreshResult> _refresh_pb_token();
  Task<void> _sign_out_on_server(std::string token);
  void _handle_expired();
  void _note_proven();
  bool _can_retry() const;
  bool _steam_available() const;
  Task<void> _recovery_loop(bool wait_first);
  Task<bool> _finish_launch_sign_in(bool boot_offline);

  // The session file and the signed-out marker.
  void _save_session();
  bool _load_session();
  void _delete_session_file();
  void _mark_signed_out();
  void _clear_signed_out();
  bool _signed_out_explicitly() const;
  std::string _session_pass() const;

  std::filesystem::path folder() const;
  Scheduler& clock() const { return _settings.scheduler ? *_settings.scheduler : Scheduler::main(); }
  int64_t now_ms() const;
  HttpClient& http() const { return _settings.http ? *_settings.http : http_client(); }
  OsServices& os() const { return _settings.os ? *_settings.os : os_services(); }
  SteamManager* steam() const;

  AuthSettings _settings;
  AuthProvider _provider = AuthProvider::NONE;
  std::string _user_id;
  std::string _pb_token;
  bool _recovery_needed = false;
  bool _recovery_loop_running = false;
  int64_t _reacquire_blocked_until_ms = 0;
  LoginFlow* _active_login_flow = nullptr;
  SharedTask<void> _signing_out;  // the log-out's call to the server, while under way
  Lifetime _life;
};

const char* auth_provider_trail_name(AuthProvider provider);  // "steam", "google", "apple", ""

}  // namespace kelvari::online
