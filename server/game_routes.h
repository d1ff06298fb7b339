#pragma once
// The game's own routes beside the record collections: the settlement of a
// finished run ("/api/kelvari/settle-run"). The server is the authority over
// ranked ratings and ranks: it rates the run with the game's own rules from
// its stored copy of the profile, never with the numbers the record carries,
// and refuses ranked results the run's ledger does not bear out.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/dashboard_routes.h"
#include "server/master_routes.h"
#include "server/record_api.h"
#include "server/record_store.h"
#include "server/resimulator.h"
#include "server/route_table.h"
#include "server/run_logs.h"
#include "server/run_proof.h"
#include "server/schema.h"
#include "server/server_config.h"
#include "server/upload_routes.h"

namespace kelvari {
class GameDatabase;
}

namespace kelvari::server {

inline constexpr std::string_view SETTLE_RUN_PATH = "/api/kelvari/settle-run";
// Administrators: the rounds whose battle met more than one opponent.
inline constexpr std::string_view ADMIN_DISPUTES_PATH = "/api/kelvari/admin/disputes";
// Administrators: replay one recorded battle and compare it with the ledger.
inline constexpr std::string_view ADMIN_RESIMULATE_PATH = "/api/kelvari/admin/resimulate";

class GameRoutes {
 public:
  GameRoutes(const ServerConfig& config, const Schema& schema, RecordStore& store, RecordApi& api,
             std::shared_ptr<const GameDatabase> content);

  // Adds these routes, the battle uploads', the master ladder's and the dashboard's.
  void add_routes(RouteTable& table);

  ApiResponse settle_run(const ApiRequest& request);
  ApiResponse list_disputes(const ApiRequest& request);
  ApiResponse resimulate(const ApiRequest& request);

  // Replays the battle recorded for (user, run, round) and answers its verdict:
  // "confirmed", "disputed" (the run's pool rows quarantined), "unverifiable"
  // (another balance version), "unplaced" (the ledger shows no result) or
  // "unreadable". `status` is the HTTP status the verdict goes with.
  Dict resimulate_round(const std::string& user_id, const std::string& run_id, int64_t round, int& status);
  // Every recorded round of the run, oldest first.
  Dict resimulate_run(const std::string& user_id, const std::string& run_id, int& status);

 private:
  // The settlement's steps (game_routes.cpp).
  struct Settlement;
  struct RunReads;
  struct SettleUnit;
  // The answer to send at once when the request cannot be settled.
  std::optional<ApiResponse> read_settlement(const ApiRequest& request, Settlement& s);
  // Fights a ranked run's battles again before its unit of work (the battles
  // run on the replay thread, never under a lock); the answer to send at once
  // when it cannot (the replay queue full, the database out of reach).
  std::optional<ApiResponse> prove_settlement(Settlement& s);
  // Why the run's battles may not be settled by this player ("" when they
  // may): another account settled the run, or they were settled under another id.
  std::string settled_elsewhere(const Settlement& s);
  // The pool rows the claims name, read from this server's pools.
  StoreStatus read_claimed_opponents(const std::vector<BattleClaim>& claims, std::map<std::string, PoolOpponent>& out);
  // Adds the reads of the run's rows for `user_id`; false when its filters fail.
  bool add_run_reads(const Settlement& s, const std::string& user_id, RunReads& at,
                     std::vector<BatchRead>& reads) const;
  StoreStatus settle_in(RecordStore& unit, Settlement& s);
  StoreStatus settle_profile(SettleUnit& u);
  StoreStatus find_kept(SettleUnit& u, bool& found);
  StoreStatus answer_settled_before(SettleUnit& u, Dict verdict);
  // Why the run is not rated ("" to rate it); a failed read in `step`.
  std::string refusal_reason(SettleUnit& u, StoreStatus& step);
  StoreStatus refuse_settlement(SettleUnit& u, const std::string& reason);
  StoreStatus apply_settlement(SettleUnit& u);
  // The settlements an account may ask for a minute are few: each fights a
  // whole run again.
  std::optional<ApiResponse> limit_settlements(const Caller& caller);
  // Drops the settled run's trail entries that `kept` read (all of them when it read a full page).
  StoreStatus forget_trail(SettleUnit& u, const BatchRead& kept);
  StoreStatus write_profile(SettleUnit& u, Dict user_data);
  StoreStatus keep_verdict(SettleUnit& u, bool accepted);
  ApiResponse answer_settlement(StoreStatus status, Settlement& s);

  // Keeps the ledger's result on each recorded battle of a run whose ledger is
  // about to go; `audited` gets the battles that have one.
  StoreStatus keep_ledger_results(RecordStore& unit, const std::string& user_id, const std::string& run_id,
                                  std::vector<Dict>& audited);
  // Replays a recorded battle of a settled run in the background and writes
  // the verdict on it as "audit"; a disputed one quarantines the run's boards.
  void audit_battle(Dict input);
  bool other_balance(const Dict& input) const;
  Dict judge_replay(const Dict& input, const BattleReplay& replay, std::optional<bool> ledger, int& status);
  // The game user id the caller's profile held when last read here ("" when
  // not known): a guess, always checked against the profile it is used with.
  std::string known_user_id(const Caller& caller);
  void remember_user_id(const Caller& caller, const std::string& user_id);

  const ServerConfig& _config;
  const Schema& _schema;
  RecordStore& _store;
  RecordApi& _api;
  std::shared_ptr<const GameDatabase> _content;
  Resimulator _resimulator;
  UploadRoutes _uploads;
  MasterRoutes _masters;
  DashboardRoutes _dashboard;
  std::mutex _known_mutex;
  std::unordered_map<std::string, std::string> _known_user_ids;  // account id -> game user id
};

// The game's content under `root`, shared by the servers of this process that
// read the same folder; nothing (with `error`) when it holds no species.
std::shared_ptr<const GameDatabase> load_game_content(const fs::path& root, std::string& error);

}  // namespace kelvari::server
