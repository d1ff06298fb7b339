#pragma once
// What the entry scene and the title's start-up ask of the session, the
// profile and the run, as three small interfaces in the service registry. The
// game provides them over AuthManager, UserManager and RunManager
// (live_entry_services.h); tests provide doubles with the same signal names,
// so they decide when every answer comes.

#include <optional>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "game/services/user_services.h"

namespace kelvari {

class DataProvider;
class RunData;
using RunRef = std::shared_ptr<RunData>;

// The sign-in providers of the title's panel.
enum class SignInProvider { STEAM, GOOGLE, APPLE };

// The sign-in session (AuthManager).
class EntrySession {
 public:
  virtual ~EntrySession() = default;
  // Restores the saved session (and resolves the backend address); true when one is held.
  virtual Task<bool> try_restore_session() = 0;
  virtual bool is_logged_in() const = 0;
  virtual bool is_recovery_needed() const = 0;
  // A Google or Apple session.
  virtual bool is_oauth_session() const = 0;
  // The Steam client runs but reports its user offline.
  virtual bool steam_client_offline() const = 0;
  // A sign-in with the provider: true when a session is held afterwards. One
  // runs at a time; `cancel_login` ends a running one (it then answers false).
  virtual Task<bool> login_with(SignInProvider provider) = 0;
  virtual void cancel_login() = 0;
  // The running sign-in waits for the browser to come back.
  virtual bool is_login_awaiting_browser() const = 0;
  // Forgets the session and marks the player signed out, so no automatic
  // sign-in follows at the next start.
  virtual void logout() = 0;
  // Announces a needed recovery again (session_recovery_needed), so that a
  // screen that asks for it gets the entry scene's prompt back.
  virtual void reannounce_recovery() {
    if (is_recovery_needed()) session_recovery_needed.emit();
  }

  Signal<> session_recovery_needed;
  Signal<> session_recovered;
  Signal<> session_signed_out;
};

// The player profile (UserManager).
class EntryProfile {
 public:
  virtual ~EntryProfile() = default;
  // The start-up load; false when it failed.
  virtual Task<bool> initialize_user() = 0;
  virtual Task<bool> refresh_profile_for_resume() = 0;
  // Last confirmed by the backend five minutes ago or more (never: false).
  virtual bool is_profile_snapshot_stale() const = 0;
  virtual std::optional<ProfileSummary> profile() const = 0;
  virtual bool has_tutorial_flag(const std::string& flag) const = 0;
  virtual bool has_match_history() const = 0;
  virtual bool needs_display_name() const = 0;
  virtual void set_display_name(const std::string& name) = 0;
  // The season recap computed while the profile loaded, taken once ({} when none).
  virtual Dict take_season_recap() = 0;
  virtual std::vector<std::string> take_badge_case_announcements() = 0;
  virtual bool has_unseen_badge_cases() const = 0;
  virtual Task<int> refresh_master_rank() = 0;
  // What the run summary asks after a run: the settlement of the finished run
  // (returns once settled, or after the profile's own time limit), the rank
  // change it made, taken once ({} when none), and the claim of the profile
  // before a new run (true when the run may start).
  virtual Task<void> wait_for_settlement() { co_return; }
  virtual Dict take_last_rank_change() { return Dict::object(); }
  virtual Task<bool> claim_profile_for_new_run(std::string set_id) {
    (void)set_id;
    co_return true;
  }
  // The title's flows: the profile re-read before a saved run is taken up
  // (false: the re-read failed and `profile_refresh_failed` was emitted),
  // whether ranked play is open (a run won), the settlement of a ranked run
  // given up (its rank change, {} when nothing applied), a run given up while
  // offline put in the journal, and the badge cases marked seen.
  virtual Task<bool> refresh_profile_for_claim() = 0;
  virtual bool is_ranked_unlocked() const = 0;
  virtual Dict apply_abandoned_ranked_run(const RunRef& run) = 0;
  virtual void note_run_abandoned_offline(const std::string& run_id) = 0;
  virtual void mark_badge_cases_seen() = 0;
  virtual Dict match_history() const = 0;

  Signal<> profile_adopted;
};

// The run manager, its data provider, the backend address and the opponent cache.
class EntryRuns {
 public:
  virtual ~EntryRuns() = default;
  virtual bool session_online() const = 0;
  virtual void set_session_online(bool online) = 0;
  virtual bool offline_sessions_enabled() const = 0;
  virtual void begin_online_session() = 0;
  virtual bool begin_offline_session(const std::string& set_id) = 0;
  virtual std::string offline_set_id() const = 0;
  virtual bool begin_unauthenticated_offline_session() = 0;

  // The provider the probe and the profile writes go to; none: nothing to probe.
  virtual DataProvider* data_provider() = 0;
  // True when the boot found no backend address reachable; cleared by the call.
  virtual bool take_boot_unreachable() = 0;

  // The save the continue button offers; null when there is none.
  virtual Task<RunRef> peek_best_save() = 0;
  // The session settled against the cloud in the background after a peek, and
  // the run it settled on (null: none, the peeked one stands).
  virtual void settle_title_session_in_background(RunRef peeked, std::string set_id) = 0;
  virtual Task<RunRef> await_title_settle() = 0;
  // Whether the saved run may be taken up (it agrees with the cloud save).
  virtual Task<bool> verify_resume(RunRef run) = 0;
  virtual std::string last_set_id_pref() const = 0;
  // Background downloads and parses of opponent bundles; never awaited.
  virtual void refresh_boot_bundles(const std::string& boot_set, int ranked_mmr) = 0;
  virtual void refresh_opponent_bundles(const RunRef& run) = 0;
  virtual void warm_opponent_cache(const RunRef& run) = 0;
  virtual void warm_fight_bundles(const std::string& set_id, int ranked_mmr) = 0;
  // The saved run installed and taken up by the round driver (answers the
  // screen it stands on, "" when it could not be), and a new run of the mode
  // and set started at the trainer pick.
  virtual std::string continue_saved_run(const RunRef& run) = 0;
  virtual bool start_new_run(bool ranked, const std::string& set_id) = 0;
};

// The instances in the service registry (null where none is provided).
EntrySession* entry_session();
EntryProfile* entry_profile();
EntryRuns* entry_runs();

}  // namespace kelvari
