/*
 * Registers a permanent damage buff with the run's shop when the creature is bought. The amount is
 * fixed by its level at that moment, and the description reads the same table.
 */
#include "game/scripts/species/set_harune/t1_leafleap/leafleap_ability.h"

#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string LeafleapAbility::get_description(const MonsterInstance& monster) {
  return species::describe(on_bought_text(), "monster.ability.leafleap",
                           {{"stat_mod", species::stat_mod(Stat::DAMAGE, damage_per_level, monster.level)}});
}

void LeafleapAbility::on_bought(MonsterInstance& me, RunAccess& run_data) {
  run_data.add_shop_type_perm_buff("", "damage", amount_for_level(damage_per_level, me.level));
}

KELVARI_REGISTER_ABILITY(LeafleapAbility, "leafleap_ability");

}  // namespace kelvari
