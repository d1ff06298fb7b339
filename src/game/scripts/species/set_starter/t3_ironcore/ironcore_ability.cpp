/*
 * A cast gives charge time to living neighbours of one type, with the seconds taken from a
 * per-level table. Description, highlight and cast all read the same type field, and the
 * description and cast share the table, so changing either value keeps them in agreement.
 */
#include "game/scripts/species/set_starter/t3_ironcore/ironcore_ability.h"

#include "engine/core/numbers.h"
#include "game/model/battle_access.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/abilities/family_highlights.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string IroncoreAbility::get_description(const MonsterInstance& monster) {
  // One set of arguments serves both lines of the text. The species name comes from the creature's
  // own data, so another species using this ability is named correctly; "ironcore" is the fallback
  // when there is no data.
  const Dict args{{"type", species::type_name(target_type_id)},
                  {"charge", species::keyword_name("charge")},
                  {"time", species::keyword_colored(
                               "charge", species::seconds(amount_for_level(progress_per_level, monster.level)))},
                  {"monster_name", species::species_name(monster.data ? monster.data->id : "ironcore")}};
  return species::join_lines({species::describe(on_cast_text(), "monster.ability.charge_adjacent_typed", args),
                              species::describe("", "monster.ability.charge_restrict", args)});
}

SynergyIndices IroncoreAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                         const std::string& my_zone, int my_slot_index) {
  return synergy_typed_neighbours(me, run_data, my_zone, my_slot_index, target_type_id, false);
}

void IroncoreAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  // Read once from the caster's level, so each neighbour charged by this cast receives the same
  // number of seconds, whatever its own level.
  const double seconds = amount_for_level(progress_per_level, unit.level());
  for (BattleUnit* ally : get_targets(sim, unit, TargetDir::ALL_ADJACENT))
    if (!ally->is_dead() && ally->has_type(target_type_id)) ally->receive_charge(seconds);
}

KELVARI_REGISTER_ABILITY(IroncoreAbility, "ironcore_ability");

}  // namespace kelvari
