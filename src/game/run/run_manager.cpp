// The instance itself: start-up, the live run and its relays, the session's
// online state, the untrusted mark, identity changes, session conflicts, ledger
// acknowledgements, the opponent cache and ghost promotion.

#include "game/run/run_manager.h"

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/os/os_services.h"
#include "engine/core/services.h"
#include "game/run/merge_book.h"
#include "game/run/run_seeds.h"
#include "game/run/run_vitals.h"
#include "game/services/settings_services.h"
#include "game/services/signal_bus.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {
constexpr std::string_view COMPONENT = "RunManager";
}  // namespace

// Each option has a fallback, so the manager also works with default options. Only services
// already registered at this moment get connected: one that is registered after the manager is not
// picked up here.
RunManager::RunManager(RunManagerOptions options)
    : _build_kind(options.build_kind),
      _curated(std::move(options.curated_rules)),
      _merges(std::make_unique<MergeBook>()) {
  // A missing factory and a factory that returns null both end at the base provider.
  // data_provider() dereferences the pointer without a check, so it must be set here.
  if (options.make_provider) _provider = options.make_provider(_build_kind);
  if (!_provider) _provider = std::make_unique<DataProvider>();
  if (!_curated) _curated = std::make_shared<CuratedRunRules>();
  // set_data publishes the live run through this service. One that is already registered is kept.
  if (!services().has<LiveRunSource>()) services().create<LiveRunSource>();

  if (OsServices* os = services().find<OsServices>()) {
    _service_connections += os->close_requested.connect([this] { on_close_requested(); });
    _service_connections += os->entered_background.connect([this] { on_entered_background(); });
  }
  if (SignalBus* bus = SignalBus::find()) {
    _service_connections += bus->monster_transformed.connect([this](MonsterRef m) { on_monster_transformed(m); });
    _service_connections += bus->session_conflict.connect([this] { on_session_conflict(); });
  }
  if (AuthServices* a = auth())
    _service_connections += a->session_identity_changed.connect([this] { on_identity_changed(); });
}

RunManager::~RunManager() {
  // Id 0 means that no ledger timer is running. A pending one must go first, before the manager it
  // belongs to is destroyed.
  if (_ledger_timer != 0) Scheduler::main().cancel_timer(_ledger_timer);
  // Handing over an empty reference makes the source let go of the run this manager published.
  if (LiveRunSource* live = services().find<LiveRunSource>()) live->hold({});
  if (OpponentBundles* cache = opponent_cache()) cache->drain();
}

RunManager& RunManager::get() { return services().get<RunManager>(); }
RunManager* RunManager::find() { return services().find<RunManager>(); }

UserServices* RunManager::user() const { return services().find<UserServices>(); }
AuthServices* RunManager::auth() const { return services().find<AuthServices>(); }
OpponentBundles* RunManager::opponent_cache() const { return services().find<OpponentBundles>(); }
LocalSaveStore* RunManager::local_store() const { return services().find<LocalSaveStore>(); }

// --- The live run. ---

void RunManager::set_data(RunRef run) {
  _data = std::move(run);
  // The source gets the null reference too, so dropping the run here also drops it there. Relays
  // come last because connect_relays dereferences _data.
  if (LiveRunSource* live = services().find<LiveRunSource>()) live->hold(_data);
  if (_data) connect_relays();
}

void RunManager::connect_relays() {
  // The earlier connections go first. Otherwise setting the same run twice would forward each of
  // its changes twice, and a replaced run would still reach the listeners.
  _relays.clear();
  _relays += _data->player_hp_updated.connect([this](int64_t hp) { player_hp_updated.emit(hp); });
  _relays += _data->shop_rank_updated.connect([this](int rank) { shop_rank_updated.emit(rank); });
  _relays += _data->mask_trainer_selection_requested.connect(
      [this](std::vector<std::string> options) { mask_trainer_selection_requested.emit(std::move(options)); });
}

// The getters answer 0 without a live run, so 0 gold or 0 lives alone does not prove that a run
// exists. The setters then do nothing and emit nothing.
int RunManager::gold() const { return _data ? _data->gold : 0; }
void RunManager::set_gold(int amount) {
  if (!_data) return;
  _data->gold = amount;
  gold_updated.emit(amount);
}
int RunManager::lives() const { return _data ? _data->vitals().lives : 0; }
void RunManager::set_lives(int amount) {
  if (!_data) return;
  _data->vitals().lives = amount;
  lives_updated.emit(amount);
}
int RunManager::wins() const { return _data ? _data->current_wins : 0; }
void RunManager::set_wins(int amount) {
  if (!_data) return;
  _data->current_wins = amount;
  wins_updated.emit(amount);
}
int RunManager::shop_rank() const { return _data ? _data->shop_rank.get() : 0; }
void RunManager::set_shop_rank(int rank) {
  // Unlike the other setters this one emits nothing itself: the run's own shop_rank_updated is
  // forwarded by the relay, and a second emit here would announce the change twice.
  if (_data) _data->shop_rank = rank;
}
int RunManager::free_rerolls() const { return _data ? _data->free_rerolls : 0; }
void RunManager::set_free_rerolls(int amount) {
  if (!_data) return;
  _data->free_rerolls = amount;
  free_rerolls_updated.emit(amount);
}

// --- Sessions. ---

void RunManager::set_session_online(bool online) {
  _session_online = online;
  // Going online again does not take the mark back; a run that was offline once stays untrusted.
  if (!online) mark_untrusted("played in an offline session");
}

bool RunManager::may_switch_offline(const std::string& set_id) const {
  const OpponentBundles* cache = opponent_cache();
  // The session must still be online, so a second attempt after a successful switch answers false.
  // The set id is resolved first, which lets callers pass an empty one.
  return OFFLINE_SESSIONS_ENABLED && _session_online && cache && cache->has_bundles_for(offline_set_id(set_id));
}

bool RunManager::begin_offline_session(const std::string& set_id) {
  if (!OFFLINE_SESSIONS_ENABLED) return false;
  UserServices* u = user();
  if (!u || !u->has_profile_snapshot()) return false;
  const OpponentBundles* cache = opponent_cache();
  if (!cache || !cache->has_bundles_for(set_id)) return false;
  // Loading the snapshot is the last condition because it is the first step with an effect. When
  // it fails, the session state and the write block are still as they were.
  if (!u->load_profile_snapshot()) return false;
  set_session_online(false);
  // The two other ways offline leave this flag alone; begin_online_session may lift it again.
  _cloud_writes_blocked = true;
  return true;
}

std::string RunManager::offline_set_id(const std::string& preferred) const {
  // The first source with an answer wins: with an empty preference and a save holding "pond", the
  // result is "pond" whatever the settings say.
  if (!preferred.empty()) return preferred;
  if (const LocalSaveStore* store = local_store()) {
    const std::string saved = dict_str(store->read(), "set_id", "");
    if (!saved.empty()) return saved;
  }
  // The preference is returned as it is, even when empty, so "starter" is reached only without a
  // settings service.
  if (const SettingsServices* settings = services().find<SettingsServices>()) return settings->get_last_set_id_pref();
  return "starter";
}

bool RunManager::begin_unauthenticated_offline_session(const std::string& set_id) {
  if (!may_switch_offline(set_id)) return false;
  set_session_online(false);
  log_info(COMPONENT, "the session cannot authenticate; it continues offline");
  return true;
}

bool RunManager::begin_unclaimed_offline_session(const std::string& set_id) {
  if (!may_switch_offline(set_id)) return false;
  set_session_online(false);
  _offline_from_failed_claim = true;
  log_info(COMPONENT, "the new run's profile claim could not be read; the run starts offline");
  return true;
}

void RunManager::begin_online_session() {
  _session_online = true;
  _offline_from_failed_claim = false;
  // A run that began offline, or one in a session conflict, keeps its write block when the session
  // comes online. For other runs the block is lifted, but the run counts as unverified from then
  // on.
  if (_data && !_data->offline_origin && !_session_conflicted) {
    _resume_unverified = true;
    _cloud_writes_blocked = false;
  }
  // The task is detached, so the caller goes on before the journal is reconciled.
  if (UserServices* u = user()) u->reconcile_offline_journal().detach();
}

void RunManager::mark_untrusted(const std::string& reason) {
  // Only the first reason is logged, since a run already marked returns here. Runs of offline
  // origin never get the mark from this method.
  if (!_data || _data->offline_origin || _data->untrusted) return;
  _data->untrusted = true;
  log_info(COMPONENT, format("run %s is untrusted from here on (%s); its boards stay out of the pool",
                             _data->run_id.c_str(), reason.c_str()));
}

void RunManager::note_ledger_write_failed(const std::string& run_id) {
  // An answer can arrive after the live run has changed; comparing ids keeps it from marking the
  // wrong run.
  if (run_id.empty() || !_data || run_id != _data->run_id) return;
  mark_untrusted("a ledger write did not land");
}

void RunManager::note_ledger_write_acknowledged(const std::string& run_id, int64_t trail_end) {
  if (run_id.empty() || !_data || run_id != _data->run_id) return;
  _data->acknowledge_ledger_trail(trail_end);
}

void RunManager::clear_save_guards() {
  _saving_locked = false;
  _resume_unverified = false;
  _unverified_resume_saved_at = 0;
  _cloud_writes_blocked = false;
  _session_conflicted = false;
}

void RunManager::on_identity_changed() {
  // The queued ledger write belongs to the old identity's run, so it is cancelled before that run
  // is dropped. The guards are reset afterwards, so the next run starts without them.
  cancel_ledger_write();
  set_data(nullptr);
  clear_save_guards();
  _slate_prefetch_token.clear();
  clear_title_results();
}

void RunManager::on_session_conflict() {
  _cloud_writes_blocked = true;
  _session_conflicted = true;
  // All three flags hold until clear_save_guards resets them together; coming online does not
  // release them while the conflict flag is set.
  _saving_locked = true;
}

// --- Opponent cache. ---

void RunManager::warm_opponent_cache(const RunRef& run) {
  UserServices* u = user();
  OpponentBundles* cache = opponent_cache();
  if (!run || !u || !cache) return;
  // The service can be present without a profile, and the rating is needed to choose the bundle
  // names.
  const auto profile = u->profile();
  if (!profile) return;
  cache->warm(cache->run_names_for(*run, profile->ranked_mmr));
}

void RunManager::refresh_opponent_bundles(const RunRef& run) {
  UserServices* u = user();
  OpponentBundles* cache = opponent_cache();
  if (!run || !u || !cache) return;
  const auto profile = u->profile();
  if (!profile) return;
  const AuthServices* a = auth();
  // An offline session refreshes only while sign-in recovery is needed. Offline without a sign-in
  // service, it stops here.
  if (!_session_online && !(a && a->is_recovery_needed())) return;
  cache->refresh_stale(cache->run_names_for(*run, profile->ranked_mmr), this);
}

// --- Ghost promotion. ---

void RunManager::promote_ghost_run(RunRef ghost) {
  if (!ghost) return;
  // State is carried over only between two objects of the same run. For a different run the salts
  // and the ledger trail would not belong, and for the same object there is nothing to copy.
  if (_data && _data != ghost && _data->run_id == ghost->run_id) {
    ghost->seeds().round_salt_for = _data->seeds().round_salt_for;
    ghost->seeds().round_salt = _data->seeds().round_salt;
    ghost->take_over_ledger_trail(_data.get());
    // The round-end gold is not part of a copy; the forecasts of the next shop
    // read it.
    ghost->_round_end_gold_snapshot = _data->_round_end_gold_snapshot;
  }
  // The carry-over above must come first, because this call replaces _data and leaves `ghost`
  // empty.
  set_data(std::move(ghost));
  // A copy's creatures hold no places yet; the board screens and the passives
  // that read neighbours need them before the next shop set-up.
  _update_monster_indices();
  // The mark acts on the live run, so it has to follow set_data to land on the promoted copy.
  if (!_session_online) mark_untrusted("played in an offline session");
}

}  // namespace kelvari
