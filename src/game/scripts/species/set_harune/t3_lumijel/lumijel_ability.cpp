/*
 * Gives permanent damage and heal to high enough allies when a battle starts. The synergy
 * highlight and the battle hook both compare against MIN_ALLY_LEVEL, so a change to that constant
 * moves the two together.
 */
#include "game/scripts/species/set_harune/t3_lumijel/lumijel_ability.h"

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/set_harune/harune_kit.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string LumijelAbility::get_description(const MonsterInstance& monster) {
  return species::describe(on_battle_start_text(), "monster.ability.lumijel",
                           {{"stat_mod1", species::stat_mod(Stat::DAMAGE, buff_per_level, monster.level)},
                            {"stat_mod2", species::stat_mod(Stat::HEAL, buff_per_level, monster.level)}});
}

SynergyIndices LumijelAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                        const std::string& my_zone, int my_slot_index) {
  return harune::highlights(me, run_data, my_zone, my_slot_index, TargetDir::ALL_ALLIES,
                            [](const MonsterInstance& m) { return m.level >= MIN_ALLY_LEVEL; });
}

void LumijelAbility::on_battle_start(BattleAccess& sim, BattleUnit& unit) {
  const double amount = amount_for_level(buff_per_level, unit.level());
  for (BattleUnit* ally : get_targets(sim, unit, TargetDir::ALL_ALLIES)) {
    // The unit itself gets nothing, and an ally without a source monster has no creature to keep a
    // permanent buff.
    if (!ally || ally == &unit || ally->is_dead() || !ally->source_monster) continue;
    // The limit is inclusive: an ally exactly at MIN_ALLY_LEVEL is buffed.
    if (ally->level() < MIN_ALLY_LEVEL) continue;
    // Written to the source monster and not to the battle unit, so the gain outlasts this battle.
    ally->source_monster->add_permanent_buff(Stat::DAMAGE, amount);
    ally->source_monster->add_permanent_buff(Stat::HEAL, amount);
  }
}

KELVARI_REGISTER_ABILITY(LumijelAbility, "lumijel_ability");

}  // namespace kelvari
