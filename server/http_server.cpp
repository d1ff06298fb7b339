#include "server/http_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>

#include "engine/core/log.h"

namespace kelvari::server {
namespace {

constexpr std::string_view LOG = "Server";
constexpr std::string_view ACCESS_LOG = "Access";

// Set by the pre-routing handler, read by the access logger: both run on the
// thread that serves the request.
thread_local std::chrono::steady_clock::time_point t_request_start;

ApiRequest to_api(const httplib::Request& req) {
  ApiRequest out;
  out.remote_addr = req.remote_addr;
  out.authorization = req.get_header_value("Authorization");
  out.body = req.body;
  for (const auto& [key, value] : req.params) out.query.emplace(key, value);  // keeps the first of each
  return out;
}

void reply(httplib::Response& res, const ApiResponse& answer) {
  res.status = answer.status;
  if (answer.status == 204) return;
  res.set_content(to_json(answer.body), "application/json");
}

void reply_error(httplib::Response& res, int status, std::string_view message) {
  Dict body = {{"code", status}, {"message", message}, {"data", Dict::object()}};
  res.status = status;
  res.set_content(to_json(body), "application/json");
}

}  // namespace

KelvariServer::KelvariServer(ServerConfig config) : _config(std::move(config)) {}

KelvariServer::~KelvariServer() {
  stop();
  if (_store) _store->close();
}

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

  _store = std::make_unique<SqliteStore>(_config.database_path().string());
  if (!_store->open(_schema, error)) return false;
  _api = std::make_unique<RecordApi>(_schema, *_store, _config, std::move(secret));

  if (!_config.tls_cert.empty()) {
    auto tls = std::make_unique<httplib::SSLServer>(_config.tls_cert.c_str(), _config.tls_key.c_str());
    if (!tls->is_valid()) {
      error = "cannot load the TLS certificate " + _config.tls_cert.string() + " or its key";
      return false;
    }
    _http = std::move(tls);
  } else {
    _http = std::make_unique<httplib::Server>();
  }
  install_routes();
  int listen_fd = -1;
  _http->set_socket_options([&listen_fd](socket_t sock) {
    httplib::default_socket_options(sock);
    listen_fd = sock;
  });

  if (_config.port == 0) {
    _port = _http->bind_to_any_port(_config.host);
  } else {
    _port = _http->bind_to_port(_config.host, _config.port) ? _config.port : -1;
  }
  if (_port <= 0) {
    error = "cannot listen on " + _config.host + ":" + std::to_string(_config.port);
    return false;
  }
  // The library listens with a queue of five pending connections; a burst of
  // players connecting at once would see theirs dropped and retried a second
  // later. Listening again on the bound socket only lengthens the queue.
  if (listen_fd >= 0) ::listen(listen_fd, SOMAXCONN);
  _http->set_socket_options(httplib::default_socket_options);
  return true;
}

void KelvariServer::install_routes() {
  httplib::Server& http = *_http;
  int threads = _config.threads;
  http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  http.set_payload_max_length(_config.max_body_bytes);
  http.set_keep_alive_max_count(10000);
  // Headers and body go out in two writes; without this the body waits for
  // the delayed acknowledgement of the headers.
  http.set_tcp_nodelay(true);
  http.set_read_timeout(10, 0);
  http.set_write_timeout(10, 0);

  http.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    t_request_start = std::chrono::steady_clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  if (_config.access_log) {
    // Paths only: queries may carry player ids, and headers carry tokens.
    http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_request_start).count();
      char line[160];
      std::snprintf(line, sizeof line, " status=%d ms=%.2f in=%zu out=%zu remote=%s", res.status, ms, req.body.size(),
                    res.body.size(), req.remote_addr.c_str());
      log_info(ACCESS_LOG, "method=" + req.method + " path=" + req.path + line);
    });
  }
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 413)
      reply_error(res, 413, "The request body is too large.");
    else if (res.status == 404)
      reply_error(res, 404, "No such route.");
    else
      reply_error(res, res.status, "The request could not be served.");
  });
  http.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "unknown";
    try {
      if (ep) std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    log_error(LOG, "failure while serving " + req.method + " " + req.path + ": " + what);
    reply_error(res, 500, "Something went wrong while serving the request.");
  });

  RecordApi& api = *_api;
  http.Get("/api/health", [&api](const httplib::Request&, httplib::Response& res) { reply(res, api.health()); });

  static const std::string records = R"(/api/collections/([A-Za-z0-9_]+)/records)";
  static const std::string record = R"(/api/collections/([A-Za-z0-9_]+)/records/([A-Za-z0-9_]+))";
  http.Get(records, [&api](const httplib::Request& req, httplib::Response& res) {
    reply(res, api.list(req.matches[1].str(), to_api(req)));
  });
  http.Post(records, [&api](const httplib::Request& req, httplib::Response& res) {
    reply(res, api.create(req.matches[1].str(), to_api(req)));
  });
  http.Get(record, [&api](const httplib::Request& req, httplib::Response& res) {
    reply(res, api.view(req.matches[1].str(), req.matches[2].str(), to_api(req)));
  });
  http.Patch(record, [&api](const httplib::Request& req, httplib::Response& res) {
    reply(res, api.update(req.matches[1].str(), req.matches[2].str(), to_api(req)));
  });
  http.Delete(record, [&api](const httplib::Request& req, httplib::Response& res) {
    reply(res, api.remove(req.matches[1].str(), req.matches[2].str(), to_api(req)));
  });
  http.Post(R"(/api/collections/([A-Za-z0-9_]+)/auth-with-password)",
            [&api](const httplib::Request& req, httplib::Response& res) {
              reply(res, api.auth_with_password(req.matches[1].str(), to_api(req)));
            });
  http.Post(R"(/api/collections/([A-Za-z0-9_]+)/auth-refresh)",
            [&api](const httplib::Request& req, httplib::Response& res) {
              reply(res, api.auth_refresh(req.matches[1].str(), to_api(req)));
            });
  http.Post("/api/admins/auth-with-password", [&api](const httplib::Request& req, httplib::Response& res) {
    reply(res, api.admin_auth_with_password(to_api(req)));
  });
}

bool KelvariServer::run() {
  if (!_http) return false;
  log_info(LOG, std::string("listening on ") + (_config.tls_cert.empty() ? "http://" : "https://") + _config.host +
                    ":" + std::to_string(_port) + " with data in " + _config.data_dir.string());
  bool ok = _http->listen_after_bind();
  // listen_after_bind returns once the worker threads have finished the
  // requests they were serving.
  _store->close();
  log_info(LOG, "stopped");
  return ok;
}

void KelvariServer::stop() {
  if (_http) _http->stop();
}

}  // namespace kelvari::server
