/*
 * Gives extra casts to one ally in target_dir and charges the caster a longer cooldown for it. The
 * gift grows with level while the price, cd_increase, is flat, so higher levels get more for the
 * same cost. Text, highlights and targeting all read target_dir.
 */
#include "game/scripts/species/set_common/t5_saberhorn/saberhorn_ability.h"

#include "engine/core/numbers.h"
#include "game/model/battle_access.h"
#include "game/records/glossary.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/abilities/family_highlights.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string SaberhornAbility::get_description(const MonsterInstance& monster) {
  return species::describe(
      on_cast_text(), "monster.ability.saberhorn",
      {{"direction", species::direction(target_dir)},
       {"stat_mod", species::stat_mod(Stat::CAST_CT, multicast_bonus_per_level, monster.level)},
       {"cd_stat", species::stat_name(Stat::COOLDOWN)},
       {"cd_increase", Glossary::colored(Stat::color(Stat::COOLDOWN), std::to_string(round_to_int(cd_increase)))}});
}

SynergyIndices SaberhornAbility::get_synergy_team_indices(const MonsterInstance&, RunAccess& run_data,
                                                          const std::string& my_zone, int my_slot_index) {
  return synergy_in_direction(run_data, my_zone, my_slot_index, target_dir);
}

void SaberhornAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  if (unit.is_dead() || unit.is_silenced()) return;
  for (BattleUnit* ally : get_targets(sim, unit, target_dir)) {
    // Units that are dead or on the other team are passed over, and the search goes on to the next
    // target.
    if (!ally || ally->is_dead() || ally->team_id != unit.team_id) continue;
    ally->add_modifier(Stat::CAST_CT, amount_for_level(multicast_bonus_per_level, unit.level()), &unit);
    // The price is paid inside the loop, so a cast that finds no ally costs nothing.
    unit.add_modifier(Stat::COOLDOWN, cd_increase, &unit);
    // Stopping here limits each cast to one gift and one price, however many targets were
    // returned.
    return;
  }
}

KELVARI_REGISTER_ABILITY(SaberhornAbility, "saberhorn_ability");

}  // namespace kelvari
