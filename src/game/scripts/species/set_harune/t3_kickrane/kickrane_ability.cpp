/*
 * Pays the same permanent damage to the creature and its teammates after a victory. The amount is
 * read once from the creature's level, and the synergy highlight accepts every ally because the
 * payout has no condition on them either.
 */
#include "game/scripts/species/set_harune/t3_kickrane/kickrane_ability.h"

#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/species/set_harune/harune_kit.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string KickraneAbility::get_description(const MonsterInstance& monster) {
  return species::describe(on_victory_text(), "monster.ability.team_self_buff_perm_untyped",
                           {{"stat_mod", species::stat_mod(Stat::DAMAGE, damage_buff_per_level, monster.level)}});
}

SynergyIndices KickraneAbility::get_synergy_team_indices(const MonsterInstance& me, RunAccess& run_data,
                                                         const std::string& my_zone, int my_slot_index) {
  return harune::highlights(me, run_data, my_zone, my_slot_index, TargetDir::ALL_ALLIES,
                            [](const MonsterInstance&) { return true; });
}

void KickraneAbility::on_victory(MonsterInstance& me, RunAccess& run_data) {
  const double amount = amount_for_level(damage_buff_per_level, me.level);
  me.add_permanent_buff(Stat::DAMAGE, amount);
  // The creature was already paid above, so the loop skips it, along with empty slots. It walks a
  // separate list built from the team, so a change to run_data.team meanwhile would not upset the
  // iteration.
  for (const MonsterRef& m : MonsterList(run_data.team))
    if (m && m.get() != &me) m->add_permanent_buff(Stat::DAMAGE, amount);
}

KELVARI_REGISTER_ABILITY(KickraneAbility, "kickrane_ability");

}  // namespace kelvari
