/*
 * Gives its owner permanent damage and heal, both by the same flat amount, each time it is told
 * that another ally levelled up. The description reads that same field, so a subclass that changes
 * it changes text and effect together.
 */
#include "game/scripts/species/set_harune/t1_frillet/dewlotl_ability.h"

#include "game/model/monster_instance.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string DewlotlAbility::get_description(const MonsterInstance&) {
  return species::describe("", "monster.ability.dewlotl",
                           {{"stat_mod1", species::stat_mod(Stat::DAMAGE, buff_amount)},
                            {"stat_mod2", species::stat_mod(Stat::HEAL, buff_amount)}});
}

void DewlotlAbility::on_ally_level_up(MonsterInstance& me, MonsterInstance& leveled, RunAccess&) {
  // Compares addresses, not species, so a second dewlotl levelling up still counts.
  if (&leveled == &me) return;
  me.add_permanent_buff(Stat::DAMAGE, buff_amount);
  me.add_permanent_buff(Stat::HEAL, buff_amount);
}

KELVARI_REGISTER_ABILITY(DewlotlAbility, "dewlotl_ability");

}  // namespace kelvari
