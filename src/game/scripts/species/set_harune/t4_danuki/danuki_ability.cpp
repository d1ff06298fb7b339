/*
 * Moves a share of a fallen ally's damage onto danuki as a battle modifier, leaving the monster
 * behind the unit unchanged. The share in the tooltip and in the reaction comes from one table,
 * and the tooltip's restriction line names the same species id that the reaction excludes.
 */
#include "game/scripts/species/set_harune/t4_danuki/danuki_ability.h"

#include "engine/core/numbers.h"
#include "game/model/battle_unit.h"
#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/set_harune/harune_kit.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string DanukiAbility::get_description(const MonsterInstance& monster) {
  // The table holds fractions: 0.85 is shown as 85%, and 1.02 as 102%.
  const double fraction = amount_for_level(damage_gain_pct_per_level, monster.level);
  return species::describe("", "monster.ability.ally_ko_gain_damage",
                           {{"percent", std::to_string(round_to_int(fraction * 100.0)) + "%"},
                            {"damage", Stat::get_colored_stat_name(Stat::DAMAGE)},
                            {"monster", species::species_name(SPECIES_ID)}}) +
         harune::restriction_line(SPECIES_ID);
}

void DanukiAbility::on_ally_knocked_out(BattleAccess&, BattleUnit& me, BattleUnit& victim) {
  if (&victim == &me || victim.team_id != me.team_id) return;
  if (victim.data() && victim.data()->id == SPECIES_ID) return;
  // A victim with 200 damage at a share of 0.85 gives 170, which absorbed_amount then turns into
  // the value of the modifier.
  const double product = victim.get_stat(Stat::DAMAGE) * amount_for_level(damage_gain_pct_per_level, me.level());
  // A victim without damage ends here, so no empty modifier is added.
  if (product == 0.0) return;
  me.add_modifier(Stat::DAMAGE, absorbed_amount(me, &victim, Stat::DAMAGE, product), &me);
}

KELVARI_REGISTER_ABILITY(DanukiAbility, "danuki_ability");

}  // namespace kelvari
