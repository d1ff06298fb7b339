/*
 * Runs the dashboard's requests as coroutines and puts their outcome into the model. A fetch marks
 * itself as running, signs in if no token is held, asks for its routes one after another and
 * clears the mark on each way out. The token, the opened credentials, the current transfer and the
 * last start error are shared by the three fetches, which is why they exclude one another.
 */
#include "dashboard/session.h"

#include "engine/core/json_reader.h"
#include "engine/core/log.h"
#include "engine/core/numbers.h"

namespace kelvari::dashboard {

namespace {

constexpr std::string_view LOG_COMPONENT = "Dashboard";
// The aggregates of a large version run to tens of megabytes; their nesting
// is shallow.
constexpr JsonLimits AGGREGATE_LIMITS{size_t{64} << 20, 16, 65536, 65536, int64_t{1} << 24};

std::string red(const std::string& text) { return "[color=red]" + text + "[/color]"; }

}  // namespace

DashboardSession::DashboardSession(DashboardModel& model, HttpClient& http, SessionOptions options)
    : _model(model), _http(http), _options(std::move(options)) {}

void DashboardSession::log(std::string line) {
  log_error(LOG_COMPONENT, line);
  _log.push_back(std::move(line));
}

void DashboardSession::begin(Running which) {
  _fetching = true;
  _running = which;
}

// Each return after begin() has to pass through here; otherwise the flag stays set and later
// fetches return at once.
void DashboardSession::end() {
  _fetching = false;
  _running = Running::NONE;
}

void DashboardSession::cancel() {
  if (_current.valid()) _current.cancel();
}

Task<HttpResponse> DashboardSession::send(HttpRequest request) {
  co_await owned_by(_life);
  request.timeout_sec = _options.timeout_sec;
  _current = _http.start(std::move(request));
  // Read before the transfer is moved into the await, and kept in a member because the response
  // alone does not carry it to fetch_json.
  _last_start_error = _current.start_error();
  HttpResponse response = co_await std::move(_current);
  _current = HttpTransfer();
  co_return response;
}

// Returns at once while a token is held. False means the status line already says why, so callers
// have only to finish. The opened credentials outlive the token, so signing in again after a 401
// does not ask for the pass phrase a second time.
Task<bool> DashboardSession::ensure_admin_auth() {
  co_await owned_by(_life);
  if (!_token.empty()) co_return true;
  if (!_credentials) {
    if (const std::string missing =
            missing_credentials_message(_options.credentials_path, _options.plain_credentials_path);
        !missing.empty()) {
      _model.set_status(red(escape_markup(missing)));
      co_return false;
    }
    std::optional<std::string> passphrase;
    // Without a callback the pass phrase stays unset, which ends the same way as a cancelled
    // prompt.
    if (_options.ask_passphrase) passphrase = co_await _options.ask_passphrase();
    if (!passphrase) {
      _model.set_status(red("No pass phrase given; nothing was sent."));
      co_return false;
    }
    Credentials opened;
    const CredentialsRead read = read_credentials(_options.credentials_path, *passphrase, opened);
    if (read != CredentialsRead::OK) {
      _model.set_status(red(escape_markup(credentials_read_message(read, _options.credentials_path))));
      co_return false;
    }
    // Stored only after a successful read, so a mistyped pass phrase is asked for again on the
    // next fetch.
    _credentials = opened;
  }
  // Tested before the request is built, so a refused address gets no credentials.
  if (!sign_in_allowed(_options.base_url)) {
    _model.set_status(red(escape_markup(plain_http_message(_options.base_url))));
    co_return false;
  }
  ++_sign_ins;
  const HttpResponse response = co_await send(admin_sign_in_request(_options.base_url, *_credentials));
  std::string error;
  std::string token = admin_token_of(response, error);
  if (token.empty()) {
    _model.set_status(red(error));
    co_return false;
  }
  _token = std::move(token);
  co_return true;
}

// Makes at most two attempts. A 401 on the first leads to a new sign-in and a second try; a 401 on
// the second falls through to the general failure branch. Failures are logged here and come back
// as nullopt.
Task<std::optional<Dict>> DashboardSession::fetch_json(std::string route) {
  co_await owned_by(_life);
  for (int attempt = 0;; ++attempt) {
    HttpRequest request;
    request.url = _options.base_url + route;
    request.headers = {"Content-Type: application/json", "Authorization: Bearer " + _token};
    // Counts attempts, not routes: a 401 followed by a good answer adds 2.
    ++_aggregates;
    const HttpResponse response = co_await send(std::move(request));
    if (_last_start_error != HttpStartError::NONE) {
      log("Dashboard fetch could not start: " + route + " err=" + std::to_string(static_cast<int>(_last_start_error)));
      co_return std::nullopt;
    }
    // A transfer that did not succeed counts as status 0, so it takes the failure branch and is
    // logged as code=0 whatever status it had received.
    const int status = response.result == HttpResult::SUCCESS ? response.status : 0;
    if (status == 401 && attempt == 0) {
      // The token ran out: one fresh sign-in, then this request once more.
      _token.clear();
      // Signs in afresh only because the token was just cleared; with one still held this would
      // return true and the retry would repeat the old token.
      if (!co_await ensure_admin_auth()) {
        log("Dashboard fetch failed: " + route + " code=401");
        co_return std::nullopt;
      }
      continue;
    }
    if (status != 200) {
      std::string line = "Dashboard fetch failed: " + route + " code=" + std::to_string(status);
      if (response.result == HttpResult::TIMED_OUT || response.result == HttpResult::STALLED)
        line += " (no answer within the time limit)";
      else if (response.result == HttpResult::CANCELLED)
        line += " (cancelled)";
      log(std::move(line));
      co_return std::nullopt;
    }
    Dict body;
    std::string error;
    if (!read_json_bounded(response.body, body, AGGREGATE_LIMITS, &error)) {
      log("Dashboard fetch failed: " + route + " answered no JSON (" + error + ")");
      co_return std::nullopt;
    }
    co_return body;
  }
}

// Collects the answers in a local object and hands them to the model together, so a failed fetch
// leaves the figures already shown in place.
Task<void> DashboardSession::fetch_main(int64_t version) {
  co_await owned_by(_life);
  // No suspension lies between this test and begin(), so a second fetch on the same thread sees
  // the flag.
  if (_fetching) co_return;
  begin(Running::MAIN);
  _model.set_status("Authenticating as admin...");
  if (!co_await ensure_admin_auth()) {
    end();
    co_return;
  }
  _model.set_status(format("Fetching aggregates for version %lld...", static_cast<long long>(version)));
  Dict raw = Dict::object();
  bool failed = false;
  for (const AggregateRoute& aggregate : MAIN_AGGREGATES) {
    std::optional<Dict> answer = co_await fetch_json(aggregate_path(aggregate.route, version));
    const bool is_power = std::string_view(aggregate.key) == "power";
    if (!answer) {
      // The loop goes on after a failure, so the log names each route that failed. "power" alone
      // may fail without failing the fetch; its empty object is what power_text recognises as a
      // route that did not answer.
      if (!is_power) failed = true;
      raw[aggregate.key] = Dict::object();
      continue;
    }
    raw[aggregate.key] = std::move(*answer);
  }
  if (failed) {
    _model.set_status("[color=red]Fetch failed. See output log.[/color]");
    end();
    co_return;
  }
  // Comes before the cache write and the summary, which are both taken from the model.
  _model.accept_raw(std::move(raw));
  std::string why;
  const bool cached = DashboardModel::write_cache(_options.cache_path, _model.cache_object(version), &why);
  std::string status = format("Fetched v%lld: %s", static_cast<long long>(version), _model.scope_summary().c_str());
  if (!cached) {
    log("Dashboard cache not written: " + why);
    status += " [color=yellow](cache not written: " + escape_markup(why) + ")[/color]";
  }
  _model.set_status(std::move(status));
  end();
}

Task<void> DashboardSession::fetch_combos(int64_t version) {
  co_await owned_by(_life);
  if (_fetching) co_return;
  begin(Running::COMBOS);
  _model.show(Tab::COMBOS, std::string(FETCHING_TEXT));
  if (!co_await ensure_admin_auth()) {
    _model.show(Tab::COMBOS, "[color=red]Sign-in failed: the status line says why.[/color]");
    end();
    co_return;
  }
  // The filters are read after the sign-in, so a change made while it ran still counts.
  std::optional<Dict> answer = co_await fetch_json(combo_path(version, _model.filters));
  if (!answer)
    _model.show(Tab::COMBOS, "[color=red]Fetch failed. See output log.[/color]");
  else
    _model.accept_combos(std::move(*answer));
  end();
}

Task<void> DashboardSession::fetch_outliers(int64_t version) {
  co_await owned_by(_life);
  if (_fetching) co_return;
  begin(Running::OUTLIERS);
  _model.show(Tab::OUTLIERS, std::string(FETCHING_TEXT));
  if (!co_await ensure_admin_auth()) {
    _model.show(Tab::OUTLIERS, "[color=red]Sign-in failed: the status line says why.[/color]");
    end();
    co_return;
  }
  std::optional<Dict> answer = co_await fetch_json(outlier_path(version, _model.filters));
  if (!answer)
    _model.show(Tab::OUTLIERS, outliers_failed_text());
  else
    _model.accept_outliers(std::move(*answer));
  end();
}

}  // namespace kelvari::dashboard
