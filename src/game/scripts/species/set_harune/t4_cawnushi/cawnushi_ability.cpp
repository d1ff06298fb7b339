/*
 * Adds permanent damage to the monster behind the unit at each knockout it is told of, without
 * looking at the victim or at its own state.
 */
#include "game/scripts/species/set_harune/t4_cawnushi/cawnushi_ability.h"

#include "game/model/battle_unit.h"
#include "game/model/monster_instance.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string CawnushiAbility::get_description(const MonsterInstance& monster) {
  return species::describe("", "monster.ability.cawnushi",
                           {{"knockout", species::keyword_name("knockout")},
                            {"stat_mod", species::stat_mod(Stat::DAMAGE, damage_buff_per_level, monster.level)}});
}

void CawnushiAbility::on_any_knocked_out(BattleAccess&, BattleUnit& me, BattleUnit&) {
  // The buff belongs to the source monster, so a unit without one gains nothing. Three knockouts
  // at 120 add 360.
  if (me.source_monster)
    me.source_monster->add_permanent_buff(Stat::DAMAGE, amount_for_level(damage_buff_per_level, me.level()));
}

KELVARI_REGISTER_ABILITY(CawnushiAbility, "cawnushi_ability");

}  // namespace kelvari
