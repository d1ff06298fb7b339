// The balance dashboard's routes over a season's worth of rows: 50,000
// statistics rows and 20,000 run logs of each kind, on the embedded store
// and on PostgreSQL (a throwaway durable cluster). The server runs in a child
// process so that its peak memory over one request can be read apart
// ("peak_rss_mb": the rise of its resident peak during the request), and the
// game's battle uploads are measured alone and beside a dashboard request
// that runs the whole window.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/crypto/digest.h"
#include "engine/core/dict.h"
#include "game/database/balance_version.h"
#include "server/auth_crypto.h"
#include "server/http_server.h"
#include "server/server_config.h"

#include "child_server.h"

namespace {

using namespace kelvari;

constexpr int BOARDS = 50000;
constexpr int RUN_LOGS = 20000;
constexpr int SPECIES = 40;
constexpr const char* ADMIN_EMAIL = "bench@example.org";
constexpr const char* ADMIN_PASSWORD = "bench password";

using bench::ChildServer;
using bench::Store;

// Wraps i around the 40 species, so species(43) is species_3 and callers may pass any non-negative
// index.
std::string species(int i) { return "species_" + std::to_string(i % SPECIES); }

// Rows as the game's uploads and logs leave them, spread over rounds 1 to
// 20, MMRs 1000 to 3400 and both modes (run logs).
bool fill(server::KelvariServer& srv) {
  // Rows carry the version the server is configured with, while the benchmarks ask the routes for
  // BALANCE_VERSION. The two have to agree for the routes to work over these rows.
  const int64_t version = srv.config().balance_version;
  const std::string stamp = server::RecordApi::timestamp_now();
  auto write = [&](const char* collection, int rows, const std::function<Dict(int)>& make) {
    const server::CollectionSpec* spec = srv.schema().find(collection);
    if (!spec) return false;
    // Commits in units of 1000 rows, so the 50,000 boards take 50 transactions. The inner bound is
    // clipped to rows, which lets a count that is not a multiple of 1000 end in a shorter unit.
    for (int start = 0; start < rows; start += 1000) {
      const auto status = srv.store().transact([&](server::RecordStore& unit) {
        for (int i = start; i < std::min(rows, start + 1000); ++i) {
          Dict row = make(i);
          // make() supplies only the fields of its own collection; the id, timestamps and version
          // that all three share are added here.
          row.update(Dict{{"id", server::random_id()}, {"created", stamp}, {"updated", stamp}, {"version", version}});
          // The first insert that is not OK ends the unit with its status, and write() then
          // returns false without starting another batch.
          if (auto s = unit.insert(*spec, row); s != server::StoreStatus::OK) return s;
        }
        return server::StoreStatus::OK;
      });
      if (status != server::StoreStatus::OK) return false;
    }
    return true;
  };
  const bool boards = write("team_stats", BOARDS, [](int i) {
    Dict board = Dict::array();
    // The slots are 3 apart before the wrap, so the six species of a board differ. Row 10 starts
    // from 70, 73, 76, 79, 82 and 85, which become species 30, 33, 36, 39, 2 and 5. The two
    // trinkets below come from 0 to 8 and from 9 to 15, so they differ too.
    for (int slot = 0; slot < 6; ++slot)
      board.push_back(Dict{{"species_id", species(i * 7 + slot * 3)}, {"level", 1 + (i + slot) % 3}, {"is_shiny", i % 97 == 0}});
    return Dict{{"round", 1 + i % 20},
                {"mmr", 1000 + (i * 37) % 2400},
                {"won", i % 2 == 0},
                {"is_endless", false},
                {"set_id", "starter"},
                {"mode", "ranked"},
                {"power_level", 50.0 + (i * 13) % 200},
                {"battle_duration", 1.0 + (i % 30)},
                {"team_data", Dict{{"trainer_id", "trainer_" + std::to_string(i % 12)},
                                   {"trinket_ids", Dict::array({"trinket_" + std::to_string(i % 9),
                                                                "trinket_" + std::to_string(9 + i % 7)})},
                                   {"board", board}}}};
  });
  const bool runs = write("run_results", RUN_LOGS, [](int i) {
    Dict picks = Dict::array();
    for (int e = 0; e < 4; ++e)
      picks.push_back(Dict{{"event_id", "event_" + std::to_string((i + e) % 15)}, {"choice_index", (i + e) % 3}});
    Dict owned = Dict::array();
    // Steps of 5 give offsets 0 to 35, all below 40, so a run's eight species are distinct.
    for (int s = 0; s < 8; ++s) owned.push_back(species(i + s * 5));
    return Dict{{"trainer_id", "trainer_" + std::to_string(i % 12)},
                {"wins", i % 11},
                {"trinket_ids", Dict::array({"trinket_" + std::to_string(i % 9)})},
                {"event_picks", picks},
                {"monster_species_ids", owned},
                {"mode", i % 3 ? "ranked" : "casual"},
                {"mmr", 900 + (i * 41) % 2600},
                {"set_id", "starter"}};
  });
  // Offsets 0, 5 and 7 modulo 12 always give three different trainers, and the picked one is the
  // first offered: row 8 offers 8, 1 and 3 and picks 8. One row in three is casual.
  const bool picks = write("trainer_selections", RUN_LOGS, [](int i) {
    return Dict{{"offered_trainers", Dict::array({"trainer_" + std::to_string(i % 12),
                                                  "trainer_" + std::to_string((i + 5) % 12),
                                                  "trainer_" + std::to_string((i + 7) % 12)})},
                {"picked_trainer", "trainer_" + std::to_string(i % 12)},
                {"mode", i % 3 ? "ranked" : "casual"},
                {"mmr", 900 + (i * 41) % 2600}};
  });
  std::string error;
  // The administrator is created last and only when all three collections were filled, so a partly
  // filled server also fails the fill.
  return boards && runs && picks && srv.api().create_admin(ADMIN_EMAIL, ADMIN_PASSWORD, error);
}

// The server over filled stores, and its administrator's token.
class DashboardServer {
 public:
  explicit DashboardServer(Store store)
      : _child({store, 0, [](server::ServerConfig& config) { config.access_log = false; }, fill}) {
    // Port 0 means the child did not come up. The token then stays empty, ready() is false, and
    // the benchmarks are skipped with a message instead of calling a server that is not there.
    if (_child.port() == 0) return;
    httplib::Client client("127.0.0.1", _child.port());
    auto signed_in = client.Post("/api/admins/auth-with-password",
                                 to_json(Dict{{"identity", ADMIN_EMAIL}, {"password", ADMIN_PASSWORD}}),
                                 "application/json");
    Dict body;
    // A refused sign-in or an unreadable answer leaves _admin empty, which ready() also treats as
    // not started.
    if (signed_in && parse_json(signed_in->body, body)) _admin = dict_str(body, "token");
  }
  bool ready() const { return _child.port() != 0 && !_admin.empty(); }
  int port() const { return _child.port(); }
  const std::string& admin() const { return _admin; }
  const ChildServer& child() const { return _child; }

 private:
  ChildServer _child;
  std::string _admin;
};

// One server per store for the whole program: filling it is most of the run.
DashboardServer& server_for(Store store) {
  // Each slot is filled on first use and held until the program exits, so a filtered run starts
  // only the stores it needs. An instance that failed to start is held as well: later benchmarks
  // of that store are skipped without another attempt.
  static std::unique_ptr<DashboardServer> servers[2];
  std::unique_ptr<DashboardServer>& held = servers[store == Store::SQLITE ? 0 : 1];
  if (!held) held = std::make_unique<DashboardServer>(store);
  return *held;
}

// Entries may carry their own query parameters; route_path() adds the version and register_all()
// cuts the query from the name. BM_UploadsBesideDashboard picks its route by index 7, so a change
// of order here changes what it measures.
const char* const ROUTES[] = {"monster_stats",
                              "trainer_stats",
                              "trinket_stats",
                              "event_stats",
                              "monster_run_stats",
                              "power_stats",
                              "combo_stats?kind=species&min_count=25",
                              "outlier_stats?selection=ratio&k_pct=130&max_ms=3000&min_cohort=20&limit=200"};

// Joins the version with ? or &, depending on whether the route already has a query. With version
// 28, power_stats ends in power_stats?version=28, while combo_stats?kind=species&min_count=25 gets
// &version=28.
std::string route_path(const std::string& route, int64_t version) {
  return "/api/dashboard/" + route + (route.find('?') == std::string::npos ? "?" : "&") +
         "version=" + std::to_string(version);
}

void BM_DashboardRoute(benchmark::State& state, Store store, const char* route) {
  DashboardServer& srv = server_for(store);
  if (!srv.ready()) {
    state.SkipWithError("the server did not start (no PostgreSQL?)");
    return;
  }
  httplib::Client client("127.0.0.1", srv.port());
  client.set_read_timeout(120, 0);
  const std::string path = route_path(route, BALANCE_VERSION);
  int64_t peak = 0, bytes = 0;
  for (auto _ : state) {
    // The peak is reset and the resident size read before the request, so that the difference
    // afterwards is the rise during this request and not the mark left by filling the store or by
    // an earlier route.
    srv.child().reset_peak();
    const int64_t before = srv.child().resident_kib();
    const auto answer = client.Get(path, {{"Authorization", "Bearer " + srv.admin()}});
    if (!answer || answer->status != 200) {
      state.SkipWithError("the route did not answer 200");
      return;
    }
    // Keeps the largest rise of all iterations, whereas bytes keeps the size of the last answer.
    peak = std::max(peak, srv.child().peak_kib() - before);
    bytes = static_cast<int64_t>(answer->body.size());
  }
  state.counters["peak_rss_mb"] = static_cast<double>(peak) / 1024.0;
  state.counters["answer_kb"] = static_cast<double>(bytes) / 1024.0;
}

// Battle uploads from eight players for two seconds, alone or while the
// heaviest dashboard route is asked again and again.
void BM_UploadsBesideDashboard(benchmark::State& state, Store store, bool with_dashboard) {
  DashboardServer& srv = server_for(store);
  if (!srv.ready()) {
    state.SkipWithError("the server did not start (no PostgreSQL?)");
    return;
  }
  constexpr int PLAYERS = 8;
  std::vector<std::string> tokens;
  for (int p = 0; p < PLAYERS; ++p) {
    httplib::Client client("127.0.0.1", srv.port());
    // The flag becomes 0 or 1 in the id, so the run alone and the run beside the dashboard use
    // separate accounts on the server they share. The upload threads build the same text again,
    // and the two expressions must stay equal.
    const std::string user_id = "bench_uploader_" + std::to_string(p) + "_" + std::to_string(with_dashboard);
    // The prefix and the first 20 of the 32 hex digits make a name of 22 characters.
    const std::string name = "u_" + md5_hex(user_id).substr(0, 20);
    // The answer is not examined, because the sign-in below decides: an account that already
    // exists with this password serves just as well.
    client.Post("/api/collections/users/records",
                to_json(Dict{{"username", name}, {"password", "bench password"}, {"passwordConfirm", "bench password"}}),
                "application/json");
    auto signed_in = client.Post("/api/collections/users/auth-with-password",
                                 to_json(Dict{{"identity", name}, {"password", "bench password"}}), "application/json");
    Dict body;
    if (!signed_in || !parse_json(signed_in->body, body)) {
      state.SkipWithError("could not sign in");
      return;
    }
    tokens.push_back(dict_str(body, "token"));
  }
  const Dict team_data = bench::playable_team_data();
  for (auto _ : state) {
    // These live for one pass and are captured by reference, so all threads must be joined before
    // the pass ends. The player index p is captured by value, since the loop goes on changing it.
    std::atomic<bool> stop{false};
    std::atomic<int64_t> uploads{0}, refused{0}, dashboards{0}, busy{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < PLAYERS; ++p)
      threads.emplace_back([&, p] {
        httplib::Client client("127.0.0.1", srv.port());
        client.set_keep_alive(true);
        const std::string user_id = "bench_uploader_" + std::to_string(p) + "_" + std::to_string(with_dashboard);
        for (int i = 0; !stop; ++i) {
          // Each player counts its own battles, and 20 rounds make a run: i = 45 is round 6 of
          // run_2.
          Dict team{{"user_id", user_id},  {"round", 1 + i % 20},  {"mmr", 1200},
                    {"ranked", false},     {"won", i % 2 == 0},    {"is_endless", false},
                    {"version", BALANCE_VERSION}, {"set_id", "starter"},
                    {"run_id", "run_" + std::to_string(i / 20)}, {"team_data", team_data}};
          Dict upload{{"ranked", false}, {"team", team}, {"stats", Dict()}, {"run_id", dict_str(team, "run_id")}};
          auto answer = client.Post("/api/kelvari/battle-upload", {{"Authorization", "Bearer " + tokens[p]}},
                                    to_json(upload), "application/json");
          if (answer && answer->status == 200)
            ++uploads;
          else
            ++refused;
        }
      });
    if (with_dashboard)
      threads.emplace_back([&] {
        httplib::Client client("127.0.0.1", srv.port());
        client.set_read_timeout(120, 0);
        const std::string path = route_path(ROUTES[7], BALANCE_VERSION);
        // Asks again as soon as an answer arrives. A 503 is counted apart as busy, and any other
        // failure enters neither counter.
        while (!stop) {
          auto answer = client.Get(path, {{"Authorization", "Bearer " + srv.admin()}});
          if (answer && answer->status == 200) ++dashboards;
          if (answer && answer->status == 503) ++busy;
        }
      });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // The uploads are counted only after the join, so requests in flight when the flag is set
    // still add to the total. The rate divides by the two-second window: 3000 uploads give 1500
    // per second.
    stop = true;
    for (std::thread& t : threads) t.join();
    state.counters["uploads_per_s"] = static_cast<double>(uploads) / 2.0;
    state.counters["dashboard_answers"] = static_cast<double>(dashboards);
    state.counters["dashboard_busy"] = static_cast<double>(busy);
    // A single refused or unanswered upload fails the measurement, because a rate that mixes in
    // quick refusals would not show the cost of storing battles.
    if (uploads == 0 || refused > 0) state.SkipWithError("the server refused uploads");
  }
}

// Registers eight routes and two upload runs per store, 20 benchmarks in all. The routes come
// before the uploads of the same store, so in registration order they are measured before those
// uploads add rows.
void register_all() {
  for (Store store : {Store::SQLITE, Store::POSTGRESQL}) {
    const std::string name = store == Store::SQLITE ? "sqlite" : "postgresql";
    for (const char* route : ROUTES) {
      // Drops the query from the name: combo_stats with its parameters becomes
      // BM_DashboardRoute/combo_stats/sqlite. Without a ? the search returns npos and substr keeps
      // the whole route.
      const std::string label = std::string(route).substr(0, std::string(route).find('?'));
      benchmark::RegisterBenchmark(("BM_DashboardRoute/" + label + "/" + name).c_str(), BM_DashboardRoute, store,
                                   route)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(3)
          ->UseRealTime();
    }
    for (bool with : {false, true})
      benchmark::RegisterBenchmark(
          ("BM_UploadsBesideDashboard/" + name + (with ? "/with_dashboard" : "/alone")).c_str(),
          BM_UploadsBesideDashboard, store, with)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1)
          ->UseRealTime();
  }
}

// Initializing this constant runs register_all() before main, so the names are known when the
// library selects what to run. The comma expression only supplies a value to store. No server
// starts here; that waits for the first server_for() call.
const bool registered = (register_all(), true);

}  // namespace
