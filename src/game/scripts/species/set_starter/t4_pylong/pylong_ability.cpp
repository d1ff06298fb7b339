/*
 * Raises the SHOCK_MULTIPLIER of allies near the creature for as long as the ongoing pass grants
 * it. The direction field steers everything: the wording of the description, the highlighted
 * synergy slots and which allies the pass reaches. A subclass can therefore widen the reach by
 * changing that field alone.
 */
#include "game/scripts/species/set_starter/t4_pylong/pylong_ability.h"

#include <vector>

#include "engine/core/numbers.h"
#include "game/model/grid.h"
#include "game/model/monster_instance.h"
#include "game/model/ongoing_reads.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"
#include "game/scripts/species/species_highlights.h"

namespace kelvari {

namespace {

bool carries_shock(const MonsterInstance& m) { return m.get_stat(Stat::SHOCK) > 0; }

}  // namespace

std::string PylongAbility::percent_text(int level) const {
  // The factor is a gain on top of the base, so 2 is scaled to 200 and shown as "+200%".
  return "+" + fmt_percent(round_to_int(amount_for_level(shock_mult_per_level, level) * 100.0));
}

std::string PylongAbility::get_description(const MonsterInstance& monster) {
  if (direction == TargetDir::ALL_ADJACENT)
    return species::describe(ongoing_text(), "monster.ability.adjacent_percent_buff",
                             {{"percent", percent_text(monster.level)}, {"stat", species::stat_name(Stat::SHOCK)}});
  return species::describe(ongoing_text(), "monster.ability.ally_percent_buff",
                           {{"direction", species::direction(direction)},
                            {"percent", percent_text(monster.level)},
                            {"stat", species::stat_name(Stat::SHOCK)}});
}

SynergyIndices PylongAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                       const std::string& my_zone, int my_slot_index) {
  // The highlight picks out allies that already have SHOCK, whereas the ongoing pass buffs an ally
  // in reach without looking at its shock.
  return species::synergy_matching(me, run_data, my_zone, my_slot_index, direction, carries_shock);
}

// Keep this pass to positions, level and direction. It is declared below as reading only the
// board's shape, so a buff that depended on a changing stat could go stale when a battle skips a
// rerun.
void PylongAbility::on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) {
  const ZoneAllies allies = get_ongoing_zone_allies(me, all_units);
  if (allies.empty()) return;
  const double amount = amount_for_level(shock_mult_per_level, me.get_level());
  if (direction == TargetDir::ALL_ADJACENT) {
    // Several allies can be adjacent, so this loop runs to the end, and each of them gets the full
    // amount rather than a share.
    for (OngoingUnit* ally : allies)
      if (ally && ally != &me && is_adjacent(me, *ally)) ally->add_ongoing_buff(this, Stat::SHOCK_MULTIPLIER, amount);
    return;
  }
  // The one slot a single direction names, worked out directly: the ongoing
  // pass runs after every tick with a cast, and a list of slots would be a
  // heap block each time.
  const int slot = direction == TargetDir::SELF ? me.get_slot_index() : neighbour_index(me.get_slot_index(), direction);
  // A negative slot means there is no neighbour on that side, as at the edge of the grid, so
  // nobody is buffed.
  if (slot < 0) return;
  for (OngoingUnit* ally : allies)
    if (ally && ally != &me && ally->get_slot_index() == slot) {
      // The buff goes to the first ally found in the slot, and the search ends there.
      ally->add_ongoing_buff(this, Stat::SHOCK_MULTIPLIER, amount);
      return;
    }
}

// Its ongoing pass reads only who stands where, so a battle may skip reruns.
KELVARI_ONGOING_READS_BOARD_SHAPE(PylongAbility);
KELVARI_REGISTER_ABILITY(PylongAbility, "pylong_ability");

}  // namespace kelvari
