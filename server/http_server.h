#pragma once
// The running backend: the store, the schema, the record routes and the HTTP
// listener (cpp-httplib, one thread per connection from a fixed pool).

#include <memory>
#include <string>

#include "server/record_api.h"
#include "server/schema.h"
#include "server/server_config.h"
#include "server/sqlite_store.h"

namespace httplib {
class Server;
}

namespace kelvari::server {

class KelvariServer {
 public:
  explicit KelvariServer(ServerConfig config);
  ~KelvariServer();
  KelvariServer(const KelvariServer&) = delete;
  KelvariServer& operator=(const KelvariServer&) = delete;

  // Opens the data folder, the schema and the database, and binds the
  // listening socket. False (with `error`) on any fault; nothing is served.
  bool open(std::string& error);
  // Serves until `stop`; requests in flight are finished before it returns.
  // Closes the database afterwards.
  bool run();
  // Safe from any thread, also before `run` has started serving.
  void stop();

  int port() const { return _port; }
  RecordApi& api() { return *_api; }
  const ServerConfig& config() const { return _config; }

 private:
  void install_routes();

  ServerConfig _config;
  Schema _schema;
  std::unique_ptr<SqliteStore> _store;
  std::unique_ptr<RecordApi> _api;
  std::unique_ptr<httplib::Server> _http;
  int _port = 0;
};

}  // namespace kelvari::server
