/*
 * Each item event turns one amount, read from the per-level table, into two permanent buffs. The
 * description reads the same table, so a subclass that replaces it changes text and effect
 * together.
 */
#include "game/scripts/species/set_starter/t2_craghorn/craghorn_ability.h"

#include "game/model/monster_instance.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string CraghornAbility::get_description(const MonsterInstance& monster) {
  // Shield is passed as a bare name without a number, because it gains the same amount as damage.
  return species::describe("", "monster.ability.alpinine",
                           {{"damage_stat_mod", species::stat_mod(Stat::DAMAGE, buff_per_level, monster.level)},
                            {"shield_stat", species::stat_name(Stat::SHIELD)}});
}

void CraghornAbility::on_item_bought(MonsterInstance& me, const ItemData&) {
  const double amount = amount_for_level(buff_per_level, me.level);
  me.add_permanent_buff(Stat::DAMAGE, amount, DAMAGE_DELAY);
  me.add_permanent_buff(Stat::SHIELD, amount, SHIELD_DELAY);
}

KELVARI_REGISTER_ABILITY(CraghornAbility, "craghorn_ability");

}  // namespace kelvari
