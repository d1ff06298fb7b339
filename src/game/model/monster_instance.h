#pragma once
// MonsterInstance: one creature as the game owns it (board, bench, shelf,
// opponent board, history). Every holder shares the same instance; copies are
// made only on purpose, with duplicate_deep().
//
// Statistics come from a cached table: the level's stat block, permanent buffs,
// ongoing buffs grouped by the source that granted them, clamps and floors.
// Any change rebuilds the table at once outside a batch; inside a batch
// (begin_batch_update/end_batch_update, nestable) it only marks the table stale,
// and the batch ends with one rebuild and one stats_changed carrying the largest
// delay asked for. Reads always see current values.
//
// Ongoing buffs are summed in the order their sources first gave them, never
// through a pointer-keyed hash, so two battle copies of one board sum alike.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/math2d.h"
#include "engine/core/signal.h"
#include "game/model/ability.h"
#include "game/model/ongoing_unit.h"
#include "game/model/stat.h"
#include "game/records/record_basics.h"
#include "game/records/species_record.h"

namespace kelvari {

// The ongoing buffs one source gave a creature.
struct OngoingSourceBuffs {
  BuffSource source;
  StatMap stats;
};

class MonsterInstance : public OngoingUnit, public std::enable_shared_from_this<MonsterInstance> {
 public:
  static constexpr int MAX_LEVEL = 4;
  static constexpr int UNCAPPED_MAX_LEVEL = 9999;
  static constexpr int SELL_VALUE_MAX_LEVEL = 3;
  static constexpr std::string_view ALL_TYPE_ID = "all";
  static constexpr std::string_view NULL_TYPE_ID = "null";
  static constexpr std::string_view CHEF_TYPE_TAG_KEY = "chef_added_type";
  static constexpr std::string_view GRANTED_TYPE_KEY = "event_granted_types";
  static constexpr std::string_view PENDING_BUY_CHARGES_KEY = "pending_buy_charges";
  static constexpr std::string_view PURCHASE_DISCOUNT_KEY = "purchase_discount";
  static constexpr std::string_view SHOP_PENDING_DISCOUNT_KEY = "shop_pending_discount";
  static constexpr std::string_view BATTLE_LEVEL_REVERT_KEY = "battle_level_revert";
  static constexpr std::string_view BATTLE_TRANSFORM_REVERT_KEY = "battle_transform_revert_id";
  static constexpr std::string_view BATTLE_EVOLUTION_MARK_KEY = "battle_transform_is_evolution";
  static constexpr double DEFAULT_BUFF_DELAY = 0.3;
  // The run's shop buff table: the statistic keys an armed buy charge may carry.
  static constexpr std::array<std::string_view, 7> BUY_CHARGE_STAT_KEYS = {"damage", "shield", "heal",   "poison",
                                                                           "burn",   "shock",  "cast_ct"};

  explicit MonsterInstance(SpeciesRef species, bool shiny = false);
  static std::shared_ptr<MonsterInstance> create(SpeciesRef species, bool shiny = false);
  MonsterInstance(const MonsterInstance&) = delete;
  MonsterInstance& operator=(const MonsterInstance&) = delete;
  ~MonsterInstance() override = default;

  // --- Fields other code reads and writes directly. After changing `level` or
  // `_permanent_buffs` directly, call _recalculate_all. ---
  SpeciesRef data;
  int level = 1;
  std::shared_ptr<Ability> ability_instance;
  bool is_shiny = false;
  Dict blackboard = Dict::object();
  int team_id = -1;
  int slot_index = -1;  // team 0-5, bench 10+, overflow 20+
  StatMap _permanent_buffs;

  // A number unique among the creatures of this process (not saved).
  uint64_t instance_id() const { return _instance_id; }
  const std::vector<uint64_t>& absorbed_ids() const { return _absorbed_ids; }
  // The ongoing buffs, in the order their sources first gave them.
  std::span<const OngoingSourceBuffs> ongoing_buffs() const { return {_ongoing_buffs.data(), _ongoing_live}; }
  // Rises with every change to the ongoing buffs, so a battle can tell that
  // nothing but its own refresh touched them.
  uint64_t ongoing_edit_count() const { return _ongoing_edits; }
  // Rises whenever an input of the statistics besides the ongoing buffs may
  // have changed (level, species, shininess, permanent buffs: every
  // _recalculate_all), so a battle can tell that a statistic it read would
  // come out as before.
  uint64_t stat_input_edit_count() const { return _stat_input_edits; }

  // --- Signals. ---
  Signal<double> stats_changed;          // visual delay
  Signal<StatKey, double> buff_applied;  // statistic, visual delay
  Signal<int> level_changed;
  Signal<AssetPath> item_used;  // the item's icon
  Signal<> transform_started;
  Signal<std::vector<AssetPath>, Vec2> devour_triggered;  // swallowed sprites, direction they come from

  // Emitted after every change of species, with the creature; the signal hub
  // relays it as monster_transformed.
  static Signal<MonsterInstance*>& species_changed_anywhere();

  // --- Statistics. ---
  const StatMap& current_stats() const;
  double get_stat(const StatKey& stat) const override;
  double get_base_cooldown() const;
  double get_base_permanent_stat(const StatKey& stat) const;
  double get_ongoing_total(const StatKey& stat) const;
  // Inline: battle units compare it on every statistic they read.
  int64_t get_stat_cache_version() const {
    if (_cache_dirty) refresh_if_stale();
    return _stat_cache_version;
  }
  void add_permanent_buff(const StatKey& stat, double amount, double visual_delay = DEFAULT_BUFF_DELAY);
  void add_ongoing_buff(const BuffSource& source, const StatKey& stat, double amount) override;
  void remove_ongoing_buffs_from_source(const BuffSource& source) override;
  void reset_ongoing_modifiers();
  void reset_non_passive_ongoing_buffs();
  void reset_permanent_buffs();
  // Only values above 0 count: a creature whose only buffs are cooldown
  // reductions (negative) has none.
  bool has_any_permanent_buffs() const;
  void begin_batch_update();
  void end_batch_update();
  void _recalculate_all(double visual_delay = 0.0);

  // --- OngoingUnit. ---
  MonsterInstance* get_monster() override { return this; }
  Ability* get_ability() const override { return ability_instance.get(); }
  bool is_dead() const override { return false; }
  bool is_silenced() const override { return false; }
  int get_team_id() const override { return team_id; }
  int get_slot_index() const override { return slot_index; }
  int get_level() const override { return level; }
  bool has_type(std::string_view type_id) const override;

  // --- Levels and prices. ---
  int get_max_level() const;
  // Sets the level as given (callers pass 1 to get_max_level()).
  void level_up(int new_level);
  int64_t level_cost_multiplier_for(int target_level, bool clamped = true) const;
  int get_sell_value() const;
  int get_base_sell_value() const;
  int get_permanent_sell_bonus() const;
  void zero_out_sell_value();
  int get_gold_cost() const;

  // --- Merging, shiny, species, copies. ---
  void combine_with(MonsterInstance& other);
  bool absorbed_any_of(const MonsterList& units) const;
  void set_shiny(bool value);
  void change_species(SpeciesRef new_species);
  std::shared_ptr<MonsterInstance> duplicate_deep() const;

  // --- Types. ---
  std::vector<TypeRef> get_types() const;
  const std::vector<std::string>& get_extra_types() const { return _extra_types; }
  bool is_painted() const;
  bool is_chef_tagged() const;
  void add_extra_type(std::string_view type_id);
  void remove_extra_type(std::string_view type_id);
  void add_granted_type(std::string_view type_id);
  std::string get_granted_type_id() const;
  // True when an event granted `type_id` for good.
  bool has_granted_type(std::string_view type_id) const;
  // Marks into[id] for each type; the wildcard "all" marks every real type id.
  static void accumulate_counted_types(const std::vector<TypeRef>& types, std::map<std::string, bool>& into);
  // Every real type id of the catalog (not "", "all" or "null"), computed once.
  static const std::vector<std::string>& get_wildcard_type_ids();
  static void reset_wildcard_type_cache();

  // --- Armed buy charges. ---
  void arm_pending_buy_buff(std::string_view gate_type_id, std::string_view stat_key, double amount);
  void arm_pending_buy_type(std::string_view gate_type_id, std::string_view granted_type_id);
  // The live charges dictionary, or an empty one; change it through `blackboard`.
  const Dict& get_pending_buy_charges() const;
  double get_pending_buy_stat(std::string_view gate_type_id, std::string_view stat_key) const;

  // --- Other queries. ---
  std::vector<KeywordRef> get_added_keywords() const;
  AssetPath get_sprite_texture() const;
  void notify_item_used(const AssetPath& icon) { item_used.emit(icon); }
  // The species' ability script for the current shininess ("" for none).
  std::string current_ability_script() const;

  // --- Saved form. ---
  Dict serialize() const;
  // Rebuilds a creature from its saved form, or nullptr when its species is
  // unknown. Also reads boards that other players uploaded, so every value is
  // checked: wrong kinds are dropped, numbers bounded, nesting limited.
  static std::shared_ptr<MonsterInstance> deserialize(const Dict& dict);

 private:
  const MonsterStats& level_block() const;
  void make_ability();
  // What the table takes from the ability object.
  struct AbilityInputs {
    double overlevel_damage = 0.0;
    double overlevel_casts = 0.0;
    bool locks_cast_count = false;
  };
  AbilityInputs current_ability_inputs() const;
  void rebuild_stat_cache() const;
  // True when only ongoing buffs changed since the last rebuild and a rebuild
  // would produce the same table bit for bit.
  bool rebuild_would_change_nothing() const;
  void refresh_if_stale() const;
  void recalculate_after_ongoing_change();
  void request_recalculation(double visual_delay);
  void recompute_ongoing_totals() const;
  void reconcile_granted_types();
  bool species_has_type(std::string_view type_id) const;
  int blackboard_int(std::string_view key) const;

  uint64_t _instance_id;
  std::vector<std::string> _extra_types;
  // The first _ongoing_live entries are the ongoing buffs; the ones behind
  // them were dropped by reset_non_passive_ongoing_buffs and stay for their
  // storage, since a battle drops and re-adds the same ability buffs after
  // every cast.
  std::vector<OngoingSourceBuffs> _ongoing_buffs;
  size_t _ongoing_live = 0;
  uint64_t _ongoing_edits = 0;
  uint64_t _stat_input_edits = 0;
  std::vector<uint64_t> _absorbed_ids;
  mutable StatMap _ongoing_totals;
  mutable bool _ongoing_totals_dirty = true;
  mutable StatMap _cached_stats;
  mutable StatMap _cached_base_perm_stats;
  int _recalc_suspend_depth = 0;
  double _pending_recalc_delay = -1.0;
  mutable bool _cache_dirty = false;
  // Beside the flag: battle units read both on every statistic they ask for.
  mutable int64_t _stat_cache_version = 0;
  // Something besides the ongoing buffs changed since the last rebuild.
  mutable bool _stale_beyond_ongoing = true;
  mutable StatMap _built_ongoing_totals;  // the totals the table was built from
  mutable AbilityInputs _built_ability_inputs;
};

using MonsterRef = std::shared_ptr<MonsterInstance>;

}  // namespace kelvari
