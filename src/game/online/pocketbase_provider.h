#pragma once
// The cloud provider: our backend over its REST API. This file holds what all
// of its operations share: guarded requests with their time limits and
// retries, the bookkeeping of request outcomes (degraded and restored
// connection), the connectivity and maintenance probe, the sign-in to the
// backend, and the identity epoch that keeps answers meant for one signed-in
// player away from the next.
//
// Nothing here writes a header, a token or a password to the log, and every
// request carries a time limit.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/core/net/http_client.h"
#include "engine/core/os/os_services.h"
#include "game/online/connection_health.h"
#include "game/services/data_provider.h"
#include "game/services/user_services.h"

namespace kelvari::online {

// What a request answered; (CannotConnect, 0) when nothing came.
struct ReadResult {
  HttpResult result = HttpResult::CANNOT_CONNECT;
  int status = 0;
  std::vector<std::string> headers{};
  std::string body{};
};

// A long-lived request of one purpose; a new request on it first cancels the
// one under way.
struct RequestSlot {
  std::string name;
  HttpTransfer transfer{};
  uint64_t generation = 0;  // which request on the slot is the current one
  bool busy() const { return transfer.busy(); }
  void cancel() {
    if (transfer.busy()) transfer.cancel();
  }
};

struct PocketbaseSettings {
  HttpClient* http = nullptr;           // nullptr: the process-wide client
  OsServices* os = nullptr;             // nullptr: the registry's
  AuthServices* auth = nullptr;         // nullptr: the registry's, when there is one
  std::filesystem::path secret_file{};  // empty: the install secret of the user data folder
  std::string client_version = CLIENT_VERSION_SETTING;
  Scheduler* scheduler = nullptr;  // whose unscaled clock the provider's times follow

  static constexpr const char* CLIENT_VERSION_SETTING =
#ifdef KELVARI_CLIENT_VERSION
      KELVARI_CLIENT_VERSION;
#else
      "";
#endif
};

class PocketbaseProvider : public DataProvider {
 public:
  static constexpr double REQUEST_TIMEOUT = 10.0;
  static constexpr int NETWORK_RETRY_ATTEMPTS = 2;
  static constexpr double NETWORK_RETRY_BACKOFF = 0.4;
  static constexpr double CONNECT_TIMEOUT = 4.0;
  static constexpr double CONNECT_TIMEOUT_MIN = 1.5;
  static constexpr double CONNECT_RETRANSMIT_SEC = 1.0;
  static constexpr int64_t STALL_MEMO_MSEC = 5000;
  static constexpr int64_t HOST_RECHECK_IDLE_MSEC = 10000;
  static constexpr double CONNECTIVITY_TIMEOUT = 4.0;
  static constexpr int CONNECTIVITY_RETRY_ATTEMPTS = 4;
  static constexpr int64_t CONNECTIVITY_COALESCE_MAX_WAIT_MSEC = 28000;
  static constexpr int AUTH_DOUBLE_FAILURES_BEFORE_RECOVERY = 3;

  explicit PocketbaseProvider(PocketbaseSettings settings = {});
  ~PocketbaseProvider() override;

  bool offers(ProviderOp op) const override;
  Task<Dict> check_connectivity() override;
  Task<bool> has_authenticated_session() override;
  Task<std::string> fetch_steam_persona() override;
  void reset_identity() override;

  static std::string client_version() { return PocketbaseSettings::CLIENT_VERSION_SETTING; }
  static bool is_version_below(const std::string& own, const std::string& floor_version);

  // --- What the provider's other operations build on. ---
  Task<ReadResult> _get_with_auth_retry(RequestSlot& slot, std::string url);
  Task<ReadResult> _post_with_auth_retry(RequestSlot& slot, std::string url, std::string body);
  void _record_outcome(HttpResult result, int status);
  Task<void> _ensure_authenticated();
  std::vector<std::string> _get_headers() const;
  std::string _get_user_id() const;
  std::string database_url() const;
  RequestSlot& slot(const std::string& name);

  // --- State, for the other operations and for tests. ---
  uint64_t epoch() const { return _epoch; }
  bool has_token() const { return !_token.empty(); }
  int failed_fallbacks() const { return _failed_fallbacks; }
  int64_t measured_handshake_ms() const { return _handshake_ms; }
  int64_t connect_cap_msec() const;
  const std::string& last_stall_phase() const { return _stall_phase; }
  ConnectionHealth& health() { return _health; }
  // Names the writers got when an identity change retired them mid-request.
  const std::vector<std::string>& retired_requests() const { return _retired; }

 private:
  Task<ReadResult> await_capped(RequestSlot& slot, HttpRequest request);
  Task<Dict> probe_once();
  Task<std::string> session_token(AuthServices& auth, uint64_t epoch);
  Task<bool> confirm_probe();
  Task<ReadResult> send_plain(HttpRequest request);
  bool routable() const;
  int64_t now_ms() const;
  HttpClient& http() const;
  OsServices& os() const;
  AuthServices* auth() const;
  void log_interfaces_once();

  PocketbaseSettings _settings;
  std::map<std::string, RequestSlot> _slots;
  ConnectionHealth _health;
  std::string _token;
  bool _authenticating = false;
  bool _verified_token = false;
  bool _steam_token_missing = false;
  int _failed_fallbacks = 0;
  int64_t _handshake_ms = -1;
  int64_t _last_stall_ms = -1;
  std::string _stall_phase;
  bool _interfaces_logged = false;
  bool _probe_in_flight = false;
  Dict _last_probe = Dict::object();
  uint64_t _epoch = 0;
  std::vector<std::string> _retired;
  std::string _secret;
  Lifetime _life;
  ConnectionSet _connections;
};

}  // namespace kelvari::online
