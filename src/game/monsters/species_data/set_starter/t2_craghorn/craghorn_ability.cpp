/*
 * An item purchase raises damage and shield for good, both by one amount that depends on the
 * level.
 */
#include "game/monsters/species_data/set_starter/t2_craghorn/craghorn_ability.h"

#include "game/monsters/abilities/family_text.h"
#include "game/monsters/monster_instance.h"

namespace kelvari {

std::string CraghornAbility::get_description(const MonsterInstance& monster) {
  return family_text::text("monster.ability.alpinine",
                           {{"damage_stat_mod", family_text::stat_mod(Stat::DAMAGE, buff_per_level, monster.level)},
                            {"shield_stat", Stat::get_colored_stat_name(Stat::SHIELD)}});
}

// Which item was bought doesn't matter. The description gives a figure for damage and only names
// shield, so the two gains have to stay equal.
void CraghornAbility::on_item_bought(MonsterInstance& me, const ItemData&) {
  const double amount = amount_for_level(buff_per_level, me.level);
  me.add_permanent_buff(Stat::DAMAGE, amount, DAMAGE_DELAY);
  me.add_permanent_buff(Stat::SHIELD, amount, SHIELD_DELAY);
}

KELVARI_REGISTER_ABILITY(CraghornAbility, "craghorn_ability");

}  // namespace kelvari
