#pragma once
// One request of a browser or Apple sign-in, repeated only while no HTTP
// answer comes at all (no connection, a time-out, a dropped line). Any status,
// success or error, goes straight back to the flow: a sign-in the server
// refused must not be sent again.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/net/http_client.h"
#include "engine/core/scheduler.h"
#include "engine/core/task.h"

namespace kelvari::online {

// The flow's HTTP client as the retry sees it: alive while `host` is.
struct RetryClient {
  HttpClient* http = nullptr;  // nullptr: the process-wide client
  std::weak_ptr<const void> host{};
  double timeout_sec = 20.0;  // of each attempt
  Scheduler* scheduler = nullptr;
};

struct RetryAnswer {
  HttpResult result = HttpResult::CANNOT_CONNECT;
  int status = 0;
  std::vector<std::string> headers{};
  std::string body{};
};

class AuthRequestRetry {
 public:
  static constexpr int MAX_ATTEMPTS = 7;
  static constexpr double BACKOFF_SEC[] = {0.5, 1.0, 2.0, 3.0, 4.0, 5.0};
  static constexpr int64_t RETRY_WINDOW_MSEC = 16000;
  static constexpr int RESUME_SETTLE_FRAMES = 3;

  AuthRequestRetry() = delete;

  static Task<RetryAnswer> request(RetryClient client, std::string url, std::vector<std::string> headers,
                                   HttpMethod method, std::string body, std::string tag,
                                   std::function<bool()> should_stop = {});
};

}  // namespace kelvari::online
