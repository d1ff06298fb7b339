#pragma once
// What the run manager asks of the data providers (the local JSON provider of
// development builds and the two cloud providers), of the opponent cache and of
// the local save store. The provider subsystem implements these; the base
// versions answer the defaults that a provider without the operation gives.
// Operations that only some providers offer are announced by `offers`, and the
// run manager calls them only then.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/task.h"

namespace kelvari {

class RunData;

enum class LoadRunResult { LOADED, NO_SAVE, LOAD_FAILED };

// The operations a provider may leave out.
enum class ProviderOp {
  CLEAR_SAVE,
  CLEAR_LEDGER,
  GET_ENEMY_RUN_DATA,
  HAS_AUTHENTICATED_SESSION,
  LOG_TRAINER_CHOICES,
  LOG_RUN_RESULTS,
};

class DataProvider {
 public:
  virtual ~DataProvider() = default;

  virtual bool offers(ProviderOp) const { return false; }

  // Marks the next run saves and save clears as claiming the backend session.
  virtual void arm_session_claim() {}
  // Queues the run's save dictionary; true when queued. Queued is not stored:
  // only `wait_for_save_flush` tells that the queue has gone out.
  virtual bool save_run(RunData& run_data);
  // Queues the live run's ledger payload; true when queued.
  virtual bool update_ledger(RunData&) { return false; }
  // Drops queued ledger payloads and pending retries, so that nothing written
  // after a following `clear_ledger` can bring the deleted ledger row back. A
  // write already on its way must finish before that clear is sent.
  virtual void cancel_ledger_queue() {}
  virtual Task<std::shared_ptr<RunData>> load_run() { co_return nullptr; }
  virtual LoadRunResult get_last_load_run_result() const { return LoadRunResult::NO_SAVE; }
  virtual std::string get_last_concluded_run_id() const { return ""; }
  virtual int64_t get_last_save_row_updated_unix() const { return 0; }
  virtual Task<void> wait_for_save_flush() { co_return; }
  // {"ok", "maintenance", "message", "notice"}.
  virtual Task<Dict> check_connectivity();
  virtual void upload_team(RunData&, bool /*won*/, const std::string& /*user_id_override*/, int /*mmr_override*/,
                           const Dict& /*metrics*/) {}

  // --- Optional (see `offers`). ---
  virtual Task<void> clear_save(std::string /*concluded_run_id*/ = "") { co_return; }
  virtual Task<void> clear_ledger() { co_return; }
  virtual Task<std::shared_ptr<RunData>> get_enemy_run_data(int /*round*/, std::shared_ptr<RunData> /*run*/) {
    co_return nullptr;
  }
  virtual Task<bool> has_authenticated_session() { co_return false; }
  virtual void log_trainer_choices(const std::vector<std::string>& /*offered*/, const std::string& /*picked*/,
                                   const std::string& /*mode*/, int /*mmr*/) {}
  virtual void log_run_results(const Dict& /*results*/) {}
};

// How the game was built decides which provider serves it.
enum class BuildKind { DEVELOPMENT, WEB, RELEASE };

// The kind of this build: web builds are compiled by Emscripten, development
// builds define KELVARI_DEVELOPMENT_BUILD.
BuildKind current_build_kind();

// Opponent bundles on disk, parsed in the background.
class OpponentCache {
 public:
  virtual ~OpponentCache() = default;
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
