#pragma once
// A cpp-httplib server on 127.0.0.1 and a free port, in its own thread, for the
// network tests; and a loop that pumps the main scheduler in real time until a
// condition holds.

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/scheduler.h"

namespace kelvari::testkit {

class NetTestServer {
 public:
  // A plain server, or any other (an httplib::SSLServer for TLS tests).
  explicit NetTestServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
      : _server(std::move(server)) {
    // cpp-httplib gives each open connection one pool thread until its keep-alive
    // ends: with many clients at once, idle connections would starve the pool.
    _server->set_keep_alive_max_count(1);
    _port = _server->bind_to_any_port("127.0.0.1");
  }
  ~NetTestServer() { stop(); }
  NetTestServer(const NetTestServer&) = delete;
  NetTestServer& operator=(const NetTestServer&) = delete;

  // Register the routes first, then start.
  httplib::Server& routes() { return *_server; }
  void start() {
    _thread = std::thread([this] { _server->listen_after_bind(); });
    while (!_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void stop() {
    _server->stop();
    if (_thread.joinable()) _thread.join();
  }
  int port() const { return _port; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(_port) + path; }

 private:
  std::unique_ptr<httplib::Server> _server;
  std::thread _thread;
  int _port = 0;
};

// A port on 127.0.0.1 on which nothing listens (connections are refused).
inline int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Advances the main scheduler frame by frame (about 1 ms apart, in real time)
// until `done` answers true or `limit_sec` of real time passed; answers `done()`.
inline bool pump_until(const std::function<bool()>& done, double limit_sec = 10.0) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_sec);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    Scheduler::main().advance_frame(0.001);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace kelvari::testkit
