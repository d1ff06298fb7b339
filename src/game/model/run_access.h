#pragma once
// RunAccess: the run as content sees it. The behaviour bases of the model
// (abilities, passives, item effects, event options) are handed a RunAccess,
// never the run record itself, so a script sees what it may touch and nothing
// else: the board, the shelf, the round's counters and the blackboards as
// plain fields, and the run's operations as the calls below. The run record
// (RunData) is the one implementation; the model never needs a header of the
// run tier.
//
// The fields are the run's own: the save form, copies and the dispatch of
// RunData read and write them where they stand.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/random.h"
#include "engine/core/signal.h"
#include "game/model/monster_instance.h"
#include "game/model/shelf.h"
#include "game/model/trinket_offer_run.h"

namespace kelvari {

class Passive;
struct ItemData;

// A field that announces every change of its value on a signal.
template <class T>
class EmittingValue {
 public:
  EmittingValue(T initial, Signal<T>& changed) : _value(std::move(initial)), _changed(&changed) {}
  EmittingValue(const EmittingValue&) = delete;
  EmittingValue& operator=(const EmittingValue&) = delete;

  EmittingValue& operator=(T value) {
    if (value != _value) {
      _value = std::move(value);
      _changed->emit(_value);
    }
    return *this;
  }
  EmittingValue& operator+=(T delta) { return *this = _value + delta; }
  EmittingValue& operator-=(T delta) { return *this = _value - delta; }
  operator T() const { return _value; }  // NOLINT: reads like the plain field
  T get() const { return _value; }

 private:
  T _value;
  Signal<T>* _changed;
};

class RunAccess : public std::enable_shared_from_this<RunAccess> {
 public:
  // --- The board. Places: team i, bench 10 + i, overflow 20 + i. ---
  static constexpr int TEAM_SIZE = 6;
  static constexpr int BENCH_SIZE = 4;
  static constexpr int BENCH_SLOT_OFFSET = 10;
  static constexpr int OVERFLOW_SLOT_OFFSET = 20;
  static constexpr int MYTHICAL_TIER = 6;
  // --- Rules content reads. ---
  static constexpr int LV1_MERGE_COPIES = 3;
  static constexpr int LV1_MERGE_COPIES_MIN = 2;
  static constexpr std::string_view MASK_TRINKET_ID = "mysterious_mask";

  RunAccess() = default;
  RunAccess(const RunAccess&) = delete;
  RunAccess& operator=(const RunAccess&) = delete;
  virtual ~RunAccess() = default;

  // Declared before the field that emits it.
  Signal<int> shop_rank_updated;

  // --- Identity and mode. ---
  std::string trainer_id = "youngster_m";
  std::string active_set_id = "starter";
  bool is_ranked = false;
  bool is_endless_mode = false;
  // The scripted first run.
  bool is_curated_run = false;

  // --- Round and economy. ---
  int current_round = 1;
  EmittingValue<int> shop_rank{1, shop_rank_updated};
  int gold = 0;
  int free_rerolls = 0;
  int current_wins = 0;
  bool pending_round_start = false;

  // --- Board and shelf. ---
  MonsterList team;
  MonsterList bench;
  MonsterList overflow;
  ShelfContents shop_content;
  bool is_shop_frozen_next_round = false;

  int64_t damage_dealt_total = 0;
  // Event options waiting for the next shop opening: [{"event_id", "choice_index"}].
  Dict pending_shop_ready_event_options = Dict::array();
  Dict pending_reward = Dict::object();
  // Where content keeps its counters for the run.
  Dict blackboard = Dict::object();

  // True while this record is the live run (see LiveRunSource).
  bool is_live_run() const;

  // --- Board and ownership. ---
  virtual bool owns_monster(const MonsterInstance* monster) const = 0;
  virtual bool has_monster_on_board(const MonsterInstance* monster) const = 0;
  // The shelf's creatures, in slot order.
  virtual MonsterList shelf_monsters() const = 0;
  virtual std::vector<std::string> get_maxed_species_ids() const = 0;
  // Remembers the creature's species among those the run has owned.
  virtual void record_monster_owned(const MonsterInstance& monster) = 0;

  // --- The species roster. ---
  virtual std::vector<SpeciesRef> get_species_roster() const = 0;
  virtual std::vector<SpeciesRef> get_species_pool(int tier) const = 0;
  virtual bool add_species_to_roster(const std::string& species_id) = 0;
  // Uniform over the roster's tier, from the unseeded generator.
  virtual SpeciesRef get_random_species(int tier, const std::vector<std::string>& excluded_ids = {}) const = 0;
  virtual bool is_species_smuggled(std::string_view species_id) const = 0;
  virtual void apply_species_paint(MonsterInstance* monster) = 0;

  // --- Rounds, health and seeds. ---
  // The round a choice made now first acts in: the current round, or the next
  // one while a round start is pending.
  int resolution_round() const { return current_round + (pending_round_start ? 1 : 0); }
  virtual int64_t player_hp() const = 0;
  virtual int lives() const = 0;
  virtual int lives_lost() const = 0;
  virtual bool has_used_second_chance() const = 0;
  virtual bool next_loss_ends_run() const = 0;
  // Lives change through the run manager while it holds the run, so the
  // screens follow; these write the record itself.
  virtual void set_lives(int lives) = 0;
  virtual void count_lives_lost(int amount) = 0;
  // The run's seed, as the round began.
  virtual int64_t current_seed() const = 0;
  // The run's next seeded source; each call advances the run's stream.
  virtual Pcg32 next_run_rng() = 0;
  // The gold the round's interest is counted from.
  virtual int get_round_end_interest_base() const = 0;

  // --- Trinkets, gifts and masks. ---
  virtual const std::vector<std::string>& held_trinkets() const = 0;
  virtual const std::vector<std::string>& mask_choices() const = 0;
  // Trinkets the run has gained in all.
  virtual int trinkets_gained_total() const = 0;
  virtual void add_trinket(const std::string& id, bool notify = true, bool from_gift = false,
                           bool is_committing_run = false) = 0;
  void add_trinket_post_battle(const std::string& id) { add_trinket(id, true, false, true); }
  virtual void mark_trinket_used(const std::string& id) = 0;
  virtual int count_trinkets_of_tier(int tier) const = 0;
  virtual std::vector<std::string> get_unique_trinket_exclusions() const = 0;
  virtual bool is_trinket_duplicable(const std::string& id) const = 0;
  virtual int get_next_trinket_copy_total(int tier = 0, bool is_unique = false) const = 0;
  virtual int get_gift_trinket_tier(int base_tier) const = 0;
  virtual int get_gift_choice_count(int base_count) const = 0;
  virtual bool is_take_all_gift(int gift_tier) const = 0;
  // True while any active passive makes gifts steal gifts.
  virtual bool is_steal_gift() const = 0;
  virtual int offering_gift_tier() const = 0;
  virtual void notify_trinket_gift_generated() = 0;
  virtual bool defer_consume_one_per_gift(const std::string& id) = 0;
  virtual std::vector<std::string> take_gift_consume_queue() = 0;
  virtual void record_box_reveal(const std::string& source_trinket_id, const std::string& granted_trinket_id) = 0;
  virtual void record_box_gold_reveal(const std::string& source_trinket_id, int amount) = 0;
  // The run as the game database's trinket draws see it.
  virtual TrinketOfferRun& trinket_offer() = 0;

  // --- Hooks the run passes on to its creatures and passives. ---
  virtual void notify_monster_added(MonsterInstance& monster) = 0;
  virtual void notify_monster_level_up(MonsterInstance& monster, bool from_merge = false) = 0;
  // False when no passive listens, so a battle owes no refresh.
  virtual bool notify_monster_battle_level_up(MonsterInstance& monster) = 0;
  virtual void notify_shop_rerolled(const MonsterList& shop_monsters) = 0;
  // Runs the item's use again through the creatures and passives that repeat uses.
  virtual void echo_item_use(const ItemData& item, ItemContext context = {}) = 0;

  // --- The shop as the run keeps it. ---
  virtual void apply_shop_weight_modifiers(Dict& weights, bool for_display = false) = 0;
  virtual int get_shop_item_tier(int base_tier) const = 0;
  // Items the round lets the player use.
  virtual int get_shop_item_budget() const = 0;
  virtual bool is_rigged_shop_pending() const = 0;
  virtual int get_on_bought_repeats() const = 0;
  virtual void add_shop_type_perm_buff(const std::string& type_id, const std::string& stat_key, double amount) = 0;
  virtual void add_shop_instance_perm_buff(MonsterInstance& monster, const std::string& stat_key, double amount) = 0;
  virtual std::string get_active_incense_id() const = 0;
  virtual int get_incense_shops_left() const = 0;
  virtual void arm_incense(const std::string& trinket_id, int shops_per_copy) = 0;
  virtual void arm_arcade_coins(int rerolls_per_copy) = 0;
  // Gives back one item use counted against this round's item budget (never
  // below none used).
  virtual void refund_item_use() = 0;

  // --- The purchase under way. ---
  virtual void mark_next_buy_free() = 0;
  virtual bool is_current_buy_free() const = 0;
  virtual bool is_current_buy_already_free() const = 0;
  virtual bool is_current_buy_charge_claimed_by_other(const Passive& passive) const = 0;

  // --- Steps under way, that content must not start twice. ---
  // A trainer's mask pick is being equipped.
  virtual bool is_mask_equip_in_progress() const = 0;
  // The mad scientist is changing a creature: its own change must not set it off again.
  bool mad_scientist_transforming = false;
  // The upgrade disc fired for the creature being bought.
  bool upgrade_disc_fired_this_buy = false;
};

using RunAccessRef = std::shared_ptr<RunAccess>;

// Who holds the live run. The run manager installs one in the service registry
// and points it at its current run; without one no record is the live run.
class LiveRunSource {
 public:
  virtual ~LiveRunSource() = default;
  virtual const RunAccess* live_run() const { return _held.lock().get(); }
  void hold(std::weak_ptr<RunAccess> run) { _held = std::move(run); }

 private:
  std::weak_ptr<RunAccess> _held;
};

// What a waiting task checks before it writes into a run again: the record
// still exists and, when it was the live run as the task began, it still is.
class RunGuard {
 public:
  explicit RunGuard(RunAccess& run);
  bool alive() const;
  // The run when alive(), else nullptr.
  RunAccess* get() const { return alive() ? _run.lock().get() : nullptr; }
  std::weak_ptr<RunAccess> weak() const { return _run; }

 private:
  std::weak_ptr<RunAccess> _run;
  bool _was_live = false;
};

}  // namespace kelvari
