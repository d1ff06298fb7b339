#include "engine/core/net/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace kelvari {

using Steady = std::chrono::steady_clock;

namespace {

// After the answer, the browser gets this long to close its side, so that
// closing ours never resets the connection before the page is read.
constexpr int64_t LINGER_MS = 1000;

bool set_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

int64_t ms_since(Steady::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - t).count();
}

bool peer_is_loopback(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof(addr);
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.ss_family != AF_INET) return false;
  const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
  return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
}

LoopbackRequest parse_request(const std::string& head) {
  LoopbackRequest r;
  const auto eol = head.find("\r\n");
  r.request_line = head.substr(0, eol);
  std::vector<std::string> parts;
  size_t at = 0;
  while (at < r.request_line.size()) {
    const auto space = r.request_line.find(' ', at);
    const auto end = space == std::string::npos ? r.request_line.size() : space;
    if (end > at) parts.push_back(r.request_line.substr(at, end - at));
    at = end + 1;
  }
  if (!parts.empty()) r.method = parts[0];
  if (parts.size() >= 2) {
    r.target = parts[1];
    const auto q = r.target.find('?');
    r.path = r.target.substr(0, q);
    if (q != std::string::npos) {
      r.has_query = true;
      r.query = r.target.substr(q + 1);
    }
  }
  return r;
}

}  // namespace

struct LoopbackListener::State {
  struct Connection {
    int fd = -1;
    Steady::time_point opened;
    std::string in;
    std::string out;
    size_t sent = 0;
    bool answered = false;
    bool write_closed = false;
    Steady::time_point linger_from;
  };

  LoopbackListenerSettings settings;
  int listen_fd = -1;
  uint16_t port = 0;
  std::string error;
  std::vector<Connection> connections;
  std::deque<LoopbackRequest> ready;
  std::vector<Awaiter*> waiters;
  std::vector<Awaiter*> to_resume;

  bool has_work() const { return listen_fd >= 0 || !connections.empty() || !waiters.empty() || !to_resume.empty(); }

  std::string answer() const {
    const std::string& page = settings.page_html;
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
           "\r\nConnection: close\r\n\r\n" + page;
  }

  void accept_all() {
    while (listen_fd >= 0) {
      const int fd = ::accept(listen_fd, nullptr, nullptr);
      if (fd < 0) return;  // EAGAIN: nobody else waiting
      if (!peer_is_loopback(fd) || connections.size() >= settings.max_connections || !set_nonblocking(fd)) {
        ::close(fd);
        continue;
      }
      Connection c;
      c.fd = fd;
      c.opened = Steady::now();
      connections.push_back(std::move(c));
    }
  }

  // Reads what has arrived; answers a connection once its request head is
  // whole, the peer stopped sending, or the read time-out passed.
  void read(Connection& c) {
    char buffer[4096];
    bool peer_done = false;
    while (c.in.size() < settings.max_request_bytes) {
      const ssize_t n = ::recv(c.fd, buffer, sizeof(buffer), 0);
      if (n > 0) {
        c.in.append(buffer,
                    static_cast<size_t>(std::min(n, static_cast<ssize_t>(settings.max_request_bytes - c.in.size()))));
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) peer_done = true;
      break;
    }
    const bool whole = c.in.find("\r\n\r\n") != std::string::npos || c.in.size() >= settings.max_request_bytes;
    const bool late = ms_since(c.opened) >= static_cast<int64_t>(settings.read_timeout_sec * 1000.0);
    if (!whole && !peer_done && !late) return;
    ready.push_back(parse_request(c.in));
    c.out = answer();
    c.answered = true;
  }

  // Sends the answer, then closes our side and lingers; true when finished.
  bool write(Connection& c) {
    while (c.sent < c.out.size()) {
      const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
      if (n > 0) {
        c.sent += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
      return true;  // the peer went away
    }
    if (!c.write_closed) {
      ::shutdown(c.fd, SHUT_WR);
      c.write_closed = true;
      c.linger_from = Steady::now();
    }
    char buffer[1024];
    for (;;) {
      const ssize_t n = ::recv(c.fd, buffer, sizeof(buffer), 0);
      if (n > 0) continue;
      if (n == 0) return true;
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return true;
      break;
    }
    return ms_since(c.linger_from) >= LINGER_MS;
  }

  void serve() {
    accept_all();
    for (auto& c : connections) {
      if (!c.answered) read(c);
      if (c.answered && write(c)) {
        ::close(c.fd);
        c.fd = -1;
      }
    }
    std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
    while (!ready.empty() && !waiters.empty()) {
      Awaiter* a = waiters.front();
      waiters.erase(waiters.begin());
      a->result = std::move(ready.front());
      ready.pop_front();
      to_resume.push_back(a);
    }
  }

  void stop() {
    if (listen_fd >= 0) ::close(listen_fd);
    listen_fd = -1;
    for (auto& c : connections) ::close(c.fd);
    connections.clear();
    for (Awaiter* a : waiters) to_resume.push_back(a);
    waiters.clear();
  }

  // Resumes through locals only: a waiter may destroy the listener.
  static void resume(std::vector<Awaiter*> awaiters) {
    std::vector<Waiter> wake;
    for (Awaiter* a : awaiters) {
      wake.push_back(a->waiter);
      a->self = {};
    }
    for (const Waiter& w : wake) w.resume();
  }
};

LoopbackListener::LoopbackListener(LoopbackListenerSettings settings) : _state(std::make_shared<State>()) {
  _state->settings = std::move(settings);
  State* raw = _state.get();
  _pump = std::make_unique<FramePump>(
      [raw] {
        raw->serve();
        const bool more = raw->has_work();
        State::resume(std::exchange(raw->to_resume, {}));
        return more;  // read before resuming: a waiter may destroy the listener
      },
      _state->settings.scheduler);
}

LoopbackListener::~LoopbackListener() {
  _pump.reset();
  _state->stop();
  State::resume(std::exchange(_state->to_resume, {}));
}

bool LoopbackListener::listen(uint16_t port) {
  close();
  _state->error.clear();
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0 || !set_nonblocking(fd)) {
    _state->error = std::string("socket: ") + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  socklen_t len = sizeof(addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    _state->error = std::string("bind: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  _state->listen_fd = fd;
  _state->port = ntohs(addr.sin_port);
  _pump->wake();
  return true;
}

bool LoopbackListener::listening() const { return _state->listen_fd >= 0; }
uint16_t LoopbackListener::port() const { return listening() ? _state->port : 0; }
std::string LoopbackListener::url() const { return "http://127.0.0.1:" + std::to_string(port()); }
const std::string& LoopbackListener::error() const { return _state->error; }
void LoopbackListener::set_page(std::string html) { _state->settings.page_html = std::move(html); }

void LoopbackListener::poll() {
  _state->serve();
  auto wake = std::exchange(_state->to_resume, {});
  if (!wake.empty()) State::resume(std::move(wake));
}

std::optional<LoopbackRequest> LoopbackListener::take_request() {
  if (_state->ready.empty()) return std::nullopt;
  LoopbackRequest r = std::move(_state->ready.front());
  _state->ready.pop_front();
  return r;
}

void LoopbackListener::close() {
  _state->stop();
  if (!_state->to_resume.empty()) _pump->wake();  // resumed on the next frame, not in here
}

LoopbackListener::Awaiter LoopbackListener::next_request() { return Awaiter(_state); }

LoopbackListener::Awaiter::~Awaiter() {
  if (!state || !self) return;
  std::erase(state->waiters, this);
  std::erase(state->to_resume, this);
}

bool LoopbackListener::Awaiter::await_ready() const { return !state->ready.empty() || state->listen_fd < 0; }

void LoopbackListener::Awaiter::add_waiter(Waiter w) {
  waiter = w;
  state->waiters.push_back(this);
}

std::optional<LoopbackRequest> LoopbackListener::Awaiter::await_resume() {
  self = {};
  check_resume();
  if (result) return std::move(result);
  if (!state->ready.empty()) {
    LoopbackRequest r = std::move(state->ready.front());
    state->ready.pop_front();
    return r;
  }
  return std::nullopt;
}

}  // namespace kelvari
