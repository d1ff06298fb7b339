/*
 * Turns the number of different trinkets held by the run into an ongoing burn buff. Each pass
 * first removes what this ability added, then counts again and adds the new amount, so the buff
 * follows the trinkets. The battle remembered at initialization supplies the run during combat.
 */
#include "game/scripts/species/set_harune/t1_kindlepot/furnadon_ability.h"

#include <set>

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

int FurnadonAbility::distinct_trinkets(const RunAccess* run) {
  if (!run) return 0;
  // The set drops repeated ids: two copies of one trinket and one of another count as 2, worth 8
  // burn at 4 per trinket.
  return static_cast<int>(std::set<std::string>(run->held_trinkets().begin(), run->held_trinkets().end()).size());
}

std::string FurnadonAbility::get_description(const MonsterInstance& monster) {
  return species::describe(ongoing_text(), "monster.ability.trinket_scale_self_buff",
                           {{"stat_mod", species::stat_mod(Stat::BURN, burn_per_level, monster.level)},
                            {"trinket", species::term(Term::TRINKET)}});
}

void FurnadonAbility::on_battle_initialized(BattleAccess& sim, BattleUnit& unit) { _battle.remember(sim, unit); }

void FurnadonAbility::on_ongoing_cleanup(OngoingUnit& me, const OngoingUnits&) {
  me.remove_ongoing_buffs_from_source(this);
}

void FurnadonAbility::on_ongoing_update(OngoingUnit& me, const OngoingUnits&) {
  // A battle unit must read the run of its own side; anything else being updated uses the live
  // run.
  const RunAccess* run = dynamic_cast<BattleUnit*>(&me) ? _battle.side_run() : harune::live_run();
  const int n = distinct_trinkets(run);
  if (n > 0) me.add_ongoing_buff(this, Stat::BURN, n * amount_for_level(burn_per_level, me.get_level()));
}

KELVARI_REGISTER_ABILITY(FurnadonAbility, "furnadon_ability");

}  // namespace kelvari
