/*
 * Knocks out one enemy per cast and moves that enemy's outputs to the caster. The cast works in a
 * fixed order: pick a target, note its stats, attempt the knockout, then add what was noted as
 * modifiers on the caster. With no living target, or when the knockout is refused, the caster
 * gains nothing.
 */
#include "game/scripts/species/set_harune/t5_vengrieve/vengrieve_ability.h"

#include <utility>
#include <vector>

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string VengrieveAbility::get_description(const MonsterInstance& monster) {
  // Uses the same level limit as pick_target, so text and targeting switch together.
  const char* key =
      monster.level >= RANDOM_TARGET_LEVEL ? "monster.ability.ko_random_absorb" : "monster.ability.ko_opposite_absorb";
  return species::describe(
      on_cast_text(), key,
      {{"knockout", species::keyword_name("knockout")}, {"cooldown", species::stat_name(Stat::COOLDOWN)}});
}

// Returns null when no living enemy faces the caster below level 4; the caller has to check for
// it.
BattleUnit* VengrieveAbility::pick_target(BattleAccess& sim, BattleUnit& unit) {
  if (unit.level() >= RANDOM_TARGET_LEVEL) {
    std::vector<BattleUnit*> living;
    for (BattleUnit* enemy : get_targets(sim, unit, TargetDir::ALL_ENEMIES))
      if (!enemy->is_dead()) living.push_back(enemy);
    return species::pick_in_battle(sim, living);
  }
  for (BattleUnit* facing : get_targets(sim, unit, TargetDir::MIRROR))
    if (!facing->is_dead()) return facing;
  return nullptr;
}

void VengrieveAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  BattleUnit* target = pick_target(sim, unit);
  if (!target) return;
  // Read before the knockout: a fallen unit's stats may no longer show.
  std::vector<std::pair<int, double>> kept;
  for (int stat : {Stat::DAMAGE, Stat::SHIELD, Stat::HEAL, Stat::BURN, Stat::POISON, Stat::SHOCK}) {
    const double amount = target->get_stat(stat);
    if (amount > 0.0) kept.emplace_back(stat, amount);
  }
  // Only casts beyond the base of 1 are taken: a target with 3 gives 2, one with 1 gives none.
  const double extra_casts = target->get_stat(Stat::CAST_CT) - BASE_CAST_CT;
  if (!sim.handle_unit_death(*target, &unit)) return;
  for (const auto& [stat, amount] : kept) unit.add_modifier(stat, absorbed_amount(unit, target, stat, amount), &unit);
  if (extra_casts > 0.0) unit.add_modifier(Stat::CAST_CT, extra_casts, &unit);
}

KELVARI_REGISTER_ABILITY(VengrieveAbility, "vengrieve_ability");

}  // namespace kelvari
