/*
 * Adapts the game's managers to the three entry interfaces. A call looks its manager up anew and
 * forwards to it; where there is none it gives a fixed answer, mostly false or empty, so the
 * screens need not check for managers. Signals travel the other way: the session and profile
 * adapters connect to their managers once, in their constructors, and emit their own signals in
 * turn. Saved and new runs go through a RoundDriver made for that one call over the RunManager.
 */
#include "game/presentation/entry/live_entry_services.h"

#include <utility>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/online/auth_manager.h"
#include "game/online/backend_endpoint.h"
#include "game/online/opponent_cache.h"
#include "game/online/steam_manager.h"
#include "game/profile/user_manager.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/services/settings_services.h"

namespace kelvari {

namespace {

// The manager is registered under its AuthServices interface. The cast answers null both when
// nothing is registered and when another implementation is, and LiveSession then behaves as signed
// out.
online::AuthManager* auth_manager() { return dynamic_cast<online::AuthManager*>(services().find<AuthServices>()); }

// Calls find the manager each time, but the signals are connected only here at construction. The
// AuthManager therefore has to be registered before this object is made, or its signals are not
// passed on.
class LiveSession : public EntrySession {
 public:
  LiveSession() {
    if (online::AuthManager* a = auth_manager()) {
      _relays += a->session_recovery_needed.connect([this] { session_recovery_needed.emit(); });
      _relays += a->session_recovered.connect([this] { session_recovered.emit(); });
      _relays += a->session_signed_out.connect([this] { session_signed_out.emit(); });
    }
  }
  Task<bool> try_restore_session() override {
    online::AuthManager* a = auth_manager();
    if (!a) co_return false;
    co_return co_await a->try_restore_session();
  }
  bool is_logged_in() const override {
    const online::AuthManager* a = auth_manager();
    return a && a->is_logged_in();
  }
  bool is_recovery_needed() const override {
    const online::AuthManager* a = auth_manager();
    return a && a->is_recovery_needed();
  }
  bool is_oauth_session() const override {
    const online::AuthManager* a = auth_manager();
    return a && a->is_oauth_session();
  }
  // Replaces the base version, which emits by itself: the manager is asked instead, and whatever
  // it emits on session_recovery_needed comes back through the relay.
  void reannounce_recovery() override {
    if (online::AuthManager* a = auth_manager()) a->reannounce_recovery();
  }
  // True only when the client runs and its user is offline. A client that is not running, or no
  // SteamManager at all, answers false, so false does not mean that Steam is online.
  bool steam_client_offline() const override {
    const online::SteamManager* steam = services().find<online::SteamManager>();
    return steam && steam->is_steam_running && !steam->is_steam_online();
  }
  Task<bool> login_with(SignInProvider provider) override {
    online::AuthManager* a = auth_manager();
    if (!a) co_return false;
    // STEAM is the starting value, so a provider added to SignInProvider signs in through Steam
    // until it gets a line of its own here.
    online::AuthProvider p = online::AuthProvider::STEAM;
    if (provider == SignInProvider::GOOGLE) p = online::AuthProvider::GOOGLE;
    if (provider == SignInProvider::APPLE) p = online::AuthProvider::APPLE;
    co_return co_await a->login_with(p);
  }
  void cancel_login() override {
    if (online::AuthManager* a = auth_manager()) a->cancel_login();
  }
  bool is_login_awaiting_browser() const override {
    const online::AuthManager* a = auth_manager();
    return a && a->is_login_awaiting_browser();
  }
  void logout() override {
    if (online::AuthManager* a = auth_manager()) a->logout();
  }

 private:
  // The callbacks capture this, so their connections are held by the adapter itself.
  ConnectionSet _relays;
};

// As with the session, profile_adopted is relayed only if the UserManager exists at construction,
// while the other calls look it up each time.
class LiveProfile : public EntryProfile {
 public:
  LiveProfile() {
    if (UserManager* u = UserManager::find()) _relays += u->profile_adopted.connect([this] { profile_adopted.emit(); });
  }
  Task<bool> initialize_user() override {
    UserManager* u = UserManager::find();
    if (!u) co_return false;
    co_return co_await u->initialize_user();
  }
  Task<bool> refresh_profile_for_resume() override {
    UserManager* u = UserManager::find();
    if (!u) co_return false;
    co_return co_await u->refresh_profile_for_resume();
  }
  bool is_profile_snapshot_stale() const override {
    const UserManager* u = UserManager::find();
    return u && u->is_profile_snapshot_stale();
  }
  // Without a manager the answer is nullopt, which callers have to tell apart from a profile with
  // empty fields.
  std::optional<ProfileSummary> profile() const override {
    const UserManager* u = UserManager::find();
    return u ? u->profile() : std::nullopt;
  }
  bool has_tutorial_flag(const std::string& flag) const override {
    const UserManager* u = UserManager::find();
    return u && u->has_tutorial_flag(flag);
  }
  bool has_match_history() const override {
    const UserManager* u = UserManager::find();
    return u && !u->match_history().empty();
  }
  bool needs_display_name() const override {
    const UserManager* u = UserManager::find();
    return u && u->needs_display_name();
  }
  void set_display_name(const std::string& name) override {
    if (UserManager* u = UserManager::find()) u->set_display_name(name);
  }
  // An empty recap is answered as an empty object without calling the manager's take, so callers
  // can rely on getting an object here.
  Dict take_season_recap() override {
    UserManager* u = UserManager::find();
    if (!u || u->last_season_recap.empty()) return Dict::object();
    return u->take_last_season_recap();
  }
  std::vector<std::string> take_badge_case_announcements() override {
    UserManager* u = UserManager::find();
    return u ? u->take_badge_case_announcements() : std::vector<std::string>{};
  }
  bool has_unseen_badge_cases() const override {
    const UserManager* u = UserManager::find();
    return u && u->has_unseen_badge_cases();
  }
  // Without a manager the rank is 0.
  Task<int> refresh_master_rank() override {
    UserManager* u = UserManager::find();
    if (!u) co_return 0;
    co_return co_await u->refresh_master_rank();
  }
  // Returns at once when there is no manager, so a summary that waits on it is not held up.
  Task<void> wait_for_settlement() override {
    UserManager* u = UserManager::find();
    if (u) co_await u->wait_for_settlement();
  }
  // Reads and clears in one step: after a ranked run the first call gets the change and a second
  // call gets {}, so the same change is not shown twice.
  Dict take_last_rank_change() override {
    UserManager* u = UserManager::find();
    if (!u) return Dict::object();
    return std::exchange(u->last_rank_change, Dict::object());
  }
  // The set id is taken by value because the coroutine can suspend, and a reference to the
  // caller's string might not outlast that.
  Task<bool> claim_profile_for_new_run(std::string set_id) override {
    UserManager* u = UserManager::find();
    // No profile manager (a tool's session): nothing to claim.
    if (!u) co_return true;
    co_return co_await u->claim_profile_for_new_run(std::move(set_id));
  }
  // Unlike refresh_profile_for_resume, a missing manager answers true. False is kept for a re-read
  // that failed, which callers expect to come with a signal.
  Task<bool> refresh_profile_for_claim() override {
    UserManager* u = UserManager::find();
    if (!u) co_return true;
    co_return co_await u->refresh_profile_for_claim();
  }
  bool is_ranked_unlocked() const override {
    const UserManager* u = UserManager::find();
    return u && u->is_ranked_unlocked();
  }
  // The condition reads as (u && run), so a null run gives {} and does not reach the manager.
  Dict apply_abandoned_ranked_run(const RunRef& run) override {
    UserManager* u = UserManager::find();
    return u && run ? u->apply_abandoned_ranked_run(run) : Dict::object();
  }
  void note_run_abandoned_offline(const std::string& run_id) override {
    if (UserManager* u = UserManager::find()) u->note_run_abandoned_offline(run_id);
  }
  void mark_badge_cases_seen() override {
    if (UserManager* u = UserManager::find()) u->mark_badge_cases_seen();
  }
  // The empty answer is an array here, not an object as in the other Dict answers of this class.
  Dict match_history() const override {
    const UserManager* u = UserManager::find();
    return u ? u->match_history() : Dict::array();
  }

 private:
  ConnectionSet _relays;
};

// Holds no state and relays no signals, so it can be made before the RunManager exists; the
// manager is found when a call needs it.
class LiveRuns : public EntryRuns {
 public:
  bool session_online() const override {
    const RunManager* r = RunManager::find();
    return r && r->session_online();
  }
  void set_session_online(bool online) override {
    if (RunManager* r = RunManager::find()) r->set_session_online(online);
  }
  // A constant of the class, so the answer does not depend on a manager being present.
  bool offline_sessions_enabled() const override { return RunManager::OFFLINE_SESSIONS_ENABLED; }
  void begin_online_session() override {
    if (RunManager* r = RunManager::find()) r->begin_online_session();
  }
  bool begin_offline_session(const std::string& set_id) override {
    RunManager* r = RunManager::find();
    return r && r->begin_offline_session(set_id);
  }
  std::string offline_set_id() const override {
    const RunManager* r = RunManager::find();
    return r ? r->offline_set_id() : std::string();
  }
  bool begin_unauthenticated_offline_session() override {
    RunManager* r = RunManager::find();
    return r && r->begin_unauthenticated_offline_session();
  }
  // The address of what the manager hands out by reference: the caller does not own it and must
  // not delete it.
  DataProvider* data_provider() override {
    RunManager* r = RunManager::find();
    return r ? &r->data_provider() : nullptr;
  }
  // Asks the endpoint class directly, so it works without a RunManager. Asking clears the flag, so
  // a caller has to keep the answer if it needs it again.
  bool take_boot_unreachable() override { return online::BackendEndpoint::take_boot_unreachable(); }
  Task<RunRef> peek_best_save() override {
    RunManager* r = RunManager::find();
    if (!r) co_return nullptr;
    co_return co_await r->peek_best_save();
  }
  void settle_title_session_in_background(RunRef peeked, std::string set_id) override {
    if (RunManager* r = RunManager::find()) r->settle_title_session_in_background(std::move(peeked), std::move(set_id));
  }
  Task<RunRef> await_title_settle() override {
    RunManager* r = RunManager::find();
    if (!r) co_return nullptr;
    co_return co_await r->await_title_settle();
  }
  // Without a manager the run cannot be checked, and the answer is a refusal.
  Task<bool> verify_resume(RunRef run) override {
    RunManager* r = RunManager::find();
    if (!r) co_return false;
    co_return co_await r->verify_resume(std::move(run));
  }
  std::string last_set_id_pref() const override {
    const SettingsServices* s = services().find<SettingsServices>();
    return s ? s->get_last_set_id_pref() : std::string("starter");
  }
  // Without a database set_ids stays empty, and the names are worked out from boot_set and the
  // rating alone. Without a cache nothing is requested.
  void refresh_boot_bundles(const std::string& boot_set, int ranked_mmr) override {
    OpponentBundles* cache = services().find<OpponentBundles>();
    const GameDatabase* db = GameDatabase::find();
    if (!cache) return;
    std::vector<std::string> set_ids;
    if (db)
      for (const SetRef& set : db->get_picker_sets()) set_ids.push_back(set->id);
    cache->refresh_stale(online::OpponentCache::boot_names_for_sets(boot_set, set_ids, ranked_mmr), RunManager::find());
  }
  void refresh_opponent_bundles(const RunRef& run) override {
    if (RunManager* r = RunManager::find()) r->refresh_opponent_bundles(run);
  }
  void warm_opponent_cache(const RunRef& run) override {
    if (RunManager* r = RunManager::find()) r->warm_opponent_cache(run);
  }
  // The checks run left to right, so a null run is never committed, and the driver resumes only
  // once the run is installed. The strings have to be names that EntryScene::template_for knows,
  // because change_to refuses others.
  std::string continue_saved_run(const RunRef& run) override {
    RunManager* r = RunManager::find();
    if (!r || !run || !r->commit_loaded_run(run)) return "";
    RoundDriver driver(*r);
    switch (driver.resume()) {
      case DriverStep::TRAINER_SELECT:
        return "trainer_select";
      case DriverStep::BATTLE:
        return "battle";
      case DriverStep::TRINKET_SELECT:
        return "trinket_select";
      case DriverStep::EVENT:
        return "event";
      // Gives the same answer as a failed commit, so the caller has one case to handle: "" means
      // there is no screen to enter.
      case DriverStep::NO_RUN:
        return "";
      // A step without a case of its own resumes in the shop, so a new DriverStep with its own
      // screen needs a case above.
      default:
        return "shop";
    }
  }
  // Only the set and the mode are filled in; the other fields of RunStart keep their defaults. The
  // caller changes the screen itself, since this answers only whether the run started.
  bool start_new_run(bool ranked, const std::string& set_id) override {
    RunManager* r = RunManager::find();
    if (!r) return false;
    RoundDriver driver(*r);
    RunStart start;
    start.set_id = set_id;
    start.is_ranked = ranked;
    return driver.start_run(start).ok();
  }
  void warm_fight_bundles(const std::string& set_id, int ranked_mmr) override {
    if (OpponentBundles* cache = services().find<OpponentBundles>())
      cache->warm(online::OpponentCache::fight_names_for(set_id, ranked_mmr));
  }
};

}  // namespace

// Each interface is checked on its own, so a double provided earlier stays and a second call adds
// nothing. Call it once the AuthManager and UserManager are registered, because the first two
// adapters connect to their signals as they are made.
void provide_live_entry_services() {
  if (!services().has<EntrySession>()) services().provide<EntrySession>(std::make_unique<LiveSession>());
  if (!services().has<EntryProfile>()) services().provide<EntryProfile>(std::make_unique<LiveProfile>());
  if (!services().has<EntryRuns>()) services().provide<EntryRuns>(std::make_unique<LiveRuns>());
}

}  // namespace kelvari
