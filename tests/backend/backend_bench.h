#pragma once
// Our server, in-process, behind fault proxies: the bench for the game's
// network code. `Backend` starts the server on a free 127.0.0.1 port with a
// temporary data folder (through the server's own open/run/stop, so a new HTTP
// layer slots in unchanged) and puts three proxies in front of it, one per
// endpoint of the game. Each proxy forwards plain HTTP and applies the first
// matching rule (method and path prefix) to a request: a late first byte,
// silence, a dropped connection, a connection closed after N bytes, a cut body,
// a forced status, a rewritten header, or an answer lost after the server
// acted. The server keeps its data in the embedded store or in PostgreSQL. Whole-proxy modes refuse connections or hold
// them without a word (a TLS handshake that never completes, for https addresses).

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend/bench_clock.h"
#include "engine/core/dict.h"
#include "support/temp_dir.h"
#include "support/test_certs.h"

namespace kelvari::server {
class KelvariServer;
struct ServerConfig;
}  // namespace kelvari::server

namespace kelvari::testkit {

enum class Fault {
  DELAY_FIRST_BYTE,   // answer as usual, `delay_ms` late
  SILENT,             // read the request, never answer (until the client gives up)
  DROP,               // close the connection without an answer
  CLOSE_AFTER_BYTES,  // send only the first `bytes` bytes of the answer
  CUT_BODY,           // announce the whole body, send half of it
  FORCE_STATUS,       // answer `status` (and `body`, and `header`: `value`, when given) `delay_ms` late,
                      // without asking the server
  REWRITE_HEADER,     // set `header` to `value` in the server's answer
  LOSE_ANSWER,        // let the server act, then close without its answer
  STALL_BODY,         // send the head and the first `bytes` bytes of the body, then nothing more
  DRIP,               // send the server's answer `bytes` bytes at a time, `delay_ms` apart
};

struct FaultRule {
  std::string method;       // "" for any
  std::string path_prefix;  // matched against the path without the query
  Fault fault = Fault::SILENT;
  int times = -1;  // how often it applies; -1: always
  int status = 503;
  int delay_ms = 0;
  size_t bytes = 0;
  std::string header{};
  std::string value{};
  std::string body{};  // FORCE_STATUS: this JSON body instead of the bench's own
};

class FaultProxy {
 public:
  // With `tls`, the proxy speaks HTTPS with that certificate and key. Its waits
  // run on `clock` (nullptr: the wall clock), which also counts its work.
  explicit FaultProxy(int target_port, const TlsFiles* tls = nullptr, BenchClock* clock = nullptr);
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  int port() const { return _port; }
  std::string url(const std::string& scheme = "http") const;

  // Answers the rule's index, for `hits`.
  size_t add_rule(FaultRule rule);
  void clear_rules();
  int hits(size_t rule) const;
  // Requests that reached the proxy (any rule or none) with this method and path prefix.
  int requests(const std::string& method, const std::string& path_prefix) const;
  int connections() const { return _connections.load(); }

  // Refused connections: the port stops listening until this is turned off.
  void set_refusing(bool refusing);
  // Accepted connections that never hear a byte.
  void set_holding(bool holding) { _holding = holding; }
  // A connection is waiting to be accepted.
  bool accept_pending() const;

 private:
  struct Seen {
    std::string method;
    std::string path;
  };
  struct Rule {
    FaultRule rule;
    int hits = 0;
  };
  void listen_on(int port);
  void accept_loop();
  void serve(int client);

  int _target_port;
  BenchClock* _clock;
  void* _tls = nullptr;  // SSL_CTX
  int _port = 0;
  int _listener = -1;
  // While refusing: bound to the port without listening, so connections are refused
  // and no other test's server can take the port meanwhile.
  int _port_hold = -1;
  std::atomic<bool> _stopping{false};
  std::atomic<bool> _holding{false};
  std::atomic<int> _connections{0};
  mutable std::mutex _mutex;
  std::vector<Rule> _rules;
  std::vector<Seen> _seen;
  std::vector<int> _held;
  std::thread _acceptor;
  std::vector<std::thread> _workers;
};

// A reply of the bench's own admin client.
struct BenchReply {
  int status = 0;
  Dict body;
};

class Backend {
 public:
  // `adjust` may change the server's configuration (identity providers, the
  // store) before it opens, and again at each restart.
  explicit Backend(std::function<void(server::ServerConfig&)> adjust = {});
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  int server_port() const { return _server_port; }
  FaultProxy& primary() { return *_proxies[0]; }
  FaultProxy& backup() { return *_proxies[1]; }
  // Over HTTPS, with a certificate for IP:127.0.0.1 from a test CA.
  FaultProxy& bare_address() { return *_proxies[2]; }
  // The clock of the proxies' waits; a test may drive it.
  BenchClock& clock() { return _clock; }
  const BenchClock& clock() const { return _clock; }
  // A proxy relays or a connection waits for one: real work the wall clock must pace.
  bool working() const;
  // The test CA that signed the bare address's certificate (PEM).
  const std::filesystem::path& ca_file() const { return _ca_file; }

  // Stops the server and starts it again on the same data (and port).
  void restart();
  // The running server, for tests that reach past the routes (its store, its publisher).
  server::KelvariServer& server() { return *_server; }

  // Straight to the server, as an administrator.
  BenchReply admin(const std::string& method, const std::string& path, const Dict& body = Dict());
  // Writes the one server_config row (created on first use).
  void set_server_config(const Dict& fields);
  // Rows of a collection, as the administrator sees them.
  Dict rows(const std::string& collection);

 private:
  void start_server();
  void stop_server();
  BenchReply send(const std::string& method, const std::string& path, const std::string& token,
                  const std::string& body);

  std::function<void(server::ServerConfig&)> _adjust;
  BenchClock _clock;
  TempDir _dir;
  TempDir _certs;
  std::filesystem::path _ca_file;
  std::unique_ptr<server::KelvariServer> _server;
  std::thread _thread;
  int _server_port = 0;
  std::vector<std::unique_ptr<FaultProxy>> _proxies;
  std::string _admin_token;
  std::string _config_id;
};

}  // namespace kelvari::testkit
