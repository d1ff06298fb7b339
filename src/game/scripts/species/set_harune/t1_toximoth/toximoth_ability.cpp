/*
 * Registers a permanent poison buff with the run's shop on purchase, limited to one creature type.
 * The type constant is shared by the buff and the description, so the two can't name different
 * types.
 */
#include "game/scripts/species/set_harune/t1_toximoth/toximoth_ability.h"

#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string ToximothAbility::get_description(const MonsterInstance& monster) {
  return species::describe(on_bought_text(), "monster.ability.toximoth",
                           {{"type", species::type_name(TYPE_ID)},
                            {"stat_mod", species::stat_mod(Stat::POISON, poison_per_level, monster.level)}});
}

void ToximothAbility::on_bought(MonsterInstance& me, RunAccess& run_data) {
  // The level at purchase sets the amount; this call leaves creatures already owned alone.
  run_data.add_shop_type_perm_buff(TYPE_ID, "poison", amount_for_level(poison_per_level, me.level));
}

KELVARI_REGISTER_ABILITY(ToximothAbility, "toximoth_ability");

}  // namespace kelvari
