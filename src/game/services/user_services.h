#pragma once
// What the game rules ask of the profile manager, the sign-in manager and the
// rank system. The profile subsystem implements these interfaces and provides
// them in the service registry (`services().provide<UserServices>(...)`);
// until it does, and in tests, a double stands in.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/services.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"

namespace kelvari {

class RunAccess;
struct SetData;

// The fields of the signed-in player's profile that the rules read.
struct ProfileSummary {
  int games_played = 0;
  int ranked_mmr = 1000;
  std::string display_name;
  std::string rank_tier;
  // Runs won to the end (endless mode opens after the first).
  int runs_won = 0;
  int rank_sub = 8;
  int rank_stars = 0;
  // The place on the master leaderboard; 0 when not known.
  int master_leaderboard_position = 0;
};

// The three collection marks of one evolution line, kept under its base
// species id: won a run with it, had it at level 3, had it shiny.
struct DexMarks {
  bool won = false;
  bool lv3 = false;
  bool shiny = false;
};

class UserServices {
 public:
  virtual ~UserServices() = default;

  // The current profile was replaced by another copy (a re-read adopted the
  // backend's, or a new account's profile): whatever shows it must read again.
  Signal<> profile_adopted;

  // The signed-in player's profile, or nothing.
  virtual std::optional<ProfileSummary> profile() const = 0;
  // True for a set that needs no wins (unlock_wins <= 0) or when the profile has
  // won at least that many runs; false without a profile for a set that needs wins.
  virtual bool is_set_unlocked(const SetData& set) const = 0;
  // Ranked play opens with the first won run; never without a profile.
  virtual bool is_ranked_unlocked() const {
    const std::optional<ProfileSummary> p = profile();
    return p.has_value() && p->runs_won >= 1;
  }
  virtual bool has_profile_snapshot() const = 0;
  // False when the snapshot is missing, unreadable, empty or another account's.
  virtual bool load_profile_snapshot() = 0;
  // Settles journaled offline runs; false at once while one runs or after a
  // session conflict.
  virtual Task<bool> reconcile_offline_journal() = 0;
  virtual bool is_run_concluded(const std::string& run_id) const = 0;
  // Ranked MMR for a ranked run, casual MMR otherwise; 1000 without a profile.
  virtual int get_mmr_for_run(const RunAccess& run_data) const = 0;
  virtual void mark_mythical_trinket_encountered(const std::string& trinket_id) = 0;
  virtual void mark_mythical_monster_encountered(const std::string& species_id) = 0;
  virtual void mark_level_4_reached() = 0;
  virtual bool has_encountered_mythical(const std::string& id) const = 0;
  // The marks under a base species id; none earned without a profile or a record.
  virtual DexMarks dex_marks(const std::string& base_species_id) const {
    (void)base_species_id;
    return {};
  }
  // Runs won and played with a trainer; 0 for one never played.
  virtual int trainer_runs_won(const std::string& trainer_id) const {
    (void)trainer_id;
    return 0;
  }
  virtual int trainer_runs_played(const std::string& trainer_id) const {
    (void)trainer_id;
    return 0;
  }
  // The player has had a creature at level 4 once (the inspect popup then offers that level).
  virtual bool has_reached_level_4() const { return false; }
  // The player has met a shiny creature (the inspect popup then offers the shiny preview).
  virtual bool has_seen_shiny() const { return false; }
  virtual bool has_tutorial_flag(const std::string& flag) const = 0;
  // Learned once, kept for good (hints the player no longer needs); nothing without a profile.
  virtual void set_tutorial_flag(const std::string& flag) = 0;
  // Forgets those flags and saves the profile (a developer's reset of the lessons).
  virtual void clear_tutorial_flags(const std::vector<std::string>& flags) { (void)flags; }
  // Rates and settles the live run that ended; the MMR change (0 and nothing
  // changed without a profile, for a settled run or in endless mode).
  virtual int apply_run_results(int total_wins) = 0;
  // The last finished runs, newest first: an array of history entry
  // dictionaries (empty without a profile).
  virtual Dict match_history() const { return Dict::array(); }

  // Trainer offers. A run's first choice reads how many offers the player has
  // seen (the first few are fixed), the trainers of the last offers of the
  // mode (kept out of the next one) and whether a trainer was ever met (an
  // unmet one leads the offer). The defaults are a profile that remembers
  // nothing.
  virtual int trainer_offers_shown() const { return 0; }
  virtual std::vector<std::string> get_recent_trainer_offers(bool is_ranked) const {
    (void)is_ranked;
    return {};
  }
  virtual bool has_seen_trainer(const std::string& trainer_id) const {
    (void)trainer_id;
    return false;
  }
  // Remembers an offer in the mode's memory; saved with the next profile save
  // unless `persist`.
  virtual void record_trainer_offer(bool is_ranked, const std::vector<std::string>& offered_ids, bool persist = true) {
    (void)is_ranked;
    (void)offered_ids;
    (void)persist;
  }
  // Counts one more offer shown and saves the profile.
  virtual void advance_trainer_offers_shown() {}

  // Badge cases: ownership, the "new" mark and the equipped skin. The defaults
  // are a profile that owns nothing (the default skin shows as equipped).
  virtual bool is_badge_case_unlocked(std::string_view skin_id) const {
    (void)skin_id;
    return false;
  }
  virtual bool is_badge_case_unseen(std::string_view skin_id) const {
    (void)skin_id;
    return false;
  }
  // The equipped skin's id (the default skin's when none is chosen); "" when unknown.
  virtual std::string equipped_badge_case_id() const { return ""; }
  // False when refused (a locked skin) or unchanged.
  virtual bool set_equipped_badge_case(const std::string& skin_id) {
    (void)skin_id;
    return false;
  }
  virtual void mark_badge_cases_seen() {}
  // The master leaderboard around the player and at the top: {"me", "around",
  // "top"}; {} when it could not be fetched.
  virtual Task<Dict> fetch_master_leaderboard_view() { co_return Dict::object(); }
};

// The session manager as the game rules and the cloud provider see it. The
// sign-in subsystem implements it; the defaults are a signed-out session.
class AuthServices {
 public:
  virtual ~AuthServices() = default;
  // True while the sign-in must be restored (the backend token can no longer be refreshed).
  virtual bool is_recovery_needed() const = 0;
  virtual bool is_logged_in() const { return false; }
  virtual std::string get_user_id() const { return ""; }
  // A Google or Apple session: its backend token comes from the session, never
  // from an anonymous account.
  virtual bool is_oauth_session() const { return false; }
  // A session of the desktop platform's client.
  virtual bool is_steam_session() const { return false; }
  // The backend token the session holds; "" when none.
  virtual std::string get_pb_token() const { return ""; }
  // Both answer the token held afterwards ("" when none).
  virtual Task<std::string> refresh_pb_token() { co_return get_pb_token(); }
  virtual Task<std::string> reacquire_steam_token() { co_return ""; }
  // The session cannot sign in again by itself; the player must.
  virtual void mark_session_unrecoverable() {}
  // Emitted whenever the signed-in user id changes.
  Signal<> session_identity_changed;
  // Emitted when a session that had lost its backend token has one again.
  Signal<> session_recovered;
};

// The registered user service, none where a program runs without one.
inline UserServices* registered_users() { return services().find<UserServices>(); }
inline std::optional<ProfileSummary> registered_profile() {
  const UserServices* users = registered_users();
  return users ? users->profile() : std::nullopt;
}
// The registered service's MMR for `run`; 1000 without a service or a run.
inline int registered_mmr_for(const RunAccess* run) {
  const UserServices* users = registered_users();
  return users && run ? users->get_mmr_for_run(*run) : 1000;
}

// The rank tier that sits above every sub-rank.
inline bool rank_is_master(const std::optional<ProfileSummary>& profile) {
  return profile.has_value() && profile->rank_tier == "master";
}

}  // namespace kelvari
