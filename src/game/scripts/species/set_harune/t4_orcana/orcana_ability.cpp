/*
 * Counts the other allies of level 3 or more and turns that count into ongoing damage and heal.
 * Update adds the buffs under this ability as their source, and cleanup removes them by that same
 * source, so cleanup has to come before a fresh update or the buffs would pile up. The description
 * uses the same count to show the current total beside the amount per ally.
 */
#include "game/scripts/species/set_harune/t4_orcana/orcana_ability.h"

#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/set_harune/harune_kit.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

int OrcanaAbility::grown_allies(OngoingUnit& me, const OngoingUnits& all_units) {
  int count = 0;
  for (OngoingUnit* ally : get_ongoing_zone_allies(me, all_units))
    if (ally && ally != &me && ally->get_level() >= 3) ++count;
  return count;
}

std::string OrcanaAbility::get_description(const MonsterInstance& monster) {
  const double amount = amount_for_level(buff_per_level, monster.level);
  std::string text = species::describe(
      ongoing_text(), "monster.ability.orcana",
      {{"stat_mod1", species::stat_mod(Stat::DAMAGE, amount)}, {"stat_mod2", species::stat_mod(Stat::HEAL, amount)}});
  // The cast only fits the const monster to grown_allies' mutable parameter, so text and buff
  // count by the same level rule.
  const int count = grown_allies(const_cast<MonsterInstance&>(monster), {});
  return text + harune::current_power(count, species::stat_mod(Stat::DAMAGE, amount * count) + " " +
                                                 species::stat_mod(Stat::HEAL, amount * count));
}

void OrcanaAbility::on_ongoing_cleanup(OngoingUnit& me, const OngoingUnits&) {
  me.remove_ongoing_buffs_from_source(this);
}

void OrcanaAbility::on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) {
  const int count = grown_allies(me, all_units);
  if (count <= 0) return;
  // Two grown allies at level 2 give 2 * 320 = 640 to both damage and heal.
  const double amount = count * amount_for_level(buff_per_level, me.get_level());
  me.add_ongoing_buff(this, Stat::DAMAGE, amount);
  me.add_ongoing_buff(this, Stat::HEAL, amount);
}

KELVARI_REGISTER_ABILITY(OrcanaAbility, "orcana_ability");

}  // namespace kelvari
