/*
 * Sums poison over the living allies at battle start and adds the multiplied total to the unit as
 * one modifier. The sum is finished before anything is added, so the unit's gain cannot feed back
 * into it. Because the priority puts it late in the order, poison that allies received from
 * earlier battle-start abilities is already in their stats.
 */
#include "game/scripts/species/set_harune/t5_miasmaw/miasmaw_ability.h"

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/set_harune/harune_kit.h"
#include "game/scripts/species/set_harune/harune_tier5_kit.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string MiasmawAbility::get_description(const MonsterInstance& monster) {
  return species::describe(
             on_battle_start_text(), "monster.ability.absorb_ally_stats",
             {{"stat", species::stat_name(Stat::POISON)},
              {"multiplier", harune::multiplier_text(amount_for_level(poison_mult_per_level, monster.level))},
              {"monster", species::species_name(SPECIES_ID)}}) +
         harune::restriction_line(SPECIES_ID);
}

SynergyIndices MiasmawAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                        const std::string& my_zone, int my_slot_index) {
  // Uses the species rule of on_battle_start and also asks for poison above zero, so allies that
  // would add nothing stay unmarked.
  return harune::highlights(me, run_data, my_zone, my_slot_index, TargetDir::ALL_ALLIES, [](const MonsterInstance& m) {
    return !(m.data && m.data->id == SPECIES_ID) && m.get_stat(Stat::POISON) > 0.0;
  });
}

void MiasmawAbility::on_battle_start(BattleAccess& sim, BattleUnit& unit) {
  double total = 0.0;
  for (BattleUnit* ally : get_targets(sim, unit, TargetDir::ALL_ALLIES)) {
    // Skipping the species keeps several miasmaws from absorbing one another's gains, which would
    // make the result depend on who went first. It also leaves out the unit itself. An ally
    // without data is counted as another species.
    if (ally->is_dead() || (ally->data() && ally->data()->id == SPECIES_ID)) continue;
    // The ally's poison passes through absorbed_amount first, so the sum takes that result rather
    // than the raw stat.
    total += absorbed_amount(unit, ally, Stat::POISON, ally->get_stat(Stat::POISON));
  }
  // With nothing absorbed no modifier is added. Otherwise a total of 30 at level 2 gives 30 * 2.0
  // = 60 poison.
  if (total > 0.0)
    unit.add_modifier(Stat::POISON, total * amount_for_level(poison_mult_per_level, unit.level()), &unit, VISUAL_DELAY);
}

KELVARI_REGISTER_ABILITY(MiasmawAbility, "miasmaw_ability");

}  // namespace kelvari
