/*
 * Converts the win count of a run into ongoing damage for the unit itself. Battle initialization
 * stores the battle so that later updates can find the right side's run. Updates add the buff
 * under this ability as source and cleanup takes it off by that source, so an old win count must
 * be cleaned up before a new one is applied.
 */
#include "game/scripts/species/set_harune/t4_tengusto/tengusto_ability.h"

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

// Each side in battle is judged by its own run's wins; outside battle the live run is used. With
// no run the result is 0 and no buff is added.
int TengustoAbility::wins(OngoingUnit& me) {
  const RunAccess* run = dynamic_cast<BattleUnit*>(&me) ? _battle.side_run() : harune::live_run();
  return run ? run->current_wins : 0;
}

std::string TengustoAbility::get_description(const MonsterInstance& monster) {
  return species::describe(ongoing_text(), "monster.ability.tengusto",
                           {{"stat_mod", species::stat_mod(Stat::DAMAGE, damage_per_level, monster.level)},
                            {"badge", species::term(Term::BADGE)}});
}

void TengustoAbility::on_battle_initialized(BattleAccess& sim, BattleUnit& unit) { _battle.remember(sim, unit); }

void TengustoAbility::on_ongoing_cleanup(OngoingUnit& me, const OngoingUnits&) {
  me.remove_ongoing_buffs_from_source(this);
}

void TengustoAbility::on_ongoing_update(OngoingUnit& me, const OngoingUnits&) {
  const int w = wins(me);
  // Five wins at level 2 give 5 * 120 = 600 damage.
  if (w > 0) me.add_ongoing_buff(this, Stat::DAMAGE, w * amount_for_level(damage_per_level, me.get_level()));
}

KELVARI_REGISTER_ABILITY(TengustoAbility, "tengusto_ability");

}  // namespace kelvari
