/*
 * Raises the creature by one level per victory and then tells the run about it.
 */
#include "game/scripts/species/set_harune/t2_kappow/kappow_ability.h"

#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string KappowAbility::get_description(const MonsterInstance&) {
  return species::describe(on_victory_text(), "monster.ability.kappow");
}

void KappowAbility::on_victory(MonsterInstance& me, RunAccess& run_data) {
  if (me.level >= me.get_max_level()) return;
  me.level_up(me.level + 1);
  // Comes after level_up so that whoever is notified finds the new level; at the maximum level no
  // notice is sent.
  run_data.notify_monster_level_up(me);
}

KELVARI_REGISTER_ABILITY(KappowAbility, "kappow_ability");

}  // namespace kelvari
