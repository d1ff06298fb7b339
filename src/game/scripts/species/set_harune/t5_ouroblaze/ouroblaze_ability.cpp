/*
 * Turns the opposing team's burn stacks into a burn bonus for its owner. The battle-start hook
 * stores the battle and the team id, and each ongoing update counts the enemy stacks through them,
 * so before that hook has run the count is 0 and no bonus is added. Cleanup takes the bonus off by
 * the same source string the update adds it under.
 */
#include "game/scripts/species/set_harune/t5_ouroblaze/ouroblaze_ability.h"

#include "engine/core/numbers.h"
#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/records/glossary.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

int OuroblazeAbility::enemy_burn_stacks() {
  const std::shared_ptr<BattleAccess> sim = _battle.battle();
  // Taking 1 minus the id names the other side only for ids 0 and 1, so the initial -1 stops here.
  if (!sim || _team_id < 0 || _team_id > 1) return 0;
  return sim->get_status(1 - _team_id, StatusType::BURN);
}

std::string OuroblazeAbility::get_description(const MonsterInstance& monster) {
  const int64_t percent = round_to_int(amount_for_level(percent_per_level, monster.level) * 100.0);
  return species::describe(ongoing_text(), "monster.ability.ouroblaze",
                           {{"burn", species::stat_name(Stat::BURN)},
                            {"percent", Glossary::colored(Stat::color(Stat::BURN), std::to_string(percent) + "%")}});
}

void OuroblazeAbility::on_battle_initialized(BattleAccess& sim, BattleUnit& unit) {
  _battle.remember(sim, unit);
  _team_id = unit.team_id;
}

void OuroblazeAbility::on_ongoing_cleanup(OngoingUnit& me, const OngoingUnits&) {
  me.remove_ongoing_buffs_from_source(BUFF_SOURCE);
}

void OuroblazeAbility::on_ongoing_update(OngoingUnit& me, const OngoingUnits&) {
  if (!dynamic_cast<BattleUnit*>(&me) || me.is_dead() || me.is_silenced()) return;
  const int stacks = enemy_burn_stacks();
  // With a factor of 0.5, 3 stacks add 1.5 burn.
  if (stacks > 0)
    me.add_ongoing_buff(BUFF_SOURCE, Stat::BURN, stacks * amount_for_level(percent_per_level, me.get_level()));
}

KELVARI_REGISTER_ABILITY(OuroblazeAbility, "ouroblaze_ability");

}  // namespace kelvari
