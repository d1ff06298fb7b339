/*
 * Gives the creature a permanent damage buff after each victory, sized by its current level. The
 * description reads the same buff_per_level, so a subclass that replaces the table changes text
 * and gain together.
 */
#include "game/scripts/species/set_harune/t1_beetbud/beetdown_ability.h"

#include "game/model/monster_instance.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string BeetdownAbility::get_description(const MonsterInstance& monster) {
  return species::describe(on_victory_text(), "monster.ability.self_perm_buff",
                           {{"stat_mod", species::stat_mod(Stat::DAMAGE, buff_per_level, monster.level)}});
}

void BeetdownAbility::on_victory(MonsterInstance& me, RunAccess&) {
  me.add_permanent_buff(Stat::DAMAGE, amount_for_level(buff_per_level, me.level));
}

KELVARI_REGISTER_ABILITY(BeetdownAbility, "beetdown_ability");

}  // namespace kelvari
