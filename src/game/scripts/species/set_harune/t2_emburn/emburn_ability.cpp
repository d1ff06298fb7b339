/*
 * Adds permanent burn to the creature behind a battle unit. The two knockout hooks, one for the
 * unit's own fall and one for a teammate's, both end in stoke, which takes the amount from the
 * unit's current level.
 */
#include "game/scripts/species/set_harune/t2_emburn/emburn_ability.h"

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string EmburnAbility::get_description(const MonsterInstance& monster) {
  return species::describe("", "monster.ability.emburn",
                           {{"knockout", species::keyword_name("knockout")},
                            {"stat_mod", species::stat_mod(Stat::BURN, burn_buff_per_level, monster.level)}});
}

void EmburnAbility::stoke(BattleUnit& me) const {
  if (me.source_monster)
    me.source_monster->add_permanent_buff(Stat::BURN, amount_for_level(burn_buff_per_level, me.level()));
}

void EmburnAbility::on_knocked_out(BattleAccess&, BattleUnit& unit) { stoke(unit); }

void EmburnAbility::on_ally_knocked_out(BattleAccess&, BattleUnit& me, BattleUnit& victim) {
  // Its own fall is left to on_knocked_out, so one knockout cannot pay twice.
  if (&victim != &me && victim.team_id == me.team_id) stoke(me);
}

KELVARI_REGISTER_ABILITY(EmburnAbility, "emburn_ability");

}  // namespace kelvari
