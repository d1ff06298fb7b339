/*
 * Turns the number of trinkets held by the unit's side into permanent damage and shield at battle
 * start. The buff goes to the source monster rather than the battle unit, so it outlasts the fight
 * and a later battle adds to it. The description quotes the gain per trinket at the monster's
 * level, not the present total.
 */
#include "game/scripts/species/set_harune/t4_mallogre/mallogre_ability.h"

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string MallogreAbility::get_description(const MonsterInstance& monster) {
  return species::describe(on_battle_start_text(), "monster.ability.trinket_scale_multi_perm_buff",
                           {{"stat_mod1", species::stat_mod(Stat::DAMAGE, buff_per_level, monster.level)},
                            {"stat_mod2", species::stat_mod(Stat::SHIELD, buff_per_level, monster.level)},
                            {"trinket", species::term(Term::TRINKET)}});
}

void MallogreAbility::on_battle_start(BattleAccess& sim, BattleUnit& unit) {
  if (unit.team_id < 0 || unit.team_id > 1 || !unit.source_monster) return;
  const size_t count = sim.run_of(unit.team_id).held_trinkets().size();
  if (count == 0) return;
  // Three trinkets at level 2 give 3 * 8 = 24, added in full to damage and again to shield.
  const double amount = static_cast<double>(count) * amount_for_level(buff_per_level, unit.level());
  unit.source_monster->add_permanent_buff(Stat::DAMAGE, amount);
  unit.source_monster->add_permanent_buff(Stat::SHIELD, amount);
}

KELVARI_REGISTER_ABILITY(MallogreAbility, "mallogre_ability");

}  // namespace kelvari
