/*
 * Starts one HTTP transfer and polls it once a frame until it is done, the cancel flag is set or
 * the scheduler's real clock passes the limit. Each pass tests for a finished transfer first, so a
 * response that is ready wins over a cancel or deadline in the same frame.
 */
#include "game/online/timed_request.h"

namespace kelvari::online {

Task<TimedAnswer> send_timed(HttpClient& http, HttpRequest request, Scheduler* scheduler,
                             std::weak_ptr<const void> owner, std::shared_ptr<const bool> cancel) {
  if (!owner.expired()) co_await owned_by(owner);
  Scheduler& clock = scheduler ? *scheduler : Scheduler::main();
  const double limit = request.timeout_sec;
  // The transfer's own limit is a little later, so the clock's decides.
  if (limit > 0) request.timeout_sec = limit + 1.0;
  TimedAnswer out;
  HttpTransfer transfer = http.start(std::move(request));
  out.start_error = transfer.start_error();
  if (out.start_error != HttpStartError::NONE) co_return out;
  out.started = true;
  const double deadline = clock.time(Clock::REAL) + limit;
  while (!transfer.done()) {
    if (cancel && *cancel) {
      transfer.cancel();
      out.result = HttpResult::CANCELLED;
      co_return out;
    }
    // A limit of 0 or less sets no deadline here; the small tolerance counts a clock a rounding
    // error short as arrived.
    if (limit > 0 && clock.time(Clock::REAL) >= deadline - 1e-9) {
      transfer.cancel();
      out.result = HttpResult::TIMED_OUT;
      co_return out;
    }
    co_await next_frame(scheduler);
  }
  HttpResponse response = transfer.take_response();
  out.result = response.result;
  out.status = response.status;
  out.headers = std::move(response.headers);
  out.body = std::move(response.body);
  co_return out;
}

}  // namespace kelvari::online
