/*
 * Adds permanent casts to the source monster whenever its battle unit is knocked out. The buff
 * goes on the monster rather than the unit, which is how it lasts beyond the battle.
 */
#include "game/scripts/species/set_harune/t1_pipskull/ratacomb_ability.h"

#include "game/model/battle_unit.h"
#include "game/model/monster_instance.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string RatacombAbility::get_description(const MonsterInstance& monster) {
  return species::describe(on_knocked_out_text(), "monster.ability.self_perm_buff",
                           {{"stat_mod", species::stat_mod(Stat::CAST_CT, cast_buff_per_level, monster.level)}});
}

void RatacombAbility::on_knocked_out(BattleAccess&, BattleUnit& unit) {
  // A unit with no source monster has nothing to keep the gain; the amount follows the unit's
  // level.
  if (unit.source_monster)
    unit.source_monster->add_permanent_buff(Stat::CAST_CT, amount_for_level(cast_buff_per_level, unit.level()));
}

KELVARI_REGISTER_ABILITY(RatacombAbility, "ratacomb_ability");

}  // namespace kelvari
