#pragma once
// The dashboard's requests: the administrator's sign-in, once per session,
// and the three fetches (the six aggregates, the combos, the outliers), one
// request at a time through the engine's HTTP client. A request that takes
// longer than the time limit, or is cancelled, fails like any other; a 401
// drops the token, signs in once more and retries that request once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dashboard/admin_sign_in.h"
#include "dashboard/credentials.h"
#include "dashboard/dashboard_model.h"
#include "engine/core/net/http_client.h"
#include "engine/core/task.h"

namespace kelvari::dashboard {

struct SessionOptions {
  std::string base_url;
  std::filesystem::path credentials_path;  // the encrypted file
  std::filesystem::path plain_credentials_path;  // the refused clear-text one
  std::filesystem::path cache_path;
  double timeout_sec = 30.0;
  // Asks the pass phrase (masked); nothing when the developer cancels.
  std::function<Task<std::optional<std::string>>()> ask_passphrase;
};

class DashboardSession {
 public:
  DashboardSession(DashboardModel& model, HttpClient& http, SessionOptions options);
  DashboardSession(const DashboardSession&) = delete;
  DashboardSession& operator=(const DashboardSession&) = delete;

  // The handlers of the three fetch buttons: each does nothing while any
  // fetch runs.
  Task<void> fetch_main(int64_t version);
  Task<void> fetch_combos(int64_t version);
  Task<void> fetch_outliers(int64_t version);
  // Ends the running request; its fetch fails as a request does.
  void cancel();

  bool fetching() const { return _fetching; }
  // Which fetch runs, so the window can lock its buttons as each one does.
  enum class Running { NONE, MAIN, COMBOS, OUTLIERS };
  Running running() const { return _running; }
  bool has_token() const { return !_token.empty(); }
  const std::string& base_url() const { return _options.base_url; }
  const std::filesystem::path& cache_path() const { return _options.cache_path; }

  // What the tests and the log pane read.
  int sign_in_requests() const { return _sign_ins; }
  int aggregate_requests() const { return _aggregates; }
  const std::vector<std::string>& log_lines() const { return _log; }

 private:
  Task<bool> ensure_admin_auth();
  Task<std::optional<Dict>> fetch_json(std::string route);
  Task<HttpResponse> send(HttpRequest request);
  void log(std::string line);
  void begin(Running which);
  void end();

  DashboardModel& _model;
  HttpClient& _http;
  SessionOptions _options;
  std::optional<Credentials> _credentials;  // held for the session once opened
  std::string _token;
  bool _fetching = false;
  Running _running = Running::NONE;
  HttpTransfer _current;
  HttpStartError _last_start_error = HttpStartError::NONE;
  int _sign_ins = 0;
  int _aggregates = 0;
  std::vector<std::string> _log;
  Lifetime _life;
};

}  // namespace kelvari::dashboard
