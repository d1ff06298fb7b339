// Resuming a run: the title's peek at the local and the cloud save and which of
// them it offers, settling a title session whose backend did not answer, the
// check of a resumed run against the cloud save, and making the chosen run the
// live run.

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {

// Two saves go in and at most one run comes out, and the peek leaves flags that later steps read:
// _last_peek_blind (the load failed), _resume_unverified (the run still needs comparing with the
// cloud) and _cloud_writes_blocked (verification fails at once). The title settle reads the first
// and may peek again offline. commit_loaded_run then makes the chosen run live, and verify_resume
// or verify_against_cloud settles the other two against a fresh load.
constexpr std::string_view COMPONENT = "RunManager";
constexpr std::string_view RESUME = "Resume";
// An endless continuation goes on past a run the profile has already settled.
constexpr int64_t ENDLESS_CONTINUATION_WINS = 10;

}  // namespace

// A concluded endless run at 12 wins can still be resumed, while one at 9 wins, or a run that is
// not endless, counts as settled. Without user services nothing counts as settled.
bool RunManager::settled_by_profile(const std::string& run_id, bool is_endless, int64_t wins) const {
  const UserServices* u = user();
  if (!u || !u->is_run_concluded(run_id)) return false;
  return !(is_endless && wins >= ENDLESS_CONTINUATION_WINS);
}

void RunManager::clear_title_results() {
  _peek_shared.reset();
  _title_settle_result = nullptr;
}

// --- The peek. ---

Task<RunRef> RunManager::peek_best_save() {
  co_await owned_by(_lifetime);
  // Callers that arrive during a peek join it and share one cloud load. A finished peek is not
  // reused, so the next call reads both saves again.
  if (!_peek_shared.running()) _peek_shared = SharedTask<RunRef>(run_shared_peek());
  // The local copy holds the task through the await, even if clear_title_results resets the member
  // meanwhile.
  const SharedTask<RunRef> peek = _peek_shared;
  co_return co_await peek;
}

Task<RunRef> RunManager::run_shared_peek() {
  co_await owned_by(_lifetime);
  if (!_session_online) co_return peek_local_only();
  co_return co_await peek_local_and_cloud();
}

RunRef RunManager::peek_local_only() {
  _last_peek_blind = false;
  LocalSaveStore* store = local_store();
  const Dict local = store ? store->read() : Dict::object();
  if (!local.is_object() || local.empty()) return nullptr;
  if (settled_by_profile(dict_str(local, "run_id"), dict_bool(local, "is_endless_mode"), dict_int(local, "wins"))) {
    store->clear();
    return nullptr;
  }
  RunRef run = RunData::from_dictionary(local);
  _resume_unverified = !run->offline_origin;
  _unverified_resume_saved_at = dict_int(local, "saved_at");
  // In an offline session commit_loaded_run does not lift this block for the resumed run.
  _cloud_writes_blocked = true;
  return run;
}

Task<RunRef> RunManager::peek_local_and_cloud() {
  co_await owned_by(_lifetime);
  Dict local = local_store() ? local_store()->read() : Dict::object();
  if (!local.is_object()) local = Dict::object();
  RunRef cloud = co_await _provider->load_run();
  // These getters report on the load just awaited, so they are read before the clear_save await
  // further down.
  const std::string concluded_id = _provider->get_last_concluded_run_id();
  const LoadRunResult result = _provider->get_last_load_run_result();
  const int64_t row_updated = _provider->get_last_save_row_updated_unix();
  const bool answered = result != LoadRunResult::LOAD_FAILED;

  _last_peek_blind = !answered;
  _resume_unverified = !answered;
  const int64_t local_saved_at = dict_int(local, "saved_at");
  _unverified_resume_saved_at = local.empty() ? 0 : local_saved_at;
  if (answered && !_session_conflicted) _cloud_writes_blocked = false;

  RunRef local_run;
  if (!local.empty()) {
    const std::string local_id = dict_str(local, "run_id");
    const bool local_offline = dict_bool(local, "offline_origin");
    const bool tombstoned = !concluded_id.empty() && concluded_id == local_id;
    const bool settled = settled_by_profile(local_id, dict_bool(local, "is_endless_mode"), dict_int(local, "wins"));
    // The run ended on another device after this save was written (beyond
    // what clock skew explains); the file stays in case the cloud is wrong.
    const bool superseded = answered && !cloud && !local_offline && local_saved_at > 0 && row_updated > 0 &&
                            row_updated - local_saved_at > RESUME_CLOCK_SKEW_GRACE_SEC;
    // Only these two cases delete the file. A superseded save is just not offered, and as that
    // case needs an empty cloud, the peek then returns null.
    if (tombstoned || settled) {
      if (LocalSaveStore* store = local_store()) store->clear();
    } else if (!superseded) {
      local_run = RunData::from_dictionary(local);
    }
  }

  if (cloud && settled_by_profile(cloud->run_id, cloud->is_endless_mode, cloud->current_wins)) {
    if (_provider->offers(ProviderOp::CLEAR_SAVE)) {
      _provider->arm_session_claim();
      co_await _provider->clear_save(cloud->run_id);
    }
    cloud = nullptr;
  }

  // A run begun offline wins over whatever the cloud holds, without comparing progress.
  if (local_run && local_run->offline_origin) {
    _resume_unverified = false;
    _cloud_writes_blocked = true;
    co_return local_run;
  }
  if (local_run && cloud) {
    if (local_run->run_id != cloud->run_id) co_return cloud;
    // Being behind in either count is enough to lose: local round 6 with 3 wins gives way to cloud
    // round 5 with 4 wins, whatever the save_seq. Otherwise the higher save_seq wins, and a tie
    // goes to the local copy.
    if (local_run->current_round < cloud->current_round || local_run->current_wins < cloud->current_wins)
      co_return cloud;
    co_return local_run->save_seq >= cloud->save_seq ? local_run : cloud;
  }
  co_return local_run ? local_run : cloud;
}

// --- Settling the title session. ---

Task<RunRef> RunManager::settle_title_session_after_peek(RunRef peeked, std::string set_id) {
  co_await owned_by(_lifetime);
  if (!_session_online || !_last_peek_blind) co_return peeked;
  const Dict connectivity = co_await _provider->check_connectivity();
  // An answer without "ok" counts as connected, so the session goes offline only on an explicit
  // false.
  if (dict_bool(connectivity, "ok", true)) co_return peeked;
  if (!begin_offline_session(offline_set_id(set_id))) co_return peeked;
  log_info(COMPONENT, "the connection dropped at the title; the session continues offline");
  co_return co_await peek_best_save();
}

void RunManager::settle_title_session_in_background(RunRef peeked, std::string set_id) {
  run_background_settle(std::move(peeked), std::move(set_id)).detach();
}

Task<void> RunManager::run_background_settle(RunRef peeked, std::string set_id) {
  co_await owned_by(_lifetime);
  while (_title_settle_in_flight) co_await next_frame();
  _title_settle_in_flight = true;
  // Clears the flag however the coroutine ends; left set, it would keep await_title_settle and
  // later settles looping.
  AliveScope finished(_lifetime, [this] { _title_settle_in_flight = false; });
  // The unsettled answer stands in until the await below replaces it.
  _title_settle_result = peeked;
  _title_settle_result = co_await settle_title_session_after_peek(std::move(peeked), std::move(set_id));
}

Task<RunRef> RunManager::await_title_settle() {
  co_await owned_by(_lifetime);
  while (_title_settle_in_flight) co_await next_frame();
  co_return _title_settle_result;
}

// --- Verification. ---

Task<bool> RunManager::verify_resume(RunRef pending) {
  co_await owned_by(_lifetime);
  if (!_session_online || (pending && pending->offline_origin)) co_return true;
  co_return co_await verify_against_cloud(std::move(pending), false);
}

Task<bool> RunManager::verify_against_cloud(RunRef run, bool announce) {
  co_await owned_by(_lifetime);
  // Tested before the unverified flag: a run found stale has that flag cleared too, and the block
  // alone keeps later calls from returning true.
  if (_cloud_writes_blocked) co_return false;
  if (!_resume_unverified) co_return true;
  if (!run) co_return false;
  RunRef cloud = co_await _provider->load_run();
  // A backend that did not answer proves nothing; the next full save asks again.
  if (_provider->get_last_load_run_result() == LoadRunResult::LOAD_FAILED) co_return false;
  _resume_unverified = false;

  std::string stale_reason;
  // A cloud save of the same run passes whatever its progress. A missing one counts as stale only
  // if the row is newer than the resumed file by more than the grace.
  if (cloud && cloud->run_id != run->run_id) {
    stale_reason = "cloud save holds a different live run — this session is the stale copy";
  } else if (!cloud && _unverified_resume_saved_at > 0 &&
             _provider->get_last_save_row_updated_unix() - _unverified_resume_saved_at > RESUME_CLOCK_SKEW_GRACE_SEC) {
    stale_reason = "cloud save row is newer than this resumed run — this session is the stale copy";
  }
  if (stale_reason.empty()) co_return true;
  _cloud_writes_blocked = true;
  log_error(RESUME, stale_reason);
  if (announce)
    if (SignalBus* bus = SignalBus::find()) bus->session_conflict.emit();
  co_return false;
}

// --- Committing the chosen run. ---

bool RunManager::commit_loaded_run(RunRef loaded) {
  if (!loaded) return false;
  _saving_locked = false;
  _session_conflicted = false;
  // A run begun online but resumed in an offline session takes neither branch and keeps the block
  // its peek set.
  if (loaded->offline_origin) {
    _cloud_writes_blocked = true;
  } else if (_session_online) {
    _cloud_writes_blocked = false;
    _provider->arm_session_claim();
  }
  cancel_ledger_write();
  set_data(std::move(loaded));
  if (!_session_online) mark_untrusted("played in an offline session");
  _update_monster_indices();
  _data->_rebuild_active_passives();
  gold_updated.emit(_data->gold);
  // A resumed ranked run draws the rest of its slate, as a fresh one does.
  prefetch_ranked_slate();
  return true;
}

Task<bool> RunManager::load_game() {
  co_await owned_by(_lifetime);
  RunRef best = co_await peek_best_save();
  co_return commit_loaded_run(std::move(best));
}

}  // namespace kelvari
