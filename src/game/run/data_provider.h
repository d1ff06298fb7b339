#pragma once
// What the run manager asks of the data providers (the local JSON provider of
// development builds and the two cloud providers), of the opponent bundles and of
// the local save store. The provider subsystem implements these; the base
// versions answer the defaults that a provider without the operation gives.
// Operations that only some providers offer are announced by `offers`, and the
// run manager calls them only then.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"

namespace kelvari {

class RunData;

enum class LoadRunResult { LOADED, NO_SAVE, LOAD_FAILED };
enum class LoadUserResult { LOADED, NEW_USER, LOAD_FAILED };

// What `load_user` answers: the profile dictionary when one was read.
struct LoadUserAnswer {
  LoadUserResult status = LoadUserResult::LOAD_FAILED;
  std::optional<Dict> data{};
};

// The operations a caller tests with `offers` before calling. The first five
// are optional: only providers that implement them offer them. The last five
// every provider has through the base, so the test always passes for them.
enum class ProviderOp {
  CLEAR_BOT_TEAMS,
  CLEAR_LEDGER,
  HAS_AUTHENTICATED_SESSION,
  LOG_TRAINER_CHOICES,
  LOG_RUN_RESULTS,
  GET_ENEMY_RUN_DATA,
  CLEAR_SAVE,
  SETTLE_RUN,
  GET_MASTER_RANK,
  GET_MASTER_LEADERBOARD_VIEW,
};

// True for the operations every provider has through the base.
constexpr bool is_base_operation(ProviderOp op) {
  return op == ProviderOp::GET_ENEMY_RUN_DATA || op == ProviderOp::CLEAR_SAVE || op == ProviderOp::SETTLE_RUN ||
         op == ProviderOp::GET_MASTER_RANK || op == ProviderOp::GET_MASTER_LEADERBOARD_VIEW;
}

// Every answer of the base is the fallback a provider without the operation
// gives; the ones a store must implement also write "<operation> not
// implemented" as an error, so that a partial provider still runs but says so.
// Nothing here throws.
class DataProvider {
 public:
  virtual ~DataProvider() = default;

  // Written by a provider that cannot store what it was given (the local one).
  Signal<std::string> error_occurred;

  // An implementation adds the optional operations it has to the base ones.
  virtual bool offers(ProviderOp op) const { return is_base_operation(op); }

  virtual void upload_team(RunData& run_data, bool won_battle, const std::string& override_user_id, int override_mmr,
                           const Dict& battle_metrics);
  virtual Task<std::shared_ptr<RunData>> get_enemy_run_data(int target_round, std::shared_ptr<RunData> current_run);
  // Queues the run's save dictionary; true when queued. Queued is not stored:
  // only `wait_for_save_flush` tells that the queue has gone out.
  virtual bool save_run(RunData& run_data);
  // Queues the live run's ledger payload; true when queued.
  virtual bool update_ledger(RunData&) { return false; }
  // Drops queued ledger payloads and pending retries, so that nothing written
  // after a following `clear_ledger` can bring the deleted ledger row back. A
  // write already on its way must finish before that clear is sent.
  virtual void cancel_ledger_queue() {}
  virtual Task<std::shared_ptr<RunData>> load_run();
  virtual Task<void> clear_save(std::string concluded_run_id = "");
  virtual std::string get_last_concluded_run_id() const { return ""; }
  virtual LoadRunResult get_last_load_run_result() const { return LoadRunResult::NO_SAVE; }
  virtual int64_t get_last_save_row_updated_unix() const { return 0; }
  virtual Task<void> wait_for_save_flush() { co_return; }
  // Ends once no ledger write is on its way (or a time limit passed).
  virtual Task<void> wait_for_ledger_flush() { co_return; }
  virtual Task<void> wait_for_profile_flush() { co_return; }
  virtual bool last_profile_write_succeeded() const { return true; }
  // {"status": "ok" | "missing" | "no_profile" | "failed", "code", "body"}.
  virtual Task<Dict> settle_run(Dict record);
  virtual bool is_settle_route_missing() const { return true; }
  // Marks the next run saves and save clears as claiming the backend session.
  virtual void arm_session_claim() {}
  // Forgets everything that belongs to the signed-in identity.
  virtual void reset_identity() {}
  virtual bool has_save() const { return false; }
  virtual Task<bool> check_has_save_async();
  virtual void save_user(const Dict& user_data);
  virtual Task<LoadUserAnswer> load_user();
  virtual Task<std::string> fetch_steam_persona() { co_return ""; }
  // {"ok", "number", "ends_at_unix"}.
  virtual Task<Dict> get_active_season();
  // {"ok", "maintenance", "message", "notice"}; a cloud provider adds "update_required".
  virtual Task<Dict> check_connectivity();
  virtual Task<int> get_master_rank(int ranked_mmr);
  virtual Task<Dict> get_master_leaderboard_view() { co_return Dict::object(); }
  virtual Task<Dict> get_master_leaderboard(int limit = 200);

  // --- Optional (see `offers`): the base does nothing and says nothing. ---
  virtual Task<void> clear_bot_teams() { co_return; }
  virtual Task<void> clear_ledger() { co_return; }
  virtual Task<bool> has_authenticated_session() { co_return false; }
  // `run_id` names the run the pick began (the server keeps one record per run).
  virtual void log_trainer_choices(const std::vector<std::string>& /*offered*/, const std::string& /*picked*/,
                                   const std::string& /*mode*/, int /*mmr*/, const std::string& /*run_id*/ = "") {}
  virtual void log_run_results(const Dict& /*results*/) {}
};

// How the game was built decides which provider serves it.
enum class BuildKind { DEVELOPMENT, WEB, RELEASE };

// The kind of this build: web builds are compiled by Emscripten, development
// builds define KELVARI_DEVELOPMENT_BUILD.
BuildKind current_build_kind();

// Opponent bundles on disk, parsed in the background.
class OpponentBundles {
 public:
  virtual ~OpponentBundles() = default;
  // Starts background parsing of each named bundle that exists and is neither
  // parsed nor downloading.
  virtual void warm(const std::vector<std::string>& names) = 0;
  // Starts downloads of the named bundles that are missing or stale; the names started.
  virtual std::vector<std::string> refresh_stale(const std::vector<std::string>& names, const void* owner) = 0;
  virtual std::vector<std::string> run_names_for(const RunData& run_data, int ranked_mmr) const = 0;
  virtual std::vector<std::string> boot_names_for(const std::string& set_id, int ranked_mmr) const = 0;
  // True when the casual bundle of the set is on disk.
  virtual bool has_bundles_for(const std::string& set_id) const = 0;
  // Blocks until every background parse has finished.
  virtual void drain() = 0;
};

// The run save of the signed-in account on this device.
class LocalSaveStore {
 public:
  virtual ~LocalSaveStore() = default;
  // False when the save did not reach the disk whole; the previous save stays.
  virtual bool write(const RunData& run_data) = 0;
  virtual Dict read() const = 0;
  virtual void clear() = 0;
};

}  // namespace kelvari
