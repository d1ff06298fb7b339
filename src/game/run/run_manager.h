#pragma once
// RunManager: the one instance that owns the live run and drives it outside the
// battle: the session's online state and its ways offline, the untrusted mark,
// identity changes and session conflicts, new runs and rounds, and every board
// operation with the merges it causes. Screens call it; it talks to the data
// provider, the opponent cache, the local save store and the profile, sign-in
// and settings services found in the service registry (each may be missing).
//
// The operations are grouped by concern over several source files:
//   run_manager.cpp          the instance, sessions, trust, identity, promotion
//   run_manager_rounds.cpp   new runs, rounds, income and the forecast
//   run_manager_board.cpp    placement, sale, swap, level-ups, transformation
//   run_manager_merge.cpp    merges, transactions, cascades and the bought hook
//                            (their bookkeeping is a MergeBook, merge_book.h)
//   run_manager_save.cpp     saving, the ledger, ending a run and the quit flush
//   run_manager_rewards.cpp  trinket gifts and events
//   run_manager_progress.cpp what follows a battle: second chance, events, next screen
//   run_manager_opponents.cpp  opponent draws, match salts, the ranked slate, uploads

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/scheduler.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "game/records/event_record.h"
#include "game/records/trinket_record.h"
#include "game/run/data_provider.h"
#include "game/run/run_data.h"

namespace kelvari {

class UserServices;
class AuthServices;
class SettingsServices;
class MergeBook;

// The rules of the scripted first run that the run manager consults. They
// answer from the authored tables of CuratedRun (curated_run.h); tests replace
// them to serve shelves of their own.
class CuratedRunRules {
 public:
  virtual ~CuratedRunRules() = default;
  virtual std::vector<std::string> initial_shelf_queue() const;
  // The scheduled round of a shelf key, -1 for a key not in the schedule.
  virtual int earliest_round_for(const std::string& key) const;
  virtual bool items_hidden_on(int round) const;
  // The shelf of the trainer for the key; empty when the trainer has none.
  virtual ShelfContents build_shelf(const std::string& trainer_id, const std::string& key) const;
  // False while the scripted run's round-2 merge pair has not been served.
  virtual bool merge_pair_served(const RunData& run_data) const;
};

// Makes the data provider of a build kind; the provider subsystem installs the
// real ones, and without one the base provider serves.
using ProviderFactory = std::function<std::unique_ptr<DataProvider>(BuildKind)>;

struct RunManagerOptions {
  BuildKind build_kind = current_build_kind();
  ProviderFactory make_provider{};
  std::shared_ptr<const CuratedRunRules> curated_rules{};
};

class RunManager {
 public:
  static constexpr double LEDGER_FLUSH_INTERVAL = 10.0;
  static constexpr bool OFFLINE_SESSIONS_ENABLED = true;
  static constexpr int MERGE_MAX_LEVEL = 3;
  static constexpr double MERGE_CASCADE_WAIT = 0.6;
  static constexpr int BASE_INCOME = 25;
  static constexpr int INCOME_PER_ROUND = 5;
  static constexpr int MAX_ROUND_INCOME_BONUS = 80;

  explicit RunManager(RunManagerOptions options = {});
  ~RunManager();
  RunManager(const RunManager&) = delete;
  RunManager& operator=(const RunManager&) = delete;

  static RunManager& get();
  static RunManager* find();

  // --- Signals. ---
  Signal<> team_updated;
  Signal<int> gold_updated;
  Signal<int> lives_updated;
  Signal<int> wins_updated;
  Signal<int64_t> player_hp_updated;
  Signal<int> shop_rank_updated;
  Signal<std::string, std::vector<TrinketRef>, std::string> trinket_selection_requested;
  Signal<int> free_rerolls_updated;
  Signal<std::vector<std::string>> mask_trainer_selection_requested;

  // --- The live run. ---
  const RunRef& data() const { return _data; }
  // Makes `run` the live run (connecting its relays once), or drops it.
  void set_data(RunRef run);
  DataProvider& data_provider() { return *_provider; }
  BuildKind build_kind() const { return _build_kind; }

  bool session_online() const { return _session_online; }
  void set_session_online(bool online);

  int gold() const;
  void set_gold(int amount);
  int lives() const;
  void set_lives(int amount);
  int wins() const;
  void set_wins(int amount);
  int shop_rank() const;
  void set_shop_rank(int rank);
  int free_rerolls() const;
  void set_free_rerolls(int amount);

  bool defer_transform_merges = false;
  bool handles_close_request = true;

  // --- Sessions. ---
  void begin_online_session();
  bool begin_offline_session(const std::string& set_id);
  std::string offline_set_id(const std::string& preferred = "") const;
  bool begin_unauthenticated_offline_session(const std::string& set_id = "");
  bool begin_unclaimed_offline_session(const std::string& set_id);
  bool offline_from_failed_claim() const { return _offline_from_failed_claim && !_session_online; }
  bool has_session_conflict() const { return _session_conflicted; }
  bool saving_locked() const { return _saving_locked; }
  bool cloud_writes_blocked() const { return _cloud_writes_blocked; }
  bool resume_unverified() const { return _resume_unverified; }

  void note_ledger_write_failed(const std::string& run_id);
  void note_ledger_write_acknowledged(const std::string& run_id, int64_t trail_end);
  void warm_opponent_cache(const RunRef& run);
  void refresh_opponent_bundles(const RunRef& run);
  void promote_ghost_run(RunRef ghost);

  // --- Saving, ledger, quit and resume. ---
  // The action save after every player action appends a ledger trail entry and
  // writes the local save; the ledger row is written at most every ten seconds,
  // or at once at every fortieth unacknowledged action. The full save at a
  // run's milestones also writes the ledger and hands the run to the cloud.
  static constexpr int64_t LEDGER_TRAIL_FLUSH_SIZE = 40;
  static constexpr int QUIT_FLUSH_TIMEOUT_MS = 3000;
  static constexpr int64_t RESUME_CLOCK_SKEW_GRACE_SEC = 300;

  bool save_game();
  bool save_ledger() { return save_game(); }
  // Writes the local save and the ledger at once; the cloud write follows once
  // it is allowed (callers need not wait). False when nothing was saved.
  bool save_full();
  // Writes the ledger now.
  void flush_ledger();
  bool ledger_flush_pending() const { return _ledger_timer != 0; }
  int cloud_flush_pending() const { return _cloud_flush_pending; }
  // The run is over: no further saves, and its local and cloud saves go.
  void conclude_run_save();
  // Forgets the finished run everywhere and drops it as the live run.
  void end_run();
  // Until every full save has reached the provider and its save queue is idle.
  Task<void> wait_for_cloud_flush();
  void receive_round_salt(const std::string& salt_for, const std::string& salt);
  void log_trainer_choices(const std::vector<std::string>& offered_ids, const std::string& picked_id);
  void log_run_results();
  bool quit_flush_started() const { return _quit_flush_started; }
  bool quit_flush_done() const { return _quit_flush_done; }
  // Emitted once when the application may quit: after a close request's
  // flush, or at once on a second request. The entry point ends its loop.
  Signal<> quit_now;

  // The save the title's continue button offers; concurrent callers share one peek.
  Task<RunRef> peek_best_save();
  bool last_peek_blind() const { return _last_peek_blind; }
  void settle_title_session_in_background(RunRef peeked, std::string set_id);
  Task<RunRef> await_title_settle();
  Task<RunRef> settle_title_session_after_peek(RunRef peeked, std::string set_id);
  // Whether the run may be resumed online: it agrees with the cloud save.
  Task<bool> verify_resume(RunRef pending);
  bool commit_loaded_run(RunRef loaded);
  Task<bool> load_game();

  // --- New runs, rounds and income. ---
  void start_new_run(bool is_ranked = false, const std::string& set_id = "starter");
  void start_round_logic();
  void end_round_logic();
  static int round_base_income(int round_no);
  int predicted_base_income() const;
  int predicted_bonus_income() const;
  int predicted_round_income() const;

  // --- Board operations. ---
  void add_monster_auto(const MonsterRef& monster, bool is_purchase = false, const std::string& preferred_zone = "",
                        int preferred_index = -1, bool allow_external_merge = true,
                        bool suppress_merge_rewards = false);
  bool add_monster_to_bench(const MonsterRef& monster);
  bool has_empty_slot() const;
  void swap_units(const std::string& from_zone, int from_index, const std::string& to_zone, int to_index);
  void sell_unit(const std::string& zone, int index);
  void apply_instant_level_up(const MonsterRef& monster, int amount = 1);
  bool reconcile_team_merges();
  void run_when_merge_settles(const MonsterRef& source, std::function<void()> action);
  void claim_deferred_lasso_copy();
  // At battle start with a lasso armed: the catch from `opponent` (team slot
  // 4, else its first creature), read back through the checked reader used
  // for uploaded boards and stashed in the run for the commit and for an
  // endless continuation. nullptr when nothing is armed or nothing to catch.
  MonsterRef take_magic_lasso_catch(const RunData& opponent);
  void _update_monster_indices();
  void _resolve_overflow();

  // The level-up gift of a merge transaction, named for its giver; the counts
  // include gifts that found no trinket to offer.
  void generate_level_up_reward(const MonsterRef& giver, int tier_filter);
  int level_up_rewards_generated() const { return _level_up_rewards; }
  int last_reward_tier_filter() const { return _last_reward_tier; }

  // Trinket rewards, events and post-battle progression
  // (run_manager_rewards.cpp and run_manager_progress.cpp).
  static constexpr int LEVEL_UP_GIFT_CHOICES = 3;
  static constexpr int WIN_TARGET = 10;
  static constexpr std::string_view SECOND_CHANCE_EVENT_ID = "second_chance";
  static constexpr std::string_view EVENT_PICK_TAG = "event";
  static constexpr std::string_view SCREEN_SHOP = "shop";
  static constexpr std::string_view SCREEN_EVENT = "event";
  static constexpr std::string_view SCREEN_RUN_SUMMARY = "run_summary";
  static constexpr std::string_view SCREEN_TRINKET_SELECT = "trinket_select";
  struct ScriptedEvent {
    int games_played;
    int round;
    std::string_view event_id;
  };
  static constexpr std::array<ScriptedEvent, 4> SCRIPTED_EVENTS = {{
      {0, 3, "dragons_nest"},
      {0, 6, "pond_fairy"},
      {0, 9, "dragon_tamer"},
      {4, 9, "genius_inventor"},
  }};

  // An "item" gift of base tier `tier` with `count` base options; false when
  // no trinket qualifies.
  bool trigger_trinket_reward(int tier, int count, const std::string& source_id = "",
                              const std::vector<std::string>& extra_exclude_ids = {});
  // Claims the pending gift; the id of a trinket stolen in addition, or "".
  std::string confirm_trinket_selection(const std::string& trinket_id, bool take_all = false);
  // Announces the saved pending gift again; false when none of its options is known.
  bool resume_pending_rewards();
  bool has_pending_reward() const;
  // The gifts waiting behind the pending one (saved on the run blackboard).
  static void queue_reward(RunData& run, Dict reward);
  static Dict take_queued_reward(RunData& run);
  // The event tier of a round (1 before round 3, 2 before 6, 3 before 9), 0 for none.
  static int event_tier_for_round(int round);
  // The event offered before `coming_round`: the scripted one for the profile's
  // games played when the set has it, else a draw of `rng` among the tier's events.
  EventRef choose_round_event(int tier, int coming_round, const std::string& set_id, Pcg32& rng) const;
  // Applies the chosen option of the pending event; `target` is the board
  // creature the player aimed it at, when the option asks for one.
  void resolve_event_choice(int choice_index, const MonsterRef& target = nullptr);
  // Schedules the second chance and the coming round's event on the committed copy.
  void process_post_battle_progression(RunData& target_data);
  // The next screen for the live run: "shop", "event" or "run_summary".
  std::string determine_post_battle_state() const;

  // What the battle screen hands over once a battle on the committed copy is
  // computed. The battle is won when the opponent's health reached 0, even
  // when the player's did too; every other end, a draw included, is a loss.
  struct BattleCommit {
    bool won = false;
    double team_damage = 0.0;            // the player's side
    int earned_gold = 0;                 // gold the player's units earned in the battle
    BattleAccess* simulation = nullptr;  // for the passives' battle-end hooks
    MonsterRef lasso_copy{};             // the armed magic lasso's catch, when there is one
  };
  // Commits a computed battle (after its board was uploaded): the outcome and
  // its hooks on the copy, the progression, the copy made live, the counters
  // announced, then either the run settled (results applied and logged, save
  // concluded) or the lasso's catch granted and a full save. Answers the next screen.
  std::string commit_battle(const RunRef& committed, const BattleCommit& battle);
  // Once the player has watched the battle: the creatures' post-battle hooks,
  // then "trinket_select" while a gift is pending, or the next screen. For
  // "run_summary" the run is ended and no longer live; the committed copy the
  // caller handed to commit_battle is the finished run the summary shows.
  std::string finish_watched_battle();
  // Plays a run that reached its win target on in endless mode (the run
  // summary offers it); answers "shop", or "trinket_select" while a gift waits.
  std::string continue_in_endless_mode(const RunRef& finished);

 private:
  // The gift every trinket reward makes: draws, stores, saves and announces it.
  bool offer_trinket_gift(const std::string& reward_type, int base_tier, int base_count,
                          const std::vector<std::string>& exclude_ids, const std::string& giver_id);
  int games_played() const;
  // The event the coming round offers to `run`, drawn by its event pick generator.
  EventRef event_for_coming_round(const RunData& run, int tier, int coming_round) const;

  struct BoardPlace {
    MonsterList* list = nullptr;
    size_t index = 0;
    int zone_score = 0;  // team 3, bench 2, overflow 1, off the board 0
  };

  // Sessions and relays.
  bool may_switch_offline(const std::string& set_id) const;
  void mark_untrusted(const std::string& reason);
  void on_identity_changed();
  void on_session_conflict();
  void on_close_requested();
  void connect_relays();
  void clear_save_guards();

  // Saving, ledger, quit and resume.
  // Runs `fn` when the scope ends, unless the manager is gone by then: a task
  // that unwinds after its owner died must not touch it.
  class AliveScope {
   public:
    AliveScope(const Lifetime& life, std::function<void()> fn) : _life(life.weak()), _fn(std::move(fn)) {}
    ~AliveScope() {
      if (!_life.expired()) _fn();
    }
    AliveScope(const AliveScope&) = delete;
    AliveScope& operator=(const AliveScope&) = delete;

   private:
    std::weak_ptr<const void> _life;
    std::function<void()> _fn;
  };
  bool write_local_save();
  void queue_ledger_write();
  void cancel_ledger_write();
  void clear_title_results();
  void on_entered_background();
  Task<void> send_full_save_to_cloud(RunRef run);
  Task<bool> cloud_save_allowed(RunRef run);
  Task<bool> verify_against_cloud(RunRef run, bool announce);
  Task<void> guarded_cloud_clear(RunRef run);
  Task<void> clear_ledger_row();
  Task<void> run_quit_flush();
  Task<void> watch_quit_flush();
  void quit_once();
  bool settled_by_profile(const std::string& run_id, bool is_endless, int64_t wins) const;
  RunRef peek_local_only();
  Task<RunRef> peek_local_and_cloud();
  Task<RunRef> run_shared_peek();
  Task<void> run_background_settle(RunRef peeked, std::string set_id);

  // Board.
  BoardPlace find_place(const MonsterInstance* monster) const;
  bool place_in_empty_slot(const MonsterRef& monster, const std::string& zone, int index);
  void remove_from_board(const MonsterInstance* monster);
  MonsterList board_in_scan_order() const;
  MonsterList* zone_list(const std::string& zone);

  // Merges.
  int keep_score(const MonsterInstance& monster) const;
  std::string merge_group(const MonsterInstance& monster) const;
  static bool merges_indefinitely(const MonsterInstance& monster);
  void sort_by_keep_score(MonsterList& monsters) const;
  bool try_external_merge(const MonsterRef& monster, bool is_purchase);
  bool check_merges_for(const MonsterInstance& sample, bool bought_flag);
  bool start_merge(MonsterList ingredients, int target_level, bool bought_flag);
  Task<void> perform_merge(MonsterList ingredients, int target_level, bool bought_flag);
  void stamp_merge_discounts(MonsterInstance& survivor, size_t ingredient_count, int target_level) const;
  bool open_merge_transaction(bool suppress_rewards);
  void close_merge_transaction(const MonsterRef& giver);
  void fire_bought_hook(bool save_after);
  void run_merge_settled_waiters(const MonsterInstance* survivor);
  void on_monster_transformed(const MonsterRef& monster);

  // Rounds.
  void serve_authored_shelf();

  UserServices* user() const;
  AuthServices* auth() const;
  OpponentBundles* opponent_cache() const;
  LocalSaveStore* local_store() const;

  BuildKind _build_kind;
  std::unique_ptr<DataProvider> _provider;
  std::shared_ptr<const CuratedRunRules> _curated;
  RunRef _data;
  bool _session_online = true;

  bool _saving_locked = false;
  bool _resume_unverified = false;
  int64_t _unverified_resume_saved_at = 0;
  bool _cloud_writes_blocked = false;
  bool _session_conflicted = false;
  bool _offline_from_failed_claim = false;
  std::string _slate_prefetch_token;

  // Saving, ledger, quit and resume.
  int _cloud_flush_pending = 0;
  bool _quit_flush_started = false;
  bool _quit_flush_done = false;
  bool _quit_sent = false;
  bool _last_peek_blind = false;
  SharedTask<RunRef> _peek_shared;
  bool _title_settle_in_flight = false;
  RunRef _title_settle_result;

  TimerId _ledger_timer = 0;
  bool _ledger_dirty = false;

  std::unique_ptr<MergeBook> _merges;
  int _level_up_rewards = 0;
  int _last_reward_tier = 0;

  ConnectionSet _relays;
  ConnectionSet _service_connections;
  Lifetime _lifetime;

  // Opponents, uploads and the curated first run
 public:
  static constexpr double MATCH_SALT_WAIT_SEC = 6.0;
  // Draws per opponent request at most while the board shows a mythical the player has not met.
  static constexpr int MAX_MYTHICAL_REROLLS = 3;
  static constexpr int MAX_SLATE_ROUNDS = 16;
  static constexpr double SLATE_PREFETCH_WAIT_TIMEOUT = 30.0;
  // Species whose presence on the team keeps the board out of the pool.
  static constexpr std::array<std::string_view, 3> HARD_COUNTER_SPECIES = {"dirgefin", "reapra", "celestia"};

  // The round's opponent, drawn once and locked in the run (so a resume serves
  // the same board); none when nothing could be drawn.
  Task<RunRef> get_opponent_for_current_round();
  // Asks the server, with the next cloud save, for the current round's match salt.
  void request_match_salt();
  void receive_match_salt(const std::string& salt_for, const std::string& salt);
  // The provider's answer (or failure) to the save that asked for `salt_for`'s
  // salt came back: a draw waiting for that salt stops waiting, salted or not.
  void end_match_salt_wait(const std::string& salt_for);
  // Starts the ranked slate of the live run in the background when it uses one.
  void prefetch_ranked_slate();
  bool slate_prefetch_running() const { return !_slate_prefetch_token.empty(); }
  // Hands the player's board to the provider after a battle unless a skip rule applies.
  void upload_current_team(bool won_battle, const Dict& battle_metrics = Dict::object());
  // A ranked, non-endless run of a master-tier player.
  bool uses_ranked_slate(const RunData& run_data) const;
  bool upload_blocked_by_hard_counter(const RunData& run_data) const;
  const CuratedRunRules& curated_rules() const { return *_curated; }

 private:
  bool player_is_master() const;
  bool provider_is_cloud() const { return _build_kind == BuildKind::RELEASE; }
  bool has_unseen_mythical(const RunData& board) const;
  Task<void> wait_for_match_salt(RunRef run, std::string key);
  Task<RunRef> draw_opponent(RunRef run);
  Task<RunRef> live_draw(int target_round, RunRef run);
  Task<void> wait_for_slate(RunRef run, std::string round_key);
  Task<void> run_slate_prefetch();

  std::string _opponent_search_for;
  std::string _match_salt_settled_for;  // the key whose salt request the provider answered
};

}  // namespace kelvari
