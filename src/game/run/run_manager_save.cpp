// Saving: the action save and the full save, the local save, ledger batching,
// the cloud-save permission, concluding and ending a run, the round salt, the
// statistics records, and the flush on a close request or going to the
// background.

#include <algorithm>
#include <chrono>

#include "engine/core/log.h"
#include "engine/core/os/os_services.h"
#include "engine/core/services.h"
#include "game/run/run_keys.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {

int64_t unix_seconds_now() {
  if (const OsServices* os = services().find<OsServices>()) return static_cast<int64_t>(os->unix_time());
  return static_cast<int64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

}  // namespace

// --- Action and full saves. ---

bool RunManager::save_game() {
  if (!data_) return false;
  RunData& run = *data_;
  const std::string seq_key(run_keys::ROUND_ACTION_SEQ);
  run.blackboard[seq_key] =
      std::min(dict_int_in(run.blackboard, seq_key, 0, 0, run_keys::MAX_SEQUENCE) + 1, run_keys::MAX_SEQUENCE);
  const int64_t unacknowledged = run.offline_origin ? 0 : run.append_ledger_trail_entry();
  if (run.offline_origin || !session_online_) run.append_offline_trail_entry();
  run.clear_ledger_item_note();
  // A locked run is concluded (or the stale copy of a session): a ledger write
  // queued now could land after end_run deleted the ledger row and bring it back.
  if (!saving_locked_) {
    if (unacknowledged > 0 && unacknowledged % LEDGER_TRAIL_FLUSH_SIZE == 0)
      flush_ledger();
    else
      queue_ledger_write();
  }
  return write_local_save();
}

bool RunManager::save_full() {
  if (!data_ || saving_locked_) return false;
  write_local_save();
  if (data_->offline_origin) return true;
  flush_ledger();
  ++cloud_flush_pending_;
  send_full_save_to_cloud(data_).detach();
  return true;
}

Task<void> RunManager::send_full_save_to_cloud(RunRef run) {
  co_await owned_by(lifetime_);
  AliveScope uncount(lifetime_, [this] { --cloud_flush_pending_; });
  const bool allowed = co_await cloud_save_allowed(run);
  // The verification may have waited on the backend: a run that was concluded,
  // ended or replaced meanwhile must not overwrite what the cloud holds now.
  if (!allowed || run != data_ || saving_locked_ || cloud_writes_blocked_) co_return;
  provider_->save_run(*run);
}

bool RunManager::write_local_save() {
  if (!data_ || saving_locked_) return false;
  data_->save_seq += 1;
  data_->saved_at = unix_seconds_now();
  LocalSaveStore* store = local_store();
  if (!store || store->write(*data_)) return true;
  // The previous save is still on disk; the screens tell the player.
  log_warning("RunManager", "the local save failed; the previous save is kept");
  if (SignalBus* bus = SignalBus::find()) bus->local_save_failed.emit();
  return false;
}

Task<bool> RunManager::cloud_save_allowed(RunRef run) {
  co_await owned_by(lifetime_);
  if (run && run->offline_origin) co_return false;
  co_return co_await verify_against_cloud(run, true);
}

void RunManager::receive_round_salt(const std::string& salt_for, const std::string& salt) {
  // A restart must find the salt, or the next round would be seeded without it.
  if (data_ && data_->adopt_round_salt(salt_for, salt)) write_local_save();
}

// --- The ledger. ---

void RunManager::queue_ledger_write() {
  if (!data_ || data_->offline_origin || saving_locked_) return;
  ledger_dirty_ = true;
  if (ledger_timer_ != 0) return;
  TimerOptions options;
  options.clock = Clock::Real;
  options.process_always = true;
  ledger_timer_ = Scheduler::main().add_timer(LEDGER_FLUSH_INTERVAL, options, [this] {
    ledger_timer_ = 0;
    if (ledger_dirty_) flush_ledger();
  });
}

void RunManager::cancel_ledger_write() {
  if (ledger_timer_ != 0) Scheduler::main().cancel_timer(ledger_timer_);
  ledger_timer_ = 0;
  ledger_dirty_ = false;
}

void RunManager::flush_ledger() {
  cancel_ledger_write();
  if (data_ && !data_->offline_origin && !saving_locked_) provider_->update_ledger(*data_);
}

// --- The end of a run. ---

void RunManager::conclude_run_save() {
  saving_locked_ = true;
  cancel_ledger_write();
  if (LocalSaveStore* store = local_store()) store->clear();
  if (data_ && data_->offline_origin) return;
  guarded_cloud_clear(data_).detach();
}

void RunManager::end_run() {
  const bool begun_offline = data_ && data_->offline_origin;
  if (LocalSaveStore* store = local_store()) store->clear();
  if (!begun_offline) guarded_cloud_clear(data_).detach();
  saving_locked_ = false;
  cancel_ledger_write();
  if (!begun_offline && provider_->offers(ProviderOp::CLEAR_LEDGER)) {
    // Whatever the provider still holds for this run would recreate the row.
    provider_->cancel_ledger_queue();
    clear_ledger_row().detach();
  }
  set_data(nullptr);
}

Task<void> RunManager::clear_ledger_row() {
  co_await owned_by(lifetime_);
  co_await provider_->clear_ledger();
}

Task<void> RunManager::guarded_cloud_clear(RunRef run) {
  co_await owned_by(lifetime_);
  if (!provider_->offers(ProviderOp::CLEAR_SAVE)) co_return;
  const std::string run_id = run ? run->run_id : "";
  if (!co_await cloud_save_allowed(run)) co_return;
  // The check may have waited on the backend: once another run is live, its
  // cloud save is the one in the row and must not be emptied.
  if (data_ && data_ != run) co_return;
  co_await provider_->clear_save(run_id);
}

// --- Statistics. ---

void RunManager::log_trainer_choices(const std::vector<std::string>& offered_ids, const std::string& picked_id) {
  if (!provider_->offers(ProviderOp::LOG_TRAINER_CHOICES)) return;
  const UserServices* u = user();
  const bool has_profile = u && u->profile().has_value();
  const std::string mode = data_ && data_->is_ranked ? "ranked" : "casual";
  const int mmr = data_ && has_profile ? u->get_mmr_for_run(*data_) : 0;
  provider_->log_trainer_choices(offered_ids, picked_id, mode, mmr);
}

void RunManager::log_run_results() {
  if (!data_ || data_->is_endless_mode || data_->offline_origin || !session_online_) return;
  if (!provider_->offers(ProviderOp::LOG_RUN_RESULTS)) return;
  const RunData& run = *data_;
  Dict event_picks = Dict::array();
  for (const Dict& entry : run.event_history)
    event_picks.push_back(
        Dict{{"event_id", dict_str(entry, "event_id", "")}, {"choice_index", dict_int(entry, "choice_index", -1)}});
  const UserServices* u = user();
  const bool has_profile = u && u->profile().has_value();
  provider_->log_run_results(Dict{
      {"trainer_id", run.trainer_id},
      {"wins", run.current_wins},
      {"trinket_ids", run.trinkets_ever_held},
      {"event_picks", std::move(event_picks)},
      {"monster_species_ids", run.monsters_ever_owned},
      {"mode", run.is_ranked ? "ranked" : "casual"},
      {"mmr", has_profile ? u->get_mmr_for_run(run) : 0},
      {"set_id", run.active_set_id},
  });
}

// --- Quitting and the background. ---

void RunManager::on_entered_background() {
  if (data_) save_full();
}

void RunManager::on_close_requested() {
  if (!handles_close_request) return;
  if (quit_flush_started_) {
    // The player asked twice: they would rather lose the cloud write than wait.
    quit_once();
    return;
  }
  quit_flush_started_ = true;
  quit_flush_done_ = false;
  if (data_) save_full();
  run_quit_flush().detach();
}

Task<void> RunManager::run_quit_flush() {
  co_await owned_by(lifetime_);
  const double started = Scheduler::main().time(Clock::Real);
  watch_quit_flush().detach();
  while (!quit_flush_done_ && (Scheduler::main().time(Clock::Real) - started) * 1000.0 < QUIT_FLUSH_TIMEOUT_MS)
    co_await next_frame();
  quit_once();
}

Task<void> RunManager::watch_quit_flush() {
  co_await owned_by(lifetime_);
  co_await wait_for_cloud_flush();
  quit_flush_done_ = true;
}

void RunManager::quit_once() {
  if (quit_sent_) return;
  quit_sent_ = true;
  quit_now.emit();
}

Task<void> RunManager::wait_for_cloud_flush() {
  co_await owned_by(lifetime_);
  while (cloud_flush_pending_ > 0) co_await next_frame();
  co_await provider_->wait_for_save_flush();
}

}  // namespace kelvari
