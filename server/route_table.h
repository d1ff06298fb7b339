#pragma once
// Every route the server answers, in one table. Each family of routes (the
// record collections, the sign-in flows, the game's own routes, the
// bundles) adds its entries once at start; a request then finds its handler
// here alone, so every family answers a wrong verb and an unknown path the
// same way: 405 with Allow for a path some route knows, 404 otherwise. The
// table lists itself, and server/README.md carries that list.
//
// A new route is one `add` in its family's `add_routes`, and one line of the
// README's route list (a test holds the two together).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "server/api_message.h"

namespace kelvari::server {

// Where a route's handler runs.
enum class RouteThread {
  IO,        // from memory, on the connection's own I/O thread
  WORKERS,   // may wait for the database, a password hash or an identity provider
  IO_FIRST,  // on the I/O thread when `fits_io` says it need not wait, else (or when the store
             // would have waited after all) on the workers
};

std::string_view thread_name(RouteThread thread);

using RouteHandler = std::function<ApiResponse(const ApiRequest&)>;

struct Route {
  std::string verb;  // "GET", "POST", "PATCH", "DELETE"
  // Segments are literal, or a name in braces ("{collection}") that takes
  // one segment of letters, digits and "_", handed to the handler in
  // ApiRequest::params; a named segment may end in literal text
  // ("{name}.json").
  std::string path;
  RouteThread thread = RouteThread::WORKERS;
  std::string summary;  // one line for the route list
  RouteHandler handler;
  std::function<bool(const ApiRequest&)> fits_io;  // IO_FIRST only; params are set
};

struct RouteMatch {
  const Route* route = nullptr;  // nullptr: no route takes this verb on this path
  std::vector<std::string> params;
  std::string allow;  // with no route: the verbs the path takes ("" when none does)
};

class RouteTable {
 public:
  // Throws std::logic_error for a path it cannot read or a verb and path
  // already in the table: both are faults of the code adding them.
  void add(Route route);
  void add(std::string verb, std::string path, RouteThread thread, std::string summary, RouteHandler handler,
           std::function<bool(const ApiRequest&)> fits_io = {}) {
    add(Route{std::move(verb), std::move(path), thread, std::move(summary), std::move(handler), std::move(fits_io)});
  }

  // Where a literal segment and a named one would both take a path, the
  // literal wins.
  RouteMatch match(std::string_view verb, std::string_view path) const;

  // The answer to a request that found no route: 405 with Allow, else 404.
  static ApiResponse refusal(const RouteMatch& match);
  // Runs the handler; a throw is logged and answered 500.
  static ApiResponse call(const Route& route, const ApiRequest& request);

  const std::vector<Route>& routes() const { return _routes; }
  // The route list as server/README.md carries it: a markdown table, one
  // row per route in the order added.
  std::string markdown() const;

 private:
  struct Segment {
    std::string literal;  // the whole segment, or what follows a named one
    bool named = false;
  };
  struct Pattern {
    std::vector<Segment> segments;
    int literals = 0;
  };
  static Pattern parse(std::string_view path);
  static bool take(const Pattern& pattern, const std::vector<std::string_view>& parts,
                   std::vector<std::string>* params);

  std::vector<Route> _routes;
  std::vector<Pattern> _patterns;  // one per route
};

}  // namespace kelvari::server
