// Saving: the action save and the full save, the local save, ledger batching
// and the window's close request.

#include <chrono>

#include "engine/core/log.h"
#include "game/run/run_manager.h"

namespace kelvari {

void RunManager::on_close_requested() {
  if (!handles_close_request) return;
  // Nothing the player did may be lost when the window closes.
  write_local_save();
  flush_ledger();
}

// --- Saving. ---

bool RunManager::save_game() {
  if (!data_) return false;
  RunData& run = *data_;
  run.blackboard["round_action_seq"] = dict_int(run.blackboard, "round_action_seq", 0) + 1;
  const int64_t unacknowledged = run.offline_origin ? 0 : run.append_ledger_trail_entry();
  if (run.offline_origin || !session_online_) run.append_offline_trail_entry();
  run.clear_ledger_item_note();
  if (unacknowledged > 0 && unacknowledged % LEDGER_BATCH_ACTIONS == 0)
    flush_ledger();
  else
    queue_ledger_write();
  return write_local_save();
}

bool RunManager::save_full() {
  if (!data_ || saving_locked_) return false;
  write_local_save();
  if (data_->offline_origin) return true;
  flush_ledger();
  ++cloud_flush_pending_;
  if (!cloud_writes_blocked_) provider_->save_run(*data_);
  --cloud_flush_pending_;
  return true;
}

bool RunManager::write_local_save() {
  if (!data_ || saving_locked_) return false;
  data_->save_seq += 1;
  data_->saved_at = static_cast<int64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  if (LocalSaveStore* store = local_store()) store->write(*data_);
  return true;
}

void RunManager::queue_ledger_write() {
  if (!data_ || data_->offline_origin) return;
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
  if (data_ && !data_->offline_origin) provider_->update_ledger(*data_);
}

}  // namespace kelvari
