/*
 * Counts knockouts in the source monster's blackboard, so the tally outlasts the battle unit, and
 * checks it only when the shop is ready. The remembered battle serves the description alone,
 * helping it find the run it should describe.
 */
#include "game/scripts/species/set_harune/t1_pipskull/pipskull_ability.h"

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string PipskullAbility::get_description(const MonsterInstance& monster) {
  const int64_t count = species::counter(monster.blackboard, KO_KEY);
  // The count can pass the threshold, since knockouts go on adding up until an evolution succeeds:
  // 4 knockouts give -1 here, shown as 0 remaining.
  const int64_t remaining = KO_THRESHOLD - count;
  return harune::counter_evolution_text(harune::describing_run(monster, &_battle), EVOLUTION_TARGET_ID,
                                        "monster.ability.pipskull",
                                        {{"knockout", species::keyword_name("knockout")}, {"count", KO_THRESHOLD}},
                                        remaining < 0 ? 0 : static_cast<int>(remaining));
}

void PipskullAbility::on_battle_initialized(BattleAccess& sim, BattleUnit& unit) { _battle.remember(sim, unit); }

void PipskullAbility::on_knocked_out(BattleAccess&, BattleUnit& unit) {
  if (unit.source_monster) species::add_to_counter(unit.source_monster->blackboard, KO_KEY, 1);
}

void PipskullAbility::on_shop_ready(MonsterInstance& me, RunAccess& run_data) {
  // The counter isn't reset, so a refused evolution is tried again at the next shop.
  if (species::counter(me.blackboard, KO_KEY) < KO_THRESHOLD) return;
  harune::evolve_unless_held(me, run_data, EVOLUTION_TARGET_ID);
}

KELVARI_REGISTER_ABILITY(PipskullAbility, "pipskull_ability");

}  // namespace kelvari
