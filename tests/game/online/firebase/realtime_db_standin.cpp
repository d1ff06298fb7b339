/*
 * Answers HTTP requests from a JSON tree held in memory. The constructor routes four verbs into
 * handle(), which records the request, waits at the hold gate, sleeps for the set delay and only
 * then touches the tree. Server threads and the test thread share the tree, the request list and
 * the switches, all under _mutex. The public readers return copies, so a test never keeps a
 * reference into data that a handler may change.
 */
#include "game/online/firebase/realtime_db_standin.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace kelvari::testkit {

RealtimeDbStandIn::RealtimeDbStandIn() {
  // Matches only paths that end in ".json", which handle() relies on when it cuts off the last
  // five characters.
  const std::string any = R"((/.*)?\.json)";
  httplib::Server& routes = _server.routes();
  routes.Get(any, [this](const httplib::Request& q, httplib::Response& r) { handle(q, r, "GET"); });
  routes.Put(any, [this](const httplib::Request& q, httplib::Response& r) { handle(q, r, "PUT"); });
  routes.Post(any, [this](const httplib::Request& q, httplib::Response& r) { handle(q, r, "POST"); });
  routes.Delete(any, [this](const httplib::Request& q, httplib::Response& r) { handle(q, r, "DELETE"); });
  _server.start();
}

RealtimeDbStandIn::~RealtimeDbStandIn() {
  {
    // The flag is set under the lock so that a handler between testing its condition and going to
    // sleep cannot miss the wake-up. Handlers waiting at the gate are released before the server
    // is stopped, since they would otherwise still be waiting during the stop.
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _released.notify_all();
  _server.stop();
}

// Empty parts are dropped, so "/saves/p1" and "saves/p1" both give {"saves", "p1"}, and "" or "/"
// gives no parts, meaning the root.
std::vector<std::string> RealtimeDbStandIn::split(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    const size_t slash = path.find('/', at);
    const std::string part = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return parts;
}

// The caller must hold _mutex, and the pointer leads into _tree, so it is good only until the tree
// changes. With create set, missing steps are added and a plain value in the way is replaced by an
// object: writing "a/b" over {"a": 5} loses the 5. Without it, the tree is left alone and a
// missing path gives nullptr.
Dict* RealtimeDbStandIn::locate(const std::vector<std::string>& parts, bool create) {
  Dict* at = &_tree;
  for (const std::string& part : parts) {
    if (!at->is_object()) {
      if (!create) return nullptr;
      *at = Dict::object();
    }
    if (!at->contains(part)) {
      if (!create) return nullptr;
      (*at)[part] = Dict();
    }
    at = &(*at)[part];
  }
  return at;
}

Dict RealtimeDbStandIn::get(const std::string& path) const {
  std::lock_guard lock(_mutex);
  const Dict* at = &_tree;
  for (const std::string& part : split(path)) {
    if (!at->is_object() || !at->contains(part)) return Dict();
    at = &(*at)[part];
  }
  return *at;
}

void RealtimeDbStandIn::put(const std::string& path, const Dict& value) {
  std::lock_guard lock(_mutex);
  *locate(split(path), true) = value;
}

std::vector<RealtimeDbStandIn::Request> RealtimeDbStandIn::requests() const {
  std::lock_guard lock(_mutex);
  return _requests;
}

// Paths are compared as text with their leading slash, as in "/saves/p1". requests() takes the
// lock itself, so this must not be called with _mutex held.
size_t RealtimeDbStandIn::count(const std::string& method, const std::string& path) const {
  size_t n = 0;
  for (const Request& r : requests()) n += r.method == method && r.path == path;
  return n;
}

void RealtimeDbStandIn::hold(bool on) {
  {
    std::lock_guard lock(_mutex);
    _hold = on;
  }
  _released.notify_all();
}

void RealtimeDbStandIn::set_delay_ms(int ms) {
  std::lock_guard lock(_mutex);
  _delay_ms = ms;
}

void RealtimeDbStandIn::handle(const httplib::Request& req, httplib::Response& res, const std::string& method) {
  std::string path = req.path.substr(0, req.path.size() - 5);  // without ".json"
  std::unique_lock lock(_mutex);
  Request seen{method, path, "", req.body, {}};
  for (const auto& [name, value] : req.params) seen.query += (seen.query.empty() ? "" : "&") + name + "=" + value;
  for (const auto& [name, value] : req.headers) seen.header_names.push_back(name);
  // Recorded before the gate, so a test can see that a request has arrived while its answer is
  // still held.
  _requests.push_back(seen);
  _released.wait(lock, [this] { return !_hold || _stopping; });
  if (_stopping) return;
  if (_delay_ms > 0) {
    // The lock is given up during the sleep so that other requests and the test's own calls go on.
    // Delayed writes therefore reach the tree after the delay, not in a guaranteed order.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(_delay_ms));
    lock.lock();
  }

  const std::vector<std::string> parts = split(path);
  Dict answer;
  if (method == "GET") {
    Dict* at = locate(parts, false);
    answer = at ? *at : Dict();
    // A shallow read keeps the keys and replaces their values by true: {"a": {"x": 1}} becomes
    // {"a": true}. A value that is not an object is returned whole.
    if (req.has_param("shallow") && req.get_param_value("shallow") == "true" && answer.is_object()) {
      Dict keys = Dict::object();
      for (const auto& [key, value] : answer.items()) keys[key] = true;
      answer = keys;
    }
  } else if (method == "DELETE") {
    if (!parts.empty()) {
      // The value is erased through its parent object; a path that does not exist changes nothing
      // and still answers 200.
      std::vector<std::string> parent(parts.begin(), parts.end() - 1);
      if (Dict* at = locate(parent, false); at && at->is_object()) at->erase(parts.back());
    } else {
      _tree = Dict();
    }
  } else {
    Dict value;
    if (!parse_json(req.body, value)) {
      res.status = 400;
      res.set_content(R"({"error": "Invalid data; couldn't parse JSON object."})", "application/json");
      return;
    }
    if (method == "PUT") {
      *locate(parts, true) = value;
      answer = value;
    } else {
      // Keys that sort in the order they were made, as the database's do.
      char key[32];
      // The zero padding makes text order equal number order; without it "-K10" would sort before
      // "-K9".
      std::snprintf(key, sizeof key, "-K%018ld", _next_key++);
      Dict* at = locate(parts, true);
      // A path seen for the first time comes back from locate() as null and becomes an object
      // before the key is added.
      if (!at->is_object()) *at = Dict::object();
      (*at)[key] = value;
      answer = Dict{{"name", key}};
    }
  }
  res.status = 200;
  res.set_content(answer.is_null() ? "null" : answer.dump(), "application/json");
}

}  // namespace kelvari::testkit
