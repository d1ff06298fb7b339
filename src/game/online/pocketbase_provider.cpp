#include "game/online/pocketbase_provider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "engine/core/crypto/secure_random.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/services.h"
#include "game/online/backend_endpoint.h"
#include "game/online/install_secret.h"
#include "game/online/rest.h"
#include "game/online/server_body.h"

namespace kelvari::online {

namespace {

constexpr std::string_view CLOUD = "Cloud";
constexpr std::string_view POCKETBASE = "PocketBase";
constexpr const char* CONTENT_TYPE = "Content-Type: application/json";
constexpr const char* READER_SLOTS[] = {"HTTPLoad", "HTTPCheck", "HTTPLoadUser"};
constexpr const char* WRITER_SLOTS[] = {"HTTPSave", "HTTPLedger", "HTTPSaveUser"};
constexpr const char* ALL_SLOTS[] = {"HTTPSave",         "HTTPLoad",     "HTTPGetEnemy", "HTTPCheck",
                                     "HTTPConnectivity", "HTTPSaveUser", "HTTPLoadUser", "HTTPLedger"};

template <class... Args>
std::string format(const char* pattern, Args... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern, args...);
  return buffer;
}

// The path of a URL, without its scheme, host and query: all a log line needs.
std::string path_of(const std::string& url) {
  size_t start = url.find("://");
  start = start == std::string::npos ? 0 : url.find('/', start + 3);
  if (start == std::string::npos) return "/";
  const size_t query = url.find('?', start);
  return url.substr(start, query == std::string::npos ? std::string::npos : query - start);
}

ReadResult from_response(HttpResponse response) {
  ReadResult out;
  // A cancelled or capped request is one that could not connect, as far as callers go.
  out.result = response.result == HttpResult::CANCELLED ? HttpResult::CANNOT_CONNECT : response.result;
  out.status = response.status;
  out.headers = std::move(response.headers);
  out.body = std::move(response.body);
  return out;
}

Dict probe_answer(bool ok) {
  return Dict{{"ok", ok}, {"maintenance", false}, {"message", ""}, {"notice", Dict::object()}};
}

}  // namespace

PocketbaseProvider::PocketbaseProvider(PocketbaseSettings settings)
    : _settings(std::move(settings)), _health([this] { return confirm_probe(); }, _settings.scheduler) {
  for (const char* name : ALL_SLOTS) _slots[name].name = name;
  _session_id = format("%lld-%08x", static_cast<long long>(std::time(nullptr)), random_u32());
  if (AuthServices* a = auth()) {
    _connections += a->session_identity_changed.connect([this] { reset_identity(); });
    _connections += a->session_recovered.connect([this] { profile_flush_step(); });
  }
}

PocketbaseProvider::~PocketbaseProvider() = default;

bool PocketbaseProvider::offers(ProviderOp op) const {
  return DataProvider::offers(op) || op == ProviderOp::HAS_AUTHENTICATED_SESSION || op == ProviderOp::CLEAR_LEDGER ||
         op == ProviderOp::LOG_TRAINER_CHOICES || op == ProviderOp::LOG_RUN_RESULTS || op == ProviderOp::CLEAR_BOT_TEAMS;
}

bool PocketbaseProvider::is_version_below(const std::string& own, const std::string& floor_version) {
  return online::is_version_below(own, floor_version);
}

HttpClient& PocketbaseProvider::http() const { return _settings.http ? *_settings.http : http_client(); }
OsServices& PocketbaseProvider::os() const { return _settings.os ? *_settings.os : os_services(); }
AuthServices* PocketbaseProvider::auth() const {
  return _settings.auth ? _settings.auth : services().find<AuthServices>();
}

int64_t PocketbaseProvider::now_ms() const { return _health.now_ms(); }

std::string PocketbaseProvider::database_url() const { return BackendEndpoint::base_url(); }

RequestSlot& PocketbaseProvider::slot(const std::string& name) {
  RequestSlot& s = _slots[name];
  s.name = name;
  return s;
}

std::vector<std::string> PocketbaseProvider::_get_headers() const {
  std::vector<std::string> headers{CONTENT_TYPE};
  if (!_token.empty()) headers.push_back("Authorization: Bearer " + _token);
  return headers;
}

std::string PocketbaseProvider::_get_user_id() const {
  const AuthServices* a = auth();
  return a && a->is_logged_in() ? a->get_user_id() : "";
}

bool PocketbaseProvider::routable() const { return has_routable_interface(os().network_interfaces()); }

int64_t PocketbaseProvider::connect_cap_msec() const {
  if (_handshake_ms < 0) return static_cast<int64_t>(CONNECT_TIMEOUT * 1000);
  const int64_t cap = static_cast<int64_t>(CONNECT_RETRANSMIT_SEC * 1000) + 2 * _handshake_ms;
  return std::clamp<int64_t>(cap, static_cast<int64_t>(CONNECT_TIMEOUT_MIN * 1000),
                             static_cast<int64_t>(CONNECT_TIMEOUT * 1000));
}

void PocketbaseProvider::log_interfaces_once() {
  if (_interfaces_logged) return;
  _interfaces_logged = true;
  log_info(POCKETBASE, "interfaces at the stall: " + describe_interfaces(os().network_interfaces()));
}

void PocketbaseProvider::_record_outcome(HttpResult result, int status) {
  if (result == HttpResult::CANNOT_CONNECT || result == HttpResult::CONNECTION_ERROR || result == HttpResult::TIMED_OUT)
    http().clear_dns_cache();
  if (status == 401) _token.clear();
  _health.record(result, status);
}

// The connection cap is measured on the transfer itself (real time): only the
// name lookup and the handshakes count against it.
Task<ReadResult> PocketbaseProvider::await_capped(RequestSlot& slot, HttpRequest request) {
  co_await owned_by(_life);
  slot.cancel();
  _stall_phase.clear();
  const int64_t cap = connect_cap_msec();
  slot.transfer = http().start(std::move(request));
  if (slot.transfer.start_error() != HttpStartError::NONE) co_return ReadResult{};
  const uint64_t generation = ++slot.generation;
  bool handshake_seen = false;
  bool measured = false;
  int idle_frames = 0;
  HttpTransfer& transfer = slot.transfer;
  for (;;) {
    // Another request took the slot: this one was cancelled.
    if (slot.generation != generation) co_return ReadResult{};
    if (transfer.done()) co_return from_response(transfer.take_response());
    const HttpPhase phase = transfer.phase();
    if (phase == HttpPhase::IDLE) {
      if (++idle_frames >= 2) {
        transfer.cancel();
        co_return ReadResult{};
      }
    } else if (phase == HttpPhase::RESOLVING || phase == HttpPhase::CONNECTING) {
      handshake_seen = true;
      if (transfer.elapsed_ms() > cap) {
        _stall_phase = phase == HttpPhase::RESOLVING ? "resolving" : "connecting";
        _last_stall_ms = now_ms();
        transfer.cancel();
        co_return ReadResult{};
      }
    } else if (handshake_seen && !measured) {
      measured = true;
      _handshake_ms = transfer.elapsed_ms();
    }
    co_await next_frame(_settings.scheduler);
  }
}

Task<ReadResult> PocketbaseProvider::_get_with_auth_retry(RequestSlot& slot, std::string url, int64_t deadline_ms) {
  co_await owned_by(_life);
  const uint64_t epoch = _epoch;
  const int64_t last = _health.last_outcome_ms();
  if (last < 0 || now_ms() - last > HOST_RECHECK_IDLE_MSEC) http().clear_dns_cache();
  const std::string path = path_of(url);
  if (!routable()) {
    log_info(POCKETBASE, "GET " + path + " skipped, no routable interface");
    co_return ReadResult{};
  }
  auto left_ms = [&] { return deadline_ms < 0 ? int64_t{-1} : deadline_ms - now_ms(); };
  auto request = [&] {
    HttpRequest r;
    r.url = url;
    r.headers = _get_headers();
    r.timeout_sec = REQUEST_TIMEOUT;
    if (deadline_ms >= 0) r.timeout_sec = std::min(REQUEST_TIMEOUT, static_cast<double>(left_ms()) / 1000.0);
    return r;
  };
  constexpr int ATTEMPTS = NETWORK_RETRY_ATTEMPTS + 1;
  ReadResult out{HttpResult::TIMED_OUT, 0, {}, {}};
  for (int attempt = 1; attempt <= ATTEMPTS; ++attempt) {
    if (deadline_ms >= 0 && left_ms() <= 0) break;
    const int64_t started = now_ms();
    out = co_await await_capped(slot, request());
    if (_epoch != epoch) co_return ReadResult{};
    if (out.status == 401) {
      _token.clear();
      co_await _ensure_authenticated();
      if (_epoch != epoch) co_return ReadResult{};
      if (!_token.empty() && (deadline_ms < 0 || left_ms() > 0)) {
        out = co_await await_capped(slot, request());
        if (_epoch != epoch) co_return ReadResult{};
      }
    }
    if (out.result == HttpResult::SUCCESS && out.status != 0) co_return out;
    const std::string cap = _stall_phase.empty() ? "none" : _stall_phase;
    log_warning(POCKETBASE, format("GET %s attempt %d/%d failed (result %d, code %d, cap: %s) after %lld ms",
                                   path.c_str(), attempt, ATTEMPTS, static_cast<int>(out.result), out.status,
                                   cap.c_str(), static_cast<long long>(now_ms() - started)));
    if (!_stall_phase.empty()) {
      log_interfaces_once();
      co_return out;
    }
    if (attempt < ATTEMPTS) {
      if (deadline_ms >= 0 && left_ms() <= static_cast<int64_t>(NETWORK_RETRY_BACKOFF * 1000)) break;
      co_await wait_seconds(NETWORK_RETRY_BACKOFF, {Clock::REAL, true}, _settings.scheduler);
      if (_epoch != epoch) co_return ReadResult{};
    }
  }
  co_return out;
}

Task<ReadResult> PocketbaseProvider::_post_with_auth_retry(RequestSlot& slot, std::string url, std::string body) {
  co_await owned_by(_life);
  auto request = [&] {
    HttpRequest r;
    r.method = HttpMethod::POST;
    r.url = url;
    r.headers = _get_headers();
    r.body = body;
    r.timeout_sec = REQUEST_TIMEOUT;
    return r;
  };
  slot.cancel();
  slot.transfer = http().start(request());
  if (slot.transfer.start_error() != HttpStartError::NONE) co_return ReadResult{};
  ReadResult out = from_response(co_await slot.transfer);
  if (out.status == 401) {
    _token.clear();
    co_await _ensure_authenticated();
    if (!_token.empty()) {
      slot.cancel();
      slot.transfer = http().start(request());
      if (slot.transfer.start_error() != HttpStartError::NONE) co_return ReadResult{};
      out = from_response(co_await slot.transfer);
    }
  }
  co_return out;
}

Task<ReadResult> PocketbaseProvider::send_plain(HttpRequest request) {
  co_await owned_by(_life);
  if (request.timeout_sec <= 0) request.timeout_sec = REQUEST_TIMEOUT;
  HttpTransfer transfer = http().start(std::move(request));
  if (transfer.start_error() != HttpStartError::NONE) co_return ReadResult{};
  co_return from_response(co_await std::move(transfer));
}

Task<void> PocketbaseProvider::_ensure_authenticated() {
  co_await owned_by(_life);
  if (!_token.empty()) co_return;
  uint64_t epoch = _epoch;
  if (_authenticating) {
    while (_authenticating) co_await next_frame(_settings.scheduler);
    if (!_token.empty() || _epoch == epoch) co_return;
    epoch = _epoch;
  }
  _authenticating = true;
  struct Done {
    PocketbaseProvider* self;
    uint64_t epoch;
    std::weak_ptr<const void> life;
    ~Done() {
      // A reset meanwhile cleared the flag for the next identity already.
      if (!life.expired() && self->_epoch == epoch) self->_authenticating = false;
    }
  };
  const Done done{this, epoch, _life.weak()};
  const std::string user_id = _get_user_id();
  if (user_id.empty()) co_return;
  AuthServices* a = auth();

  if (a && a->is_oauth_session()) {
    std::string token = co_await session_token(*a, epoch);
    if (_epoch != epoch) co_return;
    _token = token;
    if (!_token.empty()) _verified_token = true;
    co_return;
  }
  _steam_token_missing = false;
  if (a && a->is_steam_session()) {
    if (a->is_recovery_needed()) co_return;
    std::string token = co_await session_token(*a, epoch);
    if (_epoch != epoch) co_return;
    if (token.empty()) {
      co_await a->reacquire_steam_token();
      if (_epoch != epoch) co_return;
      token = a->get_pb_token();
    }
    if (!token.empty()) {
      _token = token;
      _verified_token = true;
      _failed_fallbacks = 0;
      co_return;
    }
    _steam_token_missing = true;
  }

  if (_secret.empty()) {
    const std::filesystem::path file =
        _settings.secret_file.empty() ? user_data_dir() / INSTALL_SECRET_FILE : _settings.secret_file;
    if (auto secret = load_or_create_install_secret(file)) _secret = std::move(*secret);
  }
  if (_secret.empty()) {
    log_error(CLOUD, "Failed to authenticate: no install secret could be read or made.");
    co_return;
  }
  const AnonymousCredentials credentials = anonymous_credentials(user_id, _secret);
  auto sign_in = [&] {
    HttpRequest r;
    r.method = HttpMethod::POST;
    r.url = database_url() + "/api/collections/users/auth-with-password";
    r.headers = {CONTENT_TYPE};
    r.body = to_json(Dict{{"identity", credentials.username}, {"password", credentials.password}});
    r.timeout_sec = REQUEST_TIMEOUT;
    return r;
  };
  ReadResult answer = co_await send_plain(sign_in());
  if (_epoch == epoch && answer.status != 200) {
    HttpRequest create;
    create.method = HttpMethod::POST;
    create.url = database_url() + records_path("users");
    create.headers = {CONTENT_TYPE};
    create.body = to_json(Dict{{"username", credentials.username},
                               {"password", credentials.password},
                               {"passwordConfirm", credentials.password}});
    create.timeout_sec = REQUEST_TIMEOUT;
    co_await send_plain(std::move(create));
    if (_epoch == epoch) answer = co_await send_plain(sign_in());
  }
  if (_epoch != epoch) co_return;

  std::string token;
  if (answer.status == 200) {
    const Dict body = server_body_or_null(answer.body);
    token = dict_str(body, "token");
  }
  if (!token.empty()) {
    _token = token;
    _failed_fallbacks = 0;
    log_info(CLOUD, "Authenticated anonymously successfully!");
  } else {
    // A 200 without a token is no sign-in either.
    log_error(CLOUD, "Failed to authenticate.");
    const bool refused = answer.status == 400 || answer.status == 404 || answer.status == 200;
    if (_steam_token_missing && refused) {
      ++_failed_fallbacks;
      if (_failed_fallbacks >= AUTH_DOUBLE_FAILURES_BEFORE_RECOVERY && a) a->mark_session_unrecoverable();
    }
  }
  _record_outcome(answer.result, answer.status);
}

// A token taken from the session before is refreshed first, so a stale one is never reused.
Task<std::string> PocketbaseProvider::session_token(AuthServices& a, uint64_t epoch) {
  co_await owned_by(_life);
  std::string token = a.get_pb_token();
  if (_verified_token && !token.empty()) {
    co_await a.refresh_pb_token();
    if (_epoch != epoch) co_return "";
    token = a.get_pb_token();
  }
  co_return token;
}

Task<bool> PocketbaseProvider::has_authenticated_session() {
  co_await owned_by(_life);
  if (_token.empty()) co_await _ensure_authenticated();
  co_return !_token.empty();
}

Task<Dict> PocketbaseProvider::check_connectivity() {
  co_await owned_by(_life);
  if (_probe_in_flight) {
    const int64_t started = now_ms();
    while (_probe_in_flight) {
      if (now_ms() - started >= CONNECTIVITY_COALESCE_MAX_WAIT_MSEC) co_return probe_answer(true);
      co_await next_frame(_settings.scheduler);
    }
    co_return _last_probe;
  }
  _probe_in_flight = true;
  struct Clear {
    bool* flag;
    std::weak_ptr<const void> life;
    ~Clear() {
      if (!life.expired()) *flag = false;
    }
  };
  const Clear clear{&_probe_in_flight, _life.weak()};
  _last_probe = co_await probe_once();
  co_return _last_probe;
}

Task<bool> PocketbaseProvider::confirm_probe() {
  const Dict answer = co_await check_connectivity();
  co_return dict_bool(answer, "ok", true);
}

Task<Dict> PocketbaseProvider::probe_once() {
  co_await owned_by(_life);
  if (!routable()) {
    log_info(POCKETBASE, "connectivity probe skipped, no routable interface");
    co_return probe_answer(false);
  }
  if (_last_stall_ms >= 0 && now_ms() - _last_stall_ms < STALL_MEMO_MSEC) {
    log_info(POCKETBASE, format("connectivity probe skipped, a handshake stalled %lld ms ago",
                                static_cast<long long>(now_ms() - _last_stall_ms)));
    co_return probe_answer(false);
  }
  RequestSlot& probe_slot = slot("HTTPConnectivity");
  const int attempts = _health.degraded() ? 1 : 1 + CONNECTIVITY_RETRY_ATTEMPTS;
  ReadResult out;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    HttpRequest request;
    request.url = database_url() + records_path("server_config") + "?perPage=1";
    request.headers = {CONTENT_TYPE};
    request.timeout_sec = CONNECTIVITY_TIMEOUT;
    out = co_await await_capped(probe_slot, std::move(request));
    if (out.result == HttpResult::SUCCESS && out.status != 0) break;
    if (!_stall_phase.empty()) {
      log_info(POCKETBASE, format("connectivity probe attempt %d stalled (cap: %s); no further attempt", attempt,
                                  _stall_phase.c_str()));
      break;
    }
    if (attempt < attempts) {
      const double pause = NETWORK_RETRY_BACKOFF + static_cast<double>(random_u32() % 301) / 1000.0;
      co_await wait_seconds(pause, {Clock::REAL, true}, _settings.scheduler);
    }
  }
  if (out.result != HttpResult::SUCCESS || out.status == 0) co_return probe_answer(false);
  if (out.status < 200 || out.status > 299) {
    log_error(CLOUD, "server_config probe returned " + std::to_string(out.status));
    co_return probe_answer(true);
  }
  const Dict body = server_body_or_null(out.body);
  const Dict* items = dict_get(body, "items");
  if (!items || !items->is_array() || items->empty()) co_return probe_answer(true);
  const Dict& row = (*items)[0];
  Dict notice = Dict::object();
  if (dict_bool(row, "notice_active")) {
    notice = Dict{{"active", true},
                  {"id", dict_str(row, "notice_id")},
                  {"title", dict_str(row, "notice_title")},
                  {"body", dict_str(row, "notice_body")},
                  {"dismissible", dict_bool(row, "notice_dismissible", true)},
                  {"poll_seconds", dict_real(row, "notice_poll_seconds")}};
  }
  co_return Dict{
      {"ok", true},
      {"maintenance", dict_bool(row, "maintenance")},
      {"message", dict_str(row, "message")},
      {"notice", std::move(notice)},
      {"update_required", online::is_version_below(_settings.client_version, dict_str(row, "min_client_version"))}};
}

void PocketbaseProvider::reset_identity() {
  ++_epoch;
  _token.clear();
  _verified_token = false;
  _failed_fallbacks = 0;
  _authenticating = false;
  for (const char* name : WRITER_SLOTS) {
    RequestSlot& s = slot(name);
    if (!s.busy()) continue;
    // The old request ends on its own; whoever waits on it sees the new epoch.
    _retired.push_back(s.name + "Retired" + std::to_string(_epoch));
    s.transfer.detach();
  }
  for (const char* name : READER_SLOTS) slot(name).cancel();
  reset_queues();
}

// The session id and a running ledger retry timer outlive an identity change;
// everything else the queues know belonged to the previous player.
void PocketbaseProvider::reset_queues() {
  _save_slot.reset();
  _save_busy = false;
  _save_row_id.clear();
  _last_sent_save = Dict();
  _save_recovery = false;
  _claim = false;
  _last_concluded_run_id.clear();
  _last_load_result = LoadRunResult::LOAD_FAILED;
  _last_row_updated = 0;
  _ledger_slot.reset();
  _ledger_busy = false;
  _ledger_row_id.clear();
  _ledger_run_id.clear();
  _last_sent_ledger = Dict();
  _committed_key.clear();
  _ledger_recovery = false;
  _ledger_failures = 0;
  _ledger_backoff_end = 0;
  _ledger_retry.reset();
  _profile_row_id.clear();
  _profile_slot.reset();
  _profile_busy = false;
  _profile_disabled = false;
  _profile_collision = false;
  _profile_attempts = 0;
  _profile_write_ok = true;
}

}  // namespace kelvari::online
