// Saving: the action save and the full save, the local save, ledger batching,
// the cloud-save permission, concluding and ending a run, the round salt, the
// statistics records, and the flush on a close request or going to the
// background.

#include <algorithm>
#include <chrono>

#include "engine/core/log.h"
#include "engine/core/os/os_services.h"
#include "engine/core/ranged_read.h"
#include "engine/core/services.h"
#include "game/run/run_keys.h"
#include "game/run/run_manager.h"
#include "game/run/run_trinkets.h"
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
  if (!_data) return false;
  RunData& run = *_data;
  const std::string seq_key(run_keys::ROUND_ACTION_SEQ);
  run.blackboard[seq_key] =
      std::min(dict_ranged_whole(run.blackboard, seq_key, 0, 0, run_keys::MAX_SEQUENCE) + 1, run_keys::MAX_SEQUENCE);
  const int64_t unacknowledged = run.offline_origin ? 0 : run.append_ledger_trail_entry();
  if (run.offline_origin || !_session_online) run.append_offline_trail_entry();
  run.clear_ledger_item_note();
  // A locked run is concluded (or the stale copy of a session): a ledger write
  // queued now could land after end_run deleted the ledger row and bring it back.
  if (!_saving_locked) {
    if (unacknowledged > 0 && unacknowledged % LEDGER_TRAIL_FLUSH_SIZE == 0)
      flush_ledger();
    else
      queue_ledger_write();
  }
  return write_local_save();
}

bool RunManager::save_full() {
  if (!_data || _saving_locked) return false;
  write_local_save();
  if (_data->offline_origin) return true;
  flush_ledger();
  ++_cloud_flush_pending;
  send_full_save_to_cloud(_data).detach();
  return true;
}

Task<void> RunManager::send_full_save_to_cloud(RunRef run) {
  co_await owned_by(_lifetime);
  AliveScope uncount(_lifetime, [this] { --_cloud_flush_pending; });
  const bool allowed = co_await cloud_save_allowed(run);
  // The verification may have waited on the backend: a run that was concluded,
  // ended or replaced meanwhile must not overwrite what the cloud holds now.
  if (!allowed || run != _data || _saving_locked || _cloud_writes_blocked) co_return;
  _provider->save_run(*run);
}

bool RunManager::write_local_save() {
  if (!_data || _saving_locked) return false;
  _data->save_seq += 1;
  _data->saved_at = unix_seconds_now();
  LocalSaveStore* store = local_store();
  if (!store || store->write(*_data)) return true;
  // The previous save is still on disk; the screens tell the player.
  log_warning("RunManager", "the local save failed; the previous save is kept");
  if (SignalBus* bus = SignalBus::find()) bus->local_save_failed.emit();
  return false;
}

Task<bool> RunManager::cloud_save_allowed(RunRef run) {
  co_await owned_by(_lifetime);
  if (run && run->offline_origin) co_return false;
  co_return co_await verify_against_cloud(run, true);
}

void RunManager::receive_round_salt(const std::string& salt_for, const std::string& salt) {
  // A restart must find the salt, or the next round would be seeded without it.
  if (_data && _data->adopt_round_salt(salt_for, salt)) write_local_save();
}

// --- The ledger. ---

void RunManager::queue_ledger_write() {
  if (!_data || _data->offline_origin || _saving_locked) return;
  _ledger_dirty = true;
  if (_ledger_timer != 0) return;
  TimerOptions options;
  options.clock = Clock::REAL;
  options.process_always = true;
  _ledger_timer = Scheduler::main().add_timer(LEDGER_FLUSH_INTERVAL, options, [this] {
    _ledger_timer = 0;
    if (_ledger_dirty) flush_ledger();
  });
}

void RunManager::cancel_ledger_write() {
  if (_ledger_timer != 0) Scheduler::main().cancel_timer(_ledger_timer);
  _ledger_timer = 0;
  _ledger_dirty = false;
}

void RunManager::flush_ledger() {
  cancel_ledger_write();
  if (_data && !_data->offline_origin && !_saving_locked) _provider->update_ledger(*_data);
}

// --- The end of a run. ---

void RunManager::conclude_run_save() {
  _saving_locked = true;
  cancel_ledger_write();
  if (LocalSaveStore* store = local_store()) store->clear();
  if (_data && _data->offline_origin) return;
  guarded_cloud_clear(_data).detach();
}

void RunManager::end_run() {
  const bool begun_offline = _data && _data->offline_origin;
  if (LocalSaveStore* store = local_store()) store->clear();
  if (!begun_offline) guarded_cloud_clear(_data).detach();
  _saving_locked = false;
  cancel_ledger_write();
  if (!begun_offline && _provider->offers(ProviderOp::CLEAR_LEDGER)) {
    // Whatever the provider still holds for this run would recreate the row.
    _provider->cancel_ledger_queue();
    clear_ledger_row().detach();
  }
  set_data(nullptr);
}

Task<void> RunManager::clear_ledger_row() {
  co_await owned_by(_lifetime);
  co_await _provider->clear_ledger();
}

Task<void> RunManager::guarded_cloud_clear(RunRef run) {
  co_await owned_by(_lifetime);
  if (!_provider->offers(ProviderOp::CLEAR_SAVE)) co_return;
  const std::string run_id = run ? run->run_id : "";
  // A save of this run still queued would land over the emptied row and be
  // refused, the run being concluded by then; it goes out first.
  co_await _provider->wait_for_save_flush();
  if (!co_await cloud_save_allowed(run)) co_return;
  // The check may have waited on the backend: once another run is live, its
  // cloud save is the one in the row and must not be emptied.
  if (_data && _data != run) co_return;
  co_await _provider->clear_save(run_id);
}

// --- Statistics. ---

void RunManager::log_trainer_choices(const std::vector<std::string>& offered_ids, const std::string& picked_id) {
  if (!_provider->offers(ProviderOp::LOG_TRAINER_CHOICES)) return;
  const UserServices* u = user();
  const bool has_profile = u && u->profile().has_value();
  const std::string mode = _data && _data->is_ranked ? "ranked" : "casual";
  const int mmr = _data && has_profile ? u->get_mmr_for_run(*_data) : 0;
  _provider->log_trainer_choices(offered_ids, picked_id, mode, mmr, _data ? _data->run_id : "");
}

void RunManager::log_run_results() {
  if (!_data || _data->is_endless_mode || _data->offline_origin || !_session_online) return;
  if (!_provider->offers(ProviderOp::LOG_RUN_RESULTS)) return;
  const RunData& run = *_data;
  Dict event_picks = Dict::array();
  for (const Dict& entry : run.event_history)
    event_picks.push_back(
        Dict{{"event_id", dict_str(entry, "event_id", "")}, {"choice_index", dict_int(entry, "choice_index", -1)}});
  const UserServices* u = user();
  const bool has_profile = u && u->profile().has_value();
  _provider->log_run_results(Dict{
      {"trainer_id", run.trainer_id},
      {"wins", run.current_wins},
      {"trinket_ids", run.trinkets().ever_held},
      {"event_picks", std::move(event_picks)},
      {"monster_species_ids", run.monsters_ever_owned},
      {"mode", run.is_ranked ? "ranked" : "casual"},
      {"mmr", has_profile ? u->get_mmr_for_run(run) : 0},
      {"set_id", run.active_set_id},
      {"run_id", run.run_id},
  });
}

// --- Quitting and the background. ---

void RunManager::on_entered_background() {
  if (_data) save_full();
}

void RunManager::on_close_requested() {
  if (!handles_close_request) return;
  if (_quit_flush_started) {
    // The player asked twice: they would rather lose the cloud write than wait.
    quit_once();
    return;
  }
  _quit_flush_started = true;
  _quit_flush_done = false;
  if (_data) save_full();
  run_quit_flush().detach();
}

Task<void> RunManager::run_quit_flush() {
  co_await owned_by(_lifetime);
  const double started = Scheduler::main().time(Clock::REAL);
  watch_quit_flush().detach();
  while (!_quit_flush_done && (Scheduler::main().time(Clock::REAL) - started) * 1000.0 < QUIT_FLUSH_TIMEOUT_MS)
    co_await next_frame();
  quit_once();
}

Task<void> RunManager::watch_quit_flush() {
  co_await owned_by(_lifetime);
  co_await wait_for_cloud_flush();
  _quit_flush_done = true;
}

void RunManager::quit_once() {
  if (_quit_sent) return;
  _quit_sent = true;
  quit_now.emit();
}

Task<void> RunManager::wait_for_cloud_flush() {
  co_await owned_by(_lifetime);
  while (_cloud_flush_pending > 0) co_await next_frame();
  co_await _provider->wait_for_save_flush();
}

}  // namespace kelvari
