/*
 * Raises fallen allies on each cast and gives them a cooldown speed modifier whose size follows
 * the caster's level, not the ally's.
 */
#include "game/scripts/species/set_harune/t3_shikitsune/shikitsune_ability.h"

#include "game/model/battle_access.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string ShikitsuneAbility::get_description(const MonsterInstance& monster) {
  return species::describe(
      on_cast_text(), "monster.ability.revive_allies_cooldown_speed",
      {{"stat_mod", species::stat_mod(Stat::COOLDOWN_SPEED, cooldown_speed_per_level, monster.level)}});
}

void ShikitsuneAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  const double amount = amount_for_level(cooldown_speed_per_level, unit.level());
  for (BattleUnit* ally : get_targets(sim, unit, TargetDir::ALL_ALLIES)) {
    // Living allies get neither the revive nor the speed. An ally that falls again and is raised
    // by a later cast is given the modifier once more.
    if (!ally || ally == &unit || !ally->is_dead()) continue;
    sim.revive_unit(*ally);
    ally->add_modifier(Stat::COOLDOWN_SPEED, amount, &unit);
  }
}

KELVARI_REGISTER_ABILITY(ShikitsuneAbility, "shikitsune_ability");

}  // namespace kelvari
