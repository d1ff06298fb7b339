#pragma once
// "/api/kelvari/battle-upload": the board of one battle joins the opponent
// pool ("teams" or "teams_ranked"), and its slim copy the balance statistics
// ("team_stats"), in one unit of work. The server decides who uploaded and at
// what standing: the user id comes from the token (bot ids only from an
// administrator), the rating, tier and name from the server's profile row.
// The board must be one the game can field, and an upload sent again (its
// answer was lost) is stored once.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/record_api.h"
#include "server/record_store.h"
#include "server/route_table.h"
#include "server/schema.h"
#include "server/server_config.h"

namespace kelvari {
class GameDatabase;
}

namespace kelvari::server {

inline constexpr std::string_view BATTLE_UPLOAD_PATH = "/api/kelvari/battle-upload";
// Where each stored upload is remembered, one row per (user, run, round, pool).
inline constexpr std::string_view BATTLE_UPLOADS_COLLECTION = "battle_uploads";

// Why a team's data is no board the game accepts; "" when it is one.
std::string check_team_data(const Dict& team_data, const GameDatabase& content);

class UploadRoutes {
 public:
  UploadRoutes(const ServerConfig& config, const Schema& schema, RecordStore& store, RecordApi& api,
               std::shared_ptr<const GameDatabase> content);

  void add_routes(RouteTable& table);
  ApiResponse battle_upload(const ApiRequest& request);

 private:
  // The upload's steps (upload_routes.cpp); each std::optional answer is
  // the one to send at once when the upload cannot go on.
  struct Upload;
  std::optional<ApiResponse> read_upload(const ApiRequest& request, Upload& u);
  std::optional<ApiResponse> read_uploader(Upload& u);
  std::optional<ApiResponse> check_upload_fields(Upload& u);
  StoreStatus store_upload(RecordStore& unit, Upload& u);
  // The player's profile and the run's marks of distrust.
  StoreStatus read_player(RecordStore& unit, Upload& u, Dict& profile, bool& has_profile);
  bool add_distrust_reads(const Upload& u, const std::string& user_id, std::deque<FilterParse>& filters,
                          std::vector<BatchRead>& reads) const;
  std::vector<RecordStore::NewRow> upload_rows(const Upload& u) const;
  ApiResponse answer_upload(StoreStatus status, Upload& u);

  const ServerConfig& _config;
  const Schema& _schema;
  RecordStore& _store;
  RecordApi& _api;
  std::shared_ptr<const GameDatabase> _content;
};

}  // namespace kelvari::server
