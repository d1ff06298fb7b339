#pragma once
// UserManager: the single instance that owns the current player profile and
// every rule that changes it while the game runs: settling finished and
// abandoned runs, season catch-up and rewards, badge cases, unlocks, trainer
// memory, flags, the one-time migrations and the master standing. It serves
// the rules' `UserServices` interface. Loading, saving and settling go to the
// data provider (the run manager's unless one is set) and the account's local
// files; tests may divert the writes through hooks instead.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "game/profile/display_name.h"
#include "game/profile/profile_provider.h"
#include "game/profile/profile_rules.h"
#include "game/profile/user_data.h"
#include "game/records/badge_case_record.h"
#include "game/services/user_services.h"

namespace kelvari {

class DataProvider;
class GameDatabase;
class RunData;
class RunManager;

// Where the profile's changes go instead of the provider and the files. Each may be left empty.
struct UserManagerHooks {
  // Queues the profile for writing (called only when saving is allowed).
  std::function<void(const UserData&)> save;
  // Makes a settled record durable; without it the journal and the settle route do.
  std::function<void(const Dict& record, const std::shared_ptr<RunData>& run)> settle;
  // Stores a choice made offline for the next online session.
  std::function<void(const std::string& key, const Dict& value)> journal_override;
  // Rewrites the local snapshot of the profile.
  std::function<void(const UserData&)> write_snapshot;
  // Unix seconds now (records and match entries).
  std::function<int64_t()> now_unix;
  // Milliseconds of a monotonic clock (cache ages).
  std::function<int64_t()> now_msec;
};

class UserManager : public UserServices {
 public:
  static constexpr int TARGET_WINS = ProfileRules::TARGET_WINS;
  static constexpr int MMR_MULTIPLIER = ProfileRules::MMR_MULTIPLIER;
  static constexpr double ELO_DIVISOR = ProfileRules::ELO_DIVISOR;
  static constexpr double PARITY_WIN_TARGET = ProfileRules::PARITY_WIN_TARGET;
  static constexpr double SOFT_WIN_CEILING = ProfileRules::SOFT_WIN_CEILING;
  static constexpr double NERF_PARITY_WIN_BONUS = ProfileRules::NERF_PARITY_WIN_BONUS;
  static constexpr double WINS_FOR_PARITY = ProfileRules::WINS_FOR_PARITY;
  static constexpr int SETTLED_RUN_IDS_MAX = UserData::SETTLED_RUN_IDS_MAX;
  static constexpr int MATCH_HISTORY_MAX = UserData::MATCH_HISTORY_MAX;
  static constexpr int MAX_SEASON_CATCHUP_RESETS = ProfileRules::MAX_SEASON_CATCHUP_RESETS;
  static constexpr const auto& SEASON_REWARDS = ProfileRules::SEASON_REWARDS;
  static constexpr const auto& COMPLETION_REWARDS = ProfileRules::COMPLETION_REWARDS;

  static constexpr int TRAINER_OFFER_MEMORY = UserData::TRAINER_OFFER_MEMORY;
  static constexpr int64_t MASTER_BOARD_REUSE_MS = 60000;
  static constexpr std::string_view FRESHNESS_MIGRATION_FLAG = "trainer_freshness_migrated";
  static constexpr std::array<std::string_view, 4> FRESHNESS_PATCH_NEW_TRAINERS = {"treasure_hunter", "gamer",
                                                                                   "mad_scientist", "masked_man"};
  static constexpr std::string_view REACHED_LEVEL_4_FLAG = "reached_level_4";
  static constexpr std::string_view LEVEL_4_MIGRATION_FLAG = "reached_level_4_migrated";
  static constexpr std::string_view SHINY_REVEAL_FLAG = "seen_shiny";
  static constexpr std::string_view FIRST_SHINY_FLAG = "first_shiny";
  static constexpr std::string_view SHINY_REVEAL_MIGRATION_FLAG = "seen_shiny_migrated";
  static constexpr std::string_view BADGE_CASE_ANNOUNCE_MIGRATION_FLAG = "badge_case_announcements_migrated";
  static constexpr std::string_view EQUIPPED_BADGE_CASE_OVERRIDE = "equipped_badge_case";
  // Undo records kept for settlements the backend may still refuse.
  static constexpr size_t SETTLEMENT_UNDO_MAX = 20;

  static constexpr int64_t PROFILE_SNAPSHOT_MAX_AGE_MSEC = 300000;
  static constexpr std::string_view SNAPSHOT_NAME = "profile_snapshot.json";
  static constexpr std::string_view SNAPSHOT_OWNER_KEY = "_snapshot_user_id";
  static constexpr int NEW_RUN_CLAIM_ATTEMPTS = 2;
  static constexpr double NEW_RUN_CLAIM_BACKOFF_SEC = 0.4;
  static constexpr int64_t SETTLEMENT_WAIT_MS = 12000;
  // Names reach other players in opponent rows; the server keeps no more either.
  static constexpr size_t DISPLAY_NAME_MAX_CHARS = kelvari::DISPLAY_NAME_MAX_CHARS;

  UserManager();
  ~UserManager() override;
  UserManager(const UserManager&) = delete;
  UserManager& operator=(const UserManager&) = delete;

  // The instance provided as the rules' UserServices, or nothing.
  static UserManager* find();
  static UserManager& get();

  void set_hooks(UserManagerHooks hooks) { _hooks = std::move(hooks); }
  // The backend's season and master services; nullptr: the data provider's.
  void set_provider(ProfileProvider* provider) { _provider = provider; }
  // The season and master services in use: the one set, else the data provider's, else none.
  ProfileProvider* profile_provider();
  // Where the profile is read, written and settled; nullptr: the run manager's.
  void set_data_provider(DataProvider* provider) { _data_provider = provider; }
  DataProvider* data_provider() const;

  // profile_adopted (of UserServices): a re-read replaced the local profile with the backend's copy.

  // --- Loading, re-reading and claiming (user_manager_session.cpp). ---
  // The start-up load; false when the profile could not be read (nothing is saved then).
  Task<bool> initialize_user();
  Task<bool> _refresh_profile(bool announce_failure);
  Task<bool> refresh_profile_for_claim() { return _refresh_profile(true); }
  Task<bool> refresh_profile_for_resume() { return _refresh_profile(false); }
  // True when a new run may start, online or offline.
  Task<bool> claim_profile_for_new_run(std::string set_id);
  int64_t profile_confirmed_msec() const { return _profile_confirmed_msec; }

  // --- The local snapshot that lets the game start offline. ---
  bool has_profile_snapshot() const override;
  bool load_profile_snapshot() override;
  void write_profile_snapshot();
  bool is_profile_snapshot_stale() const;
  static std::filesystem::path snapshot_path();

  // --- The display name. ---
  bool needs_display_name() const;
  void set_display_name(const std::string& new_name);
  // Spaces trimmed at both ends, control characters removed, at most DISPLAY_NAME_MAX_CHARS code points.
  static std::string sanitize_display_name(std::string_view name);

  // --- The current profile. ---
  const UserData& data() const { return _data; }
  Dict match_history() const override { return _data.match_history; }
  UserData& data() { return _data; }
  // Makes `profile` the current one. Every replacement raises the generation,
  // so work that began on the old profile can tell.
  void adopt_profile(UserData profile, bool authoritative);
  uint64_t profile_generation() const { return _profile_generation; }
  uint64_t identity_epoch() const { return _identity_epoch; }
  bool is_profile_authoritative() const { return _profile_authoritative; }
  bool is_profile_refresh_stale() const { return _profile_refresh_stale; }
  void set_profile_refresh_stale(bool stale) { _profile_refresh_stale = stale; }
  // The signed-in identity changed: a new empty profile, nothing carried over.
  void on_session_identity_changed();
  // Hands the profile to the save hook unless it is provisional or stale, or
  // another device holds the session.
  void save_user();

  Dict last_rank_change = Dict::object();
  std::vector<std::string> last_badge_cases_granted;
  Dict last_season_recap = Dict::object();

  // --- Run results. ---
  int apply_run_results(int total_wins) override;
  Dict apply_abandoned_ranked_run(const std::shared_ptr<RunData>& run);
  int apply_run_record(const Dict& record);
  bool is_run_settled(const std::string& run_id) const;
  int get_mmr_for_run(const RunAccess& run_data) const override;
  // What a refused settlement of that run needs to undo it exactly; {} when unknown.
  Dict settlement_undo(const std::string& run_id) const;
  // The record of a run as the settlement route receives it (before it is applied).
  Dict _build_run_record(const RunData& run, int total_wins, const std::string& outcome, bool finished) const;
  int _ranked_mmr_change(const RunData& run, int total_wins) const;
  RecordApplication _apply_record_deltas(const Dict& record, bool rank_settled_by_server);

  // --- Seasons and rewards. ---
  Task<bool> _reconcile_season();
  std::vector<std::string> _grant_season_rewards(int season, std::string_view tier);
  std::vector<std::string> _grant_earned_badge_cases();
  bool is_dex_set_complete(std::string_view set_id) const;
  std::vector<std::string> _grant_completion_badge_cases();
  bool _catch_up_badge_cases();
  void _raise_season_tier_history(int season, std::string_view tier);
  // The recap the title shows once: taken, and the profile's copy cleared and saved.
  Dict take_last_season_recap();

  // --- Badge cases. ---
  bool is_badge_case_unlocked(std::string_view skin_id) const override;
  bool _unlock_badge_case(std::string_view skin_id);
  std::vector<std::string> take_badge_case_announcements();
  bool has_unseen_badge_cases() const;
  bool is_badge_case_unseen(std::string_view skin_id) const override;
  void mark_badge_cases_seen() override;
  BadgeCaseRef get_equipped_badge_case() const;
  std::string equipped_badge_case_id() const override;
  // False when refused (a locked skin) or unchanged.
  bool set_equipped_badge_case(const std::string& skin_id) override;

  // --- Unlocks by counters. ---
  bool is_ranked_unlocked() const override { return _data.runs_won > 0; }
  bool is_set_unlocked(const SetData& set_data) const override;

  // --- Mythicals. ---
  void mark_mythical_monster_encountered(const std::string& species_id) override;
  void mark_mythical_trinket_encountered(const std::string& trinket_id) override;
  bool has_encountered_mythical(const std::string& id) const override;

  // --- Trainers. ---
  int get_trainer_runs_won(const std::string& trainer_id) const;
  int get_trainer_runs_played(const std::string& trainer_id) const;
  int trainer_runs_won(const std::string& trainer_id) const override { return get_trainer_runs_won(trainer_id); }
  int trainer_runs_played(const std::string& trainer_id) const override {
    return get_trainer_runs_played(trainer_id);
  }
  DexMarks dex_marks(const std::string& base_species_id) const override;
  bool has_seen_trainer(const std::string& trainer_id) const override;
  std::vector<std::string> get_recent_trainer_offers(bool is_ranked) const override;
  void record_trainer_offer(bool is_ranked, const std::vector<std::string>& offered_ids, bool persist = true) override;
  void advance_trainer_offers_shown() override;
  int trainer_offers_shown() const override { return _data.trainer_offers_shown; }

  // --- Flags. ---
  void set_tutorial_flag(const std::string& flag_name) override;
  bool has_tutorial_flag(const std::string& flag_name) const override;
  void clear_tutorial_flags(const std::vector<std::string>& flags) override;
  bool has_reached_level_4() const override { return has_tutorial_flag(std::string(REACHED_LEVEL_4_FLAG)); }
  void mark_level_4_reached() override { set_tutorial_flag(std::string(REACHED_LEVEL_4_FLAG)); }
  bool has_seen_shiny() const override;

  // --- Migrations, in the order the start-up load runs them; each true when it changed the profile. ---
  bool run_profile_migrations();
  bool _migrate_trainer_freshness();
  bool _migrate_level_4_reveal();
  bool _migrate_shiny_reveal();
  bool _migrate_dex_to_base_species();
  bool _migrate_badge_case_announcements();

  // --- Master standing. ---
  Task<int> refresh_master_rank();
  Task<Dict> fetch_master_leaderboard_view() override;

  // --- Settlement and the offline journal (user_manager_settlement.cpp). ---
  // Returns when no route settlement is in flight, or SETTLEMENT_WAIT_MS after the call at the latest.
  Task<void> wait_for_settlement();
  bool settlement_in_flight() const { return _settlement_in_flight; }
  bool journal_reconcile_in_flight() const { return _journal_reconcile_in_flight; }
  // True when the journal holds no record afterwards.
  Task<bool> reconcile_offline_journal(bool profile_is_fresh);
  Task<bool> reconcile_offline_journal() override { return reconcile_offline_journal(false); }
  void note_run_abandoned_offline(const std::string& run_id);
  bool is_run_concluded(const std::string& run_id) const override;
  void _journal_override(const std::string& key, const Dict& value);
  // The backend's fields of a settled profile; the rank tier only when it is a known tier.
  void adopt_server_profile_fields(const Dict& fields);

  // --- The rest of the rules' interface. ---
  std::optional<ProfileSummary> profile() const override;

 private:
  const GameDatabase* db() const;
  RunManager* run_manager() const;
  bool session_online() const;
  bool has_session_conflict() const;
  void _persist_settlement(const Dict& record, const std::shared_ptr<RunData>& run);
  Task<void> _settle_via_route(Dict record, std::shared_ptr<RunData> run);
  Task<void> _settle_journal_after_write(std::string run_id);
  void withdraw_rank_change(const Dict& record);
  void append_journal_record(const Dict& record);
  void remove_journal_record(const std::string& run_id);
  void log_offline_run_results(const Dict& record);
  void save_profile_now();
  void queue_announcements(const std::vector<std::string>& ids);
  void remember_undo(const std::string& run_id, Dict undo);
  int64_t now_msec() const;
  int64_t now_unix() const;

  UserData _data;
  bool _profile_authoritative = false;
  bool _profile_refresh_stale = false;
  uint64_t _identity_epoch = 0;
  uint64_t _profile_generation = 0;
  ProfileProvider* _provider = nullptr;
  DataProvider* _data_provider = nullptr;
  std::unique_ptr<ProfileProvider> _data_profile;
  int64_t _profile_confirmed_msec = 0;
  bool _settlement_in_flight = false;
  bool _journal_reconcile_in_flight = false;
  UserManagerHooks _hooks;
  std::vector<std::pair<std::string, Dict>> _settlement_undo;

  Dict _master_view_cache = Dict::object();
  uint64_t _master_view_generation = 0;
  int _master_view_mmr = 0;
  int64_t _master_view_fetched_msec = 0;

  ScopedConnection _identity_connection;
  Lifetime _lifetime;
};

}  // namespace kelvari
