#include "game/scripts/species/set_starter/t5_blixie/blixie_ability.h"

#include <memory>

#include "engine/core/numbers.h"
#include "engine/core/translation.h"
#include "game/model/battle_access.h"
#include "game/model/grid.h"
#include "game/scripts/abilities/family_highlights.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string BlixieAbility::multiplier_text(double factor) const {
  if (factor == 1.0) return "";
  return std::to_string(round_to_int(factor)) + "x ";
}

std::string BlixieAbility::get_description(const MonsterInstance& monster) {
  std::string type = species::type_name(TRIGGER_TYPE_ID);
  // Without the type record the word still comes from the translations.
  if (type.empty()) type = tr("type.fire.name");
  return species::describe(on_cast_text(), "monster.ability.ally_give_my_stat",
                           {{"direction", species::direction(direction)},
                            {"type", type},
                            {"stat", species::stat_name(Stat::BURN)},
                            {"multiplier", multiplier_text(amount_for_level(mult_per_level, monster.level))}});
}

SynergyIndices BlixieAbility::get_synergy_team_indices(const MonsterInstance&, RunAccess& run_data,
                                                       const std::string& my_zone, int my_slot_index) {
  return synergy_typed_in_direction(run_data, my_zone, my_slot_index, TRIGGER_TYPE_ID, direction);
}

void BlixieAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  if (unit.is_dead() || unit.is_silenced()) return;
  const double burn = unit.get_stat(Stat::BURN);
  if (burn <= 0) return;
  const int left = utils::get_index_left(unit.slot_index);
  if (left < 0) return;
  const BattleUnitRef target = sim.get_unit(unit.team_id, left);
  if (!target || target->is_dead() || !target->has_type(TRIGGER_TYPE_ID)) return;
  const BattleUnitRef self = unit.shared_from_this();
  // The callback keeps copies, not the ability: a species change during the
  // wait rebuilds the ability object. The battle runs its own callbacks, so it
  // is there when this one runs.
  BattleAccess* battle = &sim;
  sim.schedule_callback(
      [self, target, burn, battle, mults = mult_per_level, projectile = buff_projectile_scene, hit = buff_hit_scene] {
        if (self->is_dead() || target->is_dead()) return;
        // The level at landing: a level-up during the wait counts.
        target->add_modifier(Stat::BURN, burn * amount_for_level(mults, self->level()), self.get(), VISUAL_DELAY);
        battle->fire_projectile(self, target, projectile, hit);
      },
      GRANT_DELAY);
}

KELVARI_REGISTER_ABILITY(BlixieAbility, "blixie_ability");

}  // namespace kelvari
