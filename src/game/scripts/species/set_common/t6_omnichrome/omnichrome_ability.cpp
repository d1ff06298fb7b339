/*
 * Adds up the COPY_STATS of each living enemy at battle start, picks the unit with the largest
 * sum, and turns a share of its statistics into permanent buffs. Description and gain read the
 * same pct_per_level, so a subclass that replaces the table changes both.
 */
#include "game/scripts/species/set_common/t6_omnichrome/omnichrome_ability.h"

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string OmnichromeAbility::get_description(const MonsterInstance& monster) {
  return species::describe(on_battle_start_text(), "monster.ability.omnichrome",
                           {{"pct", species::pct(amount_for_level(pct_per_level, monster.level))},
                            {"multicast", species::stat_name(Stat::CAST_CT)},
                            {"cooldown", species::stat_name(Stat::COOLDOWN)}});
}

void OmnichromeAbility::on_battle_start(BattleAccess& sim, BattleUnit& unit) {
  if (!unit.source_monster) return;
  const BattleUnit* strongest = nullptr;
  double best = 0.0;
  for (const BattleUnitRef& u : sim.units()) {
    if (!u || u->team_id == unit.team_id || u->is_dead()) continue;
    double sum = 0.0;
    for (int stat : COPY_STATS) sum += u->get_stat(stat);
    // Strictly greater: on a tie the first in the battle's order stays.
    if (!strongest || sum > best) {
      strongest = u.get();
      best = sum;
    }
  }
  if (!strongest) return;
  const double fraction = amount_for_level(pct_per_level, unit.level());
  // The gain goes to source_monster rather than the battle unit. A statistic at zero or below is
  // skipped, so a negative value on the enemy is not copied as a loss.
  for (int stat : COPY_STATS)
    if (const double value = strongest->get_stat(stat); value > 0)
      unit.source_monster->add_permanent_buff(stat, devoured_share(fraction, value));
}

KELVARI_REGISTER_ABILITY(OmnichromeAbility, "omnichrome_ability");

}  // namespace kelvari
