/*
 * Runs a backend inside the test process and drives it over loopback sockets. TestServer opens the
 * server, runs it on a thread of its own and waits for its health probe; each request then uses a
 * fresh client and comes back as a Reply. ServerTest picks the store from the test parameter and
 * hands its settings on through with_store, so that restarted and forked servers reach the same
 * data. TeamRowWriters and wait_until produce load and pace it. A server must be stopped, which
 * also joins its thread, before it is destroyed.
 */
#include "server/server_fixture.h"

#include <httplib.h>
#include <unistd.h>

#include "engine/core/net/url.h"
#include "server/auth_crypto.h"
#include "server/pg_cluster.h"

namespace kelvari::testkit {

std::string percent_encode(const std::string& text) { return url_encode(text); }

// The threads start here, so `on_answer` can run before the constructor returns, and on several
// threads at once. Token and callback are captured by value; only `_stop` is reached through
// `this`.
TeamRowWriters::TeamRowWriters(int port, const std::string& token, int count, OnAnswer on_answer) {
  for (int w = 0; w < count; ++w)
    _threads.emplace_back([this, port, token, w, on_answer] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      // `i` also advances after a failed answer, so a writer never sends the same round twice:
      // writer 1 sends run "w1" with rounds 0, 1, 2 and so on.
      for (int i = 0; !_stop; ++i) {
        const Dict row = {
            {"user_id", "p1"}, {"round", i}, {"run_id", "w" + std::to_string(w)}, {"team_data", {{"n", i}}}};
        const httplib::Result answer = client.Post(
            "/api/collections/teams/records", {{"Authorization", "Bearer " + token}}, to_json(row), "application/json");
        if (!on_answer(w, row, answer)) break;
      }
    });
}

TeamRowWriters::~TeamRowWriters() { stop(); }

// The flag must be set before joining, or the join would wait for writers whose callback keeps
// answering true. Calling it again, as the destructor does, is harmless because joined threads are
// skipped.
void TeamRowWriters::stop() {
  _stop = true;
  join();
}

void TeamRowWriters::join() {
  for (std::thread& t : _threads)
    if (t.joinable()) t.join();
}

// `done` is tried before the deadline is looked at, so a condition that already holds gives true
// even with a zero wait. The steady clock keeps changes of the system time out of the limit.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds at_most) {
  const auto until = std::chrono::steady_clock::now() + at_most;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The same user id always gives the same name, 22 characters long: "u_" and the first 20 of the
// digest's 32 hex digits.
std::string anonymous_username(const std::string& user_id) { return "u_" + kelvari::md5_hex(user_id).substr(0, 20); }

TestServer::TestServer(const std::filesystem::path& data_dir,
                       const std::function<void(server::ServerConfig&)>& adjust) {
  server::ServerConfig config;
  config.host = "127.0.0.1";
  // Port 0 lets the system choose a free port; port() tells which one it was.
  config.port = 0;
  config.data_dir = data_dir;
  config.threads = 8;
  config.access_log = false;
  config.password_cost = {1, 8};
  // Runs after the defaults above, so it can override any of them.
  if (adjust) adjust(config);
  _server = std::make_unique<server::KelvariServer>(config);
  std::string error;
  if (!_server->open(error)) {
    ADD_FAILURE() << "the server did not open: " << error;
    // No thread was started, so stop() must have nothing to do. The failure is only recorded, as a
    // constructor cannot use gtest's fatal assertions.
    _stopped = true;
    return;
  }
  _thread = std::thread([this] { _server->run(); });
  // Ready once the health probe answers.
  for (int i = 0; i < 200; ++i) {
    // A refused connection is a false result and counts as not ready yet. The 200 tries sleep
    // about two seconds in total.
    if (auto res = client()->Get("/api/health"); res && res->status == 200) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "the server did not answer its health probe";
}

TestServer::~TestServer() { stop(); }

std::unique_ptr<httplib::Client> TestServer::client() const {
  const auto& config = _server->config();
  bool tls = !config.tls_cert.empty();
  auto out = std::make_unique<httplib::Client>((tls ? "https://127.0.0.1:" : "http://127.0.0.1:") +
                                               std::to_string(_server->port()));
  if (tls) {
    out->set_ca_cert_path(config.tls_cert.c_str());
    out->enable_server_certificate_verification(true);
  }
  out->set_read_timeout(20, 0);
  return out;
}

void TestServer::stop() {
  if (_stopped) return;
  _stopped = true;
  _server->stop();
  // The server's stop() has to come first, since the thread ends only when run() returns.
  // `_server` itself stays, so its port and configuration can still be read.
  if (_thread.joinable()) _thread.join();
}

Reply TestServer::request(const std::string& method, const std::string& path, const std::string& token,
                          const std::string& body) {
  auto connection = client();
  httplib::Client& client = *connection;
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  auto send = [&]() -> httplib::Result {
    if (method == "POST") return client.Post(path.c_str(), headers, body, "application/json");
    if (method == "PATCH") return client.Patch(path.c_str(), headers, body, "application/json");
    if (method == "DELETE") return client.Delete(path.c_str(), headers);
    // Any method not matched above is sent as a GET, and GET and DELETE drop `body`.
    return client.Get(path.c_str(), headers);
  };
  httplib::Result res = send();
  Reply out;
  // Without an answer the status stays 0, which no HTTP reply carries.
  if (!res) return out;
  out.status = res->status;
  out.text = res->body;
  out.retry_after = res->get_header_value("Retry-After");
  if (!res->body.empty()) parse_json(res->body, out.body);
  return out;
}

// Only the values are encoded; keys go in as given. {"perPage", "1"} and {"page", "2"} become
// "?perPage=1&page=2".
Reply TestServer::list(const std::string& collection, const std::vector<std::pair<std::string, std::string>>& params,
                       const std::string& token) {
  std::string path = "/api/collections/" + collection + "/records";
  char sep = '?';
  for (const auto& [key, value] : params) {
    path += sep + key + "=" + percent_encode(value);
    sep = '&';
  }
  return get(path, token);
}

std::string TestServer::make_account(const std::string& username, const std::string& password) {
  Reply made = post("/api/collections/users/records",
                    {{"username", username}, {"password", password}, {"passwordConfirm", password}});
  EXPECT_EQ(made.status, 200) << made.text;
  Reply signed_in = post("/api/collections/users/auth-with-password", {{"identity", username}, {"password", password}});
  EXPECT_EQ(signed_in.status, 200) << signed_in.text;
  return dict_str(signed_in.body, "token");
}

std::string TestServer::make_player(const std::string& user_id) { return make_account(anonymous_username(user_id)); }

std::string TestServer::make_admin_account(const std::string& username) {
  make_account(username);
  std::string error;
  EXPECT_TRUE(_server->api().set_user_role(username, "admin", error)) << error;
  // Signs in with the default password of make_account, so the two must stay the same.
  Reply signed_in =
      post("/api/collections/users/auth-with-password", {{"identity", username}, {"password", "correct horse"}});
  return dict_str(signed_in.body, "token");
}

std::string store_name(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::SQLITE ? "Sqlite" : "Postgres";
}

void ServerTest::SetUp() {
  if (GetParam() == StoreKind::POSTGRESQL) {
    std::string why;
    PgCluster* cluster = PgCluster::shared(why);
    if (!cluster) {
      if (std::getenv("KELVARI_REQUIRE_POSTGRES")) FAIL() << "the PostgreSQL run is required: " << why;
      GTEST_SKIP() << "skipping the PostgreSQL run: " << why;
    }
    _postgres = cluster->create_database();
    // with_store reads an empty name as SQLite, so going on here would quietly run the PostgreSQL
    // case on the wrong store.
    ASSERT_FALSE(_postgres.empty()) << "createdb failed on the test cluster";
  }
  _server = std::make_unique<TestServer>(_dir.path(), with_store());
}

std::function<void(server::ServerConfig&)> ServerTest::with_store(
    std::function<void(server::ServerConfig&)> more) const {
  // Copied so that the returned function does not depend on the fixture's lifetime.
  std::string postgres = _postgres;
  return [postgres, more](server::ServerConfig& c) {
    if (!postgres.empty()) {
      c.storage_kind = "postgresql";
      c.postgres = postgres;
    }
    if (more) more(c);
  };
}

pid_t ServerTest::fork_server(int& port, std::function<void(server::ServerConfig&)> more) {
  _server.reset();
  int ends[2];
  if (pipe(ends) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    TestServer doomed(_dir.path(), with_store(std::move(more)));
    const int own_port = doomed.port();
    if (::write(ends[1], &own_port, sizeof own_port) != sizeof own_port) _exit(1);
    // The child must never return into the test runner, so it sleeps here with its server alive
    // until it is killed.
    for (;;) pause();
  }
  // While the parent held the write end open, its read could not see the end of the pipe if the
  // child died before sending a port.
  close(ends[1]);
  if (child > 0 && read(ends[0], &port, sizeof port) != static_cast<ssize_t>(sizeof port)) port = 0;
  close(ends[0]);
  return port > 0 ? child : -1;
}

// The plain fixture's cases live in several files; they are instantiated once.
KELVARI_ON_EVERY_STORE(ServerTest);
// Programs that link the fixture only for its server (the soak load) have none.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ServerTest);

}  // namespace kelvari::testkit
