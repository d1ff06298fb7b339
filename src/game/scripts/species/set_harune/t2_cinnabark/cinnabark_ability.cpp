/*
 * Turns the opposing team's poison stacks into an ongoing shield. on_battle_initialized stores the
 * battle and the team id, and each ongoing update reads the stacks afresh through
 * enemy_poison_stacks, which gives 0 until that hook has run.
 */
#include "game/scripts/species/set_harune/t2_cinnabark/cinnabark_ability.h"

#include "engine/core/numbers.h"
#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/records/glossary.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

int CinnabarkAbility::enemy_poison_stacks() {
  const std::shared_ptr<BattleAccess> sim = _battle.battle();
  // The range check also catches the starting value -1, for which 1 - _team_id would ask for team
  // 2.
  if (!sim || _team_id < 0 || _team_id > 1) return 0;
  return sim->get_status(1 - _team_id, StatusType::POISON);
}

std::string CinnabarkAbility::get_description(const MonsterInstance& monster) {
  const double factor = amount_for_level(shield_mult_per_level, monster.level);
  return species::describe(
      ongoing_text(), "monster.ability.fumungus",
      {{"stat", species::stat_name(Stat::SHIELD)},
       {"percent", Glossary::colored(Stat::color(Stat::POISON), fmt_percent(round_to_int(factor * 100.0)))},
       {"status", species::stat_name(Stat::POISON)}});
}

void CinnabarkAbility::on_battle_initialized(BattleAccess& sim, BattleUnit& unit) {
  _battle.remember(sim, unit);
  _team_id = unit.team_id;
}

void CinnabarkAbility::on_ongoing_update(OngoingUnit& me, const OngoingUnits&) {
  if (!dynamic_cast<BattleUnit*>(&me)) return;
  const int stacks = enemy_poison_stacks();
  // At level 2 with 10 enemy stacks the plain table gives 10 * 2.0 = 20 shield.
  if (stacks > 0)
    me.add_ongoing_buff(BUFF_SOURCE, Stat::SHIELD, stacks * amount_for_level(shield_mult_per_level, me.get_level()));
}

KELVARI_REGISTER_ABILITY(CinnabarkAbility, "cinnabark_ability");

}  // namespace kelvari
