#pragma once
// The master tier's reads: "/api/rank/master" (the caller's place among
// masters) and "/api/leaderboard/master" (the caller, the top and the masters
// either side). Both count only unshadowed master profiles, by the server's
// own rating columns and on their (rank_tier, ranked_mmr) index; tied ratings
// share a place. Rows show display names, never user ids. Both are answered
// from the ladder held in memory (master_ladder.h) where it can; the store
// answers them where it cannot.

#include <memory>
#include <optional>
#include <string_view>

#include "server/master_ladder.h"
#include "server/record_api.h"
#include "server/record_store.h"
#include "server/route_table.h"
#include "server/schema.h"

namespace kelvari::server {

inline constexpr std::string_view MASTER_RANK_PATH = "/api/rank/master";
inline constexpr std::string_view MASTER_LEADERBOARD_PATH = "/api/leaderboard/master";

class MasterRoutes {
 public:
  static constexpr int64_t TOP_ROWS = 10;
  static constexpr int64_t AROUND_EACH_SIDE = 5;

  MasterRoutes(const Schema& schema, RecordStore& store, RecordApi& api);

  void add_routes(RouteTable& table);
  ApiResponse rank(const ApiRequest& request);
  ApiResponse leaderboard(const ApiRequest& request);

 private:
  // What both reads start from: the signed-in caller and the ladder held now.
  struct MasterRead {
    Caller caller;
    const CollectionSpec* profiles = nullptr;
    std::shared_ptr<const MasterSnapshot> ladder;
  };
  // The answer to send instead when the read cannot go on.
  std::optional<ApiResponse> begin_read(const ApiRequest& request, MasterRead& read);
  ApiResponse rank_from_store(const CollectionSpec& profiles, const Caller& caller);
  ApiResponse leaderboard_from_store(const CollectionSpec& profiles, const Caller& caller);

  const Schema& _schema;
  RecordStore& _store;
  RecordApi& _api;
  std::unique_ptr<MasterLadder> _ladder;
};

}  // namespace kelvari::server
