#pragma once
// Passive: the base class of every run-wide effect, the passive of a trainer or
// of a held trinket. Every operation has a do-nothing (or neutral) default; a
// trainer or trinket class overrides the few it needs, and the run record files
// it into one list per hook that its class overrides, so dispatch only reaches
// the passives that care.
//
// Instances hold no saved state and are thrown away and remade often: at every
// rebuild of the run's passives, on every copy of a run, and for each question
// asked of a fresh instance (descriptions, requirements, offers). What must
// last goes into the run's blackboard or a creature's blackboard. A passive
// that grants something once therefore:
//   1. acts only on the live run (`run_data.is_live_run()`),
//   2. records the grant under a blackboard key of its own and returns early
//      when the record is there,
//   3. for grants per held copy or per round, records the count or the round.
//
// Hooks that may suspend (`on_equip`, `on_shop_ready`) return a Task. A
// suspending passive must not touch the run or itself after the run is gone:
// start with `RunGuard guard(run_data); auto self = shared_from_this();` and
// test `guard.alive()` after every wait (see run_access.h).
//
// These signatures are what every trainer and trinket class compiles against;
// change them only together with all content.

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/dict.h"
#include "engine/core/task.h"
#include "game/model/item_effect.h"
#include "game/model/run_access.h"
#include "game/records/behaviour_registry.h"
#include "game/records/trainer_record.h"
#include "game/records/trinket_record.h"

namespace kelvari {

class BattleAccess;
class BattleUnit;
class MonsterInstance;
class Passive;
class RunAccess;

// Trainer and trinket records' queries make a Passive unless told otherwise.
template <>
struct DefaultBehaviourRoot<TrainerData> {
  using type = Passive;
};
template <>
struct DefaultBehaviourRoot<TrinketData> {
  using type = Passive;
};

class Passive : public std::enable_shared_from_this<Passive> {
 public:
  // Ongoing buffs a passive gives survive the step that clears the abilities' ones.
  static constexpr bool PASSIVE_BUFF_SOURCE = true;
  static constexpr std::string_view DEFAULT_DESCRIPTION = "Description not set.";
  static constexpr std::string_view SOURCE_TRAINER = "trainer";
  static constexpr std::string_view SOURCE_TRINKET = "trinket";

  virtual ~Passive() = default;

  // "trainer" or "trinket", set by the run record before on_equip; "" on
  // instances made only to answer a question.
  std::string source_kind;
  // The trainer id or trinket id this instance stands for; "" likewise.
  std::string source_id;

  // --- Questions asked of fresh instances or of every active passive. ---
  virtual std::string get_description();
  virtual bool meets_requirements(RunAccess& run_data);
  virtual bool is_offerable_for_set(const std::string& set_id);
  // {"slots": [team slot indices], "marker": value}, or empty for none.
  virtual Dict get_board_marker();
  virtual std::string get_run_detail(RunAccess& run_data);
  virtual int get_predicted_round_gold(RunAccess& run_data);
  virtual bool is_offerable_by_mask(RunAccess& run_data);

  // The round in which a trainer chosen through a mask now first acts: the
  // current round, or the next while a round start is pending.
  int mask_resolution_round(const RunAccess& run) const { return run.resolution_round(); }

  // --- Lifecycle. ---
  // Before the instance is dropped: remove the ongoing buffs it gave.
  virtual void cleanup(RunAccess& run_data);
  // When the instance becomes active (every rebuild, every copy). Not awaited:
  // a passive that waits here runs on after the rebuild has finished.
  virtual Task<void> on_equip(RunAccess& run_data);

  // --- Filed hooks: the run reaches only passives whose class overrides them. ---
  virtual void on_round_start(RunAccess& run_data);
  // Awaited, one passive after another, every time the shop opens.
  virtual Task<void> on_shop_ready(RunAccess& run_data);
  virtual void on_round_end(RunAccess& run_data);
  virtual void apply_ongoing_modifiers(MonsterInstance& monster, RunAccess& run_data);
  // True files the passive after all others for apply_ongoing_modifiers.
  virtual bool reads_final_cooldown();
  virtual void on_monster_added(MonsterInstance& monster, RunAccess& run_data);
  virtual void on_shop_monster_typed(MonsterInstance& monster, RunAccess& run_data);
  virtual void on_shop_monster_spawned(MonsterInstance& monster, RunAccess& run_data);
  // Reaches the passives filed for on_shop_monster_spawned.
  virtual void on_monster_gained_type(MonsterInstance& monster, const std::string& type_id, RunAccess& run_data);
  virtual void on_monster_bought(MonsterInstance& monster, RunAccess& run_data);
  virtual bool is_free_first_buy_charge();
  // Lowest wins among the passives that claim one purchase.
  virtual int free_charge_priority();
  virtual void on_monster_level_up(MonsterInstance& monster, RunAccess& run_data, bool from_merge);
  virtual void on_monster_battle_level_up(MonsterInstance& monster, RunAccess& run_data);
  virtual void on_item_bought(const ItemData& item, RunAccess& run_data, ItemContext& context);
  // Edits the tier weights in place.
  virtual void on_calculate_shop_weights(Dict& weights, RunAccess& run_data, bool for_display);
  // True: this passive's weight edits come after all others.
  virtual bool is_shop_weight_lock();
  virtual void on_trinket_gained(const std::string& new_trinket_id, RunAccess& run_data, bool from_gift,
                                 bool is_player_grant);
  virtual void on_battle_start(RunAccess& run_data, BattleAccess& sim);
  virtual void on_battle_win(RunAccess& run_data);
  virtual void on_battle_loss(RunAccess& run_data);
  virtual void on_battle_end(RunAccess& run_data, BattleAccess& sim);
  virtual void on_monster_cast(BattleUnit& caster, RunAccess& run_data, BattleAccess& sim);
  virtual int on_get_player_hp_modifier();
  virtual double on_get_player_hp_percent_modifier();
  virtual double on_get_shiny_chance_bonus();
  virtual double on_get_healing_multiplier();
  virtual double on_get_shielding_multiplier();
  virtual int on_get_start_of_battle_repeats();
  virtual int on_get_on_bought_repeats();
  // False: within one trinket gift only the first passive of this class counts.
  virtual bool stacks_within_one_gift();
  virtual int on_get_trinket_tier_bonus();
  virtual int on_get_shop_item_tier_bonus();
  virtual double on_get_shop_item_discount();
  virtual bool on_get_shop_items_disabled();
  virtual void on_trinket_gift_generated(RunAccess& run_data);
  // Extra copies of the next gifted trinket of that tier this passive adds.
  virtual int on_get_trinket_copy_count(int tier);
  virtual bool on_get_trinket_take_all(int gift_tier);
  virtual bool on_get_trinket_steal();
  virtual int on_get_trinket_choice_count_bonus();
  virtual int on_get_lv1_merge_copies_reduction(MonsterInstance& monster, RunAccess& run_data);

  // --- Found by presence: filed only for classes that define it. ---
  virtual void on_monster_transformed(MonsterInstance& monster, RunAccess& run_data);

  // True when this passive's class, or a class between it and Passive, declares
  // the hook. Classes never registered answer false.
  bool implements_hook(std::string_view hook_name) const;
  // A copier adds copies of gifted trinkets for some tier from 0 to 6.
  bool is_trinket_copier();
};

using PassiveRef = std::shared_ptr<Passive>;
using PassiveRegistry = BehaviourRegistry<Passive>;

}  // namespace kelvari

#define KELVARI_PASSIVE_HOOKS(X)       \
  X(get_description)                   \
  X(meets_requirements)                \
  X(is_offerable_for_set)              \
  X(get_board_marker)                  \
  X(get_run_detail)                    \
  X(get_predicted_round_gold)          \
  X(is_offerable_by_mask)              \
  X(cleanup)                           \
  X(on_equip)                          \
  X(on_round_start)                    \
  X(on_shop_ready)                     \
  X(on_round_end)                      \
  X(apply_ongoing_modifiers)           \
  X(reads_final_cooldown)              \
  X(on_monster_added)                  \
  X(on_shop_monster_typed)             \
  X(on_shop_monster_spawned)           \
  X(on_monster_gained_type)            \
  X(on_monster_bought)                 \
  X(is_free_first_buy_charge)          \
  X(free_charge_priority)              \
  X(on_monster_level_up)               \
  X(on_monster_battle_level_up)        \
  X(on_item_bought)                    \
  X(on_calculate_shop_weights)         \
  X(is_shop_weight_lock)               \
  X(on_trinket_gained)                 \
  X(on_battle_start)                   \
  X(on_battle_win)                     \
  X(on_battle_loss)                    \
  X(on_battle_end)                     \
  X(on_monster_cast)                   \
  X(on_get_player_hp_modifier)         \
  X(on_get_player_hp_percent_modifier) \
  X(on_get_shiny_chance_bonus)         \
  X(on_get_healing_multiplier)         \
  X(on_get_shielding_multiplier)       \
  X(on_get_start_of_battle_repeats)    \
  X(on_get_on_bought_repeats)          \
  X(stacks_within_one_gift)            \
  X(on_get_trinket_tier_bonus)         \
  X(on_get_shop_item_tier_bonus)       \
  X(on_get_shop_item_discount)         \
  X(on_get_shop_items_disabled)        \
  X(on_trinket_gift_generated)         \
  X(on_get_trinket_copy_count)         \
  X(on_get_trinket_take_all)           \
  X(on_get_trinket_steal)              \
  X(on_get_trinket_choice_count_bonus) \
  X(on_get_lv1_merge_copies_reduction) \
  X(on_monster_transformed)

KELVARI_DECLARE_HOOKS(kelvari::Passive, KELVARI_PASSIVE_HOOKS);

// Registers a passive class under the script name trainer and trinket records use.
#define KELVARI_REGISTER_PASSIVE(Class, script) KELVARI_REGISTER_BEHAVIOUR(::kelvari::Passive, Class, script)
