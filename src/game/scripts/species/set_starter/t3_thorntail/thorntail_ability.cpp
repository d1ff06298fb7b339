/*
 * Rewards the creature with permanent DAMAGE when its own team's casts report poison. The cast
 * hook leaves the search through the effects summary to cast_applied, which the clawnetic ability
 * also calls, for shock.
 */
#include "game/scripts/species/set_starter/t3_thorntail/thorntail_ability.h"

#include <algorithm>

#include "game/model/battle_access.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

// One matching entry is enough, so a cast with several poison entries still counts once; an empty
// summary gives false.
bool cast_applied(const EffectsSummary& effects_summary, std::string_view status) {
  return std::any_of(effects_summary.begin(), effects_summary.end(),
                     [&](const CastEffect& e) { return e.type == status && e.val > 0; });
}

std::string ThorntailAbility::get_description(const MonsterInstance& monster) {
  return species::describe("", "monster.ability.self_buff_on_status",
                           {{"status", species::stat_name(Stat::POISON)},
                            {"stat_mod", species::stat_mod(Stat::DAMAGE, damage_buff_per_level, monster.level)}});
}

void ThorntailAbility::on_monster_casted(BattleUnit& me, BattleUnit& source_unit, BattleAccess&,
                                         const EffectsSummary& effects_summary) {
  if (me.is_silenced() || source_unit.team_id != me.team_id || !cast_applied(effects_summary, "poison")) return;
  // The gain ignores how much poison was applied: at a table value of 8, three qualifying casts
  // add 24.
  me.source_monster->add_permanent_buff(Stat::DAMAGE, amount_for_level(damage_buff_per_level, me.level()));
}

KELVARI_REGISTER_ABILITY(ThorntailAbility, "thorntail_ability");

}  // namespace kelvari
