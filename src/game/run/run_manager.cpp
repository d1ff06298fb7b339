// The instance itself: start-up, the live run and its relays, the session's
// online state, the untrusted mark, identity changes, session conflicts, ledger
// acknowledgements, the opponent cache and ghost promotion.

#include "game/run/run_manager.h"

#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/os/os_services.h"
#include "engine/core/services.h"
#include "game/services/settings_services.h"
#include "game/services/signal_bus.h"
#include "game/services/user_services.h"

namespace kelvari {

namespace {
constexpr std::string_view kComponent = "RunManager";
}  // namespace

RunManager::RunManager(RunManagerOptions options)
    : build_kind_(options.build_kind), curated_(std::move(options.curated_rules)) {
  if (options.make_provider) provider_ = options.make_provider(build_kind_);
  if (!provider_) provider_ = std::make_unique<DataProvider>();
  if (!curated_) curated_ = std::make_shared<CuratedRunRules>();
  if (!services().has<LiveRunSource>()) services().create<LiveRunSource>();

  if (OsServices* os = services().find<OsServices>()) {
    service_connections_ += os->close_requested.connect([this] { on_close_requested(); });
    service_connections_ += os->entered_background.connect([this] { on_entered_background(); });
  }
  if (SignalBus* bus = SignalBus::find()) {
    service_connections_ += bus->monster_transformed.connect([this](MonsterRef m) { on_monster_transformed(m); });
    service_connections_ += bus->session_conflict.connect([this] { on_session_conflict(); });
  }
  if (AuthServices* a = auth())
    service_connections_ += a->session_identity_changed.connect([this] { on_identity_changed(); });
}

RunManager::~RunManager() {
  if (ledger_timer_ != 0) Scheduler::main().cancel_timer(ledger_timer_);
  if (LiveRunSource* live = services().find<LiveRunSource>()) live->hold({});
  if (OpponentCache* cache = opponent_cache()) cache->drain();
}

RunManager& RunManager::get() { return services().get<RunManager>(); }
RunManager* RunManager::find() { return services().find<RunManager>(); }

UserServices* RunManager::user() const { return services().find<UserServices>(); }
AuthServices* RunManager::auth() const { return services().find<AuthServices>(); }
OpponentCache* RunManager::opponent_cache() const { return services().find<OpponentCache>(); }
LocalSaveStore* RunManager::local_store() const { return services().find<LocalSaveStore>(); }

// --- The live run. ---

void RunManager::set_data(RunRef run) {
  data_ = std::move(run);
  if (LiveRunSource* live = services().find<LiveRunSource>()) live->hold(data_);
  if (data_) connect_relays();
}

void RunManager::connect_relays() {
  relays_.clear();
  relays_ += data_->player_hp_updated.connect([this](int64_t hp) { player_hp_updated.emit(hp); });
  relays_ += data_->shop_rank_updated.connect([this](int rank) { shop_rank_updated.emit(rank); });
  relays_ += data_->mask_trainer_selection_requested.connect(
      [this](std::vector<std::string> options) { mask_trainer_selection_requested.emit(std::move(options)); });
}

int RunManager::gold() const { return data_ ? data_->gold : 0; }
void RunManager::set_gold(int amount) {
  if (!data_) return;
  data_->gold = amount;
  gold_updated.emit(amount);
}
int RunManager::lives() const { return data_ ? data_->lives : 0; }
void RunManager::set_lives(int amount) {
  if (!data_) return;
  data_->lives = amount;
  lives_updated.emit(amount);
}
int RunManager::wins() const { return data_ ? data_->current_wins : 0; }
void RunManager::set_wins(int amount) {
  if (!data_) return;
  data_->current_wins = amount;
  wins_updated.emit(amount);
}
int RunManager::shop_rank() const { return data_ ? data_->shop_rank.get() : 0; }
void RunManager::set_shop_rank(int rank) {
  if (data_) data_->shop_rank = rank;
}
int RunManager::free_rerolls() const { return data_ ? data_->free_rerolls : 0; }
void RunManager::set_free_rerolls(int amount) {
  if (!data_) return;
  data_->free_rerolls = amount;
  free_rerolls_updated.emit(amount);
}

// --- Sessions. ---

void RunManager::set_session_online(bool online) {
  session_online_ = online;
  if (!online) mark_untrusted("played in an offline session");
}

bool RunManager::may_switch_offline(const std::string& set_id) const {
  const OpponentCache* cache = opponent_cache();
  return OFFLINE_SESSIONS_ENABLED && session_online_ && cache && cache->has_bundles_for(offline_set_id(set_id));
}

bool RunManager::begin_offline_session(const std::string& set_id) {
  if (!OFFLINE_SESSIONS_ENABLED) return false;
  UserServices* u = user();
  if (!u || !u->has_profile_snapshot()) return false;
  const OpponentCache* cache = opponent_cache();
  if (!cache || !cache->has_bundles_for(set_id)) return false;
  if (!u->load_profile_snapshot()) return false;
  set_session_online(false);
  cloud_writes_blocked_ = true;
  return true;
}

std::string RunManager::offline_set_id(const std::string& preferred) const {
  if (!preferred.empty()) return preferred;
  if (const LocalSaveStore* store = local_store()) {
    const std::string saved = dict_str(store->read(), "set_id", "");
    if (!saved.empty()) return saved;
  }
  if (const SettingsServices* settings = services().find<SettingsServices>()) return settings->get_last_set_id_pref();
  return "starter";
}

bool RunManager::begin_unauthenticated_offline_session(const std::string& set_id) {
  if (!may_switch_offline(set_id)) return false;
  set_session_online(false);
  log_info(kComponent, "the session cannot authenticate; it continues offline");
  return true;
}

bool RunManager::begin_unclaimed_offline_session(const std::string& set_id) {
  if (!may_switch_offline(set_id)) return false;
  set_session_online(false);
  offline_from_failed_claim_ = true;
  log_info(kComponent, "the new run's profile claim could not be read; the run starts offline");
  return true;
}

void RunManager::begin_online_session() {
  session_online_ = true;
  offline_from_failed_claim_ = false;
  if (data_ && !data_->offline_origin && !session_conflicted_) {
    resume_unverified_ = true;
    cloud_writes_blocked_ = false;
  }
  if (UserServices* u = user()) u->reconcile_offline_journal().detach();
}

void RunManager::mark_untrusted(const std::string& reason) {
  if (!data_ || data_->offline_origin || data_->untrusted) return;
  data_->untrusted = true;
  log_info(kComponent, format("run %s is untrusted from here on (%s); its boards stay out of the pool",
                              data_->run_id.c_str(), reason.c_str()));
}

void RunManager::note_ledger_write_failed(const std::string& run_id) {
  if (run_id.empty() || !data_ || run_id != data_->run_id) return;
  mark_untrusted("a ledger write did not land");
}

void RunManager::note_ledger_write_acknowledged(const std::string& run_id, int64_t trail_end) {
  if (run_id.empty() || !data_ || run_id != data_->run_id) return;
  data_->acknowledge_ledger_trail(trail_end);
}

void RunManager::clear_save_guards() {
  saving_locked_ = false;
  resume_unverified_ = false;
  unverified_resume_saved_at_ = 0;
  cloud_writes_blocked_ = false;
  session_conflicted_ = false;
}

void RunManager::on_identity_changed() {
  cancel_ledger_write();
  set_data(nullptr);
  clear_save_guards();
  slate_prefetch_token_.clear();
  clear_title_results();
}

void RunManager::on_session_conflict() {
  cloud_writes_blocked_ = true;
  session_conflicted_ = true;
  saving_locked_ = true;
}

// --- Opponent cache. ---

void RunManager::warm_opponent_cache(const RunRef& run) {
  UserServices* u = user();
  OpponentCache* cache = opponent_cache();
  if (!run || !u || !cache) return;
  const auto profile = u->profile();
  if (!profile) return;
  cache->warm(cache->run_names_for(*run, profile->ranked_mmr));
}

void RunManager::refresh_opponent_bundles(const RunRef& run) {
  UserServices* u = user();
  OpponentCache* cache = opponent_cache();
  if (!run || !u || !cache) return;
  const auto profile = u->profile();
  if (!profile) return;
  const AuthServices* a = auth();
  if (!session_online_ && !(a && a->is_recovery_needed())) return;
  cache->refresh_stale(cache->run_names_for(*run, profile->ranked_mmr), this);
}

// --- Ghost promotion. ---

void RunManager::promote_ghost_run(RunRef ghost) {
  if (!ghost) return;
  if (data_ && data_ != ghost && data_->run_id == ghost->run_id) {
    ghost->round_salt_for = data_->round_salt_for;
    ghost->round_salt = data_->round_salt;
    ghost->take_over_ledger_trail(data_.get());
    // The round-end gold is not part of a copy; the forecasts of the next shop
    // read it.
    ghost->_round_end_gold_snapshot = data_->_round_end_gold_snapshot;
  }
  set_data(std::move(ghost));
  // A copy's creatures hold no places yet; the board screens and the passives
  // that read neighbours need them before the next shop set-up.
  _update_monster_indices();
  if (!session_online_) mark_untrusted("played in an offline session");
}

}  // namespace kelvari
