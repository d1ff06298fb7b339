/*
 * Sends one HTTP request up to seven times and stops at the first attempt that yields a status. It
 * first lets three frames pass, then loops through a cancel test, a timed send and a growing wait.
 * The host's lifetime is tested on both sides of the wait, and a loop that ends without a status
 * answers with what the last failed attempt left.
 */
#include "game/online/auth_request_retry.h"

#include <cmath>
#include <cstdio>

#include "engine/core/log.h"
#include "game/online/signin_diag.h"
#include "game/online/timed_request.h"

namespace kelvari::online {

namespace {

template <class... Args>
std::string format(const char* pattern, Args... args) {
  char buffer[512];
  // snprintf keeps at most 511 characters plus the terminator, so a longer message loses its tail.
  std::snprintf(buffer, sizeof buffer, pattern, args...);
  return buffer;
}

// A weak_ptr that was never set counts as expired, so a client without a host gets the default
// answer, CANNOT_CONNECT with status 0, and nothing is sent.
bool gone(const RetryClient& c) { return c.host.expired(); }

}  // namespace

Task<RetryAnswer> AuthRequestRetry::request(RetryClient client, std::string url, std::vector<std::string> headers,
                                            HttpMethod method, std::string body, std::string tag,
                                            std::function<bool()> should_stop) {
  RetryAnswer last;
  if (gone(client)) co_return last;
  for (int i = 0; i < RESUME_SETTLE_FRAMES; ++i) co_await next_frame(client.scheduler);
  if (gone(client)) co_return last;

  Scheduler& clock = client.scheduler ? *client.scheduler : Scheduler::main();
  HttpClient& http = client.http ? *client.http : http_client();
  const double started = clock.time(Clock::REAL);
  auto ms_in = [&] { return static_cast<long long>(std::llround((clock.time(Clock::REAL) - started) * 1000.0)); };

  for (int attempt = 1; attempt <= MAX_ATTEMPTS; ++attempt) {
    if (should_stop && should_stop()) {
      log_info(tag, format("stopped before attempt %d (the flow was cancelled).", attempt));
      SigninDiag::note("cancel");
      break;
    }
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers = headers;
    request.body = body;
    request.timeout_sec = client.timeout_sec;
    TimedAnswer answer = co_await send_timed(http, std::move(request), client.scheduler, client.host);
    if (answer.started && answer.status != 0) {
      if (attempt > 1) {
        log_info(tag, format("attempt %d reached the server (HTTP %d).", attempt, answer.status));
        SigninDiag::note("reached", attempt);
      }
      last = {answer.result, answer.status, std::move(answer.headers), std::move(answer.body)};
      co_return last;
    }
    last = answer.started ? RetryAnswer{answer.result, 0, std::move(answer.headers), std::move(answer.body)}
                          : RetryAnswer{};
    const int result = answer.started ? result_code(answer.result) : result_code(HttpResult::CANNOT_CONNECT);
    const int start_error = start_code(answer.start_error);
    SigninDiag::note("noresp", answer.started ? -result : start_error);
    log_warning(tag, format("attempt %d of %d got no response (result %d, start err %d, %lld ms in).", attempt,
                            MAX_ATTEMPTS, result, start_error, ms_in()));
    // The window is tested before the wait: a first attempt that uses up the default 20 s gives
    // 20000 >= 16000 and ends the loop, while quick failures go on. Leaving on attempt 7 also
    // keeps the index below in range, as BACKOFF_SEC has six entries.
    if (attempt == MAX_ATTEMPTS || ms_in() >= RETRY_WINDOW_MSEC) break;
    if (gone(client)) break;
    co_await wait_seconds(BACKOFF_SEC[attempt - 1], {Clock::REAL, true}, client.scheduler);
    if (gone(client)) break;
  }
  co_return last;
}

}  // namespace kelvari::online
