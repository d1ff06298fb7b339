/*
 * A cast walks the adjacent units, adds protect to the living ones and then reports each of them
 * to a hook. The hook is empty here, so a subclass can add an effect per protected ally without
 * repeating the loop.
 */
#include "game/scripts/species/set_starter/t3_cherubble/cherubble_ability.h"

#include "engine/core/translation.h"
#include "game/model/battle_access.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/abilities/family_highlights.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string CherubbleAbility::protect_gain_text() {
  return species::keyword_colored("protect", tr("keyword.protect.name") + " " + std::to_string(PROTECT_PER_CAST));
}

std::string CherubbleAbility::get_description(const MonsterInstance&) {
  return species::describe(on_cast_text(), "monster.ability.protect_adjacent", {{"protect_gain", protect_gain_text()}});
}

SynergyIndices CherubbleAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                          const std::string& my_zone, int my_slot_index) {
  return synergy_typed_neighbours(me, run_data, my_zone, my_slot_index, "", false);
}

void CherubbleAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  for (BattleUnit* ally : get_targets(sim, unit, TargetDir::ALL_ADJACENT)) {
    // Skipping the knocked-out here withholds both the charge and the hook call, so overrides only
    // receive living allies.
    if (ally->is_dead()) continue;
    // Charges add up: two casts beside the same ally give it 2.
    ally->protect += PROTECT_PER_CAST;
    _on_charged(*ally, unit);
  }
}

void CherubbleAbility::_on_charged(BattleUnit&, BattleUnit&) {}

KELVARI_REGISTER_ABILITY(CherubbleAbility, "cherubble_ability");

}  // namespace kelvari
