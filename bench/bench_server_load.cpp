// Load on the backend over loopback: 100 keep-alive connections hammer one
// route for two seconds. The server runs in a child process held to four
// cores, so that its CPU time can be read apart from the load client's;
// "req_per_s_per_core" is requests per second of server CPU time, the figure
// that says how far one core goes. The access log stays on (to /dev/null).
// Each route runs on the embedded store and on PostgreSQL (a throwaway
// cluster with fsync and synchronous_commit on); on PostgreSQL the CPU of the
// database's processes counts as the server's too.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/log.h"
#include "game/database/balance_version.h"
#include "game/online/live_ladder_filters.h"
#include "game/run/run_data.h"
#include "server/auth_crypto.h"
#include "server/bundle_publisher.h"
#include "server/http_server.h"
#include "server/pool_index.h"
#include "server/server_config.h"

#include "child_server.h"

namespace {

using namespace kelvari;
constexpr int CONNECTIONS = 100;
// The measured window; KELVARI_BENCH_SECONDS stretches it for a profiler.
double window_seconds() {
  const char* asked = std::getenv("KELVARI_BENCH_SECONDS");
  const double seconds = asked ? std::atof(asked) : 0.0;
  return seconds > 0 ? seconds : 2.0;
}
// The server is held to this many cores, so that its figures do not depend on
// how many the machine has free for it.
constexpr int SERVER_CORES = 4;

// How many clients come at once and how many cores the server has for them.
struct LoadShape {
  int connections = CONNECTIONS;
  int cores = SERVER_CORES;
};

using bench::ChildServer;
using bench::Store;

// A PostgreSQL table just filled in bulk, vacuumed and given its statistics
// as a live database's tables have them.
void vacuum_after_bulk_load(server::KelvariServer& srv, const std::string& table) {
  if (srv.config().storage_kind != "postgresql") return;
  PGconn* connection = PQconnectdb(srv.config().postgres.c_str());
  PQclear(PQexec(connection, ("VACUUM ANALYZE " + table).c_str()));
  PQfinish(connection);
}

// Boards spread as prepare() spreads them, without the HTTP round trips,
// each with a full board of six as the game uploads them.
// `read_since`: the server has read the pool whole since (as it does every
// few minutes, and at start), as a server in service has.
bool fill_boards(server::KelvariServer& srv, int rows, bool read_since = true) {
  const server::CollectionSpec* teams = srv.schema().find("teams");
  if (!teams) return false;
  std::string stamp = server::RecordApi::timestamp_now();
  Dict board = Dict::array();
  for (int slot = 0; slot < 6; ++slot)
    board.push_back(Dict{{"species_id", "magmite"},
                         {"level", 2},
                         {"is_shiny", false},
                         {"item_id", "ember_charm"},
                         {"buffs", Dict{{"attack", 3}, {"health", 5}}},
                         {"blackboard", Dict::object()},
                         {"slot", slot}});
  for (int start = 0; start < rows; start += 1000) {
    auto status = srv.store().transact([&](server::RecordStore& unit) {
      for (int i = start; i < std::min(rows, start + 1000); ++i) {
        Dict row = {{"id", server::random_id()},
                    {"created", stamp},
                    {"updated", stamp},
                    {"user_id", "bench_other"},
                    {"round", 1 + i % 20},
                    {"mmr", (i * 37) % 3000},
                    {"version", 28},
                    {"set_id", "starter"},
                    {"team_data", {{"trainer_id", "lass"},
                                   {"trinket_ids", Dict::array({"lucky_coin", "old_map"})},
                                   {"run_blackboard", Dict::object()},
                                   {"wins", i % 10},
                                   {"lives_lost", 1},
                                   {"board", board}}}};
        if (auto s = unit.insert(*teams, row); s != server::StoreStatus::OK) return s;
      }
      return server::StoreStatus::OK;
    });
    if (status != server::StoreStatus::OK) return false;
  }
  // A pool this large was written long before it is read: the bulk load's
  // first vacuum and the marks its first readers leave on every row are paid
  // here, not inside the measured window.
  vacuum_after_bulk_load(srv, "teams");
  if (auto* indexed = dynamic_cast<server::IndexedStore*>(&srv.store()); indexed && read_since)
    return indexed->refresh(true) == server::StoreStatus::OK;
  return true;
}

struct Setup {
  std::string token;
  std::string save_id;
};

httplib::Headers auth_headers(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

Setup prepare(int port, int team_rows) {
  httplib::Client client("127.0.0.1", port);
  Setup out;
  std::string user = "u_" + md5_hex("bench_player").substr(0, 20);
  Dict account = {{"username", user}, {"password", "bench password"}, {"passwordConfirm", "bench password"}};
  client.Post("/api/collections/users/records", to_json(account), "application/json");
  auto signed_in = client.Post("/api/collections/users/auth-with-password",
                               to_json(Dict{{"identity", user}, {"password", "bench password"}}), "application/json");
  Dict body;
  if (!signed_in || !parse_json(signed_in->body, body)) return out;
  out.token = dict_str(body, "token");
  Dict save = {{"user_id", "bench_player"}, {"run_data", {{"round", 7}, {"wins", 4}, {"board", Dict::array()}}}};
  auto made = client.Post("/api/collections/saves/records", auth_headers(out.token), to_json(save), "application/json");
  if (made && parse_json(made->body, body)) out.save_id = dict_str(body, "id");

  // Boards for the filtered list: rounds 1 to 20, MMRs spread over 0..3000.
  std::vector<std::thread> writers;
  for (int w = 0; w < 8; ++w) {
    writers.emplace_back([&, w] {
      httplib::Client c("127.0.0.1", port);
      for (int i = w; i < team_rows; i += 8) {
        Dict row = {{"user_id", "bench_player"}, {"round", 1 + i % 20},
                    {"mmr", (i * 37) % 3000},    {"version", 28},
                    {"set_id", "starter"},       {"team_data", {{"trainer_id", "ace"}, {"wins", i % 10}}}};
        c.Post("/api/collections/teams/records", auth_headers(out.token), to_json(row), "application/json");
      }
    });
  }
  for (auto& t : writers) t.join();
  return out;
}

using Request = std::function<httplib::Result(httplib::Client&, const Setup&)>;
// A connection's own setup (its account, sign-in, first row), run before the
// measured window: a hundred password hashes are not the route's cost.
// Answers whether the connection is ready; it is asked again until it is.
using Warmup = std::function<bool(httplib::Client&, const Setup&)>;

// Each connection tries its setup this often before it is counted as failed.
constexpr int WARMUP_ATTEMPTS = 200;

void run_load(benchmark::State& state, Store store, const Request& request, int team_rows = 0, int bulk_rows = 0,
              std::function<bool(server::KelvariServer&)> fill = {}, bool pool_index = true,
              const Warmup& warmup = {}, LoadShape shape = {}) {
  ChildServer child({store, shape.cores,
                     [pool_index, shape](server::ServerConfig& config) {
                       config.io_threads = shape.cores;
                       config.threads = 16;
                       // false: the pools' random lists go to the database, as
                       // before they were answered from memory.
                       config.pool_index = pool_index;
                     },
                     // Boards written straight into the store a thousand to a unit of
                     // work, then `fill`'s rows, then the bundles published once before
                     // the load (in service their timer rebuilds them every ten minutes).
                     [bulk_rows, fill = std::move(fill)](server::KelvariServer& srv) {
                       if (bulk_rows > 0 && !fill_boards(srv, bulk_rows)) return false;
                       if (fill && !fill(srv)) return false;
                       std::string why;
                       return srv.bundles().rebuild(why);
                     }});
  if (child.port() == 0) {
    state.SkipWithError("the server did not start");
    return;
  }
  Setup setup = prepare(child.port(), team_rows);
  if (setup.token.empty()) {
    state.SkipWithError("could not sign in");
    return;
  }
  for (auto _ : state) {
    std::atomic<int64_t> done{0}, failed{0};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false}, stop{false};
    std::vector<std::thread> clients;
    // Every answer's wait, the first on each connection (its connect) included.
    std::vector<std::vector<float>> waits(static_cast<size_t>(shape.connections));
    for (int i = 0; i < shape.connections; ++i) {
      clients.emplace_back([&, i] {
        httplib::Client client("127.0.0.1", child.port());
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        client.set_default_headers(auth_headers(setup.token));
        bool prepared = !warmup;
        for (int attempt = 0; !prepared && attempt < WARMUP_ATTEMPTS; ++attempt) {
          prepared = warmup(client, setup);
          if (!prepared) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!prepared) failed.fetch_add(1, std::memory_order_relaxed);
        ready.fetch_add(1);
        while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (prepared && !stop.load(std::memory_order_relaxed)) {
          auto asked = std::chrono::steady_clock::now();
          auto res = request(client, setup);
          waits[i].push_back(
              std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - asked).count());
          if (res && res->status < 300)
            done.fetch_add(1, std::memory_order_relaxed);
          else
            failed.fetch_add(1, std::memory_order_relaxed);
        }
      });
    }
    while (ready.load() < shape.connections) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Let the server's queues drain from the setup before reading its clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double cpu_before = child.cpu_seconds();
    std::map<int, double> database_before = child.database_cpu();
    auto start = std::chrono::steady_clock::now();
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(window_seconds()));
    stop = true;
    for (auto& t : clients) t.join();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpu = child.cpu_seconds() - cpu_before;
    double database = 0;
    for (const auto& [pid, seconds] : child.database_cpu()) {
      auto before = database_before.find(pid);
      database += seconds - (before == database_before.end() ? 0.0 : before->second);
    }
    cpu += database;
    state.SetIterationTime(wall);
    state.counters["req_per_s"] = static_cast<double>(done) / wall;
    state.counters["req_per_s_per_core"] = cpu > 0 ? static_cast<double>(done) / cpu : 0.0;
    state.counters["server_cores"] = cpu / wall;
    state.counters["database_cores"] = database / wall;
    state.counters["failed"] = static_cast<double>(failed);
    std::vector<float> all;
    for (const auto& list : waits) all.insert(all.end(), list.begin(), list.end());
    if (!all.empty()) {
      auto p99 = all.begin() + static_cast<std::ptrdiff_t>(all.size() * 99 / 100);
      std::nth_element(all.begin(), p99, all.end());
      state.counters["p99_ms"] = *p99;
      state.counters["max_ms"] = *std::max_element(all.begin(), all.end());
    }
  }
}

// Five random boards of one round and rating window, as a round's draw asks.
std::string window_draw_path() {
  return "/api/collections/teams/records?filter=" +
         httplib::detail::encode_query_param(
             "(round=7 && version=28 && set_id='starter' && mmr>=900 && mmr<=1500 && "
             "user_id!='someone_else')") +
         "&sort=@random&perPage=5&skipTotal=1";
}

void BM_ServerGetOne(benchmark::State& state, Store store) {
  run_load(state, store, [](httplib::Client& c, const Setup& setup) {
    return c.Get(("/api/collections/saves/records/" + setup.save_id).c_str());
  });
}

void BM_ServerFilteredList(benchmark::State& state, Store store) {
  const std::string path = window_draw_path();
  run_load(
      state, store, [path](httplib::Client& c, const Setup&) { return c.Get(path.c_str()); }, 4000);
}

// The same list over 100,000 boards: the random window must not sort them.
void filtered_list_100k(benchmark::State& state, Store store, bool pool_index) {
  const std::string path = window_draw_path();
  run_load(
      state, store, [path](httplib::Client& c, const Setup&) { return c.Get(path.c_str()); }, 0, 100000, {},
      pool_index);
}
void BM_ServerFilteredList100k(benchmark::State& state, Store store) { filtered_list_100k(state, store, true); }
// A thousand players arriving at once on one core, each drawing again as soon
// as it has its answer: the draws answered on the I/O thread must leave it
// room to take the newcomers, or their first draw waits for seconds.
void BM_ServerDrawCrowd100k(benchmark::State& state, Store store) {
  const std::string path = window_draw_path();
  run_load(
      state, store, [path](httplib::Client& c, const Setup&) { return c.Get(path.c_str()); }, 0, 100000, {}, true,
      {}, LoadShape{1000, 1});
}
void BM_ServerFilteredList100kFromDatabase(benchmark::State& state, Store store) {
  filtered_list_100k(state, store, false);
}

// One rung of the live opponent ladder over 100,000 boards: every clause the
// game sends for a ranked band (set rule with its legacy branch, rematch guard,
// version floor), five random rows. The rungs go round every round and four
// rating bands, so that the draws meet the whole pool as players' draws do;
// or (`one_rung`) every draw is the same rung, as a crowd at one round and
// rating draws it.
// `just_written`: the boards were all written by this server since it last
// read the pool whole, so that only the draws bring their rows into memory.
void live_ladder_query_100k(benchmark::State& state, Store store, bool pool_index, bool one_rung = false,
                            bool just_written = false) {
  namespace live = online::live;
  auto run = RunData::create_new();
  run->active_set_id = "starter";
  run->faced_user_ids = {"someone_else"};
  std::vector<int> rounds{7}, bands{1200};
  if (!one_rung) {
    rounds.clear();
    for (int round = 1; round <= 20; ++round) rounds.push_back(round);
    bands = {600, 1200, 1800, 2400};
  }
  auto paths = std::make_shared<std::vector<std::string>>();
  for (int round : rounds)
    for (int mmr : bands) {
      const std::string filter = live::all_of(
          {live::round_clause(round), live::window_clause(mmr, 500), live::not_player_clause("bench_player"),
           live::humans_clause(), live::not_quarantined_clause(), live::tier_clause("gold"),
           live::endless_clause(run.get()), live::set_clause(run.get()), live::faced_strict_clause(*run),
           live::version_clause(live::VersionMode::FLOOR)});
      paths->push_back("/api/collections/teams/records?filter=" + httplib::detail::encode_query_param(filter) +
                       "&sort=@random&perPage=5&skipTotal=1");
    }
  static std::atomic<size_t> connections{0};
  run_load(
      state, store,
      [paths](httplib::Client& c, const Setup&) {
        // Connections start on rungs apart, so that each rung is drawn by a few at a time.
        thread_local size_t next = connections.fetch_add(7);
        return c.Get((*paths)[next++ % paths->size()].c_str());
      },
      0, just_written ? 0 : 100000,
      just_written ? [](server::KelvariServer& srv) { return fill_boards(srv, 100000, false); }
                   : std::function<bool(server::KelvariServer&)>{},
      pool_index);
}
void BM_ServerLiveLadderQuery100k(benchmark::State& state, Store store) { live_ladder_query_100k(state, store, true); }
void BM_ServerLiveLadderQuery100kJustWritten(benchmark::State& state, Store store) {
  live_ladder_query_100k(state, store, true, false, true);
}
void BM_ServerLiveLadderOneRung100k(benchmark::State& state, Store store) {
  live_ladder_query_100k(state, store, true, true);
}
void BM_ServerLiveLadderQuery100kFromDatabase(benchmark::State& state, Store store) {
  live_ladder_query_100k(state, store, false);
}

void BM_ServerCreateRecord(benchmark::State& state, Store store) {
  const std::string body = to_json(Dict{{"user_id", "bench_player"},
                                        {"round", 3},
                                        {"mmr", 1200},
                                        {"version", 28},
                                        {"set_id", "starter"},
                                        {"team_data", {{"trainer_id", "ace"}, {"wins", 2}}}});
  run_load(state, store, [body](httplib::Client& c, const Setup&) {
    return c.Post("/api/collections/teams/records", body, "application/json");
  });
}

// Makes the account of a connection's own player and signs the connection in
// with it. A hundred sign-ins at once overflow the password hashing queue
// (503): the caller tries again after a pause, never writing without a token.
// It signs in only once the account exists: a sign-in to an account whose
// creation was turned away is a failed sign-in, and after twenty of those
// the address is locked out (429) and every later connection fails.
bool sign_in_own_player(httplib::Client& c, const std::string& user_id) {
  const std::string name = "u_" + md5_hex(user_id).substr(0, 20);
  auto made =
      c.Post("/api/collections/users/records",
             to_json(Dict{{"username", name}, {"password", "bench password"}, {"passwordConfirm", "bench password"}}),
             "application/json");
  // Made now, or by an earlier attempt (its name is taken).
  const bool exists = made && (made->status == 200 || (made->status == 400 &&
                                                        made->body.find("validation_not_unique") != std::string::npos));
  if (!exists) return false;
  auto signed_in = c.Post("/api/collections/users/auth-with-password",
                          to_json(Dict{{"identity", name}, {"password", "bench password"}}), "application/json");
  Dict answer;
  if (!signed_in || signed_in->status != 200 || !parse_json(signed_in->body, answer) ||
      dict_str(answer, "token").empty())
    return false;
  c.set_default_headers(auth_headers(dict_str(answer, "token")));
  return true;
}

// A refresh retires the token it replaces, and one account's refreshes end
// each other's tokens: each connection refreshes its own player's token with
// the one its last refresh gave it.
void BM_ServerAuthRefresh(benchmark::State& state, Store store) {
  static std::atomic<int> players{0};
  run_load(
      state, store,
      [](httplib::Client& c, const Setup&) {
        auto res = c.Post("/api/collections/users/auth-refresh", "", "application/json");
        Dict answer;
        if (res && res->status == 200 && parse_json(res->body, answer))
          c.set_default_headers(auth_headers(dict_str(answer, "token")));
        return res;
      },
      0, 0, {}, true,
      [](httplib::Client& c, const Setup&) {
        thread_local const std::string user_id = "bench_refresher_" + std::to_string(players.fetch_add(1));
        return sign_in_own_player(c, user_id);
      });
}

// Live runs' saves written again and again by their sessions, as the game
// writes them at every checkpoint: one player per connection, each PATCH
// through the save guard's checks (session, rewind, numbers, the run's ledger
// snapshot) and the salts, in one unit of work. A connection's setup makes
// its player's account and save row.
// The setup and the request are two functions sharing each connection's
// player, so its state is a per-thread value both can name, here.
struct Saver {
  std::string user_id;
  std::string path;
  std::string body() const {
    return to_json(Dict{{"user_id", user_id},
                        {"run_data",
                         {{"run_id", "run-" + user_id},
                          {"round", 7},
                          {"wins", 4},
                          {"lives", 5},
                          {"save_seq", 12},
                          {"match_request_for", "run-" + user_id + ":7"},
                          {"board", Dict::array()}}},
                        {"session_id", "1767225600-0badc0de"}});
  }
};
thread_local Saver saver;

void BM_ServerGuardedSavePatch(benchmark::State& state, Store store) {
  static std::atomic<int> players{0};
  run_load(
      state, store,
      [](httplib::Client& c, const Setup&) { return c.Patch(saver.path.c_str(), saver.body(), "application/json"); }, 0,
      0, {}, true,
      [](httplib::Client& c, const Setup&) {
        if (saver.user_id.empty()) saver.user_id = "bench_saver_" + std::to_string(players.fetch_add(1));
        if (!sign_in_own_player(c, saver.user_id)) return false;
        auto made = c.Post("/api/collections/saves/records", saver.body(), "application/json");
        Dict answer;
        if (!made || made->status != 200 || !parse_json(made->body, answer)) return false;
        saver.path = "/api/collections/saves/records/" + dict_str(answer, "id");
        return true;
      });
}

// Ledger writes of many runs at once, each carrying two new trail entries
// that the server appends to the run's history by index. A connection's
// setup writes its run's first entries.
thread_local std::string ledger_path;
thread_local int64_t ledger_end = 0;

void BM_ServerLedgerPatch(benchmark::State& state, Store store) {
  static std::atomic<int> runs{0};
  auto body = [] {
    Dict trail = Dict::array();
    for (int i = 0; i < 2; ++i) trail.push_back(Dict{{"q", ledger_end + i}, {"g", 3}, {"b", "buy"}});
    ledger_end += 2;
    return Dict{{"user_id", "bench_player"}, {"round", 5}, {"wins", 2}, {"lives", 4}, {"gold", 7}, {"trail", trail},
                {"trail_end", ledger_end}};
  };
  run_load(
      state, store,
      [body](httplib::Client& c, const Setup&) {
        return c.Patch(ledger_path.c_str(), to_json(body()), "application/json");
      },
      0, 0, {}, true,
      [body](httplib::Client& c, const Setup&) {
        ledger_end = 0;
        Dict first = body();
        first["run_id"] = "bench-ledger-" + std::to_string(runs.fetch_add(1));
        auto made = c.Post("/api/collections/run_ledger/records", to_json(first), "application/json");
        Dict answer;
        if (!made || made->status != 200 || !parse_json(made->body, answer)) return false;
        ledger_path = "/api/collections/run_ledger/records/" + dict_str(answer, "id");
        return true;
      });
}

// The read of the game's run load: the player's save rows by user id.
void BM_ServerLoadRun(benchmark::State& state, Store store) {
  const std::string path =
      "/api/collections/saves/records?filter=" + httplib::detail::encode_query_param("user_id='bench_player'");
  run_load(state, store, [path](httplib::Client& c, const Setup&) { return c.Get(path.c_str()); });
}

// Ranked settlements with their checks, less the battles fought again
// (BM_ServerProveRankedRun): each connection is a player of its own (account
// and profile made on its first request), settling a new ranked run per
// request. The runs were begun offline and claim no battle and no win (the
// one ranked run the server rates without fighting), so the record's trail
// is what the checks read (after looking for the run's ledger); the server
// rates the run from its stored profile and writes the profile and the
// settled run in one unit of work.
thread_local std::string settler_id;
thread_local int settler_runs = 0;

void BM_ServerSettleRun(benchmark::State& state, Store store) {
  static std::atomic<int> players{0};
  static const Dict trail = [] {
    const Dict snapshot{{"q", 1}, {"g", 3}, {"b", Dict::array()}, {"tc", 1}, {"t6", 0}};
    const Dict round{{"round", 1},
                     {"wins", 0},
                     {"lives", 3},
                     {"start", snapshot},
                     {"actions", Dict::array({snapshot, snapshot, snapshot})}};
    return Dict{{"rounds", Dict::array({round})}};
  }();
  run_load(
      state, store,
      [](httplib::Client& c, const Setup&) {
        const std::string run_id = settler_id + "-" + std::to_string(settler_runs++);
        const Dict record{{"run_id", run_id},
                          {"is_ranked", true},
                          {"set_id", "starter"},
                          {"trainer_id", "lass"},
                          {"total_wins", 0},
                          {"lives", 3},
                          {"round", 1},
                          {"outcome", "lost"},
                          {"faced_opponent_mmrs", Dict::array()},
                          {"season_number", 0},
                          {"match_entry", Dict{{"run_id", run_id}, {"team", Dict::array()}}},
                          {"trail", trail}};
        return c.Post("/api/kelvari/settle-run", to_json(Dict{{"record", record}, {"version", BALANCE_VERSION}}),
                      "application/json");
      },
      0, 0, {}, true,
      [](httplib::Client& c, const Setup&) {
        if (settler_id.empty()) settler_id = "bench_settler_" + std::to_string(players.fetch_add(1));
        if (!sign_in_own_player(c, settler_id)) return false;
        auto made = c.Post("/api/collections/player_profiles/records",
                           to_json(Dict{{"user_id", settler_id}, {"user_data", Dict::object()}}), "application/json");
        if (made && made->status == 200) return true;
        // A profile left by an attempt whose answer was lost is as good.
        auto listed = c.Get(("/api/collections/player_profiles/records?filter=" +
                             httplib::detail::encode_query_param("user_id='" + settler_id + "'"))
                                .c_str());
        Dict answer;
        return listed && listed->status == 200 && parse_json(listed->body, answer) &&
               dict_int(answer, "totalItems") > 0;
      });
}

// Battle uploads, each a new round of the connection's own run: the board is
// checked, the player's profile read, the run's ledger and disputes looked up,
// and the pool row, the statistics row and the upload's mark written in one
// durable unit of work.
void BM_ServerBattleUpload(benchmark::State& state, Store store) {
  static std::atomic<int> connections{0};
  const Dict team_data = bench::playable_team_data();
  run_load(state, store, [team_data](httplib::Client& c, const Setup&) {
    thread_local std::string run_id = "bench-run-" + std::to_string(connections.fetch_add(1));
    thread_local int round = 0;
    ++round;
    const Dict team{{"user_id", "bench_player"},
                    {"round", round},
                    {"mmr", 1500},
                    {"ranked", true},
                    {"rank_tier", "gold"},
                    {"won", true},
                    {"is_endless", false},
                    {"version", BALANCE_VERSION},
                    {"set_id", "starter"},
                    {"run_id", run_id},
                    {"team_data", team_data},
                    {"power_level", 10.0}};
    const Dict stats{{"round", round},
                     {"mmr", 1500},
                     {"won", true},
                     {"is_endless", false},
                     {"version", BALANCE_VERSION},
                     {"set_id", "starter"},
                     {"team_data", team_data},
                     {"mode", "ranked"}};
    return c.Post("/api/kelvari/battle-upload",
                  to_json(Dict{{"ranked", true}, {"team", team}, {"stats", stats}, {"run_id", run_id}}),
                  "application/json");
  });
}

// 50,000 profiles, a tenth of them masters (some shadowed), and the bench
// player's own master profile in the middle of the ladder.
bool fill_profiles(server::KelvariServer& srv) {
  constexpr int PROFILES = 50000;
  const server::CollectionSpec* profiles = srv.schema().find("player_profiles");
  const server::CollectionSpec* users = srv.schema().find("users");
  if (!profiles || !users) return false;
  const std::string name = "u_" + md5_hex("bench_player").substr(0, 20);
  server::ApiRequest made;
  made.body = to_json(Dict{{"username", name}, {"password", "bench password"}, {"passwordConfirm", "bench password"}});
  if (srv.api().create("users", made).status != 200) return false;
  Dict account;
  if (srv.store().find_by(*users, "username", name, account) != server::StoreStatus::OK) return false;
  const std::string stamp = server::RecordApi::timestamp_now();
  auto profile = [&](const std::string& user_id, const std::string& owner, const std::string& tier, int mmr,
                     bool shadowed) {
    return Dict{{"id", server::random_id()},
                {"created", stamp},
                {"updated", stamp},
                {"owner", owner},
                {"user_id", user_id},
                {"user_data", Dict{{"display_name", "Player " + user_id}, {"ranked_mmr", mmr}, {"runs_won", 4}}},
                {"rank_tier", tier},
                {"ranked_mmr", mmr},
                {"shadowed", shadowed}};
  };
  for (int start = 0; start < PROFILES; start += 1000) {
    auto status = srv.store().transact([&](server::RecordStore& unit) {
      for (int i = start; i < std::min(PROFILES, start + 1000); ++i) {
        const bool master = i % 10 == 0;
        const int mmr = master ? 2000 + (i * 7) % 1500 : 800 + (i * 13) % 1200;
        const Dict row = profile("bench_" + std::to_string(i), server::random_id(), master ? "master" : "gold", mmr,
                                 master && i % 50 == 0);
        if (auto s = unit.insert(*profiles, row); s != server::StoreStatus::OK) return s;
      }
      return server::StoreStatus::OK;
    });
    if (status != server::StoreStatus::OK) return false;
  }
  if (srv.store().insert(*profiles, profile("bench_player", dict_str(account, "id"), "master", 2700, false)) !=
      server::StoreStatus::OK)
    return false;
  // A live database has statistics of its tables; without them, just after
  // the bulk load, the planner would walk the whole table for one owner.
  vacuum_after_bulk_load(srv, "player_profiles");
  return true;
}

void BM_ServerMasterRank(benchmark::State& state, Store store) {
  run_load(
      state, store, [](httplib::Client& c, const Setup&) { return c.Get("/api/rank/master"); }, 0, 0, fill_profiles);
}

void BM_ServerMasterLeaderboard(benchmark::State& state, Store store) {
  run_load(
      state, store, [](httplib::Client& c, const Setup&) { return c.Get("/api/leaderboard/master"); }, 0, 0,
      fill_profiles);
}

// Each load runs once for a fixed time on each store; the timing is the run's own.
#define KELVARI_SERVER_LOAD(bench)                                                                                \
  BENCHMARK_CAPTURE(bench, sqlite, Store::SQLITE)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(bench, postgresql, Store::POSTGRESQL)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)

KELVARI_SERVER_LOAD(BM_ServerAuthRefresh);
KELVARI_SERVER_LOAD(BM_ServerGetOne);
KELVARI_SERVER_LOAD(BM_ServerFilteredList);
KELVARI_SERVER_LOAD(BM_ServerFilteredList100k);
KELVARI_SERVER_LOAD(BM_ServerDrawCrowd100k);
KELVARI_SERVER_LOAD(BM_ServerFilteredList100kFromDatabase);
KELVARI_SERVER_LOAD(BM_ServerLiveLadderQuery100k);
KELVARI_SERVER_LOAD(BM_ServerLiveLadderQuery100kJustWritten);
KELVARI_SERVER_LOAD(BM_ServerLiveLadderOneRung100k);
KELVARI_SERVER_LOAD(BM_ServerLiveLadderQuery100kFromDatabase);
KELVARI_SERVER_LOAD(BM_ServerCreateRecord);
KELVARI_SERVER_LOAD(BM_ServerGuardedSavePatch);
KELVARI_SERVER_LOAD(BM_ServerLedgerPatch);
KELVARI_SERVER_LOAD(BM_ServerLoadRun);
KELVARI_SERVER_LOAD(BM_ServerSettleRun);
KELVARI_SERVER_LOAD(BM_ServerBattleUpload);
KELVARI_SERVER_LOAD(BM_ServerMasterRank);
KELVARI_SERVER_LOAD(BM_ServerMasterLeaderboard);

}  // namespace
