/*
 * Turns shield amounts reported for the unit's own team into DAMAGE modifiers on the unit, and
 * shows the same per-level share as a percentage in the description.
 */
#include "game/scripts/species/set_starter/t3_stalagrove/stalagrove_ability.h"

#include "engine/core/numbers.h"
#include "game/model/battle_access.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string StalagroveAbility::get_description(const MonsterInstance& monster) {
  const double factor = amount_for_level(mult_per_level, monster.level);
  // The factor is scaled and rounded to a whole percent first, so 0.15 is shown as 15.
  const std::string multiplier = factor == 1.0 ? "" : fmt_percent(round_to_int(factor * 100.0));
  return species::describe("", "monster.ability.stalagrove",
                           {{"damage", species::stat_name(Stat::DAMAGE)}, {"multiplier", multiplier}});
}

void StalagroveAbility::on_team_shielded(BattleUnit& me, BattleAccess&, int team_id, double amount) {
  if (team_id != me.team_id || amount <= 0 || me.is_silenced()) return;
  // At a factor of 0.3, a shield of 50 adds 15 damage, and each further shield adds its own
  // modifier.
  me.add_modifier(Stat::DAMAGE, amount * amount_for_level(mult_per_level, me.level()), &me);
}

KELVARI_REGISTER_ABILITY(StalagroveAbility, "stalagrove_ability");

}  // namespace kelvari
