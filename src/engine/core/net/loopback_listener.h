#pragma once
// A small HTTP listener on 127.0.0.1 for browser sign-in redirects. It binds a
// port the system chooses, never blocks the main thread (requests are gathered
// across frames), answers every request with the page it was given and hands
// each request's target and query to its waiter. Connections from anything but
// the loopback address are closed unanswered; once closed, it refuses all.
//
//   LoopbackListener listener;
//   listener.listen();               // then send the browser to listener.url()
//   auto request = co_await listener.next_request();  // nothing once closed
//
// POSIX sockets.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/net/frame_pump.h"
#include "engine/core/task.h"

namespace kelvari {

struct LoopbackRequest {
  std::string request_line;  // "GET /?code=1 HTTP/1.1"; "" when nothing came in time
  std::string method;
  std::string target;      // "/?code=1"
  std::string path;        // "/"
  std::string query;       // "code=1": the target after its first "?"
  bool has_query = false;  // the target had a "?"
};

struct LoopbackListenerSettings {
  std::string page_html{};        // the body answered to every request
  double read_timeout_sec = 5.0;  // longest wait for a request's head after the connection
  size_t max_request_bytes = 16384;
  size_t max_connections = 8;      // more at once are closed unanswered
  Scheduler* scheduler = nullptr;  // frames that poll the listener; nullptr: the main scheduler
};

class LoopbackListener {
 public:
  explicit LoopbackListener(LoopbackListenerSettings settings = {});
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // Binds 127.0.0.1 on `port` (0: the system chooses) and starts listening.
  // False when that fails (the reason is in `error()`).
  bool listen(uint16_t port = 0);
  bool listening() const;
  uint16_t port() const;
  std::string url() const;  // "http://127.0.0.1:<port>"
  const std::string& error() const;
  void set_page(std::string html);

  // Accepts, reads and answers without blocking. Waiters of `next_request()`
  // make the listener poll itself once a frame; callers with their own frame
  // loop can poll and `take_request()` instead.
  void poll();
  std::optional<LoopbackRequest> take_request();

  // Stops listening and drops open connections; waiters resume with nothing.
  void close();

  struct Awaiter;
  Awaiter next_request();

  struct State;

 private:
  std::shared_ptr<State> _state;
  std::unique_ptr<FramePump> _pump;
};

struct LoopbackListener::Awaiter : CheckedAwait {
  std::shared_ptr<State> state;
  std::coroutine_handle<> self;
  Waiter waiter;
  std::optional<LoopbackRequest> result;
  explicit Awaiter(std::shared_ptr<State> s) : state(std::move(s)) {}
  ~Awaiter();
  bool await_ready() const;
  template <class P>
  void await_suspend(std::coroutine_handle<P> h) {
    remember(h);
    self = h;
    add_waiter(Waiter::of(h));
  }
  std::optional<LoopbackRequest> await_resume();

 private:
  void add_waiter(Waiter w);
};

}  // namespace kelvari
