/*
 * Silences units in the caster's row whose ability has an ongoing update, once the battle starts,
 * and marks likely targets on the board beforehand. Both paths use the same has_ongoing_effect
 * test, so the highlights and the battle agree on which abilities count. The enemies_only flag
 * switches the text key, empties the highlights and makes the battle loop pass over the caster's
 * own team.
 */
#include "game/scripts/species/set_common/t4_celestia/celestia_ability.h"

#include <vector>

#include "game/model/battle_access.h"
#include "game/model/grid.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/abilities/family_highlights.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

namespace {

bool has_ongoing_effect(const Ability* ability) { return ability && ability->has_ongoing_update(); }

}  // namespace

std::string CelestiaAbility::get_description(const MonsterInstance&) {
  return species::describe(on_battle_start_text(),
                           enemies_only ? "monster.ability.celestia_shiny" : "monster.ability.celestia",
                           {{"ongoing", ongoing_text()}});
}

SynergyIndices CelestiaAbility::get_synergy_team_indices(const MonsterInstance&, RunAccess& run_data,
                                                         const std::string& my_zone, int my_slot_index) {
  SynergyIndices out;
  if (enemies_only) return out;  // the shiny form only ever touches the other side
  const bool me_on_team = my_zone == "team";
  for (int i = 0; i < HIGHLIGHT_BOARD_SIZE; ++i) {
    const MonsterInstance* m = board_entry(run_data, i);
    // From the shop, my_slot_index is a shop position, so an equal board index is a different
    // creature and must not be skipped.
    if (!m || (i == my_slot_index && my_zone != "shop") || !has_ongoing_effect(m->ability_instance.get())) continue;
    // A hard mark needs both creatures on the team and in one row; a bench creature, or a view
    // from the shop or bench, gives a soft mark because placement can still change.
    const bool same_row = me_on_team && i < RunAccess::TEAM_SIZE && utils::is_same_row(my_slot_index, i);
    (same_row ? out.hard : out.soft).push_back(i);
  }
  return out;
}

void CelestiaAbility::on_battle_start(BattleAccess& sim, BattleUnit& unit) {
  // A copy of the roster: silencing tells hooks that may spawn units.
  const std::vector<BattleUnitRef> roster = sim.units();
  for (const BattleUnitRef& target : roster) {
    // Death is tested at each step rather than when the copy is made, since silencing an earlier
    // unit may have changed this one.
    if (!target || target.get() == &unit || target->is_dead()) continue;
    if (enemies_only && target->team_id == unit.team_id) continue;
    // Rows are compared by slot index alone, so the same row on either team matches.
    if (!utils::is_same_row(target->slot_index, unit.slot_index)) continue;
    if (has_ongoing_effect(target->ability_instance.get())) sim.silence_unit(*target);
  }
}

KELVARI_REGISTER_ABILITY(CelestiaAbility, "celestia_ability");

}  // namespace kelvari
