/*
 * Turns the knockouts a cast causes into permanent shield on the monster behind the battle unit.
 * The tooltip and the cast both take their number from get_buff_amount, a virtual method, so a
 * variant that overrides it changes text and effect together.
 */
#include "game/scripts/species/set_harune/t3_petrirex/petrirex_ability.h"

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string PetrirexAbility::get_description(const MonsterInstance& monster) {
  return species::describe(on_cast_text(), "monster.ability.ko_adjacent_perm_buff_single",
                           {{"knockout", species::keyword_name("knockout")},
                            {"stat_mod", species::stat_mod(Stat::SHIELD, get_buff_amount(monster.level))}});
}

SynergyIndices PetrirexAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                         const std::string& my_zone, int my_slot_index) {
  return get_adjacent_slot_synergy_indices(me, run_data, my_zone, my_slot_index, true);
}

void PetrirexAbility::on_cast(BattleAccess& sim, BattleUnit& unit) {
  int knockouts = 0;
  // handle_unit_death comes last in the test because it carries out the knockout; null entries,
  // the caster and units already down must be sorted out before it runs.
  for (BattleUnit* target : get_targets(sim, unit, TargetDir::ALL_ADJACENT))
    if (target && target != &unit && !target->is_dead() && sim.handle_unit_death(*target, &unit)) ++knockouts;
  // Granted as one sum after the loop: three knockouts at 64 each add a single buff of 192.
  if (knockouts > 0 && unit.source_monster)
    unit.source_monster->add_permanent_buff(Stat::SHIELD, knockouts * get_buff_amount(unit.level()));
}

KELVARI_REGISTER_ABILITY(PetrirexAbility, "petrirex_ability");

}  // namespace kelvari
