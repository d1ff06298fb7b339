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

  int port() const { return port_; }
  RecordApi& api() { return *api_; }
  const ServerConfig& config() const { return config_; }

 private:
  void install_routes();

  ServerConfig config_;
  Schema schema_;
  std::unique_ptr<SqliteStore> store_;
  std::unique_ptr<RecordApi> api_;
  std::unique_ptr<httplib::Server> http_;
  int port_ = 0;
};

}  // namespace kelvari::server
