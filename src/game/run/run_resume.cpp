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

constexpr std::string_view kComponent = "RunManager";
constexpr std::string_view kResume = "Resume";
// An endless continuation goes on past a run the profile has already settled.
constexpr int64_t kEndlessContinuationWins = 10;

}  // namespace

bool RunManager::settled_by_profile(const std::string& run_id, bool is_endless, int64_t wins) const {
  const UserServices* u = user();
  if (!u || !u->is_run_concluded(run_id)) return false;
  return !(is_endless && wins >= kEndlessContinuationWins);
}

void RunManager::clear_title_results() {
  peek_shared_.reset();
  title_settle_result_ = nullptr;
}

// --- The peek. ---

Task<RunRef> RunManager::peek_best_save() {
  co_await owned_by(lifetime_);
  if (!peek_shared_.running()) peek_shared_ = SharedTask<RunRef>(run_shared_peek());
  const SharedTask<RunRef> peek = peek_shared_;
  co_return co_await peek;
}

Task<RunRef> RunManager::run_shared_peek() {
  co_await owned_by(lifetime_);
  if (!session_online_) co_return peek_local_only();
  co_return co_await peek_local_and_cloud();
}

RunRef RunManager::peek_local_only() {
  last_peek_blind_ = false;
  LocalSaveStore* store = local_store();
  const Dict local = store ? store->read() : Dict::object();
  if (!local.is_object() || local.empty()) return nullptr;
  if (settled_by_profile(dict_str(local, "run_id"), dict_bool(local, "is_endless_mode"), dict_int(local, "wins"))) {
    store->clear();
    return nullptr;
  }
  RunRef run = RunData::from_dictionary(local);
  resume_unverified_ = !run->offline_origin;
  unverified_resume_saved_at_ = dict_int(local, "saved_at");
  cloud_writes_blocked_ = true;
  return run;
}

Task<RunRef> RunManager::peek_local_and_cloud() {
  co_await owned_by(lifetime_);
  Dict local = local_store() ? local_store()->read() : Dict::object();
  if (!local.is_object()) local = Dict::object();
  RunRef cloud = co_await provider_->load_run();
  const std::string concluded_id = provider_->get_last_concluded_run_id();
  const LoadRunResult result = provider_->get_last_load_run_result();
  const int64_t row_updated = provider_->get_last_save_row_updated_unix();
  const bool answered = result != LoadRunResult::LOAD_FAILED;

  last_peek_blind_ = !answered;
  resume_unverified_ = !answered;
  const int64_t local_saved_at = dict_int(local, "saved_at");
  unverified_resume_saved_at_ = local.empty() ? 0 : local_saved_at;
  if (answered && !session_conflicted_) cloud_writes_blocked_ = false;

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
    if (tombstoned || settled) {
      if (LocalSaveStore* store = local_store()) store->clear();
    } else if (!superseded) {
      local_run = RunData::from_dictionary(local);
    }
  }

  if (cloud && settled_by_profile(cloud->run_id, cloud->is_endless_mode, cloud->current_wins)) {
    if (provider_->offers(ProviderOp::CLEAR_SAVE)) {
      provider_->arm_session_claim();
      co_await provider_->clear_save(cloud->run_id);
    }
    cloud = nullptr;
  }

  if (local_run && local_run->offline_origin) {
    resume_unverified_ = false;
    cloud_writes_blocked_ = true;
    co_return local_run;
  }
  if (local_run && cloud) {
    if (local_run->run_id != cloud->run_id) co_return cloud;
    if (local_run->current_round < cloud->current_round || local_run->current_wins < cloud->current_wins)
      co_return cloud;
    co_return local_run->save_seq >= cloud->save_seq ? local_run : cloud;
  }
  co_return local_run ? local_run : cloud;
}

// --- Settling the title session. ---

Task<RunRef> RunManager::settle_title_session_after_peek(RunRef peeked, std::string set_id) {
  co_await owned_by(lifetime_);
  if (!session_online_ || !last_peek_blind_) co_return peeked;
  const Dict connectivity = co_await provider_->check_connectivity();
  if (dict_bool(connectivity, "ok", true)) co_return peeked;
  if (!begin_offline_session(offline_set_id(set_id))) co_return peeked;
  log_info(kComponent, "the connection dropped at the title; the session continues offline");
  co_return co_await peek_best_save();
}

void RunManager::settle_title_session_in_background(RunRef peeked, std::string set_id) {
  run_background_settle(std::move(peeked), std::move(set_id)).detach();
}

Task<void> RunManager::run_background_settle(RunRef peeked, std::string set_id) {
  co_await owned_by(lifetime_);
  while (title_settle_in_flight_) co_await next_frame();
  title_settle_in_flight_ = true;
  AliveScope finished(lifetime_, [this] { title_settle_in_flight_ = false; });
  title_settle_result_ = peeked;
  title_settle_result_ = co_await settle_title_session_after_peek(std::move(peeked), std::move(set_id));
}

Task<RunRef> RunManager::await_title_settle() {
  co_await owned_by(lifetime_);
  while (title_settle_in_flight_) co_await next_frame();
  co_return title_settle_result_;
}

// --- Verification. ---

Task<bool> RunManager::verify_resume(RunRef pending) {
  co_await owned_by(lifetime_);
  if (!session_online_ || (pending && pending->offline_origin)) co_return true;
  co_return co_await verify_against_cloud(std::move(pending), false);
}

Task<bool> RunManager::verify_against_cloud(RunRef run, bool announce) {
  co_await owned_by(lifetime_);
  if (cloud_writes_blocked_) co_return false;
  if (!resume_unverified_) co_return true;
  if (!run) co_return false;
  RunRef cloud = co_await provider_->load_run();
  // A backend that did not answer proves nothing; the next full save asks again.
  if (provider_->get_last_load_run_result() == LoadRunResult::LOAD_FAILED) co_return false;
  resume_unverified_ = false;

  std::string stale_reason;
  if (cloud && cloud->run_id != run->run_id) {
    stale_reason = "cloud save holds a different live run — this session is the stale copy";
  } else if (!cloud && unverified_resume_saved_at_ > 0 &&
             provider_->get_last_save_row_updated_unix() - unverified_resume_saved_at_ > RESUME_CLOCK_SKEW_GRACE_SEC) {
    stale_reason = "cloud save row is newer than this resumed run — this session is the stale copy";
  }
  if (stale_reason.empty()) co_return true;
  cloud_writes_blocked_ = true;
  log_error(kResume, stale_reason);
  if (announce)
    if (SignalBus* bus = SignalBus::find()) bus->session_conflict.emit();
  co_return false;
}

// --- Committing the chosen run. ---

bool RunManager::commit_loaded_run(RunRef loaded) {
  if (!loaded) return false;
  saving_locked_ = false;
  session_conflicted_ = false;
  if (loaded->offline_origin) {
    cloud_writes_blocked_ = true;
  } else if (session_online_) {
    cloud_writes_blocked_ = false;
    provider_->arm_session_claim();
  }
  cancel_ledger_write();
  set_data(std::move(loaded));
  if (!session_online_) mark_untrusted("played in an offline session");
  _update_monster_indices();
  data_->_rebuild_active_passives();
  gold_updated.emit(data_->gold);
  // A resumed ranked run draws the rest of its slate, as a fresh one does.
  prefetch_ranked_slate();
  return true;
}

Task<bool> RunManager::load_game() {
  co_await owned_by(lifetime_);
  RunRef best = co_await peek_best_save();
  co_return commit_loaded_run(std::move(best));
}

}  // namespace kelvari
