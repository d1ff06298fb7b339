// The server's one route table: how a request finds its route, the same 404
// and 405 for every family of routes, and the README's route list.

#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "server/route_table.h"
#include "server/server_fixture.h"

namespace kelvari::testkit {
namespace {

using server::ApiRequest;
using server::ApiResponse;
using server::Route;
using server::RouteTable;
using server::RouteThread;

// Makes a handler that ignores its request and answers the given status. In sample_table each
// route gets a status of its own, so the status alone tells which route was matched.
server::RouteHandler answers(int status) {
  return [status](const ApiRequest&) { return server::error_response(status, "x"); };
}

// Checks nothing itself: a malformed path or an empty handler is passed on as given, which is how
// the faulty rows further down reach RouteTable::add.
Route route(const char* verb, const char* path, RouteThread thread, server::RouteHandler handler) {
  Route out;
  out.verb = verb;
  out.path = path;
  out.thread = thread;
  out.handler = std::move(handler);
  return out;
}

// The literal "special" route is added after the "{kind}" route that also fits its path. A table
// that took the first fit would answer 201 there, so the 203 expected below shows that the order
// of adding does not decide.
RouteTable sample_table() {
  RouteTable table;
  table.add(route("GET", "/api/things/{kind}/records", RouteThread::WORKERS, answers(201)));
  table.add(route("POST", "/api/things/{kind}/records", RouteThread::WORKERS, answers(202)));
  table.add(route("GET", "/api/things/special/records", RouteThread::IO, answers(203)));
  table.add(route("DELETE", "/api/things/{kind}/records/{id}", RouteThread::WORKERS, answers(204)));
  // Here the placeholder fills only part of its segment: "starter.json" must give the parameter
  // "starter", without the suffix.
  table.add(route("GET", "/files/{name}.json", RouteThread::IO, answers(205)));
  return table;
}

TEST(RouteTable, FindsTheRouteOrTellsWhichVerbsThePathTakes) {
  const RouteTable table = sample_table();
  struct Case {
    const char* verb;
    const char* path;
    int handler;  // the status the matched route answers; 0: none matched
    // Compared as one exact string, so the order of the verbs and the separator count. It is read
    // only for cases without a handler.
    const char* allow;
    // The values of the placeholders in path order, without their names; a literal segment adds
    // none.
    std::vector<std::string> params;
  } cases[] = {
      {"GET", "/api/things/teams/records", 201, "", {"teams"}},
      {"POST", "/api/things/teams/records", 202, "", {"teams"}},
      {"PATCH", "/api/things/teams/records", 0, "GET, POST", {}},
      {"GET", "/api/things/special/records", 203, "", {}},            // the literal segment wins
      {"POST", "/api/things/special/records", 202, "", {"special"}},  // only where it takes the verb
      {"DELETE", "/api/things/teams/records/abc_1", 204, "", {"teams", "abc_1"}},
      {"GET", "/api/things/teams/records/abc_1", 0, "DELETE", {}},
      {"GET", "/api/things/te-ams/records", 0, "", {}},  // a name is letters, digits and "_"
      {"GET", "/api/things//records", 0, "", {}},
      {"GET", "/api/things/teams/records/", 0, "", {}},
      {"GET", "/api/things/teams", 0, "", {}},
      {"GET", "/files/starter.json", 205, "", {"starter"}},
      {"HEAD", "/files/starter.json", 0, "GET", {}},
      {"GET", "/files/.json", 0, "", {}},
      {"GET", "/files/starter.json.gz", 0, "", {}},
      {"GET", "/files/../secret.json", 0, "", {}},
      {"GET", "", 0, "", {}},
      {"GET", "files/starter.json", 0, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.verb) + " " + c.path);
    server::RouteMatch match = table.match(c.verb, c.path);
    // An unmatched path is told apart by its allow list. PATCH on the records path gives "GET,
    // POST" and so 405, while "/files/.json" gives an empty list and so 404.
    if (c.handler == 0) {
      EXPECT_EQ(match.route, nullptr);
      EXPECT_EQ(match.allow, c.allow);
      ApiResponse refusal = RouteTable::refusal(match);
      EXPECT_EQ(refusal.status, *c.allow ? 405 : 404);
      // There is no route to call in this case, and the checks below go through match.route.
      continue;
    }
    // An ASSERT, since it leaves the test on failure; an EXPECT would carry on into a null pointer
    // on the next line.
    ASSERT_NE(match.route, nullptr);
    EXPECT_EQ(match.route->handler(ApiRequest{}).status, c.handler);
    EXPECT_EQ(match.params, c.params);
  }
  ApiResponse refused = RouteTable::refusal(table.match("PUT", "/api/things/teams/records"));
  // Guards the indexing below, and also holds the refusal to the Allow header alone.
  ASSERT_EQ(refused.headers.size(), 1u);
  EXPECT_EQ(refused.headers[0].first, "Allow");
  EXPECT_EQ(refused.headers[0].second, "GET, POST");
}

// Starts from the filled sample table so that the first row repeats a verb and path already there.
// Its handler differs (200 against 201), so the verb and path alone make it a duplicate.
TEST(RouteTable, RefusesRoutesItCannotServe) {
  RouteTable table = sample_table();
  const std::vector<Route> faulty = {
      route("GET", "/api/things/{kind}/records", RouteThread::WORKERS, answers(200)),  // twice
      route("GET", "api/no-slash", RouteThread::WORKERS, answers(200)),
      route("GET", "/api//empty", RouteThread::WORKERS, answers(200)),
      route("GET", "/api/{bad-name}", RouteThread::WORKERS, answers(200)),
      route("GET", "/api/{open", RouteThread::WORKERS, answers(200)),
      route("GET", "/api/no-handler", RouteThread::WORKERS, {}),
      route("GET", "/api/io-first", RouteThread::IO_FIRST, answers(200)),  // never says when it fits
  };
  for (const Route& wrong : faulty) EXPECT_THROW(table.add(wrong), std::logic_error) << wrong.path;
}

TEST(RouteTable, AThrowingHandlerIsAnswered500) {
  // The lambda states its return type because a body that only throws would be deduced as void,
  // which does not fit a handler returning ApiResponse.
  const Route boom = route("GET", "/boom", RouteThread::IO,
                           [](const ApiRequest&) -> ApiResponse { throw std::runtime_error("broken"); });
  // Goes through RouteTable::call, which turns the exception into an answer; calling the handler
  // directly, as the matching test does, would let it escape.
  EXPECT_EQ(RouteTable::call(boom, ApiRequest{}).status, 500);
}

// Every family of routes answers a wrong verb alike, through the running
// server: 405 and the verbs the path takes.
TEST(ServerRoutes, AWrongVerbIsAnswered405WithAllowOnEveryFamily) {
  // Declared before the server, so it is destroyed after it: the directory outlives the server
  // that was given its path.
  TempDir dir;
  TestServer srv(dir.path());
  httplib::Client client("127.0.0.1", srv.port());
  struct Case {
    const char* verb;
    const char* path;
    int status;
    const char* allow;
  } cases[] = {
      {"PUT", "/api/collections/teams/records", 405, "GET, POST"},  // records
      {"POST", "/api/collections/teams/records/abc", 405, "GET, PATCH, DELETE"},
      {"DELETE", "/api/health", 405, "GET"},
      {"GET", "/api/admins/auth-refresh", 405, "POST"},    // accounts
      {"DELETE", "/api/steam/persona", 405, "GET, POST"},  // sign-in
      {"POST", "/applink/google", 405, "GET"},
      {"GET", "/api/kelvari/settle-run", 405, "POST"},  // the game's own
      {"POST", "/api/rank/master", 405, "GET"},
      {"GET", "/api/kelvari/battle-upload", 405, "POST"},
      {"POST", "/bundles/casual_starter.json", 405, "GET"},  // bundles
      {"GET", "/api/kelvari/nothing", 404, ""},
      {"POST", "/api/collections/teams", 404, ""},
      {"GET", "/", 404, ""},
  };
  for (const Case& c : cases) {
    // No credentials are set, so the 405 has to come without a sign-in, also on paths that serve
    // signed-in players.
    httplib::Request request;
    request.method = c.verb;
    request.path = c.path;
    httplib::Result res = client.send(request);
    // A failed connection gives an empty result, and the lines below dereference it.
    ASSERT_TRUE(res) << c.verb << " " << c.path;
    EXPECT_EQ(res->status, c.status) << c.verb << " " << c.path;
    // A missing header reads as an empty string, so the 404 rows also check that no verbs are
    // offered.
    EXPECT_EQ(res->get_header_value("Allow"), c.allow) << c.verb << " " << c.path;
    Dict body;
    ASSERT_TRUE(parse_json(res->body, body)) << res->body;
    EXPECT_EQ(body["code"], c.status) << c.verb << " " << c.path;
  }
}

// A body that is not a JSON object is refused with its real fault named, by
// every family that reads one: a number out of range or a broken byte of
// UTF-8 is no "must be an object".
TEST(ServerRoutes, ARefusedBodyNamesItsFaultOnEveryFamily) {
  TempDir dir;
  TestServer srv(dir.path());
  const std::string player = srv.make_player("player-1");
  struct Body {
    std::string text;
    // Only the start of the expected message, so a row can stop before a byte position or a depth
    // limit.
    const char* message;
  };
  // Byte positions count from 1: in {"a":"b\xff"} the broken byte follows seven others, hence byte
  // 8. 1e400 is well-formed but beyond the range of a double. The 100 nested arrays are not an
  // object either, yet the depth is the fault to be named.
  const Body bodies[] = {
      {R"({"a":1e400})", "The request body is not valid JSON: a number out of range at byte "},
      {"{\"a\":\"b\xff\"}", "The request body is not valid JSON: invalid UTF-8 at byte 8."},
      {"[1,2]", "The request body must be a JSON object."},
      {std::string(100, '[') + std::string(100, ']'), "The request body is refused: nested deeper than "},
  };
  const char* routes[] = {"/api/collections/users/records", "/api/steam/ticket-verify", "/api/kelvari/settle-run",
                          "/api/kelvari/battle-upload"};
  for (const char* path : routes) {
    for (const Body& b : bodies) {
      SCOPED_TRACE(std::string(path) + " " + b.message);
      const Reply r = srv.request("POST", path, player, b.text);
      EXPECT_EQ(r.status, 400);
      // rfind with position 0 looks only at the start of the string, so this is a prefix test.
      EXPECT_EQ(dict_str(r.body, "message").rfind(b.message, 0), 0u) << dict_str(r.body, "message");
    }
  }
}

// Both markers include their line break, so the list between them begins and ends on whole lines.
constexpr std::string_view LIST_BEGIN = "<!-- route list: made from the route table -->\n";
constexpr std::string_view LIST_END = "<!-- end of the route list -->\n";

// server/README.md lists every route the server serves, as the table has them.
// KELVARI_WRITE_ROUTES=1 writes the list into the README instead.
TEST(ServerRoutes, TheReadmeListsEveryRouteOfTheTable) {
  const char* content = std::getenv("KELVARI_CONTENT_DIR");
  ASSERT_NE(content, nullptr) << "the tests run with KELVARI_CONTENT_DIR set to the source tree's content";
  // The README is found beside the content directory: /src/content leads to /src/server/README.md.
  // A trailing slash in the variable would break this, as parent_path would then only strip the
  // slash.
  const std::filesystem::path readme = std::filesystem::path(content).parent_path() / "server" / "README.md";
  std::ifstream in(readme);
  ASSERT_TRUE(in) << readme;
  std::stringstream text;
  text << in.rdbuf();
  std::string whole = text.str();
  const size_t begin = whole.find(LIST_BEGIN);
  const size_t end = whole.find(LIST_END);
  ASSERT_NE(begin, std::string::npos) << "the README marks its route list";
  ASSERT_NE(end, std::string::npos);
  // With the markers in this order, end - from below cannot wrap around as an unsigned number.
  ASSERT_LT(begin, end);

  TempDir dir;
  TestServer srv(dir.path());
  const std::string made = srv.server().routes().markdown();
  const size_t from = begin + LIST_BEGIN.size();
  // Only the exact value "1" writes; anything else, or no value, compares.
  if (const char* write = std::getenv("KELVARI_WRITE_ROUTES"); write && std::string(write) == "1") {
    // Replaces just the text between the markers, so both stay in place for the next run.
    whole.replace(from, end - from, made);
    std::ofstream(readme) << whole;
    // A writing run ends here without comparing; a later run without the variable does that.
    return;
  }
  EXPECT_EQ(whole.substr(from, end - from), made)
      << "server/README.md's route list differs from the route table; run this test with KELVARI_WRITE_ROUTES=1";
}

}  // namespace
}  // namespace kelvari::testkit
