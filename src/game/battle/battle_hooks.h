#pragma once
// The hook-call table of the battle: which units hear which ability hook.
// Every dispatch walks the battle's units in battle order (units spawned by an
// earlier listener are reached too), skips units without an ability and asks
// battle_hook_reaches whether a unit in its state hears the call. Units and
// the abilities they held stay alive for the whole battle (units never leave
// it; a species change keeps the ability it replaces, see repoint_ability), so
// the calls hold them by plain pointer: no reference count is touched, and
// battles on separate threads share no counter through a shared record.
//
//   hook                      knocked out  silenced  who
//   on_battle_initialized     called       called    both sides (start, spawn, resync)
//   on_monster_triggered      called       skipped   both sides
//   on_monster_casted         called       skipped   both sides
//   on_team_shielded          called       skipped   both sides
//   on_battle_update          skipped      called    both sides (units pass)
//   on_battle_trinket_gained  called       called    the gaining side
//   on_knocked_out            called       called    the victim
//   on_ally_knocked_out       called       called    the victim's side, victim excluded
//   on_any_knocked_out        called       called    both sides, victim included

#include <memory>
#include <vector>

#include "game/model/ability.h"
#include "game/model/battle_unit.h"

namespace kelvari::battle_hooks {

struct Filter {
  int team = -1;                     // only this side; -1 for both
  const BattleUnit* skip = nullptr;  // leave out this unit

  bool excludes(const BattleUnit& unit) const { return &unit == skip || (team >= 0 && unit.team_id != team); }
};

// Every unit with an ability that passes the filter, whatever its state.
template <class F>
void dispatch_all(const std::vector<BattleUnitRef>& units, F&& fn, Filter filter = {}) {
  for (size_t i = 0; i < units.size(); ++i) {
    BattleUnit& unit = *units[i];
    if (filter.excludes(unit)) continue;
    if (Ability* ability = unit.ability_instance.get()) fn(unit, *ability);
  }
}

// The ability hook a call runs, by index into the ability hook table, for the
// calls whose default does nothing; the table's size for any other.
inline constexpr size_t NO_SKIPPABLE_HOOK = HookSet<Ability>::SIZE;
inline constexpr size_t MONSTER_TRIGGERED_HOOK = hook_index<Ability>("on_monster_triggered");
inline constexpr size_t MONSTER_CASTED_HOOK = hook_index<Ability>("on_monster_casted");
inline constexpr size_t TEAM_SHIELDED_HOOK = hook_index<Ability>("on_team_shielded");
constexpr size_t skippable_hook(BattleHookCall call) {
  switch (call) {
    case BattleHookCall::MONSTER_TRIGGERED:
      return MONSTER_TRIGGERED_HOOK;
    case BattleHookCall::MONSTER_CASTED:
      return MONSTER_CASTED_HOOK;
    case BattleHookCall::TEAM_SHIELDED:
      return TEAM_SHIELDED_HOOK;
    default:
      return NO_SKIPPABLE_HOOK;
  }
}

// Every unit with an ability that passes the filter and that the hook reaches.
// Units whose class keeps the do-nothing default are passed over: the casts
// and shields of a battle call these hooks on every unit, and most classes
// override none of them.
template <class F>
void dispatch(const std::vector<BattleUnitRef>& units, BattleHookCall call, F&& fn, Filter filter = {}) {
  const size_t hook = skippable_hook(call);
  for (size_t i = 0; i < units.size(); ++i) {
    BattleUnit& unit = *units[i];
    if (hook != NO_SKIPPABLE_HOOK && !unit.ability_hears(hook)) continue;
    if (filter.excludes(unit)) continue;
    if (!battle_hook_reaches(call, unit.is_dead(), unit.is_silenced())) continue;
    if (Ability* ability = unit.ability_instance.get()) fn(unit, *ability);
  }
}

}  // namespace kelvari::battle_hooks
