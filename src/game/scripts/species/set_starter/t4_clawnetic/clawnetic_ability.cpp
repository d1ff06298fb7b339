/*
 * Charges the unit by a fixed number of seconds when a teammate's cast reports shock. The test for
 * shock is cast_applied from the thorntail ability, and the description prints the same
 * charge_seconds that the hook hands over.
 */
#include "game/scripts/species/set_starter/t4_clawnetic/clawnetic_ability.h"

#include "engine/core/numbers.h"
#include "game/model/battle_access.h"
#include "game/scripts/species/set_starter/t3_thorntail/thorntail_ability.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string ClawneticAbility::get_description(const MonsterInstance&) {
  return species::describe("", "monster.ability.charge_on_status",
                           {{"status", species::stat_name(Stat::SHOCK)},
                            {"charge", species::keyword_name("charge")},
                            {"time", species::keyword_colored("charge", species::seconds(charge_seconds))}});
}

void ClawneticAbility::on_monster_casted(BattleUnit& me, BattleUnit& source_unit, BattleAccess&,
                                         const EffectsSummary& effects_summary) {
  // The self test compares addresses, not species, so a second clawnetic on the team still counts
  // as a source.
  if (me.is_dead() || me.is_silenced() || &source_unit == &me || source_unit.team_id != me.team_id) return;
  if (cast_applied(effects_summary, "shock")) me.receive_charge(charge_seconds);
}

KELVARI_REGISTER_ABILITY(ClawneticAbility, "clawnetic_ability");

}  // namespace kelvari
