#pragma once
// A backend started on 127.0.0.1 on a free port with its data in a temporary
// folder, and a small HTTP client to drive it. Passwords are hashed at the
// lowest Argon2id cost so that accounts are cheap to make.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/dict.h"
#include "server/http_server.h"
#include "support/temp_dir.h"

namespace httplib {
class Client;
class Result;
}  // namespace httplib

namespace kelvari::testkit {

struct Reply {
  int status = 0;
  Dict body;
  std::string text;
  std::string retry_after;  // the Retry-After header, if any
};

class TestServer {
 public:
  // `adjust` may change the configuration before the server opens.
  explicit TestServer(const std::filesystem::path& data_dir,
                      const std::function<void(server::ServerConfig&)>& adjust = {});
  ~TestServer();

  void stop();
  int port() const { return _server->port(); }
  server::KelvariServer& server() { return *_server; }

  Reply request(const std::string& method, const std::string& path, const std::string& token = "",
                const std::string& body = "");
  Reply get(const std::string& path, const std::string& token = "") { return request("GET", path, token); }
  Reply post(const std::string& path, const Dict& body, const std::string& token = "") {
    return request("POST", path, token, to_json(body));
  }
  Reply patch(const std::string& path, const Dict& body, const std::string& token = "") {
    return request("PATCH", path, token, to_json(body));
  }
  Reply del(const std::string& path, const std::string& token = "") { return request("DELETE", path, token); }

  // A list request; `params` are added percent-encoded.
  Reply list(const std::string& collection, const std::vector<std::pair<std::string, std::string>>& params,
             const std::string& token = "");

  // Creates an account and signs it in; answers its token.
  std::string make_account(const std::string& username, const std::string& password = "correct horse");
  // The game's anonymous account for the game user id `user_id`.
  std::string make_player(const std::string& user_id);
  // An account with the admin role.
  std::string make_admin_account(const std::string& username);
  std::string record_id(const Reply& reply) const { return dict_str(reply.body, "id"); }

 private:
  // A client for this server; over HTTPS it trusts only the server's own
  // certificate.
  std::unique_ptr<httplib::Client> client() const;

  std::unique_ptr<server::KelvariServer> _server;
  std::thread _thread;
  bool _stopped = false;
};

// Which record store a test runs on; every API test runs once on each.
enum class StoreKind { SQLITE, POSTGRESQL };
std::string store_name(const ::testing::TestParamInfo<StoreKind>& info);

// A fresh temporary data folder (and, on PostgreSQL, a fresh database of the
// process's throwaway cluster) with a server on it. Without PostgreSQL the
// second run is skipped with a message, or fails when KELVARI_REQUIRE_POSTGRES
// is set (as in CI).
class ServerTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override;
  void restart() {
    _server.reset();
    _server = std::make_unique<TestServer>(_dir.path(), with_store());
  }
  TestServer& srv() { return *_server; }
  // Replaces the server with one on the same data and store, `more` applied.
  TestServer& start(std::function<void(server::ServerConfig&)> more) {
    _server.reset();
    _server = std::make_unique<TestServer>(_dir.path(), with_store(std::move(more)));
    return *_server;
  }
  // Runs a server on this test's data in a child process that the test may
  // kill outright: the child's pid, its port in `port`. This process's own
  // server is stopped first, so no thread of ours runs when it forks.
  pid_t fork_server(int& port, std::function<void(server::ServerConfig&)> more = {});
  // The store settings of this run, then `more`.
  std::function<void(server::ServerConfig&)> with_store(std::function<void(server::ServerConfig&)> more = {}) const;

  TempDir _dir;
  std::unique_ptr<TestServer> _server;
  std::string _postgres;  // this test's database ("" on SQLite)
};

#define KELVARI_ON_EVERY_STORE(fixture)                                                                    \
  INSTANTIATE_TEST_SUITE_P(                                                                                \
      Stores, fixture,                                                                                     \
      ::testing::Values(::kelvari::testkit::StoreKind::SQLITE, ::kelvari::testkit::StoreKind::POSTGRESQL), \
      ::kelvari::testkit::store_name)

// Clients that post team rows of player "p1" over kept-alive connections as
// fast as the server answers, the load of the crash and outage tests. Each
// answer (a failed result when none came) goes to `on_answer` on the writer's
// thread with the writer's number and the row sent; the writer goes on while
// it answers true and `stop` has not been called.
class TeamRowWriters {
 public:
  using OnAnswer = std::function<bool(int writer, const Dict& row, const httplib::Result& answer)>;
  TeamRowWriters(int port, const std::string& token, int count, OnAnswer on_answer);
  ~TeamRowWriters();
  TeamRowWriters(const TeamRowWriters&) = delete;
  TeamRowWriters& operator=(const TeamRowWriters&) = delete;
  // Asks every writer to stop after its current request and waits for all.
  void stop();
  // Waits for writers that stop by themselves (when the server is gone).
  void join();

 private:
  std::atomic<bool> _stop{false};
  std::vector<std::thread> _threads;
};

// Waits until `done` holds, looking every few milliseconds, for at most
// `at_most`; false when it never did. For loads over real sockets, which
// must reach the server before a test cuts it off.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds at_most = std::chrono::seconds(20));

std::string percent_encode(const std::string& text);
std::string anonymous_username(const std::string& user_id);

}  // namespace kelvari::testkit
