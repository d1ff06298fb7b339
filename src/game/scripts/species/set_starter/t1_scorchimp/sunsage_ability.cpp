/*
 * Counts the living fire allies at battle start and gives its own monster a permanent cooldown
 * speed buff for them. The text and the gain both read speed_per_ally, so a subclass that sets
 * another value in its constructor changes the two together.
 */
#include "game/scripts/species/set_starter/t1_scorchimp/sunsage_ability.h"

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/scripts/abilities/family_highlights.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string SunsageAbility::get_description(const MonsterInstance&) {
  return species::describe(on_battle_start_text(), "monster.ability.type_scale_self_buff",
                           {{"type", species::type_name(TARGET_TYPE_ID)},
                            {"stat_mod", species::stat_mod(Stat::COOLDOWN_SPEED, speed_per_ally)}});
}

SynergyIndices SunsageAbility::get_synergy_team_indices(const MonsterInstance&, RunAccess& run_data,
                                                        const std::string& my_zone, int my_slot_index) {
  return synergy_typed_team(run_data, my_zone, my_slot_index, TARGET_TYPE_ID);
}

void SunsageAbility::on_battle_start(BattleAccess& sim, BattleUnit& unit) {
  const size_t allies = species::living_allies_of_type(sim, unit, TARGET_TYPE_ID).size();
  if (allies == 0) return;
  // The buff goes on the source monster rather than the battle unit. Three fire allies at 0.2 add
  // 0.6, on top of earlier battles' gains.
  unit.source_monster->add_permanent_buff(Stat::COOLDOWN_SPEED, static_cast<double>(allies) * speed_per_ally);
}

KELVARI_REGISTER_ABILITY(SunsageAbility, "sunsage_ability");

}  // namespace kelvari
