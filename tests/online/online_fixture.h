#pragma once
// The cloud provider against our server behind the bench's fault proxies,
// with the main scheduler driven in real time (request limits are the HTTP
// client's own) and a scripted session manager.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "backend/backend_bench.h"
#include "engine/core/log.h"
#include "engine/core/net/http_client.h"
#include "engine/core/os/fake_os_services.h"
#include "engine/core/services.h"
#include "game/online/backend_endpoint.h"
#include "game/online/pocketbase_provider.h"
#include "game/services/signal_bus.h"
#include "game/services/user_services.h"
#include "server/pg_cluster.h"
#include "server/server_config.h"

namespace kelvari::testkit {

class BenchAuth : public AuthServices {
 public:
  bool logged_in = true;
  std::string user_id = "player-1";
  bool oauth = false;
  bool steam = false;
  std::string token;
  bool recovery = false;
  int unrecoverable_marks = 0;

  bool is_recovery_needed() const override { return recovery; }
  bool is_logged_in() const override { return logged_in; }
  std::string get_user_id() const override { return user_id; }
  bool is_oauth_session() const override { return oauth; }
  bool is_steam_session() const override { return steam; }
  std::string get_pb_token() const override { return token; }
  void mark_session_unrecoverable() override { ++unrecoverable_marks; }
};

class OnlineTest : public ::testing::Test {
 protected:
  OnlineTest() = default;
  // The server keeps its data in PostgreSQL (`postgres` a connection string; "" for the embedded store).
  explicit OnlineTest(const std::string& postgres, std::function<void(server::ServerConfig&)> more = {})
      : backend([postgres, more](server::ServerConfig& c) {
          if (more) more(c);
          if (postgres.empty()) return;
          c.storage_kind = "postgresql";
          c.postgres = postgres;
        }) {}

  void SetUp() override {
    os = static_cast<FakeOsServices*>(&services().provide<OsServices>(std::make_unique<FakeOsServices>()));
    auth = static_cast<BenchAuth*>(&services().provide<AuthServices>(std::make_unique<BenchAuth>()));
    services().create<SignalBus>();
    point_at(backend.primary().url());
  }

  // Every backend address the game knows leads to `url`.
  void point_at(const std::string& url) { online::BackendEndpoint::reset_for_tests({url, url, url}); }

  std::unique_ptr<online::PocketbaseProvider> make_provider(const std::string& client_version = "1.4.0") {
    online::PocketbaseSettings settings;
    settings.http = &http;
    settings.client_version = client_version;
    return std::make_unique<online::PocketbaseProvider>(settings);
  }

  // Frames in real time until `done` or `limit_sec` passed.
  bool pump_until(const std::function<bool()>& done, double limit_sec = 30.0) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::duration<double>(limit_sec);
    auto last = Clock::now();
    while (!done()) {
      if (Clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const auto now = Clock::now();
      Scheduler::main().advance_frame(std::chrono::duration<double>(now - last).count());
      last = now;
    }
    return true;
  }
  template <class T>
  T finish(Task<T> task, double limit_sec = 30.0) {
    EXPECT_TRUE(pump_until([&] { return task.done(); }, limit_sec)) << "the task did not end in time";
    return task.result();
  }
  void finish(Task<void> task, double limit_sec = 30.0) {
    EXPECT_TRUE(pump_until([&] { return task.done(); }, limit_sec)) << "the task did not end in time";
  }

  static HttpClientSettings trusting(const Backend& b) {
    HttpClientSettings settings;
    settings.ca_file = b.ca_file().string();
    return settings;
  }

  Backend backend;
  HttpClient http{trusting(backend)};
  FakeOsServices* os = nullptr;
  BenchAuth* auth = nullptr;
};

// Which store the server of a test keeps its data in.
enum class OnlineStore { SQLITE, POSTGRESQL };

// A fresh database of the process's throwaway PostgreSQL cluster for a test on
// that store, "" on the embedded store or when there is no cluster (`missing`
// then says why).
inline std::string online_database(OnlineStore store, std::string& missing) {
  if (store != OnlineStore::POSTGRESQL) return "";
  PgCluster* cluster = PgCluster::shared(missing);
  if (!cluster) return "";
  std::string database = cluster->create_database();
  if (database.empty()) missing = "createdb failed on the test cluster";
  return database;
}

// An online test that runs once on each store; a PostgreSQL run without
// PostgreSQL is skipped, or fails with KELVARI_REQUIRE_POSTGRES set.
class OnEveryStore : public ::testing::WithParamInterface<OnlineStore> {
 protected:
  static std::string database_for_param() { return online_database(GetParam(), missing_store()); }
  static std::string& missing_store() {
    static std::string why;
    return why;
  }
  // In SetUp, before anything else: false when the test must be skipped (a
  // required PostgreSQL run that cannot start has failed already).
  static bool store_ready() {
    if (GetParam() == OnlineStore::SQLITE || missing_store().empty()) return true;
    if (std::getenv("KELVARI_REQUIRE_POSTGRES")) ADD_FAILURE() << "the PostgreSQL run is required: " << missing_store();
    return false;
  }
};

inline std::string online_store_name(const ::testing::TestParamInfo<OnlineStore>& info) {
  return info.param == OnlineStore::SQLITE ? "Sqlite" : "Postgres";
}

#define KELVARI_ONLINE_ON_EVERY_STORE(fixture)                                                                 \
  INSTANTIATE_TEST_SUITE_P(                                                                                    \
      Stores, fixture,                                                                                         \
      ::testing::Values(::kelvari::testkit::OnlineStore::SQLITE, ::kelvari::testkit::OnlineStore::POSTGRESQL), \
      ::kelvari::testkit::online_store_name)

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace kelvari::testkit
