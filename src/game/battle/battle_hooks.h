#pragma once
// The hook-call table of the battle: which units hear which ability hook.
// Every dispatch walks the battle's units in battle order (units spawned by an
// earlier listener are reached too), skips units without an ability and asks
// battle_hook_reaches whether a unit in its state hears the call. The unit and
// its ability are held for the length of the call, so a listener that spawns
// units or changes a species cannot pull them away.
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

#include "game/battle/battle_unit.h"
#include "game/monsters/ability.h"

namespace kelvari::battle_hooks {

struct Filter {
  int team = -1;                      // only this side; -1 for both
  const BattleUnit* skip = nullptr;   // leave out this unit
};

// Every unit with an ability that passes the filter, whatever its state.
template <class F>
void dispatch_all(const std::vector<BattleUnitRef>& units, F&& fn, Filter filter = {}) {
  for (size_t i = 0; i < units.size(); ++i) {
    const BattleUnitRef unit = units[i];
    if (unit.get() == filter.skip || (filter.team >= 0 && unit->team_id != filter.team)) continue;
    if (const std::shared_ptr<Ability> ability = unit->ability_instance) fn(*unit, *ability);
  }
}

// Every unit with an ability that passes the filter and that the hook reaches.
template <class F>
void dispatch(const std::vector<BattleUnitRef>& units, BattleHookCall call, F&& fn, Filter filter = {}) {
  dispatch_all(
      units,
      [&](BattleUnit& unit, Ability& ability) {
        if (battle_hook_reaches(call, unit.is_dead(), unit.is_silenced())) fn(unit, ability);
      },
      filter);
}

}  // namespace kelvari::battle_hooks
