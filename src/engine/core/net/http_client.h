#pragma once
// The HTTP client: libcurl's multi interface, pumped once per frame on the main
// thread, so many transfers run at once without threads. A request is started
// as an `HttpTransfer` (a handle that cancels it when dropped) and awaited:
//
//   HttpTransfer t = client.start({.method = HttpMethod::POST, .url = u, .body = b});
//   HttpResponse r = co_await t;
//
// Failures are values: status 0 with an `HttpResult` and a reason, never an
// exception. A cancelled transfer (cancel(), its handle dropped) resumes its
// waiter with `HttpResult::CANCELLED` on the next poll, never inside the call
// that cancelled it; destroying the client resumes its waiters so at once. A
// waiting task bound to an owner (`owned_by`) that has gone unwinds instead of
// resuming into it.
//
// TLS certificates are always verified; `HttpClientSettings::ca_file` adds a CA
// (a local test CA). Redirects are not followed unless a request asks.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/scheduler.h"
#include "engine/core/task.h"

namespace kelvari {

// DELETE_METHOD, because <arpa/nameser.h> (pulled in by some network headers) defines DELETE.
enum class HttpMethod { GET, POST, PUT, PATCH, DELETE_METHOD, HEAD };

// How a transfer ended, apart from its HTTP status. Logs write it as an integer.
enum class HttpResult {
  SUCCESS = 0,           // an answer arrived, whatever its status
  CANNOT_CONNECT = 1,    // no connection (name, refused, unreachable), or the request could not start
  CONNECTION_ERROR = 2,  // the connection or TLS failed after it was made
  TIMED_OUT = 3,         // the whole-request or the connect time limit passed
  STALLED = 4,           // no byte came for the request's first-byte or stall limit
  CANCELLED = 5,         // cancelled by its owner, or the client went away
  OTHER = 6,             // anything else (body over its size cap, a local fault)
};
const char* http_result_name(HttpResult result);

// Why a request could not start (it then ends at once with CannotConnect).
enum class HttpStartError { NONE = 0, BAD_URL = 1, BAD_SCHEME = 2, BAD_HEADER = 3, CLIENT_GONE = 4, SETUP_FAILED = 5 };

// Where a running transfer is; a caller that caps connection time polls it per frame.
enum class HttpPhase {
  IDLE,        // no request
  RESOLVING,   // looking up the host name
  CONNECTING,  // TCP and TLS handshakes
  CONNECTED,   // the request went out; waiting for or receiving the answer
  DONE,
};

struct HttpRequest {
  HttpMethod method = HttpMethod::GET;
  std::string url{};
  std::vector<std::string> headers{};  // "Name: value"
  std::string body{};
  double timeout_sec = 10.0;            // whole request; 0 = none
  double connect_timeout_sec = 0.0;     // name, TCP and TLS; 0 = only the whole-request limit
  double first_byte_timeout_sec = 0.0;  // Stalled when nothing arrives this long after the start; 0 = off
  double stall_timeout_sec = 0.0;       // Stalled when nothing new arrives this long after a byte; 0 = off
  bool decode_content = true;           // ask for gzip and decode it; false keeps the bytes as sent
  bool follow_redirects = false;
  int max_redirects = 5;
  size_t max_body_bytes = size_t{64} << 20;  // an answer past this ends with Other
};

struct HttpResponse {
  HttpResult result = HttpResult::CANNOT_CONNECT;
  int status = 0;                      // 0 when no answer came
  std::vector<std::string> headers{};  // "Name: value" lines of the final answer
  std::string body{};
  std::string error{};  // why it failed; "" on success

  bool ok() const { return result == HttpResult::SUCCESS && status >= 200 && status < 300; }
  // The first header of that name (case-insensitive), its value trimmed.
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpClientSettings {
  std::string ca_file{};  // an extra CA bundle (PEM); "" trusts the system's CAs only
  std::string user_agent = "KelvariMarquell";
  Scheduler* scheduler = nullptr;  // frames that pump the client; nullptr: the main scheduler
  // Monotonic seconds that every time limit, `elapsed_ms` and `ms_since_progress`
  // are measured on; unset: the steady clock. A test that runs its own clock
  // hands it in, so no limit waits on the wall clock.
  std::function<double()> clock{};

  // The defaults, with `ca_file` from the environment variable KELVARI_CA_FILE.
  static HttpClientSettings from_environment();
};

namespace detail {
struct HttpTransferState;
struct HttpClientCore;
}  // namespace detail

// One request on its way. Move-only; dropping a running one cancels it, unless
// it was detached (fire and forget).
class HttpTransfer {
 public:
  HttpTransfer() = default;
  explicit HttpTransfer(std::shared_ptr<detail::HttpTransferState> state) : _state(std::move(state)) {}
  HttpTransfer(HttpTransfer&&) noexcept = default;
  HttpTransfer& operator=(HttpTransfer&& other) noexcept;
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;
  ~HttpTransfer();

  bool valid() const { return static_cast<bool>(_state); }
  bool busy() const;  // started and not yet ended
  bool done() const;  // ended (any result); false for an empty handle
  HttpStartError start_error() const;
  HttpPhase phase() const;
  int64_t bytes_received() const;  // body bytes so far
  // Milliseconds since the start, and since the last byte arrived (headers or body).
  int64_t elapsed_ms() const;
  int64_t ms_since_progress() const;
  // The answer once done; before that a failed one saying "no answer yet".
  const HttpResponse& response() const;
  HttpResponse take_response();

  // Ends a running transfer with Cancelled; its waiters resume on the next poll.
  void cancel();
  // Lets the transfer finish on its own; the handle becomes empty.
  void detach();

  struct Awaiter : CheckedAwait {
    std::shared_ptr<detail::HttpTransferState> state;
    std::coroutine_handle<> self;
    bool take = false;  // move the answer out instead of copying it
    Awaiter(std::shared_ptr<detail::HttpTransferState> s, bool take_answer) : state(std::move(s)), take(take_answer) {}
    Awaiter(Awaiter&& other) noexcept
        : CheckedAwait(other), state(std::move(other.state)), self(other.self), take(other.take) {
      other.self = {};
    }
    ~Awaiter();
    bool await_ready() const noexcept;
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
      remember(h);
      self = h;
      add_waiter(Waiter::of(h));
    }
    HttpResponse await_resume();

   private:
    void add_waiter(Waiter w);
  };
  // `co_await transfer` copies the answer; `co_await std::move(transfer)` (and
  // awaiting `client.start(...)` directly) moves it out.
  Awaiter operator co_await() const& noexcept { return Awaiter(_state, false); }
  Awaiter operator co_await() && noexcept { return Awaiter(_state, true); }

 private:
  std::shared_ptr<detail::HttpTransferState> _state;
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientSettings settings = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Never fails: a request that cannot start is done at once with CannotConnect,
  // its reason and `start_error()`.
  HttpTransfer start(HttpRequest request);
  // Starts and awaits in one step.
  Task<HttpResponse> fetch(HttpRequest request);

  // Drives the transfers: sends and receives what is ready, ends stalled ones,
  // resumes the waiters of ended ones. The client calls it once a frame by
  // itself while transfers run; calling it more often is harmless.
  void poll();
  // Sleeps until a transfer's socket is ready or `max_sec` has passed, for a
  // loop that drives the client itself (a tool, a benchmark) without spinning.
  void wait(double max_sec);
  // Forgets resolved host names; transfers started afterwards resolve afresh.
  void clear_dns_cache();
  size_t active_transfers() const;
  const HttpClientSettings& settings() const;

 private:
  std::shared_ptr<detail::HttpClientCore> _core;
};

// The process-wide client in the service registry; created there with
// HttpClientSettings::from_environment() when start-up did not install one.
HttpClient& http_client();

}  // namespace kelvari
