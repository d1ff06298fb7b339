#pragma once
// A stand-in of a realtime database's REST interface on 127.0.0.1 and a free
// port: one JSON tree addressed by path with ".json" ("/saves/u1.json"), with
// GET (and "?shallow=true"), PUT, POST (a generated key, in insertion order)
// and DELETE, and the text "null" for whatever is missing. It records every
// request, and can hold its answers back to play a database that never answers.

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/net_test_server.h"

namespace kelvari::testkit {

class RealtimeDbStandIn {
 public:
  struct Request {
    std::string method;
    std::string path;  // without ".json"
    std::string query;
    std::string body;
    std::vector<std::string> header_names;
  };

  RealtimeDbStandIn();
  ~RealtimeDbStandIn();

  std::string base_url() const { return _server.url(""); }

  // The tree, or a copy of the value at a path ("" for the root; null when missing).
  Dict get(const std::string& path) const;
  void put(const std::string& path, const Dict& value);
  std::vector<Request> requests() const;
  size_t count(const std::string& method, const std::string& path) const;

  // Held answers wait until released (or the stand-in stops).
  void hold(bool on);
  // Each answer waits this long first, in milliseconds of real time.
  void set_delay_ms(int ms);

 private:
  void handle(const httplib::Request& req, httplib::Response& res, const std::string& method);
  Dict* locate(const std::vector<std::string>& parts, bool create);
  static std::vector<std::string> split(const std::string& path);

  mutable std::mutex _mutex;
  std::condition_variable _released;
  bool _hold = false;
  bool _stopping = false;
  int _delay_ms = 0;
  Dict _tree = Dict();
  long _next_key = 0;
  std::vector<Request> _requests;
  NetTestServer _server;
};

}  // namespace kelvari::testkit
