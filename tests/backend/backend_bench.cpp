/*
 * Runs a KelvariServer on the loopback address and puts proxies in front of it that can spoil the
 * traffic between a client and the server. Backend starts the server on a thread of its own, then
 * two plain proxies and a TLS one, then signs in an administrator whose calls go straight to the
 * server. A proxy's accepting thread hands each connection it does not hold to a worker, which
 * reads one request, records it and forwards, alters or withholds the answer by the first matching
 * rule. Rules and recorded requests are shared under the proxy's mutex. The proxies must end
 * before the server.
 */
#include "backend/backend_bench.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "server/http_server.h"

namespace kelvari::testkit {

namespace {

using namespace std::chrono_literals;

// The constructor of Backend signs this account up, raises it to administrator and signs in with
// the same pair.
constexpr const char* ADMIN_NAME = "bench_admin";
constexpr const char* ADMIN_PASSWORD = "bench admin password";

// One client connection, plain or TLS.
struct Stream {
  int fd = -1;
  SSL* ssl = nullptr;
  ssize_t read(char* buffer, size_t size) {
    if (!ssl) return ::recv(fd, buffer, size, 0);
    const int n = SSL_read(ssl, buffer, static_cast<int>(size));
    // Folds the end of the stream and TLS errors into -1, so callers need only test for a result
    // of 0 or less.
    return n > 0 ? n : -1;
  }
  // Bytes OpenSSL has already taken off the socket and decrypted are invisible to poll, so waiting
  // on the socket alone could stall with data at hand.
  bool pending() const { return ssl && SSL_pending(ssl) > 0; }
};

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // A send may take only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL turns
    // a closed connection into an error result instead of a SIGPIPE.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// SSL_write has no flag like MSG_NOSIGNAL, so the TLS path relies on the process ignoring SIGPIPE,
// which the constructor of Backend arranges.
bool send_all(Stream& s, std::string_view data) {
  if (!s.ssl) return send_all(s.fd, data);
  while (!data.empty()) {
    const int n = SSL_write(s.ssl, data.data(), static_cast<int>(data.size()));
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string lower(std::string text) {
  // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
  // char above 127 can be.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Reads one request (head and a Content-Length body); "" when the client left.
std::string read_request(Stream& s) {
  std::string data;
  char buffer[8192];
  size_t head_end = std::string::npos;
  size_t want = 0;
  for (;;) {
    // Until the head is complete, want is still 0, so head_end has to be tested as well.
    if (head_end != std::string::npos && data.size() >= want) return data;
    pollfd p{s.fd, POLLIN, 0};
    // The ten seconds apply to each wait, not to the whole request. A client that stalls that long
    // is treated like one that left.
    if (!s.pending() && ::poll(&p, 1, 10000) <= 0) return "";
    const ssize_t n = s.read(buffer, sizeof buffer);
    if (n <= 0) return "";
    data.append(buffer, static_cast<size_t>(n));
    if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
      const std::string head = lower(data.substr(0, head_end));
      size_t length = 0;
      // The search includes the line break before the name, so it cannot match inside another
      // header. Those 2 characters and the 15 of the name with its colon give the 17 skipped;
      // stoul passes over the space before the number.
      if (const size_t at = head.find("\r\ncontent-length:"); at != std::string::npos)
        length = std::stoul(head.substr(at + 17));
      // The total size to wait for: with the head ending at 100 and a body of 20 bytes, 100 + 4 +
      // 20 = 124. Without a Content-Length the request ends with its head.
      want = head_end + 4 + length;
    }
  }
}

// Asks the server for the connection to close after its answer, so the answer
// ends where the stream ends.
std::string with_connection_close(const std::string& request) {
  // The request must contain the blank line that ends the head; read_request returns only text
  // that has it, or an empty string, which serve does not forward.
  const size_t head_end = request.find("\r\n\r\n");
  std::string head = request.substr(0, head_end);
  std::string out;
  size_t pos = 0;
  while (pos < head.size()) {
    size_t eol = head.find("\r\n", pos);
    if (eol == std::string::npos) eol = head.size();
    const std::string line = head.substr(pos, eol - pos);
    // Drops the client's own Connection header, in any letter case, so that the one added below is
    // the only one.
    if (lower(line).rfind("connection:", 0) != 0) out += line + "\r\n";
    pos = eol + 2;
  }
  return out + "Connection: close\r\n\r\n" + request.substr(head_end + 4);
}

// Sends the request over a new plain connection and collects the answer until the server closes
// it. If the connection fails the answer is empty; if the server is quiet for 20 seconds, whatever
// has arrived is returned.
std::string forward(int target_port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(target_port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      send_all(fd, with_connection_close(request))) {
    char buffer[8192];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20000) <= 0) break;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      answer.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return answer;
}

// Removes every header of that name and adds one with the new value at the end of the head, so a
// header the answer lacked is added. The body is not touched, and an answer without a complete
// head comes back as it was.
std::string rewrite_header(const std::string& answer, const std::string& name, const std::string& value) {
  const size_t head_end = answer.find("\r\n\r\n");
  if (head_end == std::string::npos) return answer;
  const std::string head = answer.substr(0, head_end);
  std::string out;
  size_t pos = 0;
  bool first = true;
  while (pos < head.size()) {
    size_t eol = head.find("\r\n", pos);
    if (eol == std::string::npos) eol = head.size();
    const std::string line = head.substr(pos, eol - pos);
    // The first line is the status line, not a header, and is kept whatever it contains.
    if (first || lower(line).rfind(lower(name) + ":", 0) != 0) out += line + "\r\n";
    first = false;
    pos = eol + 2;
  }
  return out + name + ": " + value + "\r\n\r\n" + answer.substr(head_end + 4);
}

// Builds a whole answer without the server. An empty forced_body selects the default JSON error,
// and Content-Length is computed from the body actually used.
std::string status_answer(int status, const std::string& forced_body = "", const std::string& header = "",
                          const std::string& value = "") {
  const std::string body = !forced_body.empty() ? forced_body
                                                : "{\"code\":" + std::to_string(status) +
                                                      ",\"message\":\"Forced by the bench.\",\"data\":{}}";
  const std::string extra = header.empty() ? "" : header + ": " + value + "\r\n";
  return "HTTP/1.1 " + std::to_string(status) +
         " Bench\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n" + extra + "Connection: close\r\n\r\n" + body;
}

}  // namespace

FaultProxy::FaultProxy(int target_port, const TlsFiles* tls, BenchClock* clock)
    : _target_port(target_port), _clock(clock) {
  // Used when the caller gives no clock; all such proxies share this one.
  static BenchClock wall;
  if (!_clock) _clock = &wall;
  if (tls) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_file(ctx, tls->cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, tls->key.c_str(), SSL_FILETYPE_PEM) != 1)
      ADD_FAILURE() << "the fault proxy could not load its certificate";
    _tls = ctx;
  }
  // Port 0 lets the system pick a free port. The listener is set up before the accepting thread
  // starts, so url is usable as soon as the constructor returns.
  listen_on(0);
  _acceptor = std::thread([this] { accept_loop(); });
}

FaultProxy::~FaultProxy() {
  _stopping = true;
  // The accepting thread goes first, because it is the one that adds to _workers and _held.
  if (_acceptor.joinable()) _acceptor.join();
  {
    std::lock_guard lock(_mutex);
    for (int fd : _held) ::shutdown(fd, SHUT_RDWR);
  }
  // Joined without the mutex: a worker takes it to record its request and match rules, and would
  // otherwise never finish.
  for (std::thread& t : _workers)
    if (t.joinable()) t.join();
  std::lock_guard lock(_mutex);
  for (int fd : _held) ::close(fd);
  if (_listener >= 0) ::close(_listener);
  if (_port_hold >= 0) ::close(_port_hold);
  if (_tls) SSL_CTX_free(static_cast<SSL_CTX*>(_tls));
}

// Takes no lock itself, because set_refusing calls it with the mutex already held.
void FaultProxy::listen_on(int port) {
  _listener = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(_listener, 64) != 0) {
    ADD_FAILURE() << "the fault proxy could not listen";
    return;
  }
  // Reads back the real port, which the caller does not know when it asked for 0. set_refusing
  // later passes this port in again, so the address stays the same.
  socklen_t len = sizeof addr;
  ::getsockname(_listener, reinterpret_cast<sockaddr*>(&addr), &len);
  _port = ntohs(addr.sin_port);
}

std::string FaultProxy::url(const std::string& scheme) const {
  return scheme + "://127.0.0.1:" + std::to_string(_port);
}

size_t FaultProxy::add_rule(FaultRule rule) {
  std::lock_guard lock(_mutex);
  _rules.push_back({std::move(rule), 0});
  // The index serves as a handle for hits. It stays good because rules are never erased.
  return _rules.size() - 1;
}

void FaultProxy::clear_rules() {
  std::lock_guard lock(_mutex);
  // Spent rather than erased: zero times stops a rule from matching, while its index and its count
  // of hits remain.
  for (Rule& r : _rules) r.rule.times = 0;
}

int FaultProxy::hits(size_t rule) const {
  std::lock_guard lock(_mutex);
  return rule < _rules.size() ? _rules[rule].hits : 0;
}

int FaultProxy::requests(const std::string& method, const std::string& path_prefix) const {
  std::lock_guard lock(_mutex);
  int n = 0;
  for (const Seen& s : _seen)
    if ((method.empty() || s.method == method) && s.path.rfind(path_prefix, 0) == 0) ++n;
  return n;
}

// Switches between listening and refusing connections on the same port; asking for the state it is
// already in does nothing.
void FaultProxy::set_refusing(bool refusing) {
  std::lock_guard lock(_mutex);
  if (refusing && _listener >= 0) {
    // Shut down first: the accept loop's poll still holds the socket, and a
    // closed but polled socket keeps listening until the poll returns.
    ::shutdown(_listener, SHUT_RDWR);
    ::close(_listener);
    _listener = -1;
    // This socket is bound but never listens, so connections are refused while no other program
    // can be given the port.
    _port_hold = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(_port_hold, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(_port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool held = false;
    // The old socket keeps the port until the accepting thread's poll lets go of it, so the bind
    // is tried up to 50 times, 2 ms apart, about 100 ms in all.
    for (int tries = 0; tries < 50 && !held; ++tries) {
      held = ::bind(_port_hold, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      if (!held) std::this_thread::sleep_for(2ms);
    }
    if (!held) ADD_FAILURE() << "the fault proxy could not hold its port while refusing: " << std::strerror(errno);
  } else if (!refusing && _listener < 0) {
    // The holding socket has to release the port before listen_on can bind it again.
    if (_port_hold >= 0) ::close(_port_hold);
    _port_hold = -1;
    listen_on(_port);
  }
}

void FaultProxy::accept_loop() {
  while (!_stopping) {
    int listener;
    {
      std::lock_guard lock(_mutex);
      listener = _listener;
    }
    if (listener < 0) {
      std::this_thread::sleep_for(5ms);
      continue;
    }
    pollfd p{listener, POLLIN, 0};
    // Waits without the mutex and for 20 ms at most, so that other callers are not blocked and
    // _stopping is noticed soon.
    if (::poll(&p, 1, 20) <= 0) continue;
    std::lock_guard lock(_mutex);
    // The listener may have been closed or replaced during the poll. The mutex is kept from here
    // through the accept, so set_refusing cannot close it in between.
    if (_listener != listener) continue;
    // Counted before the accept, so a look in between sees the one or the other.
    _clock->work_begin();
    const int client = ::accept(listener, nullptr, nullptr);
    if (client < 0) {
      // Each work_begin needs exactly one work_end: here when the accept fails, below when the
      // connection is held, and otherwise from the Served object in serve.
      _clock->work_end();
      continue;
    }
    ++_connections;
    if (_holding) {
      // A held connection stays open but is never read, so its request does not show up in
      // requests. The destructor closes it.
      _held.push_back(client);
      _clock->work_end();
      continue;
    }
    _workers.emplace_back([this, client] { serve(client); });
  }
}

bool FaultProxy::accept_pending() const {
  int listener;
  {
    std::lock_guard lock(_mutex);
    listener = _listener;
  }
  if (listener < 0) return false;
  // A timeout of zero only looks; the connection is left for the accepting thread.
  pollfd p{listener, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void FaultProxy::serve(int fd) {
  // Declared first so that it is destroyed last: the connection counts as work until it is closed,
  // on the early returns too.
  struct Served {
    BenchClock& clock;
    ~Served() { clock.work_end(); }
  } const served{*_clock};
  Stream client{fd, nullptr};
  auto finish = [&] {
    if (client.ssl) {
      SSL_shutdown(client.ssl);
      SSL_free(client.ssl);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  };
  if (_tls) {
    // SSL_accept reads the socket without a poll before it, so a client that never starts the
    // handshake would block this worker for good without the limit.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    client.ssl = SSL_new(static_cast<SSL_CTX*>(_tls));
    SSL_set_fd(client.ssl, fd);
    if (SSL_accept(client.ssl) != 1) {
      SSL_free(client.ssl);
      client.ssl = nullptr;
      ::close(fd);
      return;
    }
  }
  const std::string request = read_request(client);
  if (request.empty()) {
    finish();
    return;
  }
  const size_t first_space = request.find(' ');
  const size_t second_space = request.find(' ', first_space + 1);
  const std::string method = request.substr(0, first_space);
  std::string path = request.substr(first_space + 1, second_space - first_space - 1);
  // For "GET /api/x?perPage=500 HTTP/1.1" the method is GET and the path /api/x. Without a
  // question mark, find gives npos and the whole path is kept.
  path = path.substr(0, path.find('?'));

  std::optional<FaultRule> rule;
  {
    std::lock_guard lock(_mutex);
    // Recorded before a rule is chosen, so requests that are dropped or answered by the proxy
    // count too.
    _seen.push_back({method, path});
    for (Rule& r : _rules) {
      // Rules are tried in the order they were added and the first match wins. A count of 2 serves
      // two requests and then stays at 0, while a negative count is never used up.
      if (r.rule.times == 0) continue;
      if (!r.rule.method.empty() && r.rule.method != method) continue;
      if (path.rfind(r.rule.path_prefix, 0) != 0) continue;
      ++r.hits;
      if (r.rule.times > 0) --r.rule.times;
      // Copied, so the fault can be played out without the mutex, which a slow answer would
      // otherwise hold for seconds.
      rule = r.rule;
      break;
    }
  }
  auto pass = [&] { return forward(_target_port, request); };
  if (!rule) {
    send_all(client, pass());
  } else {
    switch (rule->fault) {
      case Fault::DELAY_FIRST_BYTE: {
        // The server has already carried out the request before the pause starts; only the answer
        // is late.
        const std::string answer = pass();
        _clock->pause(rule->delay_ms / 1000.0, _stopping);
        send_all(client, answer);
        break;
      }
      case Fault::SILENT: {
        // Until the client hangs up or the bench ends.
        const BenchClock::Idle idle(*_clock);
        char byte;
        while (!_stopping) {
          pollfd p{fd, POLLIN, 0};
          // Peeking leaves the bytes in place; a result of 0 or less means the client closed or
          // the connection failed.
          if (::poll(&p, 1, 20) > 0 && ::recv(fd, &byte, 1, MSG_PEEK) <= 0) break;
        }
        break;
      }
      // The server never sees this request, and the client gets a closed connection without an
      // answer.
      case Fault::DROP:
        break;
      case Fault::CLOSE_AFTER_BYTES: {
        const std::string answer = pass();
        // The count starts at the status line, so a small number cuts inside the head.
        send_all(client, std::string_view(answer).substr(0, std::min(rule->bytes, answer.size())));
        break;
      }
      case Fault::CUT_BODY: {
        const std::string answer = pass();
        const size_t head_end = answer.find("\r\n\r\n");
        const size_t body = head_end == std::string::npos ? answer.size() : head_end + 4;
        // Sends the whole head and half of the body, rounded down: a body of 101 bytes goes out as
        // 50. An answer without a complete head is sent whole.
        send_all(client, std::string_view(answer).substr(0, body + (answer.size() - body) / 2));
        break;
      }
      // Answered here without asking the server, so the request has no effect there.
      case Fault::FORCE_STATUS:
        _clock->pause(rule->delay_ms / 1000.0, _stopping);
        send_all(client, status_answer(rule->status, rule->body, rule->header, rule->value));
        break;
      case Fault::REWRITE_HEADER:
        send_all(client, rewrite_header(pass(), rule->header, rule->value));
        break;
      case Fault::LOSE_ANSWER:
        // Unlike a drop, the server does carry out the request; only its answer is thrown away, so
        // a client that tries again meets the effects of the first try.
        pass();
        break;
      case Fault::DRIP: {
        const std::string answer = pass();
        // At least one byte, since a piece of 0 would never move the loop forward. With 10 bytes
        // and pieces of 4, it sends 4, 4 and 2 with two pauses between them.
        const size_t piece = std::max<size_t>(1, rule->bytes);
        for (size_t at = 0; at < answer.size() && !_stopping; at += piece) {
          if (at > 0) _clock->pause(rule->delay_ms / 1000.0, _stopping);
          if (!send_all(client, std::string_view(answer).substr(at, piece))) break;
        }
        break;
      }
      case Fault::STALL_BODY: {
        const std::string answer = pass();
        const size_t head_end = answer.find("\r\n\r\n");
        const size_t body = head_end == std::string::npos ? answer.size() : head_end + 4;
        // Here the count starts after the head, so 0 sends the complete head and no body. The
        // connection then stays open until the client leaves or the proxy stops.
        send_all(client, std::string_view(answer).substr(0, std::min(answer.size(), body + rule->bytes)));
        const BenchClock::Idle idle(*_clock);
        char byte;
        while (!_stopping) {
          pollfd p{fd, POLLIN, 0};
          if (::poll(&p, 1, 20) > 0 && ::recv(fd, &byte, 1, MSG_PEEK) <= 0) break;
        }
        break;
      }
    }
  }
  finish();
}

// The order matters: the proxies need the port that start_server finds out, and the administrator
// needs a running server.
Backend::Backend(std::function<void(server::ServerConfig&)> adjust) : _adjust(std::move(adjust)) {
  std::signal(SIGPIPE, SIG_IGN);  // a client that hung up must not end the test run
  start_server();
  const TestCa ca("Kelvari Bench CA", _certs.path() / "bench_ca.pem");
  // The certificate names the loopback address because that is the host in the proxy's url. TLS
  // ends at the proxy, which talks to the server in plain HTTP.
  const TlsFiles tls = ca.issue(_certs.path(), "bench", "IP:127.0.0.1");
  _ca_file = ca.ca_file();
  _proxies.push_back(std::make_unique<FaultProxy>(_server_port, nullptr, &_clock));
  _proxies.push_back(std::make_unique<FaultProxy>(_server_port, nullptr, &_clock));
  _proxies.push_back(std::make_unique<FaultProxy>(_server_port, &tls, &_clock));
  send("POST", "/api/collections/users/records", "",
       to_json(Dict{{"username", ADMIN_NAME}, {"password", ADMIN_PASSWORD}, {"passwordConfirm", ADMIN_PASSWORD}}));
  std::string error;
  // The role is set directly on the server object, since no administrator exists yet who could
  // grant it through a request.
  EXPECT_TRUE(_server->api().set_user_role(ADMIN_NAME, "admin", error)) << error;
  const BenchReply signed_in = send("POST", "/api/collections/users/auth-with-password", "",
                                    to_json(Dict{{"identity", ADMIN_NAME}, {"password", ADMIN_PASSWORD}}));
  _admin_token = dict_str(signed_in.body, "token");
  EXPECT_FALSE(_admin_token.empty()) << "the bench administrator could not sign in";
}

bool Backend::working() const {
  // Waiting connections first: one accepted meanwhile is counted as work already.
  for (const auto& proxy : _proxies)
    if (proxy->accept_pending()) return true;
  return _clock.working();
}

Backend::~Backend() {
  // Destroying the proxies joins their workers, which may still be forwarding requests to the
  // server.
  _proxies.clear();
  stop_server();
}

void Backend::start_server() {
  server::ServerConfig config;
  config.host = "127.0.0.1";
  // After the first start this is the port the server got then, so a restart comes back where the
  // proxies forward to, with the same data directory.
  config.port = _server_port;
  config.data_dir = _dir.path();
  config.threads = 8;
  config.access_log = false;
  config.password_cost = {1, 8};
  // The network tests settle many runs of one player within a minute.
  config.settlements_per_minute = 100000;
  // Runs after the defaults, so it can override any of them, and runs again on each restart.
  if (_adjust) _adjust(config);
  _server = std::make_unique<server::KelvariServer>(config);
  std::string error;
  if (!_server->open(error)) {
    ADD_FAILURE() << "the server did not open: " << error;
    return;
  }
  _server_port = _server->port();
  _thread = std::thread([this] { _server->run(); });
  // Up to 300 probes with 10 ms between them, so about 3 seconds plus the time the probes take.
  for (int i = 0; i < 300; ++i) {
    httplib::Client client("127.0.0.1", _server_port);
    if (auto res = client.Get("/api/health"); res && res->status == 200) return;
    std::this_thread::sleep_for(10ms);
  }
  ADD_FAILURE() << "the server did not answer its health probe";
}

void Backend::stop_server() {
  if (!_server) return;
  // The server is told to stop before the join, since its thread is inside run. It is destroyed
  // only once that thread has ended.
  _server->stop();
  if (_thread.joinable()) _thread.join();
  _server.reset();
}

void Backend::restart() {
  stop_server();
  start_server();
}

BenchReply Backend::send(const std::string& method, const std::string& path, const std::string& token,
                         const std::string& body) {
  // Goes to the server directly, so the rules and request counts of the proxies are not affected.
  httplib::Client client("127.0.0.1", _server_port);
  client.set_read_timeout(20, 0);
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  // Any method other than GET, POST and PATCH is sent as DELETE, and the body is then left out.
  httplib::Result res = method == "GET"     ? client.Get(path, headers)
                        : method == "POST"  ? client.Post(path, headers, body, "application/json")
                        : method == "PATCH" ? client.Patch(path, headers, body, "application/json")
                                            : client.Delete(path, headers);
  BenchReply out;
  // Without an answer the reply keeps its default values. An answer that is not JSON still gives
  // its status, with an empty Dict as the body.
  if (!res) return out;
  out.status = res->status;
  if (!parse_json(res->body, out.body)) out.body = Dict();
  return out;
}

BenchReply Backend::admin(const std::string& method, const std::string& path, const Dict& body) {
  // A null body is sent as empty text, not as the JSON word null.
  return send(method, path, _admin_token, body.is_null() ? "" : to_json(body));
}

void Backend::set_server_config(const Dict& fields) {
  // The first call creates the record and remembers its id; later calls change that same record.
  if (_config_id.empty()) {
    const BenchReply made = admin("POST", "/api/collections/server_config/records", fields);
    EXPECT_EQ(made.status, 200) << to_json(made.body);
    _config_id = dict_str(made.body, "id");
    return;
  }
  const BenchReply changed = admin("PATCH", "/api/collections/server_config/records/" + _config_id, fields);
  EXPECT_EQ(changed.status, 200) << to_json(changed.body);
}

Dict Backend::rows(const std::string& collection) {
  // Asks for one page of 500 and does not fetch a second, so a larger collection would come back
  // incomplete.
  return dict_array(admin("GET", "/api/collections/" + collection + "/records?perPage=500").body, "items");
}

}  // namespace kelvari::testkit
