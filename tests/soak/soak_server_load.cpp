// Long loads on the server over loopback: the live opponent ladder's random
// list over 100,000 boards, from 100 and then 1,000 kept-alive connections
// for ten minutes each, with no failed request and the 99th percentile
// answer under 50 ms. Each connection asks every 200 ms, as a crowd of
// players does (KELVARI_SOAK_PACE_MS; 0: as fast as answered, where the
// answer time only measures the queue: connections over throughput).
// KELVARI_SOAK_SECONDS sets each phase's length (a few seconds for a local
// check).

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

#include "game/online/live_ladder_filters.h"
#include "game/run/run_data.h"
#include "server/auth_crypto.h"
#include "server/server_fixture.h"

namespace kelvari::testkit {
namespace {

constexpr int BOARDS = 100000;
constexpr double P99_LIMIT_MS = 50.0;

double phase_seconds() {
  const char* text = std::getenv("KELVARI_SOAK_SECONDS");
  const double seconds = text ? std::atof(text) : 0.0;
  return seconds > 0 ? seconds : 600.0;
}

std::chrono::milliseconds pace() {
  const char* text = std::getenv("KELVARI_SOAK_PACE_MS");
  return std::chrono::milliseconds(text ? std::atoi(text) : 200);
}

// Both ends of every connection live in this process.
void allow_files(rlim_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted) return;
  limit.rlim_cur = std::min(wanted, limit.rlim_max);
  setrlimit(RLIMIT_NOFILE, &limit);
}

bool fill_boards(server::KelvariServer& srv) {
  const server::CollectionSpec* teams = srv.schema().find("teams");
  if (!teams) return false;
  const std::string stamp = server::RecordApi::timestamp_now();
  for (int start = 0; start < BOARDS; start += 1000) {
    auto status = srv.store().transact([&](server::RecordStore& unit) {
      for (int i = start; i < std::min(BOARDS, start + 1000); ++i) {
        Dict row = {{"id", server::random_id()},
                    {"created", stamp},
                    {"updated", stamp},
                    {"user_id", i % 10 == 0 ? "bot_soak_" + std::to_string(i % 50) : "u_soak_" + std::to_string(i)},
                    {"round", 1 + i % 20},
                    {"mmr", (i * 37) % 3000},
                    {"version", 27 + i % 2},
                    {"set_id", "starter"},
                    {"rank_tier", i % 7 == 0 ? "master" : "gold"},
                    {"team_data", {{"wins", i % 10}}}};
        if (auto s = unit.insert(*teams, row); s != server::StoreStatus::OK) return s;
      }
      return server::StoreStatus::OK;
    });
    if (status != server::StoreStatus::OK) return false;
  }
  return true;
}

std::string ladder_path() {
  namespace live = online::live;
  auto run = RunData::create_new();
  run->active_set_id = "starter";
  run->faced_user_ids = {"u_soak_17", "u_soak_99"};
  const std::string filter =
      live::all_of({live::round_clause(7), live::window_clause(1200, 500), live::not_player_clause("soak_player"),
                    live::humans_clause(), live::not_quarantined_clause(), live::tier_clause("gold"),
                    live::endless_clause(run.get()), live::set_clause(run.get()), live::faced_strict_clause(*run),
                    live::version_clause(live::VersionMode::FLOOR)});
  return "/api/collections/teams/records?filter=" + httplib::detail::encode_query_param(filter) +
         "&sort=@random&perPage=5&skipTotal=1";
}

TEST(ServerSoak, TheLiveLadderHoldsAtOneHundredAndOneThousandConnections) {
  allow_files(8192);
  TempDir dir;
  TestServer srv(dir.path(), [](server::ServerConfig& c) { c.max_connections = 4000; });
  ASSERT_TRUE(fill_boards(srv.server()));
  const std::string token = srv.make_player("soak_player");
  const std::string path = ladder_path();
  const double seconds = phase_seconds();
  const auto every = pace();

  for (const int connections : {100, 1000}) {
    SCOPED_TRACE(std::to_string(connections) + " connections");
    std::atomic<int64_t> failed{0};
    std::atomic<bool> stop{false};
    std::vector<std::vector<float>> latencies(static_cast<size_t>(connections));
    std::vector<std::thread> clients;
    for (int i = 0; i < connections; ++i) {
      clients.emplace_back([&, i] {
        httplib::Client client("127.0.0.1", srv.port());
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        client.set_default_headers({{"Authorization", "Bearer " + token}});
        auto& mine = latencies[static_cast<size_t>(i)];
        while (!stop.load(std::memory_order_relaxed)) {
          const auto start = std::chrono::steady_clock::now();
          auto res = client.Get(path);
          const float ms = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
          if (!res || res->status != 200 || res->body.find("\"items\"") == std::string::npos)
            failed.fetch_add(1, std::memory_order_relaxed);
          else
            mine.push_back(ms);
          std::this_thread::sleep_until(start + every);
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : clients) t.join();
    std::vector<float> all;
    for (const auto& mine : latencies) all.insert(all.end(), mine.begin(), mine.end());
    ASSERT_FALSE(all.empty());
    std::sort(all.begin(), all.end());
    const double p99 = all[static_cast<size_t>(static_cast<double>(all.size() - 1) * 0.99)];
    std::cout << connections << " connections, " << seconds << " s: " << all.size() << " answers ("
              << static_cast<double>(all.size()) / seconds << " per second), " << failed.load() << " failed, p50 "
              << all[all.size() / 2] << " ms, p99 " << p99 << " ms\n";
    EXPECT_EQ(failed.load(), 0);
    EXPECT_LT(p99, P99_LIMIT_MS);
  }
}

}  // namespace
}  // namespace kelvari::testkit
