/*
 * Adds a permanent buff for each trinket gained, by two routes: the run hook writes to the
 * creature itself, the battle hook to the creature behind the unit. Both use the same table and
 * stat, so a subclass only has to change those values.
 */
#include "game/scripts/species/set_harune/t3_dollhime/dollhime_ability.h"

#include "game/model/battle_unit.h"
#include "game/model/monster_instance.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string TrinketGainSelfBuffAbility::get_description(const MonsterInstance& monster) {
  return species::describe(on_trinket_gained_text(), "monster.ability.self_perm_buff",
                           {{"stat_mod", species::stat_mod(buff_stat, buff_per_level, monster.level)}});
}

void TrinketGainSelfBuffAbility::on_trinket_gained(MonsterInstance& me, RunAccess&, const std::string&) {
  me.add_permanent_buff(buff_stat, amount_for_level(buff_per_level, me.level));
}

void TrinketGainSelfBuffAbility::on_battle_trinket_gained(BattleAccess&, BattleUnit& unit) {
  // A unit with no source monster has nowhere to keep the gain and is passed over.
  if (unit.source_monster)
    unit.source_monster->add_permanent_buff(buff_stat, amount_for_level(buff_per_level, unit.level()));
}

KELVARI_REGISTER_ABILITY(DollhimeAbility, "dollhime_ability");

}  // namespace kelvari
