#pragma once
// The master tier's reads: "/api/rank/master" (the caller's place among
// masters) and "/api/leaderboard/master" (the caller, the top and the masters
// either side). Both count only unshadowed master profiles, by the server's
// own rating columns and on their (rank_tier, ranked_mmr) index; tied ratings
// share a place. Rows show display names, never user ids.

#include <string_view>

#include "server/record_api.h"
#include "server/record_store.h"
#include "server/schema.h"

namespace kelvari::server {

inline constexpr std::string_view MASTER_RANK_PATH = "/api/rank/master";
inline constexpr std::string_view MASTER_LEADERBOARD_PATH = "/api/leaderboard/master";

class MasterRoutes {
 public:
  static constexpr int64_t TOP_ROWS = 10;
  static constexpr int64_t AROUND_EACH_SIDE = 5;

  MasterRoutes(const Schema& schema, RecordStore& store, RecordApi& api);

  static bool handles(std::string_view path) { return path == MASTER_RANK_PATH || path == MASTER_LEADERBOARD_PATH; }
  ApiResponse rank(const ApiRequest& request);
  ApiResponse leaderboard(const ApiRequest& request);

 private:
  const Schema& _schema;
  RecordStore& _store;
  RecordApi& _api;
};

}  // namespace kelvari::server
