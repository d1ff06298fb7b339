/*
 * Runs the ticket sign-in as a chain of coroutines: `run` makes the attempts, and each `attempt`
 * requests a ticket, waits for it and has the backend verify it. Tickets arrive through an SDK
 * signal that stores them by handle in `_ticket_answers`, where `wait_for_ticket` looks once a
 * frame; this needs the manager to keep pumping callbacks. All waits share one deadline. Failed
 * stages are recorded in `_diag_events`, which travel with the next verify request or, after a
 * failed run, in the beacon.
 */
#include "game/online/steam_ticket_login.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/crypto/digest.h"
#include "engine/core/log.h"
#include "game/online/backend_endpoint.h"
#include "game/online/server_body.h"
#include "game/online/timed_request.h"

namespace kelvari::online {

namespace {

constexpr std::string_view COMPONENT = "SteamTicketLogin";

// Static, so the spacing between beacons holds across separate login objects.
struct BeaconClock {
  bool sent = false;
  double at = 0.0;
};
BeaconClock& beacon_clock() {
  static BeaconClock c;
  return c;
}

Dict failure() { return Dict{{"ok", false}, {"token", ""}, {"user_id", ""}}; }

HttpRequest verify_request(const Dict& body, double timeout) {
  HttpRequest request;
  request.method = HttpMethod::POST;
  request.url = BackendEndpoint::base_url() + SteamTicketLogin::VERIFY_ENDPOINT;
  request.headers = {"Content-Type: application/json"};
  request.body = to_json(body);
  request.timeout_sec = timeout;
  return request;
}

// Hangs at the root, owned by nothing: it outlives the flow that failed.
Task<void> post_beacon(HttpClient* http, Dict body, Scheduler* scheduler) {
  HttpClient& client = http ? *http : http_client();
  co_await send_timed(client, verify_request(body, SteamTicketLogin::BEACON_TIMEOUT_SEC), scheduler);
}

}  // namespace

SteamTicketLogin::SteamTicketLogin(SteamManager& steam, TicketLoginSettings settings)
    : _steam(steam), _settings(settings) {}

// `stop_listening` goes through `_steam`, which is only a reference, so the manager must outlive
// this object.
SteamTicketLogin::~SteamTicketLogin() { stop_listening(); }

void SteamTicketLogin::reset_beacon_for_tests() { beacon_clock() = {}; }

double SteamTicketLogin::now() const {
  return (_settings.scheduler ? *_settings.scheduler : Scheduler::main()).time(Clock::REAL);
}

Task<Dict> SteamTicketLogin::run() {
  co_await owned_by(_life);
  _diag_events = Dict::array();
  SteamSdk* sdk = _steam.plugin();
  if (!sdk) co_return failure();
  // 1 is online, 0 offline, and -1 means that the plug-in cannot tell; only 0 selects the short
  // budget.
  _steam_online = sdk->offers(SteamOp::LOGGED_ON) ? (sdk->logged_on() ? 1 : 0) : -1;
  const bool offline = _steam_online == 0;
  _deadline = now() + (offline ? OFFLINE_LOGIN_BUDGET_SEC : TOTAL_LOGIN_BUDGET_SEC);
  start_listening();
  for (int i = 0; i < MAX_LOGIN_ATTEMPTS; ++i) {
    if (time_left() <= 0) break;
    const double cap = offline ? OFFLINE_TICKET_TIMEOUT_SEC : (i == 0 ? TICKET_TIMEOUT_SEC : TICKET_RETRY_TIMEOUT_SEC);
    // The wait is cut to what is left of the budget. If the first ticket times out at 12 s, the
    // 0.6 s pause leaves 1.4 s, so the second wait gets 1.4 s rather than 5.
    Dict result = co_await attempt(i, std::min(cap, time_left()));
    if (dict_bool(result, "ok")) {
      stop_listening();
      co_return result;
    }
    // No pause is taken when it would use up the rest of the budget; the run fails at once
    // instead.
    if (i + 1 < MAX_LOGIN_ATTEMPTS && now() + ATTEMPT_BACKOFF_SEC < _deadline)
      co_await wait_seconds(ATTEMPT_BACKOFF_SEC, {Clock::REAL, true}, _settings.scheduler);
    else
      break;
  }
  stop_listening();
  send_beacon();
  co_return failure();
}

Task<Dict> SteamTicketLogin::attempt(int /*index*/, double ticket_wait) {
  co_await owned_by(_life);
  SteamSdk* sdk = _steam.plugin();
  const uint32_t handle = sdk->get_auth_ticket_for_web_api(WEB_API_IDENTITY);
  if (handle == TICKET_HANDLE_INVALID) {
    record("ticket_handle", 0);
    log_warning(COMPONENT, "Steam returned an invalid Web-API ticket handle.");
    co_return failure();
  }
  // The handle stays pending after a timeout, so that its ticket can still serve a later attempt;
  // `stop_listening` cancels whatever is left.
  _pending_handles.insert(handle);
  const Taken taken = co_await wait_for_ticket(handle, ticket_wait);
  if (!taken.answer || taken.answer->hex.empty()) {
    // A code of -1 means that no answer came in time; otherwise it is Steam's own result for the
    // ticket.
    record("ticket", taken.answer ? taken.answer->result : -1, taken.waited_ms);
    log_warning(COMPONENT, "no Web-API ticket (timeout or Steam error).");
    co_return failure();
  }
  if (taken.late) record("ticket_late", taken.answer->result, taken.waited_ms);
  const Verified verified = co_await verify(taken.answer->hex, std::min(VERIFY_TIMEOUT_SEC, time_left()));
  // Cancelled only after the backend has answered, since cancelling invalidates the ticket. The
  // handle is taken from the answer because a late ticket belongs to another handle than the one
  // requested here.
  sdk->cancel_auth_ticket(taken.answer->handle);
  _pending_handles.erase(taken.answer->handle);
  if (!verified.ok) co_return failure();
  // An empty id or token is no proof either: keeping it would sign in as nobody.
  if (verified.steam_id.empty() || verified.token.empty()) {
    record("verify_body", 0);
    log_warning(COMPONENT, "verify ok but missing steam_id/token.");
    co_return failure();
  }
  co_return Dict{{"ok", true}, {"token", verified.token}, {"user_id", verified.steam_id}};
}

Task<SteamTicketLogin::Taken> SteamTicketLogin::wait_for_ticket(uint32_t handle, double wait) {
  co_await owned_by(_life);
  const double started = now();
  Taken out;
  for (;;) {
    // This attempt's own answer comes first and ends the wait even when it is a failure, without
    // sitting out the timeout.
    auto own = _ticket_answers.find(handle);
    if (own != _ticket_answers.end()) {
      out.answer = own->second;
      _ticket_answers.erase(own);
      break;
    }
    // Otherwise a usable ticket from another handle will do: if handle 5 timed out and its ticket
    // arrives while 6 is awaited, 5 is verified and marked late. Failed answers of other handles
    // are passed over.
    auto late = std::find_if(_ticket_answers.begin(), _ticket_answers.end(),
                             [](const auto& entry) { return !entry.second.hex.empty(); });
    if (late != _ticket_answers.end()) {
      out.answer = late->second;
      out.late = true;
      _ticket_answers.erase(late);
      break;
    }
    // Tested after both lookups, so an answer that arrived by the last frame still counts, even
    // with a wait of zero. The tiny margin absorbs rounding in the clock difference.
    if (now() - started >= wait - 1e-9) break;
    co_await next_frame(_settings.scheduler);
  }
  out.waited_ms = static_cast<int64_t>(std::llround((now() - started) * 1000.0));
  co_return out;
}

Task<SteamTicketLogin::Verified> SteamTicketLogin::verify(const std::string& ticket_hex, double timeout) {
  co_await owned_by(_life);
  Verified out;
  // Waiting for the ticket may have used the whole budget, in which case no request is made.
  if (timeout <= 0) {
    record("verify_budget", 0);
    log_warning(COMPONENT, "no login budget left for verify; falling back.");
    co_return out;
  }
  Dict body{{"ticket", ticket_hex}, {"appid", _steam.plugin()->get_app_id()}};
  // Failures of earlier attempts ride along, so the backend hears of them even when this verify
  // succeeds and no beacon follows.
  if (!_diag_events.empty()) body["diag"] = diag_payload();
  HttpClient& http = _settings.http ? *_settings.http : http_client();
  const TimedAnswer answer =
      co_await send_timed(http, verify_request(body, timeout), _settings.scheduler, _life.weak());
  char line[128];
  if (!answer.started) {
    record("verify_start", start_code(answer.start_error));
    std::snprintf(line, sizeof line, "verify request couldn't start (err %d).", start_code(answer.start_error));
    log_warning(COMPONENT, line);
    co_return out;
  }
  if (answer.status != 200) {
    // An HTTP status is recorded as it is, such as 503; without one the request's result code is
    // recorded negated.
    record("verify_http", answer.status != 0 ? answer.status : -result_code(answer.result));
    std::snprintf(line, sizeof line, "%s -> HTTP %d", VERIFY_ENDPOINT, answer.status);
    log_warning(COMPONENT, line);
    co_return out;
  }
  Dict parsed;
  if (!read_server_body(answer.body, parsed) || !parsed.is_object()) {
    record("verify_parse", 0);
    co_return out;
  }
  // Means only that a JSON object came with status 200; `attempt` still rejects an empty token or
  // id.
  out.ok = true;
  out.token = dict_str(parsed, "token");
  out.steam_id = dict_str(parsed, "steam_id");
  co_return out;
}

void SteamTicketLogin::start_listening() {
  _ticket_answers.clear();
  _pending_handles.clear();
  SteamSdk* sdk = _steam.plugin();
  if (!sdk || _callback.connected()) return;
  _callback = sdk->get_ticket_for_web_api.connect([this](uint32_t handle, int result, int size, std::string bytes) {
    TicketAnswer answer;
    answer.handle = handle;
    answer.result = result;
    answer.at = now();
    // Only the first `size` bytes are the ticket: size 240 in a 1024-byte buffer gives 480 hex
    // digits. A bad result, or a size beyond the bytes delivered, leaves `hex` empty, which the
    // waiting side reads as failure.
    if (result == RESULT_OK && size > 0 && bytes.size() >= static_cast<size_t>(size))
      answer.hex = to_hex(std::string_view(bytes).substr(0, static_cast<size_t>(size)));
    _ticket_answers[handle] = std::move(answer);
  });
}

void SteamTicketLogin::stop_listening() {
  // Disconnected first, so nothing that cancelling sets off can store a new answer. A repeated
  // call finds nothing pending, which lets the destructor follow a finished run.
  _callback.disconnect();
  if (SteamSdk* sdk = _steam.plugin())
    for (uint32_t handle : _pending_handles) sdk->cancel_auth_ticket(handle);
  _pending_handles.clear();
  _ticket_answers.clear();
}

void SteamTicketLogin::record(const std::string& stage, int64_t code, std::optional<int64_t> waited_ms) {
  Dict event{{"s", stage}, {"r", code}};
  if (waited_ms) event["w"] = *waited_ms;
  _diag_events.push_back(std::move(event));
  while (_diag_events.size() > DIAG_MAX_EVENTS) _diag_events.erase(_diag_events.begin());
}

Dict SteamTicketLogin::diag_payload() const {
  Dict events = Dict::array();
  // Sends the newest six: with nine events stored, it starts at index 3.
  const size_t from = _diag_events.size() > DIAG_SENT_EVENTS ? _diag_events.size() - DIAG_SENT_EVENTS : 0;
  for (size_t i = from; i < _diag_events.size(); ++i) events.push_back(_diag_events[i]);
  return Dict{{"v", 1}, {"on", _steam_online}, {"e", std::move(events)}};
}

void SteamTicketLogin::send_beacon() {
  if (_diag_events.empty()) return;
  BeaconClock& clock = beacon_clock();
  if (clock.sent && now() - clock.at < BEACON_MIN_INTERVAL_SEC) return;
  // Counted from the moment of sending, whatever becomes of the post: after a beacon at 100 s, a
  // failure at 650 s sends none, and one at 700 s does.
  clock.sent = true;
  clock.at = now();
  // Posted to the same endpoint as a real verify, with an empty ticket.
  Dict body{{"ticket", ""}, {"appid", _steam.plugin()->get_app_id()}, {"diag", diag_payload()}};
  post_beacon(_settings.http, std::move(body), _settings.scheduler).detach();
}

}  // namespace kelvari::online
