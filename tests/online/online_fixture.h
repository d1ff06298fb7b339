#pragma once
// The cloud provider against our server behind the bench's fault proxies,
// with a scripted session manager. The test runs a clock of its own: the main
// scheduler, the HTTP client's limits and the proxies' waits all follow it.
// It keeps the wall clock's pace while a proxy or the worker pool works (the
// server answering, a bundle being read), and skips ahead while only the
// bench's own silences and the game's timers stand in the way, so a 10 s
// limit or a 30 s back-off costs no wall time.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

#include "backend/backend_bench.h"
#include "engine/core/log.h"
#include "engine/core/net/http_client.h"
#include "engine/core/os/fake_os_services.h"
#include "engine/core/services.h"
#include "engine/core/worker_pool.h"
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
  explicit OnlineTest(const std::string& postgres, std::function<void(server::ServerConfig&)> adjust = {})
      : backend([postgres, adjust](server::ServerConfig& c) {
          if (adjust) adjust(c);
          if (postgres.empty()) return;
          c.storage_kind = "postgresql";
          c.postgres = postgres;
        }) {}

  void SetUp() override {
    backend.clock().drive();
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

  static constexpr double FRAME_SEC = 1.0 / 60;

  // Seconds on the test's clock.
  double now() const { return backend.clock().now(); }
  // Another bench of the test (a server of its own), driven by the test's
  // clock while the answer lives.
  class Watch {
   public:
    Watch(OnlineTest& test, Backend& bench) : _test(test), _bench(bench) {
      bench.clock().drive();
      test._benches.push_back(&bench);
    }
    ~Watch() { std::erase(_test._benches, &_bench); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

   private:
    OnlineTest& _test;
    Backend& _bench;
  };
  bool benches_working() const {
    if (backend.working()) return true;
    return std::any_of(_benches.begin(), _benches.end(), [](const Backend* b) { return b->working(); });
  }

  // One frame, as long as the state of things allows (at most `cap`).
  void step(double cap = std::numeric_limits<double>::infinity()) {
    using Wall = std::chrono::steady_clock;
    double dt = FRAME_SEC;
    if (_wall_pace || benches_working() || worker_pool().busy()) {
      http.wait(0.001);
      dt = std::chrono::duration<double>(Wall::now() - _last_step).count();
    } else {
      Scheduler& s = Scheduler::main();
      if (http.active_transfers() == 0 && s.frame_waiters() == 0) {
        const double next = s.seconds_to_next_timer();
        if (std::isfinite(next)) dt = std::max(next, 1e-6);
      }
      // A wait of the bench's own ends on its time, not a frame past it.
      dt = std::min(dt, backend.clock().until_next_wake());
      for (const Backend* b : _benches) dt = std::min(dt, b->clock().until_next_wake());
      // Transfers under way get a moment to move their bytes.
      if (http.active_transfers() > 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    dt = std::max(std::min(dt, cap), 0.0);
    _last_step = Wall::now();
    backend.clock().advance(dt);
    for (Backend* b : _benches) b->clock().advance(dt);
    Scheduler::main().advance_frame(dt);
  }
  // Frames until `done` or `limit_sec` passed on the test's clock (or a wall
  // clock minute more, for a test that would otherwise hang).
  bool pump_until(const std::function<bool()>& done, double limit_sec = 30.0) {
    const double until = now() + limit_sec;
    const auto wall_until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_sec + 60.0);
    _last_step = std::chrono::steady_clock::now();
    while (!done()) {
      if (now() >= until - 1e-9 || std::chrono::steady_clock::now() > wall_until) return false;
      step(until - now());
    }
    return true;
  }
  // Lets `seconds` pass on the test's clock.
  void run_for(double seconds) { pump_until([] { return false; }, seconds); }
  // As pump_until, at the wall clock's pace throughout: for what the server
  // does on its own time (a bundle rebuild), which the test's clock cannot see.
  bool pump_at_wall_pace(const std::function<bool()>& done, double limit_sec = 30.0) {
    _wall_pace = true;
    const bool ok = pump_until(done, limit_sec);
    _wall_pace = false;
    return ok;
  }
  template <class T>
  T finish(Task<T> task, double limit_sec = 30.0) {
    EXPECT_TRUE(pump_until([&] { return task.done(); }, limit_sec)) << "the task did not end in time";
    return task.result();
  }
  void finish(Task<void> task, double limit_sec = 30.0) {
    EXPECT_TRUE(pump_until([&] { return task.done(); }, limit_sec)) << "the task did not end in time";
  }

  static HttpClientSettings trusting(Backend& b) {
    HttpClientSettings settings;
    settings.ca_file = b.ca_file().string();
    settings.clock = [&b] { return b.clock().now(); };
    return settings;
  }

  Backend backend;
  HttpClient http{trusting(backend)};
  std::chrono::steady_clock::time_point _last_step = std::chrono::steady_clock::now();
  std::vector<Backend*> _benches;
  bool _wall_pace = false;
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


}  // namespace kelvari::testkit
