/*
 * Gives the unit an ongoing DAMAGE buff sized by the enemy team's poison stacks.
 * on_battle_initialized has to run first, because it records the simulation and team that the
 * ongoing pass relies on; until then, and after forget_battle, the pass adds nothing.
 */
#include "game/scripts/species/set_starter/t4_fumungus/fumungus_ability.h"

#include "engine/core/numbers.h"
#include "game/model/battle_access.h"
#include "game/model/ongoing_reads.h"
#include "game/records/glossary.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string FumungusAbility::get_description(const MonsterInstance& monster) {
  const double factor = amount_for_level(damage_mult_per_level, monster.level);
  return species::describe(
      ongoing_text(), "monster.ability.fumungus",
      {{"stat", species::stat_name(Stat::DAMAGE)},
       {"percent", Glossary::colored(Stat::color(Stat::POISON), fmt_percent(round_to_int(factor * 100.0)))},
       {"status", species::stat_name(Stat::POISON)}});
}

void FumungusAbility::on_battle_initialized(BattleAccess& sim, BattleUnit& unit) {
  _sim_ref = sim.weak_from_this();
  _my_team_id = unit.team_id;
}

void FumungusAbility::forget_battle() {
  _sim_ref.reset();
  _my_team_id = -1;
}

void FumungusAbility::on_ongoing_update(OngoingUnit& me, const OngoingUnits&) {
  // The range check keeps 1 - _my_team_id at 0 or 1, and -1 marks that no battle is recorded.
  // Units that are not a BattleUnit are turned away without dropping the record.
  if (_my_team_id < 0 || _my_team_id > 1 || !dynamic_cast<BattleUnit*>(&me)) return;
  const std::shared_ptr<BattleAccess> sim = _sim_ref.lock();
  // The locked pointer keeps the simulation alive while it is read. Once the record is dropped
  // here, later passes stop at the check above until another battle is initialized.
  if (!sim || !sim->is_set_up() || sim->is_over()) {
    forget_battle();
    return;
  }
  // Seven stacks at factor 2 add 14 damage.
  const int stacks = sim->get_status(1 - _my_team_id, StatusType::POISON);
  if (stacks > 0)
    me.add_ongoing_buff(BUFF_SOURCE, Stat::DAMAGE, stacks * amount_for_level(damage_mult_per_level, me.get_level()));
}

// Its ongoing pass reads the foe's poison stacks and whether the battle is over.
KELVARI_ONGOING_READS_STATISTICS(FumungusAbility);
KELVARI_REGISTER_ABILITY(FumungusAbility, "fumungus_ability");

}  // namespace kelvari
