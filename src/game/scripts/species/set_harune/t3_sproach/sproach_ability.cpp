/*
 * Converts the lives lost up to the moment of purchase into a single permanent damage buff, while
 * the tooltip shows the amount per life from the same table.
 */
#include "game/scripts/species/set_harune/t3_sproach/sproach_ability.h"

#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/set_harune/harune_kit.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string SproachAbility::get_description(const MonsterInstance& monster) {
  std::string text = species::describe(on_bought_text(), "monster.ability.sproach",
                                       {{"stat_mod", species::stat_mod(Stat::DAMAGE, damage_per_life, monster.level)}});
  // Without a live run there is no count to show, so this part is left out.
  if (const RunAccess* run = harune::live_run()) text += get_lives_lost_text(run->lives_lost());
  return text;
}

void SproachAbility::on_bought(MonsterInstance& me, RunAccess& run_data) {
  const int lost = run_data.lives_lost();
  // Three lives lost at 60 per life add 180; with none lost no buff is added.
  if (lost > 0) me.add_permanent_buff(Stat::DAMAGE, lost * amount_for_level(damage_per_life, me.level));
}

KELVARI_REGISTER_ABILITY(SproachAbility, "sproach_ability");

}  // namespace kelvari
