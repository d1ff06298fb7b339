#pragma once
// Ability: the base class of every creature ability, and the whole contract
// between an ability and the rest of the game. Each hook has a do-nothing
// default; a species class overrides the few it needs. Dispatchers call
// declared hooks on every ability and rely on the defaults, except the three
// hooks found by presence (on_battle_start, on_ongoing_update,
// build_devoured_copies): callers ask has_battle_start() and friends first,
// which answer from the hook set computed when the class was registered.
//
// These signatures are what every species class compiles against; change them
// only together with all content.
//
// Instances carry no saved state: what must survive a save, a copy or a species
// change goes into the creature's blackboard.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/model/ongoing_unit.h"
#include "game/records/behaviour_registry.h"

namespace kelvari {

class BattleAccess;
class BattleUnit;
class RunAccess;
struct ItemData;
class MonsterInstance;

enum class TargetDir {
  NONE,
  SELF,
  LEFT,
  RIGHT,
  ABOVE,
  BELOW,
  ALL_ADJACENT,
  ALL_ALLIES,
  ALL_ENEMIES,
  ALL_MONSTERS,
  MIRROR,
};

enum class MergeRule {
  KEEP_HIGHEST,
  KEEP_LOWEST,
  KEEP_IF_UNANIMOUS,
};

// Blackboard key -> how it survives a merge of two copies.
using MergeRules = std::map<std::string, MergeRule>;

// Shop highlights over the run's team (0-5) followed by its bench (6-9).
struct SynergyIndices {
  std::vector<int> hard;
  std::vector<int> soft;
  bool operator==(const SynergyIndices&) const = default;
};

// One positive output of a cast, in the order damage, heal, shield, burn,
// poison, shock; heal and shield after the passives' multipliers.
struct CastEffect {
  std::string type;  // "damage", "heal", "shield", "burn", "poison" or "shock"
  double val = 0.0;
  bool operator==(const CastEffect&) const = default;
};
using EffectsSummary = std::vector<CastEffect>;

using MonsterRef = std::shared_ptr<MonsterInstance>;
// Board lists: entries may be empty (nullptr).
using MonsterList = std::vector<MonsterRef>;
// Team slot index -> the creature a devouring ability reports for it.
using DevouredCopies = std::map<int, MonsterRef>;

class Ability : public std::enable_shared_from_this<Ability> {
 public:
  static constexpr std::string_view TRIGGER_TEXT_COLOR = "#f1a73c";
  static constexpr int PRIORITY_ALLY_KNOCKOUT = -100000;

  virtual ~Ability() = default;

  // --- Declared hooks, in their fixed order. ---
  virtual std::string get_description(const MonsterInstance& monster);
  virtual TargetDir get_target_direction() { return TargetDir::NONE; }
  virtual int get_priority() { return 0; }
  virtual std::string get_referenced_species_id(const MonsterInstance& monster);
  // Asset path of the counter badge icon; "" for none.
  virtual std::string get_counter_icon() { return ""; }
  // `run_data` is the run the creature belongs to, when there is one.
  virtual int get_counter_value(const MonsterInstance& monster, RunAccess* run_data);
  // `my_zone` is "team", "bench", "overflow" or "shop".
  virtual SynergyIndices get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                  const std::string& my_zone, int my_slot_index);
  virtual void on_battle_initialized(BattleAccess& sim, BattleUnit& unit);
  virtual void on_battle_trinket_gained(BattleAccess& sim, BattleUnit& unit);
  virtual bool locks_cast_count() { return false; }
  virtual bool resolves_after_same_tick_casts() { return false; }
  virtual bool resolves_before_same_team_casts() { return false; }
  virtual bool has_unlimited_levels() { return false; }
  virtual bool has_uncapped_levels() { return has_unlimited_levels(); }
  virtual int get_overlevel_cast_ct_per_level() { return 0; }
  virtual int get_overlevel_damage_per_level() { return 0; }
  virtual bool can_receive_charge() { return true; }
  virtual bool benefits_from_battle_start_repeats() { return true; }
  virtual bool justifies_battle_start_repeat_offer() { return benefits_from_battle_start_repeats(); }
  virtual bool always_shows_start_cast() { return false; }
  virtual void on_cast(BattleAccess& sim, BattleUnit& unit);
  virtual void on_monster_triggered(BattleUnit& me, BattleUnit& source_unit, BattleAccess& sim);
  virtual void on_monster_casted(BattleUnit& me, BattleUnit& source_unit, BattleAccess& sim,
                                 const EffectsSummary& effects_summary);
  virtual void on_team_shielded(BattleUnit& me, BattleAccess& sim, int team_id, double amount);
  virtual void on_level_up(MonsterInstance& monster);
  virtual void on_ally_level_up(MonsterInstance& me, MonsterInstance& leveled, RunAccess& run_data);
  virtual void on_ongoing_cleanup(OngoingUnit& me, const OngoingUnits& all_units);
  virtual void on_compute_ongoing_repeats(OngoingUnit& me, const OngoingUnits& all_units, RepeatCounts& repeats);
  virtual int get_ongoing_priority() { return 0; }
  virtual void on_battle_update(BattleAccess& sim, BattleUnit& unit, double delta);
  virtual void on_round_start(MonsterInstance& me, RunAccess& run_data);
  virtual void on_shop_ready(MonsterInstance& me, RunAccess& run_data);
  // `shop_monsters`: the shelf creatures being discarded.
  virtual void on_shop_rerolled(MonsterInstance& me, RunAccess& run_data, const MonsterList& shop_monsters);
  virtual void on_monster_bought(MonsterInstance& me, MonsterInstance& bought_monster);
  virtual void on_bought(MonsterInstance& me, RunAccess& run_data);
  virtual void on_transformed_into(MonsterInstance& me, RunAccess& run_data);
  virtual void on_acquired(MonsterInstance& me, RunAccess& run_data);
  virtual MergeRules get_merge_blackboard_rules() { return {}; }
  virtual void on_leveled_up(MonsterInstance& me, RunAccess& run_data, int previous_level);
  virtual void on_item_bought(MonsterInstance& me, const ItemData& item);
  virtual void on_trinket_gained(MonsterInstance& me, RunAccess& run_data, const std::string& trinket_id);
  virtual void on_post_battle(MonsterInstance& me, RunAccess& run_data);
  virtual void on_battle_damage_committed(MonsterInstance& me, RunAccess& run_data, int team_damage);
  virtual double on_get_shop_mythical_item_chance() { return 0.0; }
  virtual void on_victory(MonsterInstance& me, RunAccess& run_data);
  virtual void on_defeat(MonsterInstance& me, RunAccess& run_data);
  virtual int on_get_player_hp_modifier(MonsterInstance& me);
  virtual void on_knocked_out(BattleAccess& sim, BattleUnit& unit);
  virtual void on_ally_knocked_out(BattleAccess& sim, BattleUnit& me, BattleUnit& victim);
  virtual void on_any_knocked_out(BattleAccess& sim, BattleUnit& me, BattleUnit& victim);

  // --- Hooks found by presence: call them only when has_...() answers true. ---
  virtual void on_battle_start(BattleAccess& sim, BattleUnit& unit);
  virtual void on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units);
  virtual DevouredCopies build_devoured_copies(MonsterInstance& me, const MonsterList& team);

  // --- Override detection. ---
  // True when this ability's class, or a class between it and Ability, declares
  // the hook. Unregistered classes answer false (and log once per class).
  bool implements_hook(std::string_view hook_name) const;
  bool has_battle_start() const;
  bool has_ongoing_update() const;
  bool has_devoured_copies() const;
  // False only when this ability's registered class keeps the do-nothing
  // default of a hook (by index into the ability hook table), so a caller may
  // skip the call; a class never registered may override anything.
  bool may_override(size_t hook) const;
  // True for the level-evolving family: a species change into such an ability
  // asks it at once whether to evolve further.
  bool is_evolve_family() const { return _evolve_family; }

  // --- Trigger labels: the coloured trigger word and a line break. ---
  static std::string on_battle_start_text();
  static std::string on_cast_text();
  static std::string ongoing_text();
  static std::string on_victory_text();
  static std::string on_defeat_text();
  static std::string on_knocked_out_text();
  static std::string on_bought_text();
  static std::string on_trinket_gained_text();

  // True only while relay_victory runs this instance's on_victory; victory
  // trinkets then go into the battle at once.
  bool is_relaying_victory() const { return _relaying_victory; }

 protected:
  // True only while relay_victory runs this instance's on_victory.
  bool _relaying_victory = false;
  // relay_victory is the one writer of the flag.
  friend void relay_victory(BattleAccess& sim, BattleUnit& ally, RunAccess& run_data);
  // Set by the evolving family's constructor.
  bool _evolve_family = false;

 private:
  const HookSet<Ability>* hook_set() const;
  mutable const HookSet<Ability>* _hooks = nullptr;
};

// Which battle hooks reach knocked-out and silenced units.
enum class BattleHookCall {
  START_PHASE_BATTLE_START,  // on_battle_start in the start phase
  REQUESTED_BATTLE_START,    // on_battle_start re-run on another ability's request
  CAST,                      // on_cast
  MONSTER_TRIGGERED,
  MONSTER_CASTED,
  TEAM_SHIELDED,
  BATTLE_UPDATE,
  BATTLE_TRINKET_GAINED,
  ALLY_LEVEL_UP,
  KNOCKED_OUT,
  ALLY_KNOCKED_OUT,
  ANY_KNOCKED_OUT,
  ONGOING_CLEANUP,
  COMPUTE_ONGOING_REPEATS,
  ONGOING_UPDATE,
};

// Whether a unit in that state hears the call. For CAST, a knocked-out unit
// still runs on_cast for a cast that came due while it was up
// (`cast_came_due_while_up`).
bool battle_hook_reaches(BattleHookCall call, bool knocked_out, bool silenced, bool cast_came_due_while_up = false);

using AbilityRegistry = BehaviourRegistry<Ability>;

}  // namespace kelvari

#define KELVARI_ABILITY_HOOKS(X)         \
  X(get_description)                     \
  X(get_target_direction)                \
  X(get_priority)                        \
  X(get_referenced_species_id)           \
  X(get_counter_icon)                    \
  X(get_counter_value)                   \
  X(get_synergy_team_indices)            \
  X(on_battle_initialized)               \
  X(on_battle_trinket_gained)            \
  X(locks_cast_count)                    \
  X(resolves_after_same_tick_casts)      \
  X(resolves_before_same_team_casts)     \
  X(has_unlimited_levels)                \
  X(has_uncapped_levels)                 \
  X(get_overlevel_cast_ct_per_level)     \
  X(get_overlevel_damage_per_level)      \
  X(can_receive_charge)                  \
  X(benefits_from_battle_start_repeats)  \
  X(justifies_battle_start_repeat_offer) \
  X(always_shows_start_cast)             \
  X(on_cast)                             \
  X(on_monster_triggered)                \
  X(on_monster_casted)                   \
  X(on_team_shielded)                    \
  X(on_level_up)                         \
  X(on_ally_level_up)                    \
  X(on_ongoing_cleanup)                  \
  X(on_compute_ongoing_repeats)          \
  X(get_ongoing_priority)                \
  X(on_battle_update)                    \
  X(on_round_start)                      \
  X(on_shop_ready)                       \
  X(on_shop_rerolled)                    \
  X(on_monster_bought)                   \
  X(on_bought)                           \
  X(on_transformed_into)                 \
  X(on_acquired)                         \
  X(get_merge_blackboard_rules)          \
  X(on_leveled_up)                       \
  X(on_item_bought)                      \
  X(on_trinket_gained)                   \
  X(on_post_battle)                      \
  X(on_battle_damage_committed)          \
  X(on_get_shop_mythical_item_chance)    \
  X(on_victory)                          \
  X(on_defeat)                           \
  X(on_get_player_hp_modifier)           \
  X(on_knocked_out)                      \
  X(on_ally_knocked_out)                 \
  X(on_any_knocked_out)                  \
  X(on_battle_start)                     \
  X(on_ongoing_update)                   \
  X(build_devoured_copies)

KELVARI_DECLARE_HOOKS(kelvari::Ability, KELVARI_ABILITY_HOOKS);

// Inline: battles ask these for every unit on every tick.
inline bool kelvari::Ability::may_override(size_t hook) const {
  const HookSet<Ability>* hooks = _hooks ? _hooks : hook_set();
  return !hooks || hooks->contains_index(hook);
}
inline bool kelvari::Ability::has_ongoing_update() const {
  static constexpr size_t hook = hook_index<Ability>("on_ongoing_update");
  const HookSet<Ability>* hooks = _hooks ? _hooks : hook_set();
  return hooks && hooks->contains_index(hook);
}

// Registers an ability class under the script name species records use.
#define KELVARI_REGISTER_ABILITY(Class, script) KELVARI_REGISTER_BEHAVIOUR(::kelvari::Ability, Class, script)
