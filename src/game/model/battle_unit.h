#pragma once
// BattleUnit: one creature taking part in one battle. It wraps the creature
// with the state that must not outlive the fight (temporary modifiers,
// base-stat overrides, cooldown progress, knockout, silence, protect charges,
// per-battle counters) and computes the final in-battle value of every
// statistic. Permanent and ongoing buffs stay on the creature; the unit reads
// them through it and forwards ongoing buffs to it, so the ongoing pass treats
// units and creatures alike.
//
// The committed battle's creatures become the live run after the fight, so
// they outlive their units: every connection to the creature is scoped to the
// unit and dropped with it.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/signal.h"
#include "game/model/monster_instance.h"
#include "game/model/ongoing_unit.h"
#include "game/model/stat.h"

namespace kelvari {

class BattleUnit;
using BattleUnitRef = std::shared_ptr<BattleUnit>;

// One temporary modifier; the source is compared by identity only (may be null).
struct StatModifier {
  double amount = 0.0;
  const BattleUnit* source = nullptr;
};

class BattleUnit final : public OngoingUnit, public std::enable_shared_from_this<BattleUnit> {
  // What the tick reads of every unit on every tick (knocked out? which
  // cooldown?) and what content scans most (side and slot) sit at the front,
  // on as few cache lines as possible.
  bool _dead = false;
  bool _silenced = false;
  mutable bool _stats_read = false;
  mutable uint32_t _cached_mask = 0;
  mutable int64_t _cache_version = -1;

 public:
  int team_id = 0;
  int slot_index = 0;

 private:
  // Cached finals: numbered stats by index, then the known text keys (global
  // targeting, asked on every adjacency test, first), other text keys in a
  // small table (below). Bit i of the mask marks entry i as valid.
  static constexpr int KNOWN_TEXT_KEYS = 3;
  mutable std::array<double, Stat::COUNT + KNOWN_TEXT_KEYS> _cached{};

 public:
  static constexpr double MIN_COOLDOWN = 0.1;
  static constexpr double DEFAULT_VISUAL_DELAY = 0.3;

  // `forward_creature_signals`: pass the creature's stats_changed,
  // buff_applied and transform_started on to this unit's own signals.
  BattleUnit(MonsterRef monster, int team, int slot, bool forward_creature_signals = true);
  static BattleUnitRef create(MonsterRef monster, int team, int slot, bool forward_creature_signals = true) {
    return std::make_shared<BattleUnit>(std::move(monster), team, slot, forward_creature_signals);
  }
  BattleUnit(const BattleUnit&) = delete;
  BattleUnit& operator=(const BattleUnit&) = delete;
  ~BattleUnit() override = default;

  // --- Fields content reads and writes directly. ---
  MonsterRef source_monster;
  // The creature's ability object, shared; re-pointed only through repoint_ability.
  std::shared_ptr<Ability> ability_instance;
  double cooldown_progress = 0.0;
  bool cooldown_locked = false;
  double last_cast_time = -std::numeric_limits<double>::infinity();
  std::map<std::string, double> battle_rewards;
  int protect = 0;
  int cast_count = 0;
  int trigger_count = 0;
  double damage_dealt = 0.0;
  double healing_done = 0.0;
  double shield_granted = 0.0;
  int burn_inflicted = 0;
  int poison_inflicted = 0;
  int shock_inflicted = 0;

  // Knockout and silence are set through the battle (register_knockout,
  // silence_unit); the flags read through the ongoing interface.
  bool is_dead() const override { return _dead; }
  bool is_silenced() const override { return _silenced; }
  void set_dead(bool dead) { _dead = dead; }
  void set_silenced(bool silenced) { _silenced = silenced; }

  // Read-through: the creature's species record and level, followed live.
  const SpeciesRef& data() const { return source_monster->data; }
  int level() const { return source_monster->level; }

  // --- Signals. ---
  Signal<double> stats_changed;          // visual delay
  Signal<StatKey, double> buff_applied;  // statistic, visual delay
  Signal<double> gold_gained;            // visual delay
  Signal<> transform_started;

  // --- Statistics. ---
  double get_stat(const StatKey& stat) const override {
    _stats_read = true;
    return Stat::is_numbered(stat) ? get_stat(stat.number()) : text_stat(stat);
  }
  // Whether a statistic was read through the ongoing interface (the overload
  // above) since the flag was last cleared: the battle clears it before an
  // ongoing pass to learn whose statistics the pass read.
  bool stats_read() const { return _stats_read; }
  void clear_stats_read() const { _stats_read = false; }
  // Rises with every change to the unit's modifiers and base-stat overrides.
  uint64_t modifier_edit_count() const { return _modifier_edits; }
  // The same for a numbered statistic, without building a key: the tick reads
  // the cooldown of every unit and a cast reads six outputs, so the cached
  // path stays inline.
  double get_stat(int stat) const {
    if (stat < 0 || stat >= Stat::COUNT) return text_stat(StatKey(stat));
    follow_creature_table();
    if (_cached_mask & (1u << stat)) return _cached[static_cast<size_t>(stat)];
    return compute_and_cache(stat);
  }
  double get_modifier_total(const StatKey& stat) const;
  void add_modifier(const StatKey& stat, double amount, const BattleUnit* source,
                    double visual_delay = DEFAULT_VISUAL_DELAY);
  void set_base_stat_override(const StatKey& stat, double value, double visual_delay = DEFAULT_VISUAL_DELAY);
  void clear_base_stat_override(const StatKey& stat, double visual_delay = DEFAULT_VISUAL_DELAY);
  std::optional<double> get_base_stat_override(const StatKey& stat) const;
  void remove_modifiers_from_source(const BattleUnit* source);
  // Every modifier of a stat, in the order added.
  const std::vector<StatModifier>* modifiers_of(const StatKey& stat) const;
  // For every key the creature's current stats hold, the unit's final value.
  StatMap get_current_stats_snapshot() const;

  // --- Cooldown and services. ---
  void receive_charge(double amount);
  void reset_cooldown_timer() { cooldown_progress = 0.0; }
  int get_start_priority() const;
  // Whether the ability's class overrides on_battle_update, so the tick can
  // skip the do-nothing default; a class never registered is always called.
  bool ability_hears_battle_update() const {
    static constexpr size_t hook = hook_index<Ability>("on_battle_update");
    return ability_hears(hook);
  }
  // Whether the ability's class overrides the hook (by index into the ability
  // hook table); a class never registered hears every hook.
  bool ability_hears(size_t hook) const {
    const Ability* ability = ability_instance.get();
    return ability && ability->may_override(hook);
  }
  void notify_gold_gained(double visual_delay = 0.0) { gold_gained.emit(visual_delay); }
  // Points the unit at another ability object (a species change in battle).
  // The one it leaves stays alive as long as the unit: its own hook may be
  // the caller, and the battle's hook calls hold abilities by plain pointer.
  void repoint_ability(std::shared_ptr<Ability> ability);

  // --- OngoingUnit: forwarded to the creature. ---
  MonsterInstance* get_monster() override { return source_monster.get(); }
  Ability* get_ability() const override { return ability_instance.get(); }
  int get_team_id() const override { return team_id; }
  int get_slot_index() const override { return slot_index; }
  int get_level() const override { return source_monster->level; }
  bool has_type(std::string_view type_id) const override { return source_monster->has_type(type_id); }
  std::vector<TypeRef> get_types() const { return source_monster->get_types(); }
  void add_ongoing_buff(const BuffSource& source, const StatKey& stat, double amount) override {
    source_monster->add_ongoing_buff(source, stat, amount);
  }
  void remove_ongoing_buffs_from_source(const BuffSource& source) override {
    source_monster->remove_ongoing_buffs_from_source(source);
  }
  void reset_ongoing_modifiers() { source_monster->reset_ongoing_modifiers(); }

 private:
  struct Override {
    StatKey stat;
    double value = 0.0;
    double baseline = 0.0;
    std::optional<double> mult_floor;
  };
  struct ModifierList {
    StatKey stat;
    std::vector<StatModifier> list;
  };

  double compute_stat(const StatKey& stat) const;
  double compute_and_cache(int stat) const;
  double text_stat(const StatKey& stat) const;
  // Cached finals are valid for one version of the creature's table.
  void follow_creature_table() const {
    const int64_t version = source_monster->get_stat_cache_version();
    if (version != _cache_version) {
      drop_cache();
      _cache_version = version;
    }
  }
  double damage_multiplier() const;
  const Override* find_override(const StatKey& stat) const;
  void drop_cached(const StatKey& stat) const;
  void drop_cache() const;

  std::vector<ModifierList> _modifiers;
  uint64_t _modifier_edits = 0;
  std::vector<std::shared_ptr<Ability>> _left_abilities;
  std::vector<Override> _overrides;
  mutable StatMap _cached_text;

  // The creature's signals this unit passes on, in a fixed block: a growing
  // list would be three more calls into the allocator for every unit.
  std::array<ScopedConnection, 3> _creature_links;
};

}  // namespace kelvari
