#pragma once
// RunData: the whole state of one run. The board, the shelf, gold, lives, wins,
// the round, the trainer and trinkets with their active passives, pending
// choices, seeds and salts, opponent bookkeeping and the run blackboard where
// content keeps its counters. One record is the live run (held by the run
// manager); others are opponent boards, battle copies and templates. It is a
// record without a screen, always held by a shared pointer, because tasks that
// wait on it hold weak references. Content sees it as a RunAccess
// (game/model/run_access.h): the plain fields content touches live there.
//
// The operations are grouped by concern over several source files:
//   run_data.cpp        board, ownership and the species roster
//   run_passives.cpp    the active passives, hook lists, dispatch and queries
//   run_trinkets.cpp    trinkets, gifts and masks (and RunTrinkets itself)
//   run_blackboard.cpp  mechanics kept on the run and creature blackboards
//   run_health.cpp      health, lives, seeds, salts and opponent bookkeeping
//   run_save.cpp        the save dictionary: writer, reader, migration, new runs
//   run_copies.cpp      deep copies for battles, templates and scratch records
//   opponent_form.cpp   the opponent dictionary
//   run_ledger.cpp      ledger snapshots, their trail and the offline trail
// Parts with a header of their own: ledger_trail.h (the queue of snapshots),
// gift_grants.h (trinket grants under way), run_vitals.h (lives and the base
// health curve, reached by vitals()), run_seeds.h (the seed and the salts,
// reached by seeds()) and run_trinkets.h (the trinket lists and the mask
// picks, reached by trinkets()). RunData holds them out of line, so that this
// header does not change when they do.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/random.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "game/model/battle_access.h"
#include "game/model/item_effect.h"
#include "game/model/monster_instance.h"
#include "game/model/passive.h"
#include "game/model/run_access.h"
#include "game/run/run_keys.h"

namespace kelvari {

class GiftGrants;
class LedgerTrail;
class RunData;
class RunVitals;
class RunSeeds;
class RunTrinkets;

// How the opponent lock writes and reads opponent records; the save form of
// the run fills it in, tests may install their own.
struct OpponentCodec {
  // The opponent form of a run (to_opponent_dictionary of the save form).
  std::function<Dict(const RunData&)> to_opponent_dictionary;
  // A record read from a saved or opponent dictionary (from_dictionary).
  std::function<std::shared_ptr<RunData>(const Dict&)> from_dictionary;
};

class RunData final : public RunAccess {
 public:
  // --- Save. ---
  static constexpr int SAVE_VERSION = 1;
  static constexpr int64_t UNKNOWN_BALANCE = 0;
  // --- Opponent bookkeeping. ---
  static constexpr int BOT_SAMPLE_MMR = 600;
  static constexpr int MAX_RANKED_SAMPLE_MMR = 6000;
  static constexpr std::string_view BOT_USER_PREFIX = "bot_";
  // The opponent row of a battle fought against the player's own board.
  static constexpr std::string_view OWN_BOARD_ROW = "@own";
  static constexpr std::string_view UNLISTED_TRAINER_ID = "mysterious_trainer";
  // --- Merging and the shop. ---
  static constexpr int MAX_ITEM_TIER = 6;
  // --- Trinkets. ---
  static constexpr int MAX_TRINKET_TIER = 6;
  static constexpr std::array<std::string_view, 3> LATE_UNIQUE_TRINKET_IDS = {"tempo_charm", "metal_bat",
                                                                              "ancient_plume"};
  static constexpr int MASK_OPTION_COUNT = 3;
  static constexpr std::string_view INCENSE_NONE = "";
  static constexpr std::string_view ARCADE_COINS_ID = "arcade_coins";
  static constexpr std::string_view RIGGED_DICE_ID = "rigged_dice";
  static constexpr std::string_view FAEBLOOM_SPECIES_ID = "faebloom";
  // --- Blackboard names used by name elsewhere. ---
  static constexpr std::string_view PAINTED_SPECIES_KEY = run_keys::PAINTED_SPECIES;
  static constexpr std::string_view SMUGGLED_PACKS_KEY = run_keys::SMUGGLED_PACKS;
  static constexpr std::string_view MAGIC_LASSO_ARMED_KEY = run_keys::PENDING_MAGIC_LASSO;
  static constexpr std::string_view DEFERRED_LASSO_KEY = run_keys::DEFERRED_MAGIC_LASSO;
  // The creature a magic lasso catches from this board: the one in the top
  // middle place, else the first one (nullptr on an empty board).
  MonsterRef lasso_target() const;
  // Shop buff stat keys: type buffs, instance buffs and buy charges.
  static constexpr std::array<std::pair<std::string_view, int>, 7> SHOP_TYPE_BUFF_STATS = {{
      {"damage", Stat::DAMAGE},
      {"shield", Stat::SHIELD},
      {"heal", Stat::HEAL},
      {"poison", Stat::POISON},
      {"burn", Stat::BURN},
      {"shock", Stat::SHOCK},
      {"cast_ct", Stat::CAST_CT},
  }};
  // The statistic of a shop buff stat key, or nothing for an unknown key.
  static std::optional<int> shop_buff_stat(std::string_view stat_key);

  RunData();
  ~RunData() override;
  static std::shared_ptr<RunData> create() { return std::make_shared<RunData>(); }
  // The shared handles of the record as a RunData.
  std::shared_ptr<RunData> shared_from_this() {
    return std::static_pointer_cast<RunData>(RunAccess::shared_from_this());
  }
  std::shared_ptr<const RunData> shared_from_this() const {
    return std::static_pointer_cast<const RunData>(RunAccess::shared_from_this());
  }
  std::weak_ptr<RunData> weak_from_this() {
    return std::static_pointer_cast<RunData>(RunAccess::weak_from_this().lock());
  }
  std::weak_ptr<const RunData> weak_from_this() const {
    return std::static_pointer_cast<const RunData>(RunAccess::weak_from_this().lock());
  }

  // --- Signals (declared before the fields that emit them). ---
  Signal<> passives_updated;
  Signal<int64_t> player_hp_updated;
  Signal<> species_roster_changed;
  Signal<std::vector<std::string>> mask_trainer_selection_requested;

  // --- Identity and mode. ---
  std::string run_id;
  std::string display_name;
  bool offline_origin = false;
  bool untrusted = false;

  // --- Trinkets and masks (run_trinkets.h). ---
  RunTrinkets& trinkets() { return *_trinkets; }
  const RunTrinkets& trinkets() const { return *_trinkets; }
  const std::vector<std::string>& held_trinkets() const override;
  const std::vector<std::string>& mask_choices() const override;
  int trinkets_gained_total() const override;

  std::vector<std::string> monsters_ever_owned;

  // --- Pending choices and their history. ---
  Dict event_history = Dict::array();  // [{"round", "event_id", "choice_index"}]
  std::string pending_event_id;
  std::string queued_event_id;
  Dict pending_trainer_options = Dict::array();
  Dict pending_curated_shelves = Dict::array();

  // --- Opponent bookkeeping. ---
  Dict pending_battle_opponent = Dict::object();
  Dict searched_opponent = Dict::object();
  std::string searched_opponent_for;
  std::string match_request_for;
  std::vector<std::string> faced_user_ids;
  Dict faced_run_ids = Dict::object();  // user id -> [run ids]
  std::vector<int64_t> faced_opponent_mmrs;
  Dict prefetched_slate = Dict::object();
  Dict slate_targets = Dict::object();
  bool slate_prefetch_complete = false;
  int64_t save_seq = 0;
  int64_t saved_at = 0;
  // The content balance the run is played under, so that a server replays its
  // battles only under the same rules. A save written before the field existed
  // reads as UNKNOWN_BALANCE and stays so for the rest of its run.
  int64_t balance_version = UNKNOWN_BALANCE;

  Dict item_state = Dict::object();  // item id -> {"cost_mod": whole number}
  Dict offline_trail = Dict::array();
  // One entry per battle entered: the round, the pool row the opponent was
  // drawn from and the player's board as it went in, so that a server can
  // fight every battle of a ranked run again from its own copy of the pool.
  Dict battle_trail = Dict::array();

  // Matched fields of an opponent record (not saved, not copied).
  std::string _matched_user_id;
  // The pool row the board was drawn from; OWN_BOARD_ROW for the player's own
  // board fought when the pool had none, "" when it came from elsewhere.
  std::string _matched_row_id;
  int64_t _matched_opponent_mmr = -1;
  std::string _matched_run_id;
  bool _matched_mmr_is_ranked = true;
  Dict _match_target = Dict::object();

  // ====================== Board, ownership and roster ======================
  bool owns_monster(const MonsterInstance* monster) const override;
  bool has_monster_on_board(const MonsterInstance* monster) const override;
  std::vector<std::string> get_maxed_species_ids() const override;
  void record_monster_owned(const MonsterInstance& monster) override;
  bool has_ever_held_mythical() const;
  void refund_item_use() override;
  MonsterList shelf_monsters() const override;

  std::vector<SpeciesRef> get_species_roster() const override;
  std::vector<SpeciesRef> get_species_pool(int tier) const override;
  std::vector<std::string> get_added_species_ids() const;
  bool has_species_in_roster(std::string_view species_id) const;
  std::vector<SpeciesRef> get_unrostered_species() const;
  bool add_species_to_roster(const std::string& species_id) override;
  bool set_explicit_roster(const std::vector<std::string>& species_ids);
  // Uniform over the roster's tier, from the unseeded generator.
  SpeciesRef get_random_species(int tier, const std::vector<std::string>& excluded_ids = {}) const override;

  // ====================== Passives and hook dispatch ======================
  std::vector<PassiveRef> _active_passives;
  std::vector<PassiveRef> _passives_apply_ongoing;
  std::vector<PassiveRef> _passives_on_monster_cast;
  std::vector<PassiveRef> _passives_on_battle_start;
  std::vector<PassiveRef> _passives_healing_mult;
  std::vector<PassiveRef> _passives_shielding_mult;
  std::vector<PassiveRef> _passives_start_of_battle_repeats;
  std::vector<PassiveRef> _passives_on_bought_repeats;
  std::vector<PassiveRef> _passives_shiny_chance;
  std::vector<PassiveRef> _passives_shop_weights;
  std::vector<PassiveRef> _passives_shop_monster_typed;
  std::vector<PassiveRef> _passives_shop_monster_spawned;
  std::vector<PassiveRef> _passives_monster_added;
  std::vector<PassiveRef> _passives_monster_bought;
  std::vector<PassiveRef> _passives_monster_level_up;
  std::vector<PassiveRef> _passives_monster_battle_level_up;
  std::vector<PassiveRef> _passives_trinket_gained;
  std::vector<PassiveRef> _passives_player_hp_modifier;
  std::vector<PassiveRef> _passives_player_hp_percent_modifier;
  std::vector<PassiveRef> _passives_round_start;
  std::vector<PassiveRef> _passives_round_end;
  std::vector<PassiveRef> _passives_shop_ready;
  std::vector<PassiveRef> _passives_battle_win;
  std::vector<PassiveRef> _passives_battle_loss;
  std::vector<PassiveRef> _passives_battle_end;
  std::vector<PassiveRef> _passives_item_bought;
  std::vector<PassiveRef> _passives_monster_transformed;
  std::vector<PassiveRef> _passives_trinket_tier_bonus;
  std::vector<PassiveRef> _passives_trinket_gift_generated;
  std::vector<PassiveRef> _passives_trinket_take_all;
  std::vector<PassiveRef> _passives_trinket_choice_count;
  std::vector<PassiveRef> _passives_shop_item_tier_bonus;
  std::vector<PassiveRef> _passives_shop_item_discount;
  std::vector<PassiveRef> _passives_shop_items_disabled;
  std::vector<PassiveRef> _passives_lv1_merge_copies;
  int _final_cooldown_reader_count = 0;
  int _level_up_trainer_count = 0;

  bool _mask_equip_in_progress = false;
  bool is_mask_equip_in_progress() const override { return _mask_equip_in_progress; }
  int _round_end_gold_snapshot = 0;
  bool _draining_shop_ready_options = false;

  void equip_trainer(const std::string& id);
  void _rebuild_active_passives(bool prep_shop = true);
  void _rebuild_passive_hook_bins();
  void _bin_passive(const PassiveRef& passive);
  void _refresh_all_ongoing_passives(bool prep_shop = true);
  void apply_ongoing_passives(MonsterInstance* unit);
  void prepare_shop_monster(MonsterInstance& monster);
  std::map<int, std::string> get_board_markers() const;

  void notify_round_start();
  // Suspends while a passive or a queued event option waits.
  Task<void> notify_shop_ready();
  void notify_shop_rerolled(const MonsterList& shop_monsters) override;
  void notify_round_end();
  int get_round_end_interest_base() const override { return _round_end_gold_snapshot; }
  void notify_monster_added(MonsterInstance& monster) override;
  void notify_monster_level_up(MonsterInstance& monster, bool from_merge = false) override;
  bool notify_monster_battle_level_up(MonsterInstance& monster) override;
  void notify_monster_cast(BattleUnit& caster, BattleAccess& sim);
  void notify_monster_bought(MonsterInstance& monster);
  void notify_monster_transformed(MonsterInstance& monster);
  void notify_item_bought(const ItemData& item, ItemContext context = {});
  void echo_item_use(const ItemData& item, ItemContext context = {}) override;
  double get_shop_mythical_item_chance() const;
  // The committed battle's team damage of side 0 (the battle hands it over).
  void commit_battle_damage(double side0_team_damage);
  void notify_post_battle();
  void notify_battle_win();
  void notify_battle_loss();
  void notify_battle_end(BattleAccess& sim);

  int get_start_of_battle_repeats() const;
  int get_on_bought_repeats() const override;
  int get_one_time_start_of_battle_repeats() const;
  void apply_shop_weight_modifiers(Dict& weights, bool for_display = false) override;
  int get_shop_item_tier(int base_tier) const override;
  int get_shop_item_cost(int base_cost) const;
  int get_shop_item_budget() const override;
  int get_lv1_merge_requirement(const MonsterList& monsters);

  // ====================== Trinkets, gifts and masks ======================
  void add_trinket(const std::string& id, bool notify = true, bool from_gift = false,
                   bool is_committing_run = false) override;
  void remove_trinket(const std::string& id);
  void remove_used_trinket(const std::string& id);
  void mark_trinket_used(const std::string& id) override;
  int count_trinkets_of_tier(int tier) const override;
  std::vector<std::string> get_unique_trinket_exclusions() const override;
  void begin_trinket_grant_batch();
  void end_trinket_grant_batch();
  void notify_trinket_gained(const std::string& id, bool from_gift = false, bool is_player_grant = false);

  int get_gift_trinket_tier(int base_tier) const override;
  int get_gift_choice_count(int base_count) const override;
  void notify_trinket_gift_generated() override;
  bool is_take_all_gift(int gift_tier) const override;
  int offering_gift_tier() const override;
  void set_offering_gift_tier(int tier);
  bool consume_one_per_gift(const std::string& id);
  bool defer_consume_one_per_gift(const std::string& id) override;
  std::vector<std::string> take_gift_consume_queue() override;
  void grant_take_all_gift(const std::vector<std::string>& option_ids, const std::string& chosen_id);
  void begin_gift_grant();
  void end_gift_grant();
  int get_next_trinket_copy_total(int tier = 0, bool is_unique = false) const override;
  bool is_trinket_duplicable(const std::string& id) const override;
  // True while any active passive makes gifts steal gifts.
  bool is_steal_gift() const override;

  void confirm_mask_trainer(const std::string& trainer_id_choice);
  int pending_mask_count() const;
  // The run as the game database's trinket draws see it.
  TrinketOfferRun& trinket_offer() override;

  // ====================== Blackboard mechanics ======================
  std::string get_active_incense_id() const override;
  int get_incense_shops_left() const override;
  void arm_incense(const std::string& trinket_id, int shops_per_copy) override;
  void consume_incense_shop();

  int get_arcade_coin_rerolls_left() const;
  void arm_arcade_coins(int rerolls_per_copy) override;
  void consume_arcade_coin_reroll();
  int get_free_rerolls_available() const;
  void spend_free_reroll();

  bool is_rigged_shop_pending() const override;
  void consume_rigged_shop();

  void record_box_reveal(const std::string& source_trinket_id, const std::string& granted_trinket_id) override;
  void record_box_gold_reveal(const std::string& source_trinket_id, int amount) override;
  bool has_pending_box_reveals() const;
  Dict take_pending_box_reveals();

  std::vector<std::string> get_painted_species_ids() const;
  bool is_species_painted(std::string_view species_id) const;
  void apply_species_paint(MonsterInstance* monster) override;

  Dict get_smuggled_packs() const;
  std::vector<std::string> get_smuggled_species_ids() const;
  bool is_species_smuggled(std::string_view species_id) const override;

  void add_shop_type_perm_buff(const std::string& type_id, const std::string& stat_key, double amount) override;
  double get_shop_type_perm_buff(const std::string& type_id, const std::string& stat_key) const;
  void apply_shop_type_perm_buffs_for_type(MonsterInstance& monster, const std::string& type_id);
  void apply_shop_spawn_passives_for_gained_type(MonsterInstance& monster, const std::string& type_id);
  void add_shop_instance_perm_buff(MonsterInstance& monster, const std::string& stat_key, double amount) override;
  // Fires the board's armed buy charges on a bought creature until none lands.
  void fire_pending_buy_charges(MonsterInstance& bought);

  void mark_next_buy_free() override { _free_recruit_in_progress = true; }
  bool is_current_buy_free() const override { return _free_recruit_in_progress; }
  void mark_next_buy_already_free(bool already_free) { _buy_already_free_without_charges = already_free; }
  bool is_current_buy_already_free() const override { return _buy_already_free_without_charges; }
  // nullptr names no claimant.
  void mark_next_buy_charge_claimant(const Passive* claimant);
  bool is_current_buy_charge_claimed_by_other(const Passive& passive) const override;
  void clear_buy_flags();

  void restore_battle_transforms(bool include_evolutions = true);
  void restore_battle_levels();
  // Raises the mythical item tally to the highest faebloom count and writes it back.
  void update_mythical_item_tally();

  bool _free_recruit_in_progress = false;
  bool _buy_already_free_without_charges = false;
  std::optional<std::type_index> _buy_charge_claimant;

  // ====================== Health, lives, seeds and salts ======================
  // Lives, second chance and the base health curve (run_vitals.h).
  RunVitals& vitals() { return *_vitals; }
  const RunVitals& vitals() const { return *_vitals; }
  // The run seed and the round and match salts (run_seeds.h).
  RunSeeds& seeds() { return *_seeds; }
  const RunSeeds& seeds() const { return *_seeds; }
  int64_t player_hp() const override;
  int lives() const override;
  int lives_lost() const override;
  bool has_used_second_chance() const override;
  void set_lives(int lives) override;
  void count_lives_lost(int amount) override;
  int64_t current_seed() const override;
  int64_t current_base_hp() const;
  void notify_hp_changed();
  static int lives_loss_for_round(int round_num);
  int lose_lives(int amount);
  bool next_loss_ends_run() const override;
  static int max_snapshot_lives_lost() { return _max_lives_lost(1, true); }
  static int _max_lives_lost(int lives_left, bool used_second_chance);

  bool advance_round_seed();
  Pcg32 next_run_rng() override;
  Pcg32 pick_rng(int round_num, std::string_view tag) const;

  bool adopt_round_salt(const std::string& salt_for, const std::string& salt);
  bool adopt_match_salt(const std::string& salt_for, const std::string& salt);
  std::string match_key() const;
  bool has_match_salt() const;

  void set_searched_opponent(const std::string& key, const RunData& enemy);
  std::shared_ptr<RunData> get_searched_opponent(const std::string& key) const;
  // The matched fields of an opponent kept in the run ("matched" of a stored
  // board): who it is, its rating and the pool row it was drawn from.
  Dict matched_fields() const;
  void adopt_matched_fields(const Dict& matched);
  // How opponent records are written and read; the save form installs it.
  static OpponentCodec& opponent_codec();

  void record_faced_opponent_mmr(const std::string& uid, int64_t mmr, int round_faced = -1, bool mmr_is_ranked = true);
  static bool is_plausible_ranked_sample(int64_t mmr);
  std::string get_active_mmr_field() const;
  bool should_upload_to_matchmaking() const;

  // ====================== Save form and copies ======================
  enum class CopyMode { FULL, BATTLE, TEMPLATE };
  Dict to_dictionary() const;
  // Never fails: builds no passives (call _rebuild_active_passives before play).
  static std::shared_ptr<RunData> from_dictionary(const Dict& data);
  static std::shared_ptr<RunData> create_new();
  std::shared_ptr<RunData> duplicate_deep(CopyMode mode = CopyMode::FULL) const;
  static void _migrate_save(Dict& data);
  static void _trim_late_unique_copies(std::vector<std::string>& held, std::vector<std::string>& used);
  static std::string _generate_run_id();

  // ====================== Opponent form and ledger trails ======================
  Dict to_opponent_dictionary() const;
  Dict ledger_board() const;
  Dict ledger_trinket_counts() const;
  void note_ledger_item_buy(const std::string& item_id, int64_t net_use, int64_t grant, bool is_potion);
  void clear_ledger_item_note();
  int64_t append_ledger_trail_entry();
  Dict ledger_trail_pending() const;
  int64_t ledger_trail_end() const;
  int64_t ledger_trail_acked() const;
  void acknowledge_ledger_trail(int64_t trail_end);
  void take_over_ledger_trail(RunData* from);
  void begin_offline_trail_round();
  void append_offline_trail_entry();
  Dict offline_trail_record() const;
  // Notes the battle about to be fought against `opponent` (one entry a round).
  void note_battle_entered(const RunData& opponent);
  // In memory only: never saved, never copied.
  LedgerTrail& ledger_trail() { return *_ledger; }
  const Dict& ledger_item_note() const;

 private:
  class OfferAdapter;
  // Creature hooks reach team then bench, skipping empty slots and creatures
  // without an ability; the list is taken before the first call.
  MonsterList ability_holders() const;
  MonsterList team_and_bench() const;
  void begin_batches(const MonsterList& monsters) const;
  void end_batches(const MonsterList& monsters) const;
  void run_creature_item_hooks(const ItemData& item);
  Task<void> _drain_pending_shop_ready_event_options();
  PassiveRef make_passive(const std::string& script, std::string_view kind, const std::string& id);
  void equip(const PassiveRef& passive);
  void tear_down_trinket_passive(const std::string& id);
  void run_creature_trinket_hooks(const std::string& id);
  void open_mask_pick_if_due();
  std::vector<std::string> roll_mask_options();
  int held_copies(std::string_view id) const;
  std::unique_ptr<RunTrinkets> _trinkets;
  std::unique_ptr<OfferAdapter> _offer_adapter;
  std::unique_ptr<LedgerTrail> _ledger;
  std::unique_ptr<GiftGrants> _gifts;
  std::unique_ptr<RunVitals> _vitals;
  std::unique_ptr<RunSeeds> _seeds;
};

using RunRef = std::shared_ptr<RunData>;

}  // namespace kelvari
