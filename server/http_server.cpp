#include "server/http_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "server/bundle_routes.h"
#include "server/game_routes.h"
#include "server/record_routes.h"
#include "server/sign_in_routes.h"
#include "server/store_factory.h"
#include "server/store_sign_in_windows.h"

namespace kelvari::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view LOG = "Server";
constexpr std::string_view ACCESS_LOG = "Access";
// Room past the header limit for one read of body bytes; the parser moves
// body bytes out of the buffer, so this bounds a chunk-size line too.
constexpr size_t READ_ROOM = 64 * 1024;
// After refusing a request whose body is still arriving, the rest is read
// and dropped for a moment, so that the refusal is not lost to a reset.
constexpr size_t MAX_DRAIN_BYTES = 1 << 20;
constexpr auto DRAIN_TIME = std::chrono::seconds(2);
// How long stopping waits for open connections to finish their answers.
constexpr auto STOP_GRACE = std::chrono::seconds(30);

const std::string REFUSED_CONNECTION = [] {
  std::string body =
      R"({"code":503,"message":"The server has too many open connections; try again shortly.","data":{}})";
  return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nConnection: close\r\nRetry-After: "
         "1\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}();

std::string http_date(int64_t unix_seconds) {
  const std::time_t now = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[40];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

void parse_query(std::string_view text, std::map<std::string, std::string>& out) {
  size_t start = 0;
  while (start < text.size()) {
    size_t amp = text.find('&', start);
    if (amp == std::string_view::npos) amp = text.size();
    std::string_view pair = text.substr(start, amp - start);
    size_t eq = pair.find('=');
    std::string key = percent_decode(pair.substr(0, eq), true);
    std::string value = eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1), true);
    if (!key.empty()) out.emplace(std::move(key), std::move(value));  // keeps the first of each
    start = amp + 1;
  }
}

std::string str(beast::string_view text) { return std::string(text.data(), text.size()); }

// The client behind a trusted proxy: the last address in X-Forwarded-For is
// the one the proxy itself added (those before it are the client's word).
std::string client_address(const std::string& peer, const std::vector<std::string>& trusted,
                           beast::string_view forwarded) {
  if (forwarded.empty() || std::find(trusted.begin(), trusted.end(), peer) == trusted.end()) return peer;
  std::string_view list(forwarded.data(), forwarded.size());
  size_t comma = list.rfind(',');
  std::string address = normal_address(trim(comma == std::string_view::npos ? list : list.substr(comma + 1)));
  return address.empty() ? peer : address;
}

bool is_parse_error(const beast::error_code& ec) {
  return &ec.category() == &beast::error_code(http::error::bad_method).category() && ec != http::error::end_of_stream &&
         ec != http::error::partial_message;
}

}  // namespace

std::string escape_for_log(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7f || c == '%' || c == '"' || c == '\\') {
      out.push_back('%');
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string percent_decode(std::string_view text, bool plus_is_space) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Access lines written to a file of their own, moved aside when it reaches
// its size so that a busy server cannot fill the disk. Readable by the
// server's user only: the lines carry players' addresses.
class AccessLogFile {
 public:
  AccessLogFile(fs::path path, int64_t max_bytes) : _path(std::move(path)), _max_bytes(max_bytes) {}
  ~AccessLogFile() { close(); }

  void write(const std::string& line) {
    std::lock_guard lock(_mutex);
    if (_file && _size + static_cast<int64_t>(line.size()) + 1 > _max_bytes) {
      close();
      std::error_code ec;
      fs::rename(_path, fs::path(_path.string() + ".1"), ec);
    }
    if (!_file && !open()) return;
    std::fprintf(_file, "%s\n", line.c_str());
    std::fflush(_file);
    _size += static_cast<int64_t>(line.size()) + 1;
  }

 private:
  bool open() {
    int fd = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    _file = ::fdopen(fd, "a");
    if (!_file) {
      ::close(fd);
      return false;
    }
    std::error_code ec;
    auto size = fs::file_size(_path, ec);
    _size = ec ? 0 : static_cast<int64_t>(size);
    return true;
  }
  void close() {
    if (_file) std::fclose(_file);
    _file = nullptr;
  }

  fs::path _path;
  int64_t _max_bytes;
  std::mutex _mutex;
  std::FILE* _file = nullptr;
  int64_t _size = 0;
};

// A connection: what every kind has in common, for the listener's register.
class SessionBase : public std::enable_shared_from_this<SessionBase> {
 public:
  virtual ~SessionBase() = default;
  // From any thread: closes the connection now if it waits for a request,
  // else once the request being served is answered.
  virtual void close_when_idle() = 0;
};

class KelvariServer::Listener {
 public:
  Listener(const ServerConfig& config, const RouteTable& routes)
      : _config(config),
        _routes(routes),
        _workers(static_cast<size_t>(std::max(1, config.threads))),
        _ios(make_contexts(config)),
        _acceptor(asio::make_strand(*_ios.front())) {
    if (!config.access_log_file.empty())
      _access_file = std::make_unique<AccessLogFile>(config.access_log_file, config.access_log_max_bytes);
  }

  ~Listener() {
    // Pending handlers hold sessions, which use the members above the
    // context; they go before anything else does.
    _guards.clear();
    for (auto& io : _ios) io->stop();
  }

  bool bind(std::string& error, int& port);
  bool run();
  void stop();
  int open_connections() {
    std::lock_guard lock(_mutex);
    return static_cast<int>(_sessions.size());
  }

  const ServerConfig& config() const { return _config; }
  const RouteTable& routes() const { return _routes; }
  asio::thread_pool& workers() { return _workers; }
  bool stopping() const { return _stopping.load(); }
  void access(const std::string& line) {
    if (_access_file)
      _access_file->write(_config.time().timestamp() + " " + line);
    else
      log_info(ACCESS_LOG, line);
  }

  void enter(SessionBase* session) {
    std::lock_guard lock(_mutex);
    _sessions.insert(session);
  }
  void leave(SessionBase* session) {
    std::lock_guard lock(_mutex);
    _sessions.erase(session);
    if (_sessions.empty()) _changed.notify_all();
  }

 private:
  // One context per I/O thread, each run by its thread alone, and the
  // connections dealt out in turn: threads sharing one context queued on its
  // lock and woke one another for every handler.
  static std::vector<std::unique_ptr<asio::io_context>> make_contexts(const ServerConfig& config) {
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    int count = config.io_threads > 0 ? config.io_threads : static_cast<int>(std::min(cores, 4u));
    std::vector<std::unique_ptr<asio::io_context>> out;
    for (int i = 0; i < count; ++i) out.push_back(std::make_unique<asio::io_context>(1));
    return out;
  }
  void accept();
  void take_waiting();
  void on_accept(tcp::socket socket);
  void refuse(tcp::socket& socket);

  const ServerConfig& _config;
  const RouteTable& _routes;
  std::unique_ptr<AccessLogFile> _access_file;
  std::mutex _mutex;
  std::condition_variable _changed;
  std::unordered_set<SessionBase*> _sessions;
  std::atomic<bool> _stopping{false};
  asio::thread_pool _workers;
  std::optional<ssl::context> _tls;
  std::vector<std::unique_ptr<asio::io_context>> _ios;
  static constexpr int ACCEPTS_PER_TURN = 256;
  size_t _next_io = 0;  // the context of the next connection (on the acceptor's strand)
  tcp::acceptor _acceptor;
  std::optional<asio::steady_timer> _retry;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> _guards;
};

namespace {

// One connection, plain or TLS. Every handler runs on the connection's
// strand; only the route itself runs on a worker thread.
template <bool TLS>
class Session final : public SessionBase {
  using Stream = std::conditional_t<TLS, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

 public:
  Session(KelvariServer::Listener& owner, tcp::socket socket, ssl::context* tls, std::string remote)
      : _owner(owner),
        _stream(make_stream(std::move(socket), tls)),
        _remote(std::move(remote)),
        _buffer(owner.config().max_header_bytes + READ_ROOM) {
    _owner.enter(this);
  }
  ~Session() override { _owner.leave(this); }

  // Called from the acceptor: the first step runs on the connection's own
  // strand, like every later one.
  void start() {
    asio::dispatch(_stream.get_executor(), [self = self()] { self->begin(); });
  }

  void close_when_idle() override {
    asio::post(_stream.get_executor(), [self = self()] {
      self->_closing = true;
      bool waiting = self->_state == State::IDLE || (self->_state == State::READING && self->_buffer.size() == 0);
      if (waiting) self->lowest().cancel();
    });
  }

 private:
  enum class State { IDLE, READING, SERVING, CLOSED };

  void begin() {
    if constexpr (TLS) {
      lowest().expires_after(std::chrono::seconds(_owner.config().header_timeout_seconds));
      _stream.async_handshake(ssl::stream_base::server, [self = self()](beast::error_code ec) {
        if (ec) return self->close();
        self->wait_for_request();
      });
    } else {
      wait_for_request();
    }
  }

  static Stream make_stream(tcp::socket socket, ssl::context* tls) {
    if constexpr (TLS)
      return Stream(std::move(socket), *tls);
    else
      return Stream(std::move(socket));
  }

  std::shared_ptr<Session> self() { return std::static_pointer_cast<Session>(shared_from_this()); }
  beast::tcp_stream& lowest() { return beast::get_lowest_layer(_stream); }
  const ServerConfig& config() const { return _owner.config(); }

  // A new connection must send its first request within the header time; a
  // kept-alive one may sit silent for the idle time before its next.
  void wait_for_request() {
    if (_closing || _owner.stopping()) return close();
    // A new connection's head must come within the header time from the
    // start; a pipelined one is here already.
    if (_served == 0 || _buffer.size() > 0) return read_header();
    _state = State::IDLE;
    lowest().expires_after(std::chrono::seconds(config().idle_timeout_seconds));
    _stream.async_read_some(_buffer.prepare(READ_ROOM), [self = self()](beast::error_code ec, size_t bytes) {
      if (ec) return self->close();
      self->_buffer.commit(bytes);
      self->read_header();
    });
  }

  void read_header() {
    _state = State::READING;
    _started = std::chrono::steady_clock::now();
    _in = 0;
    _parser.emplace();
    _parser->header_limit(static_cast<uint32_t>(config().max_header_bytes));
    _parser->body_limit(config().max_body_bytes);
    // The whole head within the header time, however slowly it trickles in.
    lowest().expires_after(std::chrono::seconds(config().header_timeout_seconds));
    http::async_read_header(_stream, _buffer, *_parser,
                            [self = self()](beast::error_code ec, size_t) { self->on_header(ec); });
  }

  void on_header(beast::error_code ec) {
    if (ec) return on_read_error(ec);
    auto& head = _parser->get();
    if (!_parser->is_done() && beast::iequals(head[http::field::expect], "100-continue")) {
      _continue.emplace(http::status::continue_, head.version());
      http::async_write(_stream, *_continue, [self = self()](beast::error_code write_ec, size_t) {
        if (write_ec) return self->close();
        self->read_body();
      });
      return;
    }
    read_body();
  }

  void read_body() {
    if (_parser->is_done()) return dispatch();
    lowest().expires_after(std::chrono::seconds(config().body_timeout_seconds));
    http::async_read(_stream, _buffer, *_parser, [self = self()](beast::error_code ec, size_t) {
      if (ec) return self->on_read_error(ec);
      self->dispatch();
    });
  }

  void on_read_error(beast::error_code ec) {
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
      return refuse(431, "The request headers are too large.");
    if (ec == http::error::body_limit) return refuse(413, "The request body is too large.");
    if (is_parse_error(ec)) return refuse(400, "The request could not be read.");
    close();  // timed out, reset or closed by the peer: nobody to answer
  }

  // Answers a request that cannot be read to its end, then closes.
  void refuse(int status, std::string_view message) {
    _keep_alive = false;
    _drain_after = true;
    if (_parser && _parser->is_header_done()) {
      std::string target = str(_parser->get().target());
      _method = str(_parser->get().method_string());
      _path = percent_decode(std::string_view(target).substr(0, target.find('?')), false);
    }
    send(error_response(status, message), 11);
  }

  void dispatch() {
    _state = State::SERVING;
    lowest().expires_never();
    auto& message = _parser->get();
    std::string_view target(message.target().data(), message.target().size());
    size_t question = target.find('?');
    _method = str(message.method_string());
    _path = percent_decode(target.substr(0, question), false);
    _keep_alive = message.keep_alive();
    _version = message.version();
    ApiRequest request;
    _client = client_address(_remote, config().trusted_proxies, message["X-Forwarded-For"]);
    request.remote_addr = _client;
    request.authorization = str(message[http::field::authorization]);
    if (question != std::string_view::npos) {
      request.raw_query = std::string(target.substr(question + 1));
      parse_query(request.raw_query, request.query);
    }
    request.body = std::move(message.body());
    _in = request.body.size();
    request.method = _method;
    request.path = _path;
    for (std::string_view name : ROUTED_HEADERS)
      if (auto value = message[name]; !value.empty()) request.headers.emplace_back(name, str(value));
    _parser.reset();

    RouteMatch match = _owner.routes().match(_method, _path);
    if (!match.route) return send(RouteTable::refusal(match), _version);
    const Route& route = *match.route;
    request.params = std::move(match.params);
    if (route.thread == RouteThread::IO) return send(RouteTable::call(route, request), _version);
    // A route that need not wait is answered here, saving two threads a
    // wake-up each; one whose store would have had to wait after all goes
    // to the workers like the rest.
    if (route.thread == RouteThread::IO_FIRST && route.fits_io(request)) {
      WaitRefusal& refusal = wait_refusal();
      refusal = {true, false};
      ApiResponse answer = RouteTable::call(route, request);
      const bool refused = refusal.refused;
      refusal = {};
      if (!refused) return send(std::move(answer), _version);
    }
    // The database, password hashing and identity providers may block: off
    // the I/O threads.
    asio::post(_owner.workers(), [self = self(), &route, request = std::move(request)] {
      ApiResponse answer = RouteTable::call(route, request);
      asio::post(self->_stream.get_executor(),
                 [self, answer = std::move(answer)]() mutable { self->send(std::move(answer), self->_version); });
    });
  }

  void send(ApiResponse answer, unsigned version) {
    _state = State::SERVING;
    _response.emplace(static_cast<http::status>(answer.status), version);
    bool keep_alive = _keep_alive && !_closing && !_owner.stopping();
    if (!answer.content_type.empty()) {
      _response->set(http::field::content_type, answer.content_type);
      _response->body() = std::move(answer.raw_body);
    } else if (answer.status != 204) {
      _response->set(http::field::content_type, "application/json");
      _response->body() = to_json(answer.body);
    }
    if (answer.retry_after_seconds > 0)
      _response->set(http::field::retry_after, std::to_string(answer.retry_after_seconds));
    // The game measures its clock's offset from this to judge row times.
    _response->set(http::field::date, http_date(config().time().unix_seconds()));
    for (const auto& [name, value] : answer.headers) _response->set(name, value);
    _response->keep_alive(keep_alive);
    _response->prepare_payload();
    lowest().expires_after(std::chrono::seconds(config().body_timeout_seconds));
    http::async_write(_stream, *_response, [self = self(), keep_alive](beast::error_code ec, size_t) {
      self->log_access();
      if (ec) return self->close();
      ++self->_served;
      if (!keep_alive) return self->_drain_after ? self->drain_and_close() : self->close();
      self->wait_for_request();
    });
  }

  void log_access() {
    if (!config().access_log || _method.empty()) return;
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - _started).count();
    char line[160];
    std::snprintf(line, sizeof line, " status=%d ms=%.2f in=%zu out=%zu remote=%s", _response->result_int(), ms, _in,
                  _response->body().size(), _client.empty() ? _remote.c_str() : _client.c_str());
    // Paths are escaped: a decoded "%0A" must not start a forged line.
    _owner.access("method=" + escape_for_log(_method) + " path=" + escape_for_log(_path) + line);
  }

  // The client may still be sending the body we refused; closing with its
  // bytes unread would reset the connection and lose our answer.
  void drain_and_close() {
    _state = State::CLOSED;
    if constexpr (TLS) {
      finish_close();
    } else {
      beast::error_code ec;
      lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
      lowest().expires_after(DRAIN_TIME);
      drain();
    }
  }

  void drain() {
    _drain_buffer.resize(16 * 1024);
    lowest().async_read_some(asio::buffer(_drain_buffer), [self = self()](beast::error_code ec, size_t bytes) {
      self->_drained += bytes;
      if (ec || self->_drained > MAX_DRAIN_BYTES) return self->finish_close();
      self->drain();
    });
  }

  void close() {
    if (_state == State::CLOSED) return;
    _state = State::CLOSED;
    finish_close();
  }

  void finish_close() {
    if constexpr (TLS) {
      lowest().expires_after(std::chrono::seconds(1));
      _stream.async_shutdown([self = self()](beast::error_code) { self->lowest().close(); });
    } else {
      beast::error_code ec;
      lowest().socket().shutdown(tcp::socket::shutdown_both, ec);
      lowest().close();
    }
  }

  KelvariServer::Listener& _owner;
  Stream _stream;
  std::string _remote;
  std::string _client;  // of the request being served
  beast::flat_buffer _buffer;
  std::optional<http::request_parser<http::string_body>> _parser;
  std::optional<http::response<http::empty_body>> _continue;
  std::optional<http::response<http::string_body>> _response;
  State _state = State::IDLE;
  bool _closing = false;
  bool _keep_alive = false;
  bool _drain_after = false;
  unsigned _version = 11;
  int64_t _served = 0;
  std::string _method;
  std::string _path;
  size_t _in = 0;
  std::chrono::steady_clock::time_point _started = std::chrono::steady_clock::now();
  std::vector<char> _drain_buffer;
  size_t _drained = 0;
};

}  // namespace

bool KelvariServer::Listener::bind(std::string& error, int& port) {
  if (!_config.tls_cert.empty()) {
    _tls.emplace(ssl::context::tls_server);
    _tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                      ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
    beast::error_code ec;
    _tls->use_certificate_chain_file(_config.tls_cert.string(), ec);
    if (!ec) _tls->use_private_key_file(_config.tls_key.string(), ssl::context::pem, ec);
    if (ec) {
      error = "cannot load the TLS certificate " + _config.tls_cert.string() + " or its key";
      return false;
    }
  }
  beast::error_code ec;
  tcp::resolver resolver(*_ios.front());
  auto found = resolver.resolve(_config.host, std::to_string(_config.port), tcp::resolver::passive, ec);
  if (!ec && found.empty()) ec = asio::error::host_not_found;
  if (!ec) {
    tcp::endpoint at = found.begin()->endpoint();
    _acceptor.open(at.protocol(), ec);
    if (!ec) _acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) _acceptor.bind(at, ec);
    if (!ec) _acceptor.listen(asio::socket_base::max_listen_connections, ec);
  }
  if (ec) {
    error = "cannot listen on " + _config.host + ":" + std::to_string(_config.port) + ": " + ec.message();
    return false;
  }
  port = _acceptor.local_endpoint().port();
  return true;
}

void KelvariServer::Listener::accept() {
  asio::io_context& io = *_ios[_next_io++ % _ios.size()];
  _acceptor.async_accept(asio::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (!_acceptor.is_open() || ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors, most likely: wait a little rather than spin.
      log_warning(LOG, "cannot accept a connection: " + ec.message());
      _retry.emplace(_acceptor.get_executor(), std::chrono::milliseconds(100));
      _retry->async_wait([this](beast::error_code) { accept(); });
      return;
    }
    on_accept(std::move(socket));
    take_waiting();
    accept();
  });
}

// Under load the I/O thread that owns the acceptor runs a whole round of
// other connections' handlers between two accept completions, so taking one
// connection per turn left a crowd of new clients waiting seconds in the
// listen queue with their first request already sent. Whatever else is
// waiting is taken now, a bounded number per turn.
void KelvariServer::Listener::take_waiting() {
  beast::error_code ec;
  _acceptor.non_blocking(true, ec);
  for (int taken = 0; !ec && taken < ACCEPTS_PER_TURN && !_stopping; ++taken) {
    tcp::socket socket(asio::make_strand(*_ios[_next_io % _ios.size()]));
    _acceptor.accept(socket, ec);
    if (ec) break;  // would block: nobody else is waiting (other errors come back to async_accept)
    ++_next_io;
    on_accept(std::move(socket));
  }
}

void KelvariServer::Listener::refuse(tcp::socket& socket) {
  beast::error_code ec;
  socket.non_blocking(true, ec);
  // Whatever the client sent already is read first, so that closing does not
  // reset the connection before it has our answer.
  char scratch[4096];
  while (socket.read_some(asio::buffer(scratch), ec) > 0) {
  }
  asio::write(socket, asio::buffer(REFUSED_CONNECTION), ec);
  socket.shutdown(tcp::socket::shutdown_both, ec);
  socket.close(ec);
}

void KelvariServer::Listener::on_accept(tcp::socket socket) {
  if (_stopping) return;
  if (open_connections() >= _config.max_connections) return refuse(socket);
  beast::error_code ec;
  socket.set_option(tcp::no_delay(true), ec);
  tcp::endpoint peer = socket.remote_endpoint(ec);
  if (ec) return;  // gone already
  std::string remote = peer.address().to_string();
  if (_tls)
    std::make_shared<Session<true>>(*this, std::move(socket), &*_tls, std::move(remote))->start();
  else
    std::make_shared<Session<false>>(*this, std::move(socket), nullptr, std::move(remote))->start();
}

bool KelvariServer::Listener::run() {
  for (auto& io : _ios) _guards.push_back(asio::make_work_guard(*io));
  asio::post(_acceptor.get_executor(), [this] { accept(); });
  std::vector<std::thread> threads;
  for (auto& io : _ios) threads.emplace_back([context = io.get()] { context->run(); });

  {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [this] { return _stopping.load(); });
    if (!_changed.wait_for(lock, STOP_GRACE, [this] { return _sessions.empty(); }))
      log_warning(LOG, "stopping with " + std::to_string(_sessions.size()) + " connections still open");
  }
  _guards.clear();
  for (auto& io : _ios) io->stop();
  for (auto& t : threads) t.join();
  _workers.join();
  return true;
}

void KelvariServer::Listener::stop() {
  bool was_stopping = _stopping.exchange(true);
  {
    std::lock_guard lock(_mutex);
    _changed.notify_all();
  }
  if (was_stopping) return;
  asio::post(_acceptor.get_executor(), [this] {
    beast::error_code ec;
    _acceptor.close(ec);
    if (_retry) _retry->cancel();
    // Taken out under the lock and told outside it: the last reference to a
    // session may be one of these, and its destructor takes the lock.
    std::vector<std::shared_ptr<SessionBase>> open;
    {
      std::lock_guard lock(_mutex);
      for (SessionBase* session : _sessions)
        if (auto alive = session->weak_from_this().lock()) open.push_back(std::move(alive));
    }
    for (auto& session : open) session->close_when_idle();
  });
}

KelvariServer::KelvariServer(ServerConfig config) : _config(std::move(config)) {}

KelvariServer::~KelvariServer() {
  stop();
  if (_bundles) _bundles->stop();
  _listener.reset();
  if (_store) _store->close();
}

int KelvariServer::open_connections() const { return _listener ? _listener->open_connections() : 0; }

bool KelvariServer::open(std::string& error) {
  if (!init_crypto()) {
    error = "libsodium cannot start";
    return false;
  }
  finish_config(_config);
  std::error_code ec;
  fs::create_directories(_config.data_dir, ec);
  if (ec) {
    error = "cannot create the data folder " + _config.data_dir.string() + ": " + ec.message();
    return false;
  }

  std::string schema_text(builtin_schema_text());
  if (!_config.schema_path.empty()) {
    auto text = read_text_file(_config.schema_path);
    if (!text) {
      error = "cannot read the schema file " + _config.schema_path.string();
      return false;
    }
    schema_text = *text;
  }
  if (!_schema.load(schema_text, error)) {
    error = "schema: " + error;
    return false;
  }

  std::string secret = _config.token_secret;
  if (secret.empty()) secret = load_or_create_secret(_config.secret_path());
  if (secret.size() < 32) {
    error = "the token secret is missing or shorter than 32 characters";
    return false;
  }

  _content = load_game_content(_config.content_dir, error);
  if (!_content) return false;
  // The battle and ability rules find their content through the registry.
  if (!register_rules_content(_config.content_dir)) {
    error = "the game content folder " + _config.content_dir.string() + " cannot be given to the battle rules";
    return false;
  }

  _store = make_store(_config, error);
  // The master ladder is held in memory; other servers' profile writes move this stamp.
  if (_store) _store->watch_changes("player_profiles");
  if (!_store || !_store->open(_schema, error)) return false;
  // Several servers may serve one PostgreSQL database: their guess limits
  // are counted there. A SQLite file has one server, which counts in memory.
  if (_config.storage_kind == "postgresql") {
    _sign_in_counts = std::make_unique<StoreSignInWindows>(*_store, *_schema.find(SIGN_IN_WINDOWS_COLLECTION),
                                                           _config.sign_in_limits.window_seconds);
    _run_log_counts = std::make_unique<StoreSignInWindows>(*_store, *_schema.find(RUN_LOG_WINDOWS_COLLECTION),
                                                           RunLogLimiter::WINDOW_SECONDS);
  }
  _api = std::make_unique<RecordApi>(_schema, *_store, _config, std::move(secret), _sign_in_counts.get(),
                                     _run_log_counts.get());
  _sign_in = std::make_unique<SignInRoutes>(_config.identity, _schema, *_store, *_api, _config.time());

  _game = std::make_unique<GameRoutes>(_config, _schema, *_store, *_api, _content);
  _bundles = std::make_unique<BundlePublisher>(_config.bundles, *_store, _schema, _config.data_dir / "bundles");
  _bundles->load_published();
  _bundle_routes = std::make_unique<BundleRoutes>(*_bundles);

  _routes = std::make_unique<RouteTable>();
  add_record_routes(*_routes, *_api);
  _sign_in->add_routes(*_routes);
  _game->add_routes(*_routes);
  _bundle_routes->add_routes(*_routes);

  _listener = std::make_unique<Listener>(_config, *_routes);
  if (!_listener->bind(error, _port)) {
    _listener.reset();
    _port = -1;
    return false;
  }
  return true;
}

bool KelvariServer::run() {
  if (!_listener) return false;
  log_info(LOG, std::string("listening on ") + (_config.tls_cert.empty() ? "http://" : "https://") + _config.host +
                    ":" + std::to_string(_port) + " with data in " + _config.data_dir.string());
  _bundles->start();
  bool ok = _listener->run();
  _bundles->stop();
  _store->close();
  log_info(LOG, "stopped");
  return ok;
}

void KelvariServer::stop() {
  if (_listener) _listener->stop();
}

}  // namespace kelvari::server
