/*
 * Runs the victory ability of whichever allies get_target_direction selects, once per cast. The
 * cast asks that virtual method and the text asks description_key, so a subclass changes the reach
 * and the wording by overriding those two and inherits the rest.
 */
#include "game/scripts/species/set_harune/t5_pompummel/pompummel_ability.h"

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string PompummelAbility::get_description(const MonsterInstance&) {
  return species::describe(on_cast_text(), description_key(), {{"trigger", on_victory_text()}});
}

SynergyIndices PompummelAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                          const std::string& my_zone, int my_slot_index) {
  return get_relay_synergy_indices(*this, "on_victory", me, run_data, my_zone, my_slot_index, true);
}

void PompummelAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  RunAccess* side_run = &sim.run_of(unit.team_id);
  if (!side_run) return;
  // Dead or silenced allies are passed over one by one, so the others in reach still get their
  // relay.
  for (BattleUnit* ally : get_targets(sim, unit, get_target_direction()))
    if (!ally->is_dead() && !ally->is_silenced()) relay_victory(sim, *ally, *side_run);
}

KELVARI_REGISTER_ABILITY(PompummelAbility, "pompummel_ability");

}  // namespace kelvari
