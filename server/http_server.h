#pragma once
// The running backend: the store, the schema, the record routes and the HTTP
// listener. The listener is event-driven (Boost.Beast on Asio): a few I/O
// threads serve every connection, so a slow or idle client costs a socket and
// a buffer, never a thread. Routes that touch the database or hash passwords
// run on a separate worker pool, so that the I/O threads never block.

#include <memory>
#include <string>

#include "server/record_api.h"
#include "server/record_store.h"
#include "server/route_table.h"
#include "server/schema.h"
#include "server/server_config.h"

namespace kelvari {
class GameDatabase;
}

namespace kelvari::server {

class SignInRoutes;
class GameRoutes;
class BundlePublisher;
class BundleRoutes;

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
  SignInRoutes& sign_in() { return *_sign_in; }
  GameRoutes& game() { return *_game; }
  // The game's content, read at open.
  const GameDatabase& content() const { return *_content; }
  BundlePublisher& bundles() { return *_bundles; }
  // Every route served, once `open` has succeeded.
  const RouteTable& routes() const { return *_routes; }
  // For game routes' units of work (and tests): the open store and schema.
  RecordStore& store() { return *_store; }
  const Schema& schema() const { return _schema; }
  const ServerConfig& config() const { return _config; }

  // Connections open right now (for tests and the operator's eye).
  int open_connections() const;

  class Listener;

 private:
  ServerConfig _config;
  Schema _schema;
  std::unique_ptr<RecordStore> _store;
  std::unique_ptr<SignInWindows> _sign_in_counts;  // in the store, when servers may share it
  std::unique_ptr<SignInWindows> _run_log_counts;  // likewise
  std::unique_ptr<RecordApi> _api;
  std::unique_ptr<SignInRoutes> _sign_in;
  std::shared_ptr<const GameDatabase> _content;
  std::unique_ptr<GameRoutes> _game;
  std::unique_ptr<BundlePublisher> _bundles;
  std::unique_ptr<BundleRoutes> _bundle_routes;
  std::unique_ptr<RouteTable> _routes;
  std::unique_ptr<Listener> _listener;
  int _port = 0;
};

// "%XX" for every byte of `text` that could forge or garble a log line
// (control characters, spaces, quotes, "%" itself and bytes past ASCII).
std::string escape_for_log(std::string_view text);

// Decodes "%XX" escapes (and "+" as a space when `plus_is_space`); malformed
// escapes stay as they are.
std::string percent_decode(std::string_view text, bool plus_is_space);

}  // namespace kelvari::server
