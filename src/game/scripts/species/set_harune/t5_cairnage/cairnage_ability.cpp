/*
 * Reads the shield stat of living allies on a cast and gives each of them damage in proportion to
 * its own shield. The factor depends on the caster's level alone. Description and cast read the
 * same per-level table, so a subclass only has to replace the numbers.
 */
#include "game/scripts/species/set_harune/t5_cairnage/cairnage_ability.h"

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/set_harune/harune_kit.h"
#include "game/scripts/species/set_harune/harune_tier5_kit.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string CairnageAbility::get_description(const MonsterInstance& monster) {
  return species::describe(
      on_cast_text(), "monster.ability.cairnage",
      {{"stat1", species::stat_name(Stat::DAMAGE)},
       {"stat2", species::stat_name(Stat::SHIELD)},
       {"multiplier", harune::multiplier_text(amount_for_level(shield_mult_per_level, monster.level))}});
}

SynergyIndices CairnageAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                         const std::string& my_zone, int my_slot_index) {
  // Only allies with shield above zero are highlighted, because the cast gives nothing to the
  // rest.
  return harune::highlights(me, run_data, my_zone, my_slot_index, TargetDir::ALL_ALLIES,
                            [](const MonsterInstance& m) { return m.get_stat(Stat::SHIELD) > 0.0; });
}

void CairnageAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  // The caster is checked again here, so a cast that arrives after it died or was silenced does
  // nothing.
  if (unit.is_dead() || unit.is_silenced()) return;
  const double factor = amount_for_level(shield_mult_per_level, unit.level());
  for (BattleUnit* ally : get_targets(sim, unit, TargetDir::ALL_ALLIES)) {
    if (ally->is_dead()) continue;
    // An ally with 50 shield gets 50 * 1.6 = 80 damage from a level 2 caster. The shield is only
    // read, not spent, so a later cast works from whatever shield the ally has then and adds
    // another modifier.
    const double amount = ally->get_stat(Stat::SHIELD) * factor;
    if (amount > 0.0) ally->add_modifier(Stat::DAMAGE, amount, &unit);
  }
}

KELVARI_REGISTER_ABILITY(CairnageAbility, "cairnage_ability");

}  // namespace kelvari
