// libFuzzer target: the bytes are a request to our server, handed to the
// route table as the listener would hand it, without sockets: its first line
// the verb, the path and the query, its second the credentials ("player",
// "admin" or none), the rest the body. Every route family answers from the
// one table, on a real store in a scratch folder. Any sanitizer report, an
// answer outside the statuses the server gives, or a handler that throws (the
// table answers 500 for it) is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/net/url.h"
#include "server/http_server.h"
#include "server/route_table.h"
#include "server/server_config.h"

namespace {

namespace fs = std::filesystem;
using kelvari::server::ApiRequest;
using kelvari::server::ApiResponse;
using kelvari::server::RouteTable;

// Holds one server with two accounts, built on the first input and kept for the whole run. What
// one input stores is still there for the next.
struct World {
  World() {
    kelvari::set_console_log_level(kelvari::LogLevel::NONE);
    // The process id keeps fuzzers running side by side out of each other's folders. The folder is
    // emptied first in case an earlier process had the same id.
    dir = fs::temp_directory_path() / ("kelvari-fuzz-routes-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    kelvari::server::ServerConfig config;
    config.host = "127.0.0.1";
    config.port = 0;
    config.data_dir = dir;
    config.access_log = false;
    config.password_cost = {1, 8};
    server = std::make_unique<kelvari::server::KelvariServer>(config);
    std::string error;
    // Without an open store no request could be answered in earnest, so the run ends here.
    if (!server->open(error)) std::abort();
    player = sign_up("fuzz_player");
    admin = sign_up("fuzz_admin");
    std::string role_error;
    server->api().set_user_role("fuzz_admin", "admin", role_error);
    // Signs in once more after the role has changed, so that the token in use was issued to an
    // admin and not to the plain account of a moment ago.
    admin = sign_in("fuzz_admin");
  }
  ~World() { fs::remove_all(dir); }

  // Takes the same way through the route table as the fuzzed requests, with no socket: match, then
  // either the refusal or the handler with its path parameters filled in.
  ApiResponse send(const std::string& method, const std::string& path, const std::string& body,
                   const std::string& token = "") {
    ApiRequest request;
    request.method = method;
    request.path = path;
    request.body = body;
    request.remote_addr = "127.0.0.1";
    if (!token.empty()) request.authorization = "Bearer " + token;
    const kelvari::server::RouteMatch match = server->routes().match(method, path);
    if (!match.route) return RouteTable::refusal(match);
    request.params = match.params;
    return RouteTable::call(*match.route, request);
  }
  // The name goes into the JSON text as it is, so it must hold no quotes or backslashes.
  std::string sign_up(const std::string& name) {
    send("POST", "/api/collections/users/records",
         R"({"username":")" + name + R"(","password":"fuzz password 1","passwordConfirm":"fuzz password 1"})");
    return sign_in(name);
  }
  std::string sign_in(const std::string& name) {
    const ApiResponse r = send("POST", "/api/collections/users/auth-with-password",
                               R"({"identity":")" + name + R"(","password":"fuzz password 1"})");
    return kelvari::dict_str(r.body, "token");
  }

  fs::path dir;
  std::unique_ptr<kelvari::server::KelvariServer> server;
  std::string player;
  std::string admin;
};

// Cuts the first line off `text` and returns it without its line feed. The input "GET /a?b=1",
// "player", "{}" on three lines gives the first two by two calls and leaves "{}" as the body. The
// views point into the caller's bytes, so those must outlive them.
std::string_view take_line(std::string_view& text) {
  const size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end);
  // With no line feed left the whole rest was the line, so `text` becomes empty. Without this case
  // `end + 1` would wrap round to 0 and the same text would be read again.
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view first = take_line(text);
  const std::string_view who = take_line(text);
  const size_t space = first.find(' ');
  // Without a blank there is no verb to part from the path, so the input is dropped.
  if (space == std::string_view::npos) return 0;
  ApiRequest request;
  request.method = std::string(first.substr(0, space));
  std::string_view target = first.substr(space + 1);
  const size_t question = target.find('?');
  // The question mark is looked for before decoding, so an encoded one (%3F) stays part of the
  // path and does not begin the query.
  request.path = kelvari::url_decode(target.substr(0, question));
  if (question != std::string_view::npos) {
    request.raw_query = std::string(target.substr(question + 1));
    // A view into `raw_query`, which must not change while the loop runs.
    std::string_view query = request.raw_query;
    while (!query.empty()) {
      const size_t amp = query.find('&');
      const std::string_view pair = query.substr(0, amp);
      const size_t eq = pair.find('=');
      const std::string key = kelvari::url_decode(pair.substr(0, eq), true);
      // A part without an equals sign is a key with an empty value, and only the first sign
      // divides: "a&b=1=2" gives "a" with "" and "b" with "1=2".
      const std::string value = eq == std::string_view::npos ? "" : kelvari::url_decode(pair.substr(eq + 1), true);
      request.query.emplace(key, value);
      query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
  }
  // The second line must match exactly; anything else, an empty line included, sends the request
  // without credentials.
  if (who == "player") request.authorization = "Bearer " + world.player;
  if (who == "admin") request.authorization = "Bearer " + world.admin;
  request.body = std::string(text);
  request.remote_addr = "127.0.0.1";

  const kelvari::server::RouteMatch match = world.server->routes().match(request.method, request.path);
  ApiResponse answer;
  // A request that fits no route is still an input worth checking: its refusal has to pass the
  // same status test as a handler's answer.
  if (!match.route) {
    answer = RouteTable::refusal(match);
  } else {
    request.params = match.params;
    answer = RouteTable::call(*match.route, request);
  }
  // 500 lies inside the allowed range and is named on its own because the table gives it for a
  // handler that threw. Other statuses from 501 to 599 pass.
  if (answer.status < 200 || answer.status > 599 || answer.status == 500) std::abort();
  return 0;
}
