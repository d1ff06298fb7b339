#pragma once
// The balance dashboard's figures: eight administrator-only GET routes under
// "/api/dashboard/", each answering for one balance version from the
// statistics rows ("team_stats") and the run logs ("trainer_selections",
// "run_results"). Every row of every answer is split by "mode" and
// "mmr_bucket". The work of one request is bounded: rows are read a page at
// a time on the (version, mode) indexes, at most `dashboard_max_rows` of
// them, the answer is cut to `dashboard_max_answer_bytes`, and one dashboard
// request runs at a time, so that a dashboard cannot starve the game.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/dict.h"
#include "server/record_api.h"
#include "server/record_store.h"
#include "server/route_table.h"
#include "server/schema.h"
#include "server/server_config.h"

namespace kelvari::server {

inline constexpr std::string_view DASHBOARD_PATH = "/api/dashboard/";

// The dashboard's MMR brackets, never the matchmaking ladder's: 0 below
// 1000, then one per 400 up to 6 from 3000; -1 for a row without an MMR.
int64_t dashboard_mmr_bucket(const Dict* mmr);

// The power band of a board for the combo figures: its round's third of the
// run (0 for rounds 1 to 6, 1 for 7 to 12, 2 from 13).
int64_t dashboard_round_band(int64_t round);

class DashboardRoutes {
 public:
  // What the power gate of the game's matchmaking would need, reported as
  // the fixed values it would use: the server runs no such gate itself.
  static constexpr int64_t GATE_MIN_SAMPLES = 100;
  static constexpr int64_t GATE_FAST_WIN_MAX_ROUND = 9;
  // Rows read from the store at a time.
  static constexpr int64_t PAGE_ROWS = 1000;
  // A list of ids from a player longer than this is not trusted.
  static constexpr size_t MAX_LIST_ENTRIES = 32;
  static constexpr size_t MAX_ID_BYTES = 64;
  static constexpr int64_t WIN_TARGET = 10;

  DashboardRoutes(const ServerConfig& config, const Schema& schema, RecordStore& store, RecordApi& api);

  void add_routes(RouteTable& table);

  struct Request;  // one request as it is read and answered (dashboard_routes.cpp)

 private:
  using Aggregate = std::function<ApiResponse(Request&)>;
  ApiResponse serve(const ApiRequest& request, const Aggregate& aggregate);

  const ServerConfig& _config;
  const Schema& _schema;
  RecordStore& _store;
  RecordApi& _api;
  std::atomic<bool> _busy{false};
};

}  // namespace kelvari::server
