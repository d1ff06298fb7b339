#pragma once
// One HTTP request whose time limit runs on a scheduler's real clock, not only
// on the transfer's: the sign-in flows budget their waits on that clock, and
// tests run it simulated. The transfer keeps its own limit as a backstop.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/net/http_client.h"
#include "engine/core/scheduler.h"

namespace kelvari::online {

struct TimedAnswer {
  bool started = false;
  HttpStartError start_error = HttpStartError::NONE;
  HttpResult result = HttpResult::CANNOT_CONNECT;
  int status = 0;  // 0 when no answer came
  std::vector<std::string> headers{};
  std::string body{};
};

// Transport results as numbers for logs and diagnostics.
inline int result_code(HttpResult r) { return static_cast<int>(r); }
inline int start_code(HttpStartError e) { return static_cast<int>(e); }

// A `cancel` flag that turns true ends the request with Cancelled at the next frame.
Task<TimedAnswer> send_timed(HttpClient& http, HttpRequest request, Scheduler* scheduler,
                             std::weak_ptr<const void> owner = {}, std::shared_ptr<const bool> cancel = {});

}  // namespace kelvari::online
